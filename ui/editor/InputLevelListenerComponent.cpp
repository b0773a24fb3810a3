/*
 * Turns the loudest raw input peak since the last restart into a gain level stored in the session
 * metadata, and shows that level on a knob and in dB. The work happens in slowRefresh, which reads
 * the stored level first, updates the controls from it, and then may write a new level that the
 * next refresh displays. Showing the pop-up or choosing another pickup type restarts the
 * measurement, so peaks taken for one type don't carry over to the next. The stored level runs
 * from 0 to 1 and stands for -12 to +12 dB.
 */
#include "ui/editor/InputLevelListenerComponent.h"

#include "programs/CorvexMetadataKeys.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexEditorServices.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace CorvexMetadataKeys;

constexpr int baseWidth = 798;
constexpr int baseHeight = 360;

const char* const instructions
    = "1. Select your pickup type\n\n2. Set your guitar volume potentiometer to max\n\n3. Adjust your soundcard input "
      "level to peak around -6dB\n\n4. Play a few chords (5-10 seconds), the software will automatically adjust the "
      "Input Level for best performances";

// A value that isn't numeric counts as 0, which the pop-up shows as -12.0 dB.
float levelOf (const Ferrox::Variant& value)
{
    return value.isNumeric() ? static_cast<float> (value.asDouble()) : 0.0f;
}
} // namespace

// The cases are the item ids given to pickupTypeBox in the constructor, with Medium Output (2)
// taking the default. Each step doubles the target, which adds about 6 dB of gain: a raw peak of
// 0.5 gives levels of about 0.25, 0.50 and 0.75 for types 1, 2 and 3.
float InputLevelListenerComponent::getTargetPeak (int type) noexcept
{
    switch (type)
    {
    case 1:
        return 0.5f;
    case 3:
        return 2.0f;
    default:
        return 1.0f;
    }
}

// The louder the peak, the lower the level. A peak of 0.25 with target 1 gives 20 log10 (4) - 6,
// about 6.04 dB, and so (6.04 + 12) / 24, about 0.752. The peak must be above 0, which slowRefresh
// ensures by passing on just those greater than largestPeak, itself never below 0.
double InputLevelListenerComponent::getLevelFor (float rawPeak, float target) noexcept
{
    const float gain = 20.0f * std::log10 (target / rawPeak) - 6.0f;
    if (gain >= 12.0f)
        return 1.0;
    if (gain <= -12.0f)
        return 0.0;
    return (static_cast<double> (gain) + 12.0) / 24.0;
}

InputLevelListenerComponent::InputLevelListenerComponent (Ferrox::juce_ext::AudioApplication& app)
    : BasePopupComponent (app, "InputLevelListenerView")
    , application (app)
    , services (getEditorServices (app))
    , closeButton (getCommonsImage ("IconClose.png"), 0.75f, {})
    , levelMeter (getGreyColour(), getGreyColour().withBrightness (0.2f), 48, {})
    , levelKnob (getCommonsImage ("KnobDefault.png"), 111, false, {})
{
    setLookAndFeel (&CorvexDarkLookAndFeel::getInstance());
    titleLabel.setText ("Input Level Listener", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (getBoldTypeface()).withHeight (20.0f));
    titleLabel.setAccessible (false);

    closeButton.onClick = [this] { setVisible (false); };
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    closeButton.setTitle ("Close window");

    levelMeter.setEnabled (false);
    // Opaque tells JUCE not to paint what lies behind the meter, so the meter has to fill its
    // whole bounds.
    levelMeter.setOpaque (true);

    levelKnob.setRange (0.0, 1.0);
    // The knob is a display: its value follows the session metadata, and being disabled it can't
    // be dragged.
    levelKnob.setEnabled (false);

    pickupTypeBox.addItem ("Low Output", 1);
    pickupTypeBox.addItem ("Medium Output", 2);
    pickupTypeBox.addItem ("High Output", 3);
    pickupTypeBox.setSelectedId (pickupType, juce::dontSendNotification);
    pickupTypeBox.setTitle ("Pickup Type");

    levelValueLabel.setColour (juce::Label::backgroundColourId, getWhiteColour());
    levelValueLabel.setColour (juce::Label::outlineColourId, getWhiteColour());
    levelValueLabel.setColour (juce::Label::textColourId, getBlackColour());
    levelValueLabel.setJustificationType (juce::Justification::centred);

    instructionsLabel.setText (instructions, juce::dontSendNotification);
    instructionsLabel.setJustificationType (juce::Justification::topLeft);
    instructionsLabel.setFont (juce::Font (getMediumTypeface()).withHeight (12.0f));

    pickupTypeLabel.setText ("PICKUP TYPE", juce::dontSendNotification);
    pickupTypeLabel.setJustificationType (juce::Justification::centred);
    pickupTypeLabel.setFont (juce::Font (getMediumTypeface()).withHeight (12.0f));

    juce::Component::addAndMakeVisible (titleLabel);
    juce::Component::addAndMakeVisible (closeButton);
    juce::Component::addAndMakeVisible (levelMeter);
    addAndMakeVisible (pickupTypeBox);
    juce::Component::addAndMakeVisible (levelKnob);
    juce::Component::addAndMakeVisible (levelValueLabel);
    juce::Component::addAndMakeVisible (instructionsLabel);
    juce::Component::addAndMakeVisible (pickupTypeLabel);

    levelKnob.setValue (levelOf (application.getSessionMetadataValue (inputLevelKey)), juce::sendNotificationAsync);

    titleLabel.setSize (798, 32);
    closeButton.setSize (28, 28);
    levelMeter.setSize (24, 280);
    levelValueLabel.setSize (128, 36);
    pickupTypeLabel.setSize (200, 16);
    pickupTypeBox.setSize (200, 36);
    instructionsLabel.setSize (512, 280);
    setBaseSize (baseWidth, baseHeight);
}

