/*
 * Shows the tuner's reading in two views, a pop-up with controls and a small read-out. Both look
 * the tuner up once, on construction, and keep a plain pointer that may be null, so it is tested
 * before use. On slowRefresh each view pulls the deviation and the note out of the tuner through
 * the shared showTuning. In the other direction the pop-up writes mute and reference pitch to the
 * tuner and the sensitivity to the session metadata. The layout methods place the children in
 * unscaled base coordinates, which the resize helper scales.
 */
#include "ui/editor/TunerViews.h"

#include "dsp/utilities/GuitarTuner.h"
#include "programs/CorvexMetadataKeys.h"
#include "programs/NumericText.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/GenericParameter.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexEditorServices.h"

#include <algorithm>

namespace
{
using namespace CorvexMetadataKeys;

// Unscaled sizes that the layout coordinates refer to. Some of those are plain numbers, such as
// the note's x of 500 (half of 1000), and must be changed along with these.
constexpr int popupWidth = 1000;
constexpr int popupHeight = 331;
constexpr int miniWidth = 64;
constexpr int miniHeight = 92;
constexpr float knobScale = 0.666f;

Ferrox::GuitarTuner* tunerOf (juce::AudioProcessor& application)
{
    // Without editor services the result is null; the views then still work, but show no reading.
    auto* services = getEditorServices (application);
    return services != nullptr ? &services->getTuner() : nullptr;
}

/** A number (integer or double) as a float; anything else 0. */
float numberOf (const Ferrox::Variant& value)
{
    return value.isNumeric() ? static_cast<float> (value.asDouble()) : 0.0f;
}

juce::Font fontOf (juce::Typeface::Ptr typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}

void showTuning (Ferrox::GuitarTuner* tuner, VectorSimpleTunerMeterV2& meter, juce::Label& noteLabel)
{
    // With no tuner the meter and the label keep what they showed before.
    if (tuner == nullptr)
        return;
    Ferrox::GuitarTuner::TuningInfo info;
    // Index 9 is "A", the note shown should getTuningInfo leave the field as it is.
    info.pitchClass = 9;
    tuner->getTuningInfo (info);
    meter.setValue (static_cast<float> (tuner->getSmoothedDeviation()));
    noteLabel.setText (getTunerNoteName (info.pitchClass), juce::dontSendNotification);
}
} // namespace

juce::String getTunerNoteName (int pitchClass)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The range test guards the array access: 9 gives "A", while -1 and 12 give "Error".
    return pitchClass >= 0 && pitchClass < 12 ? juce::String (names[pitchClass]) : juce::String ("Error");
}

