#pragma once

#include "ui/controls/GenericParameter.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** The small editable text field that follows one knob: it shows the knob's
    value through its own copy of a parameter mapper (a number with its
    units, or a name) and turns typed text back into a knob value. A pop-up
    label shows itself while the knob is dragged or the text is edited. */
class KnobListeningValueLabel : public juce::Label, public juce::Slider::Listener
{
public:
    /** The knob may be null; the label stays empty until the knob moves or
        attaches it. */
    explicit KnobListeningValueLabel (juce::Slider* knob);
    /** Stops listening to its knob if the knob still exists. */
    ~KnobListeningValueLabel() override;

    /** Shows the knob's value text again unless the text is being edited. */
    void refreshText();
    /** A copy of the mapper (nothing when it is the label's own). */
    void setMapper (const Ferrox::GenericParameter<double>& newMapper);
    /** Follows this knob only: stops listening to the previous one. */
    void followKnob (juce::Slider* knob);
    /** What a knob's attach operation does: follow the knob, take a copy of
        the mapper, show the knob's value text, clear the value-to-text hook. */
    void attachTo (juce::Slider& knob, const Ferrox::GenericParameter<double>& newMapper);
    juce::Slider* getFollowedKnob() const noexcept { return followedKnob.getComponent(); }

    /** The knob's position 0..1 from its value and range (clamped, no skew). */
    static double positionOf (const juce::Slider& knob);

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // juce::TextEditor::Listener, through juce::Label
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** When set, the text for a knob position in place of the mapper's. */
    std::function<juce::String (double)> valueToTextHook;
    /** When set, the knob value for typed text in place of the mapper's. */
    std::function<double (const juce::String&)> textToValueHook;
    /** Drags and editing never hide the label. */
    bool alwaysVisible = false;
    Ferrox::ParameterTextToValueMapper<double> mapper { 0.0, 1.0, 0, 2, Ferrox::String ("") };

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    /** The display text (with units) or the editing text for a position. */
    void showPositionText (double position, bool withUnits);
    void closeEditorAndHide();

    juce::Component::SafePointer<juce::Slider> followedKnob;
};