InputLevelListenerComponent::~InputLevelListenerComponent()
{
    // The look-and-feel is a shared instance that this component doesn't own, so it is detached
    // before the component goes away.
    setLookAndFeel (nullptr);
}

void InputLevelListenerComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    levelKnob.setTransform (juce::AffineTransform::scale (0.75f));
    helper->setScaledCentredPosition (titleLabel, baseWidth / 2, 20);
    helper->setScaledCentredPosition (closeButton, baseWidth - 20, 20);
    helper->setScaledCentredPosition (levelMeter, 36, 182);
    helper->setScaledCentredPosition (levelKnob, 160, 164);
    helper->setScaledCentredPosition (levelValueLabel, 160, 74);
    helper->setScaledCentredPosition (pickupTypeLabel, 160, 272);
    helper->setScaledCentredPosition (pickupTypeBox, 160, 302);
    helper->setScaledCentredPosition (instructionsLabel, 532, 200);
    helper->setScaledFontHeight (titleLabel, 24.0f);
    helper->setScaledFontHeight (pickupTypeLabel, 14.0f);
    helper->setScaledFontHeight (instructionsLabel, 20.0f);
    helper->setScaledFontHeight (levelValueLabel, 20.0f);
}

void InputLevelListenerComponent::slowRefresh()
{
    const float v = levelOf (application.getSessionMetadataValue (inputLevelKey));
    // Maps 0..1 to -12..+12 dB, the inverse of the last step in getLevelFor; 0.75 gives 6 dB.
    const float db = v * 24.0f - 12.0f;

    const float level = services != nullptr ? services->getMeterLevel (0) : 0.0f;
    // An input level of 3 fills the meter. The curve then lifts quiet signals: a level of 0.3
    // gives m = 0.1 and a meter value of 0.9 / 1.8 = 0.5.
    const float m = std::clamp (level / 3.0f, 0.0f, 1.0f);
    levelMeter.setValue (9.0f * m / (8.0f * m + 1.0f));

    levelKnob.setValue (v, juce::dontSendNotification);

    // The text is rebuilt just when the gain changes. shownLevelDb starts at -200, outside the
    // -12..+12 range, so the first refresh fills the label.
    if (db != shownLevelDb)
    {
        levelValueLabel.setText (juce::String (db, 1) + " dB", juce::dontSendNotification);
        shownLevelDb = db;
    }

    // Without services the peak is 0, which is never greater than largestPeak, so no level is
    // written. A hidden pop-up also leaves the stored level alone. Within one measurement
    // largestPeak can only grow, so quieter playing later on doesn't raise the gain again.
    const float p = services != nullptr ? services->getRawInputPeak() : 0.0f;
    if (p > largestPeak && isVisible())
    {
        largestPeak = p;
        application.setSessionMetadataValue (
            inputLevelKey, Ferrox::Variant (getLevelFor (p, getTargetPeak (pickupType))));
    }

    // While a change is pending, comboBoxChanged hasn't yet copied the new id to pickupType;
    // setting the old id here would undo the user's choice.
    if (!pickupTypeBox.isChangeNotificationPending())
        pickupTypeBox.setSelectedId (pickupType, juce::dontSendNotification);
}

// Both peaks have to be cleared together: an old peak left in the services would be picked up
// again by the next refresh, and an old largestPeak would hide any quieter new one. The stored
// level stays until a new peak arrives.
void InputLevelListenerComponent::restartMeasurement()
{
    if (services != nullptr)
        services->resetRawInputPeak();
    largestPeak = 0.0f;
}

void InputLevelListenerComponent::popupVisibilityChanged()
{
    // Hiding the pop-up needs no action, as the last level written is already in the session.
    if (isVisible())
        restartMeasurement();
}

void InputLevelListenerComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &pickupTypeBox)
        return;
    // The new type must be in place before the next refresh, which computes the target from
    // pickupType.
    pickupType = pickupTypeBox.getSelectedId();
    restartMeasurement();
}