//==============================================================================
TunerComponent::TunerComponent (Ferrox::juce_ext::AudioApplication& app)
    : BasePopupComponent (app, "TunerView")
    , application (app)
    , tuner (tunerOf (app))
    , closeButton (getCommonsImage ("IconClose.png"), 0.75f, {})
    , meter (getGreyColour(), 400, {})
    , muteButton (getCommonsImage ("ButtonMute.png"), 1.0f, false, {})
    , sensitivityKnob (getCommonsImage ("KnobTuner.png"), 111, false, {})
{
    // Each row refers to a label member, so the loop below styles the members themselves, not
    // copies.
    struct Text
    {
        juce::Label& label;
        const char* text;
        juce::Typeface::Ptr typeface;
        float height;
        juce::Justification justification;
    };
    const Text texts[] = {
        { titleLabel, "Tuner", getBoldTypeface(), 24.0f, juce::Justification::centred },
        { plusLabel, "+50", getMediumTypeface(), 20.0f, juce::Justification::centredRight },
        { minusLabel, "-50", getMediumTypeface(), 20.0f, juce::Justification::centredLeft },
        { muteCaption, "MUTE", getMediumTypeface(), 20.0f, juce::Justification::centred },
        { sensitivityCaption, "SENSITIVITY", getMediumTypeface(), 20.0f, juce::Justification::centred },
        { noteLabel, "", getDigitalDisplayTypeface(), 40.0f, juce::Justification::centred },
        { referenceCaption, "REFERENCE", getMediumTypeface(), 20.0f, juce::Justification::centred },
    };
    for (const auto& t : texts)
    {
        t.label.setText (t.text, juce::dontSendNotification);
        t.label.setFont (fontOf (t.typeface, t.height));
        t.label.setJustificationType (t.justification);
        t.label.setColour (juce::Label::textColourId, juce::Colours::white);
    }
    plusLabel.setSize (80, 16);
    minusLabel.setSize (80, 16);
    for (auto* caption : { &muteCaption, &sensitivityCaption, &referenceCaption })
        caption->setSize (120, 16);
    noteLabel.setSize (160, 104);

    // A JUCE text editor applies its font and text colour to text added afterwards, so both are
    // set before the setText below.
    referenceField.setFont (fontOf (getDigitalDisplayTypeface(), 28.0f));
    referenceField.setJustification (juce::Justification::centred);
    // Clears the field's own box and outline, so that the picture drawn by paint shows through.
    for (int id :
        { static_cast<int> (juce::TextEditor::backgroundColourId), static_cast<int> (juce::TextEditor::outlineColourId),
            static_cast<int> (juce::TextEditor::focusedOutlineColourId) })
        referenceField.setColour (id, juce::Colours::transparentBlack);
    referenceField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // Typing after a click into the field replaces the old number instead of adding to it.
    referenceField.setSelectAllWhenFocused (true);
    referenceField.setSize (120, 60);
    // The cast drops the fraction, so 440.5 reads "440"; false keeps the editor from sending a
    // change message.
    if (tuner != nullptr)
        referenceField.setText (juce::String (static_cast<int> (tuner->getReferenceFrequency())), false);

    muteButton.setSize (56, 56);
    for (int id :
        { static_cast<int> (juce::TextButton::buttonColourId), static_cast<int> (juce::TextButton::buttonOnColourId),
            static_cast<int> (juce::ComboBox::outlineColourId) })
        muteButton.setColour (id, juce::Colours::transparentBlack);

    // Closing just hides the view; popupVisibilityChanged then releases the mute.
    closeButton.onClick = [this] { setVisible (false); };
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);

    meter.setBackgroundColour (juce::Colours::transparentBlack);
    meter.setOutlineColour (juce::Colours::transparentBlack);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &titleLabel, &closeButton, &meter, &plusLabel,
             &minusLabel, &muteCaption, &sensitivityCaption, &noteLabel, &referenceCaption, &referenceField,
             &muteButton, &sensitivityKnob })
        juce::Component::addAndMakeVisible (c);
    juce::Component::addChildComponent (knobValueLabel);

    sensitivityKnob.attachValueLabel (
        &knobValueLabel, Ferrox::ParameterTextToValueMapper<double> (50.0, 150.0, 0, 0, Ferrox::String ("%")));

    referenceField.onReturnKey = [this] { applyReferenceText(); };
    // Mute is written as 1 or 0 and read back in slowRefresh, so the tuner, not the button,
    // decides what is shown.
    muteButton.onClick = [this]
    {
        if (tuner != nullptr)
            tuner->setParameterValue (Ferrox::GuitarTuner::muteParameter, muteButton.getToggleState() ? 1.0f : 0.0f);
    };
    // Loaded silently and before onValueChange is set, so that building the view does not write to
    // the session.
    sensitivityKnob.setValue (
        numberOf (application.getSessionMetadataValue (tunerSensitivityKey)), juce::dontSendNotification);
    sensitivityKnob.onValueChange = [this]
    { application.setSessionMetadataValue (tunerSensitivityKey, Ferrox::Variant (sensitivityKnob.getValue())); };

    // The fixed texts are kept from screen readers, as the controls carry titles of their own; the
    // note label stays accessible because its text is the reading.
    for (auto* label : { &titleLabel, &plusLabel, &minusLabel, &muteCaption, &sensitivityCaption, &referenceCaption })
        label->setAccessible (false);
    closeButton.setTitle ("Close window");
    muteButton.setTitle ("Mute Audio Output");
    sensitivityKnob.setTitle ("Tuner Sensitivity");
    referenceField.setTitle ("Reference Frequency");

    setBaseSize (popupWidth, popupHeight);
}

TunerComponent::~TunerComponent()
{
    // The mute lives in the tuner and would outlast this view. The tuner must therefore still
    // exist when the view is destroyed.
    releaseMute();
}

void TunerComponent::releaseMute()
{
    // Writes 0 without looking at the current state, so a mute that was set elsewhere is cleared
    // too.
    if (tuner != nullptr)
        tuner->setParameterValue (Ferrox::GuitarTuner::muteParameter, 0.0f);
}

void TunerComponent::applyReferenceText()
{
    if (tuner == nullptr)
        return;
    const juce::String text = referenceField.getText();
    // Numeric text is clamped to 200 to 600: "700" sets 600 and "100" sets 200. Other text leaves
    // the tuner's reference alone.
    if (Ferrox::isNumericText (text.toStdString()))
        tuner->setReferenceFrequency (std::max (200.0, std::min (600.0, Ferrox::parseNumericText (text.toRawUTF8()))));
    // Rewritten from the tuner in either case, so rejected or clamped input gives way to the
    // reference in force.
    referenceField.setText (juce::String (static_cast<int> (tuner->getReferenceFrequency())), false);
    // Giving up the focus lets the next click select the whole number again.
    referenceField.giveAwayKeyboardFocus();
}

