/*
 * Keeps a text label and a slider in step in both directions. Slider callbacks turn the value into
 * a position from 0 to 1 and then into text, through the hook if one is set or else through the
 * mapper's slice for that position. Typed text goes the other way when Return is pressed, and the
 * resulting slider notification refreshes the label. The slider is held by a SafePointer, so it
 * may be deleted before the label.
 */
#include "ui/controls/KnobListeningValueLabel.h"

KnobListeningValueLabel::KnobListeningValueLabel (juce::Slider* knob)
    : juce::Label (juce::String(), juce::String()), followedKnob (knob)
{
    setJustificationType (juce::Justification::centred);
    // The colours are copied once, so a later change of look-and-feel does not reach them.
    auto& lf = getLookAndFeel();
    setColour (juce::Label::backgroundColourId, lf.findColour (juce::Slider::textBoxBackgroundColourId));
    setColour (juce::Label::outlineColourId, lf.findColour (juce::Slider::textBoxOutlineColourId));
    setColour (juce::Label::textColourId, lf.findColour (juce::Slider::textBoxTextColourId));
    setSize (60, 24);
    setMinimumHorizontalScale (0.5f);
    // A single click opens the editor.
    setEditable (true, false, false);
    if (knob != nullptr)
        knob->addListener (this);
    // Also covers an editor that closes without closeEditorAndHide, for example through setText.
    onEditorHide = [this] { setVisible (alwaysVisible); };
}

KnobListeningValueLabel::~KnobListeningValueLabel()
{
    if (auto* knob = followedKnob.getComponent())
        knob->removeListener (this);
}

// A range of -60 to 12 with the value -24 gives 36 / 72 = 0.5. An empty range gives 0 instead of
// dividing by zero.
double KnobListeningValueLabel::positionOf (const juce::Slider& knob)
{
    const double range = knob.getMaximum() - knob.getMinimum();
    const double p = range != 0.0 ? (knob.getValue() - knob.getMinimum()) / range : 0.0;
    return juce::jlimit (0.0, 1.0, p);
}

// A null knob leaves the current one followed. A previous knob that has been deleted reads as null
// and needs no removal.
void KnobListeningValueLabel::followKnob (juce::Slider* knob)
{
    if (knob == nullptr)
        return;
    auto* previous = followedKnob.getComponent();
    knob->addListener (this);
    if (previous != nullptr && previous != knob)
        previous->removeListener (this);
    followedKnob = knob;
    knob->addListener (this);
}

void KnobListeningValueLabel::attachTo (juce::Slider& knob, const Ferrox::GenericParameter<double>& newMapper)
{
    followKnob (&knob);
    // The mapper is replaced before the text is made, so that without a hook the text comes from
    // the new mapper.
    setMapper (newMapper);
    sliderValueChanged (&knob);
    valueToTextHook = nullptr;
}

void KnobListeningValueLabel::setMapper (const Ferrox::GenericParameter<double>& newMapper)
{
    if (&newMapper == &mapper)
        return;
    mapper = newMapper;
}

void KnobListeningValueLabel::showPositionText (double position, bool withUnits)
{
    juce::String text;
    if (valueToTextHook)
        text = valueToTextHook (position);
    else
    {
        const int index = mapper.findSlice (position);
        // No slice covers this position, so the label keeps its present text.
        if (index < 0)
            return;
        const auto* slice = mapper.getSlice (index);
        const auto t = withUnits ? slice->valueToTextWithUnits (position) : slice->valueToText (position);
        text = juce::String::fromUTF8 (t.toCString() != nullptr ? t.toCString() : "");
    }
    setText (text, juce::dontSendNotification);
}

void KnobListeningValueLabel::refreshText()
{
    // Label::setText closes an open editor and discards what was typed, hence the test for
    // editing.
    if (auto* knob = followedKnob.getComponent(); knob != nullptr && !isBeingEdited())
        showPositionText (positionOf (*knob), true);
}

void KnobListeningValueLabel::sliderValueChanged (juce::Slider* knob)
{
    if (knob != nullptr)
        showPositionText (positionOf (*knob), true);
}

void KnobListeningValueLabel::sliderDragStarted (juce::Slider* knob)
{
    if (!alwaysVisible)
        setVisible (true);
    sliderValueChanged (knob);
}

void KnobListeningValueLabel::sliderDragEnded (juce::Slider*)
{
    if (!alwaysVisible)
        setVisible (false);
}

juce::TextEditor* KnobListeningValueLabel::createEditorComponent()
{
    // The label takes the text without units first, because JUCE fills the new editor from the
    // label's text.
    if (auto* knob = followedKnob.getComponent())
        showPositionText (positionOf (*knob), false);
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification (juce::Justification::centred);
    return editor;
}

void KnobListeningValueLabel::textEditorTextChanged (juce::TextEditor&) { }

void KnobListeningValueLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto* knob = followedKnob.getComponent();
    // Copied before the knob is set: a synchronous notification returns through sliderValueChanged
    // to setText, which closes the editor.
    const auto typed = editor.getText();
    if (knob != nullptr && typed.isNotEmpty())
    {
        // The hook returns a knob value, not a position, and it gets the text with its commas
        // unchanged.
        if (textToValueHook)
            knob->setValue (textToValueHook (typed), juce::sendNotificationAsync);
        else
        {
            double normalised = 0.0;
            // A decimal comma is accepted, so "3,5" is parsed as "3.5". Text the mapper rejects
            // leaves the knob as it is.
            if (mapper.textToValue (Ferrox::String (typed.replaceCharacter (',', '.')), &normalised))
            {
                const float minimum = static_cast<float> (knob->getMinimum());
                const float maximum = static_cast<float> (knob->getMaximum());
                // The inverse of positionOf: 0.25 in a range of 0 to 200 sets 50.
                knob->setValue (
                    minimum + (maximum - minimum) * static_cast<float> (normalised), juce::sendNotificationSync);
            }
        }
    }
    closeEditorAndHide();
}

void KnobListeningValueLabel::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    closeEditorAndHide();
}

void KnobListeningValueLabel::textEditorFocusLost (juce::TextEditor&)
{
    closeEditorAndHide();
}

void KnobListeningValueLabel::closeEditorAndHide()
{
    // Hiding the editor runs callbacks that may delete this label, so members are read afterwards
    // only if it still exists.
    juce::Component::SafePointer<KnobListeningValueLabel> self (this);
    hideEditor (true);
    if (self != nullptr && !alwaysVisible)
        setVisible (false);
}
