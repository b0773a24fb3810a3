/*
 * Tells the user that a newer version exists, shows the installed and the latest version and
 * offers the download. The constructor sets up the fixed texts and the buttons but leaves the two
 * version values blank; popupVisibilityChanged fills them in. Both that method and the download
 * button ask getChecker at the moment of use, so a checker put in place after construction still
 * counts.
 */
#include "ui/editor/UpdatedVersionAvailableComponent.h"

#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexVersionChecker.h"

namespace
{
// Unscaled size; the coordinates in layout are relative to it.
constexpr int baseWidth = 600;
constexpr int baseHeight = 300;

const char* const message = "An updated version of this product is available for download.\nWe suggest you to always "
                            "keep your software up to date for improved performance and stability.";
} // namespace

UpdatedVersionAvailableComponent::UpdatedVersionAvailableComponent (
    Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
    : BasePopupComponent (application, name), closeButton (getCommonsImage ("IconClose.png"), 0.75f, {})
{
    // Dark like the editor's other pop-ups and dialogs.
    setLookAndFeel (&CorvexDarkLookAndFeel::getInstance());
    titleLabel.setText ("Version Checker", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (getBoldTypeface()).withHeight (20.0f));
    titleLabel.setAccessible (false);

    // Closing hides the pop-up without destroying it, so it can be shown again.
    closeButton.onClick = [this] { setVisible (false); };
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    closeButton.setTitle ("Close window");

    downloadButton.setButtonText ("Download");
    downloadButton.onClick = [this] { getChecker().openDownloadUrl(); };

    messageLabel.setText (message, juce::dontSendNotification);
    installedCaptionLabel.setText ("Installed version:", juce::dontSendNotification);
    latestCaptionLabel.setText ("Latest version:", juce::dontSendNotification);
    // Captions end at the right and values start at the left, so each pair meets around the middle
    // of the pop-up.
    for (auto* caption : { &installedCaptionLabel, &latestCaptionLabel })
        caption->setJustificationType (juce::Justification::centredRight);
    for (auto* value : { &installedValueLabel, &latestValueLabel })
        value->setJustificationType (juce::Justification::centredLeft);

    titleLabel.setSize (static_cast<int> (baseWidth * 0.9f), 24);
    closeButton.setSize (28, 28);
    messageLabel.setSize (560, 120);
    for (auto* label : { &installedCaptionLabel, &latestCaptionLabel, &installedValueLabel, &latestValueLabel })
        label->setSize (240, 32);
    downloadButton.setSize (160, 44);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &titleLabel, &closeButton, &messageLabel,
             &installedCaptionLabel, &latestCaptionLabel, &installedValueLabel, &latestValueLabel, &downloadButton })
        juce::Component::addAndMakeVisible (c);
    setBaseSize (baseWidth, baseHeight);
}

UpdatedVersionAvailableComponent::~UpdatedVersionAvailableComponent()
{
    // The look-and-feel is a shared instance that the component merely refers to; JUCE wants it
    // detached before the component goes.
    setLookAndFeel (nullptr);
}

CorvexVersionChecker& UpdatedVersionAvailableComponent::getChecker() const
{
    // A checker set on this component takes precedence over the shared instance.
    return checker != nullptr ? *checker : CorvexVersionChecker::getInstance();
}

void UpdatedVersionAvailableComponent::paint (juce::Graphics& g)
{
    // The colour comes from the dark look-and-feel set in the constructor, so the background
    // matches the labels' scheme.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void UpdatedVersionAvailableComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    constexpr int W = baseWidth;
    helper->setScaledCentredPosition (titleLabel, W / 2, 20);
    helper->setScaledCentredPosition (closeButton, W - 20, 20);
    helper->setScaledCentredPosition (messageLabel, 300, 100);
    // With labels 240 wide, the captions span x 50 to 290 and the values 310 to 550, which leaves
    // a gap of 20 around the centre line at 300.
    helper->setScaledCentredPosition (installedCaptionLabel, W / 2 - 130, 170);
    helper->setScaledCentredPosition (latestCaptionLabel, W / 2 - 130, 200);
    helper->setScaledCentredPosition (installedValueLabel, W / 2 + 130, 170);
    helper->setScaledCentredPosition (latestValueLabel, W / 2 + 130, 200);
    helper->setScaledCentredPosition (downloadButton, 300, 256);
    // Replaces the height of 20 from the constructor, so the title shows at 24 units times the
    // scale.
    helper->setScaledFontHeight (titleLabel, 24.0f);
    for (auto* label :
        { &messageLabel, &installedCaptionLabel, &latestCaptionLabel, &installedValueLabel, &latestValueLabel })
        helper->setScaledFontHeight (*label, 22.0f);
}

void UpdatedVersionAvailableComponent::popupVisibilityChanged()
{
    // Runs on hiding as well as on showing, which merely sets the texts again. Reading here rather
    // than in the constructor picks up a latest version that became known after the pop-up was
    // built.
    auto& versions = getChecker();
    installedValueLabel.setText (versions.getInstalledVersion(), juce::dontSendNotification);
    latestValueLabel.setText (versions.getLatestVersion(), juce::dontSendNotification);
}
