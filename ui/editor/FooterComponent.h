#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/controls/ConfigurableControl.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/KnobListeningValueLabel.h"
#include "ui/controls/VectorMeters.h"
#include "ui/editor/InputLevelListenerComponent.h"
#include "ui/editor/MidiSettingsComponent.h"
#include "ui/editor/TunerViews.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class CorvexEditorServices;

/** The control strip along the bottom of the editor, laid over the whole
    window (clicks on its empty parts reach the view below): input meters and
    knob, the input-level button, the gate knob, the view buttons (tuner,
    stompboxes, amplifier, cabinet, effects, MIDI settings), the output knob
    and meters. It owns the tuner pop-up and mini tuner, the input-level and
    MIDI settings pop-ups and the MIDI learn alert, and keeps the tuner's
    analysis on only while a tuner view shows. Its refresh only sets values
    (without notification), meters repaint only what changed, and only
    showing pop-ups are ticked. Message thread only. */
class FooterComponent : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    enum ViewButton
    {
        tunerButton = 0,
        stompboxesButton,
        amplifierButton,
        cabinetButton,
        effectsButton,
        midiSettingsButton
    };

    enum Meter
    {
        inputLeftMeter = 0,
        outputLeftMeter,
        inputRightMeter,
        outputRightMeter
    };

    FooterComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
    /** Ends the MIDI learn alert and learning, and switches the tuner's
        analysis off. */
    ~FooterComponent() override;

    /** Shows the tuner pop-up when hidden, hides it when shown. */
    void toggleTunerVisibility();
    bool isTunerVisible() const { return tunerView.isVisible(); }
    /** Flips the mini tuner and keeps its visibility in the session. */
    void toggleMiniTuner();

    /** The meter value of a peak level: c / 3 for inputs, c for outputs,
        clamped to 0..1, then 9c / (8c + 1). */
    static float getMeterValue (float peak, bool input) noexcept;

    /** 0 tuner ... 5 MIDI settings. */
    FilmStripToggleButton& getViewButton (int index) noexcept { return viewButtons[index]; }
    IconButton& getInputLevelButton() noexcept { return inputLevelButton; }
    FilmStripKnob& getInputKnob() noexcept { return inputKnob; }
    FilmStripKnob& getOutputKnob() noexcept { return outputKnob; }
    FilmStripKnob& getGateKnob() noexcept { return gateKnob; }
    VectorVerticalMeter& getMeter (int index) noexcept { return meters[index]; }
    KnobListeningValueLabel& getInputValueLabel() noexcept { return inputValueLabel; }
    KnobListeningValueLabel& getOutputValueLabel() noexcept { return outputValueLabel; }
    KnobListeningValueLabel& getGateValueLabel() noexcept { return gateValueLabel; }
    juce::Label& getCaption (int index) noexcept { return captions[index]; }
    TunerComponent& getTunerView() noexcept { return tunerView; }
    TunerMiniComponent& getTunerMiniView() noexcept { return tunerMiniView; }
    InputLevelListenerComponent& getInputLevelView() noexcept { return inputLevelView; }
    MidiSettingsComponent& getMidiSettingsView() noexcept { return midiSettingsView; }
    /** The MIDI learn alert, built when learning first starts; null before. */
    MidiLearnAlertWindow* getMidiLearnWindow() noexcept { return midiLearnWindow.get(); }

    void slowRefresh() override;
    void layout() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

private:
    void showKnobValues();
    void followMidiLearn();
    void setHostParameter (int index, float value);
    float getHostParameter (int index) const;

    Ferrox::juce_ext::AudioApplication& application;
    CorvexEditorServices* services;

    juce::Label captions[9];
    IconButton inputLevelButton;
    FilmStripToggleButton viewButtons[6];
    FilmStripKnob inputKnob;
    FilmStripKnob outputKnob;
    FilmStripKnob gateKnob;
    VectorVerticalMeter meters[4];
    KnobListeningValueLabel inputValueLabel { nullptr };
    KnobListeningValueLabel outputValueLabel { nullptr };
    KnobListeningValueLabel gateValueLabel { nullptr };
    InputLevelListenerComponent inputLevelView;
    TunerComponent tunerView;
    TunerMiniComponent tunerMiniView;
    MidiSettingsComponent midiSettingsView;
    std::unique_ptr<MidiLearnAlertWindow> midiLearnWindow;
};