void TunerComponent::paint (juce::Graphics& g)
{
    g.drawImage (
        getCommonsImage ("TunerView.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void TunerComponent::layout()
{
    // Without a helper there is no scale to place by, so the children stay where they are.
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // The knob is shrunk to about two thirds by a transform, which leaves its own bounds unscaled.
    sensitivityKnob.setTransform (juce::AffineTransform::scale (knobScale));
    titleLabel.setSize (798, 32);
    closeButton.setSize (28, 28);
    meter.setSize (880, 45);

    // Positions are centres: the "+50" and "-50" labels stand at x 900 and 100, each 100 from its
    // edge.
    constexpr int W = popupWidth;
    helper->setScaledCentredPosition (titleLabel, W / 2, 24);
    helper->setScaledCentredPosition (closeButton, W - 24, 24);
    helper->setScaledCentredPosition (plusLabel, W - 100, 158);
    helper->setScaledCentredPosition (minusLabel, 100, 158);
    helper->setScaledCentredPosition (noteLabel, 500, 248);
    helper->setScaledCentredPosition (meter, 500, 121);
    helper->setScaledCentredPosition (muteButton, 120, 244);
    helper->setScaledCentredPosition (sensitivityKnob, 306, 244);
    helper->setScaledCentredPosition (referenceField, 882, 244);
    helper->setScaledCentredPosition (muteCaption, 120, 304);
    helper->setScaledCentredPosition (sensitivityCaption, 306, 304);
    helper->setScaledCentredPosition (referenceCaption, 882, 304);

    helper->setScaledFontHeight (titleLabel, 24.0f);
    for (auto* label : { &plusLabel, &minusLabel, &muteCaption, &sensitivityCaption, &referenceCaption })
        helper->setScaledFontHeight (*label, 20.0f);

    // The value label is placed by hand, at the knob's x and 50 units above its centre (194
    // against 244). At a scale of 1.5 that is 459, 291.
    const double s = helper->getScaleFactor();
    knobValueLabel.setCentrePosition (juce::roundToInt (306 * s), juce::roundToInt (194 * s));
    // The reference digits scale with the display drawn around them.
    referenceField.applyFontToAllText (fontOf (getDigitalDisplayTypeface(), static_cast<float> (28.0 * s)));
}

void TunerComponent::slowRefresh()
{
    showTuning (tuner, meter, noteLabel);
    // Silent, because the state comes from the tuner; a notification would run onClick and write
    // it straight back. Values from 0.5 up count as muted.
    if (tuner != nullptr)
        muteButton.setToggleState (
            tuner->getParameterValue (Ferrox::GuitarTuner::muteParameter) >= 0.5f, juce::dontSendNotification);
    // Follows a sensitivity changed elsewhere in the session. Unlike in the constructor,
    // onValueChange may run afterwards and store the knob's value again.
    sensitivityKnob.setValue (
        numberOf (application.getSessionMetadataValue (tunerSensitivityKey)), juce::sendNotificationAsync);
}

void TunerComponent::popupVisibilityChanged()
{
    // Called for showing as well as hiding; the test leaves the mute alone when the view appears.
    if (!isVisible())
        releaseMute();
}

//==============================================================================
TunerMiniComponent::TunerMiniComponent (Ferrox::juce_ext::AudioApplication& app)
    : Ferrox::juce_ext::AudioApplicationEditor (app, Ferrox::String ("TunerMiniView"))
    , tuner (tunerOf (app))
    , meter (getAccentColour(), 100, {})
{
    // The second false covers the children, so clicks on the meter and the note pass through too.
    setInterceptsMouseClicks (false, false);
    meter.setBackgroundColour (juce::Colours::transparentBlack);
    meter.setOutlineColour (juce::Colours::transparentBlack);
    // No height is given here, as layout sets it to 34 units times the scale.
    noteLabel.setFont (juce::Font (getDigitalDisplayTypeface()));
    noteLabel.setJustificationType (juce::Justification::centred);
    noteLabel.setColour (juce::Label::backgroundColourId, getWhiteColour());
    // Lets a two-character name such as "C#" be squeezed to half its width before it is cut off;
    // the label is just 44 units wide (0.7 * 64, truncated).
    noteLabel.setMinimumHorizontalScale (0.5f);
    meter.setSize (static_cast<int> (0.9 * miniWidth), 12);
    noteLabel.setSize (static_cast<int> (0.7 * miniWidth), 44);
    juce::Component::addAndMakeVisible (meter);
    juce::Component::addAndMakeVisible (noteLabel);
    setBaseSize (miniWidth, miniHeight);
}

TunerMiniComponent::~TunerMiniComponent() = default;

void TunerMiniComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // The meter's centre is at y 9 (0.1 * 92, truncated) and it is 12 high, so it ends at 15,
    // above the note label, which spans 24 to 68.
    helper->setScaledCentredPosition (meter, miniWidth / 2, static_cast<int> (0.1 * miniHeight));
    helper->setScaledCentredPosition (noteLabel, miniWidth / 2, miniHeight / 2);
    helper->setScaledFontHeight (noteLabel, 34.0f);
}

void TunerMiniComponent::slowRefresh()
{
    showTuning (tuner, meter, noteLabel);
}
