/*
 * Builds the username form, then lays it out for its current size. The constructor sets the texts
 * and gives saving and cancelling, by button or key, a callback that ends the parent's modal
 * state. Positions and fonts come from resized(), which takes its widths from the component's
 * width and one scale from its height.
 */
#include "online/sharing/RegisterWindow.h"

#include "online/sharing/SharingFonts.h"

namespace
{
void label (juce::Label& l, const char* text)
{
    l.setName (text);
    l.setText (text, juce::dontSendNotification);
}
} // namespace

RegisterWindow::RegisterWindow()
{
    label (titleLabel, "Join the community");
    label (subtitleLabel, "Create a username for your profile");
    label (hintLabel, "Use between 6-30 characters.");
    label (noteLabel, "This appears in your Varro Exchange profile.");
    saveButton.setButtonText ("Save username");
    cancelButton.setButtonText ("Cancel");
    usernameEditor.setMultiLine (false);

    for (auto* child : std::initializer_list<juce::Component*> {
             &titleLabel, &subtitleLabel, &hintLabel, &usernameEditor, &noteLabel, &saveButton, &cancelButton })
        addAndMakeVisible (child);

    // The parent is looked up when the callback runs, since the form has none while it is being
    // constructed; without a parent the callback does nothing.
    const auto endWith = [this] (int result)
    {
        return [this, result]
        {
            if (auto* parent = getParentComponent())
                parent->exitModalState (result);
        };
    };
    const auto submit = endWith (1);
    usernameEditor.onReturnKey = submit;
    saveButton.onClick = submit;
    const auto cancel = endWith (0);
    usernameEditor.onEscapeKey = cancel;
    cancelButton.onClick = cancel;

    titleLabel.setJustificationType (juce::Justification::centred);
    subtitleLabel.setJustificationType (juce::Justification::centred);
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    noteLabel.setJustificationType (juce::Justification::centredLeft);
    usernameEditor.setJustification (juce::Justification::centredLeft);
    usernameEditor.setTextToShowWhenEmpty ("Create username", juce::Colour (0xff656565));
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::resized()
{
    const float w = (float) getWidth();
    // The scale is about 1 at a height of 339 (339 * 0.9587379 / 325), where small rows are 13
    // pixels high and the field and buttons 40.
    const float g = (float) getHeight() * 0.9587379f / 325.0f;
    const int commonWidth = (int) (0.884f * w);
    const int leftMargin = (int) (0.058f * w);
    const int smallHeight = (int) (13.0f * g);
    const int rowHeight = (int) (40.0f * g);

    titleLabel.setBounds (20, 5, commonWidth, smallHeight);
    subtitleLabel.setBounds (leftMargin, titleLabel.getBottom() + 10, commonWidth, 40);
    const int buttonX = (int) (0.19f * 0.884f * w + 0.058f * w);
    const int buttonWidth = (int) (0.62f * 0.884f * w);
    saveButton.setBounds (buttonX, 215, buttonWidth, rowHeight);
    cancelButton.setBounds (buttonX, 263, buttonWidth, rowHeight);
    // Needs the subtitle and the save button placed first. At scale 1 they span 28 to 255, so the
    // field starts at (227 + 5.5) / 2, cut to 116; hint and note follow from the field.
    const int fieldY = (int) (0.5 * ((double) (saveButton.getBottom() - subtitleLabel.getY()) + 5.5 * (double) g));
    usernameEditor.setBounds (leftMargin, fieldY, commonWidth, rowHeight);
    hintLabel.setBounds (
        leftMargin, (int) ((float) usernameEditor.getY() - 13.0f * g - 1.0f), commonWidth, smallHeight);
    noteLabel.setBounds (leftMargin, (int) ((float) usernameEditor.getBottom() + g + 1.0f), commonWidth, smallHeight);

    titleLabel.setFont (sharingBoldFont (13.0f * g));
    hintLabel.setFont (sharingBoldFont (13.0f * g));
    noteLabel.setFont (sharingBoldFont (13.0f * g));
    subtitleLabel.setFont (sharingBoldFont (22.0f));
    const auto fieldFont = sharingMediumFont (17.0f * g);
    // With true, the font also applies to text typed later, not just to text already there.
    usernameEditor.applyFontToAllText (fieldFont, true);
}
