#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "ui/controls/BasePopupComponent.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/KnobListeningValueLabel.h"
#include "ui/controls/VectorMeters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ferrox
{
class GuitarTuner;
}

/** The note name of a pitch class (0 "C" ... 11 "B"); "Error" outside. */
juce::String getTunerNoteName (int pitchClass);

/** The tuner pop-up: the detected note and its deviation, a switch that
    silences the output while tuning, the sensitivity knob and the reference
    pitch. It keeps no state: mute and reference live in the tuner, the
    sensitivity in the session ("TunerSensitivity"). Hiding it, and
    destroying it, release the mute. Message thread only. */
class TunerComponent : public BasePopupComponent
{
public:
    explicit TunerComponent (Ferrox::juce_ext::AudioApplication& application);
    ~TunerComponent() override;

    juce::Label& getNoteLabel() noexcept { return noteLabel; }
    juce::TextEditor& getReferenceField() noexcept { return referenceField; }
    FilmStripIconButton& getMuteButton() noexcept { return muteButton; }
    FilmStripKnob& getSensitivityKnob() noexcept { return sensitivityKnob; }
    KnobListeningValueLabel& getKnobValueLabel() noexcept { return knobValueLabel; }
    VectorSimpleTunerMeterV2& getMeter() noexcept { return meter; }
    IconButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getCaption (int index) noexcept { return *captions[index]; }

    /** Applies the reference field's text, as Return does. */
    void applyReferenceText();

    void paint (juce::Graphics& g) override;
    void slowRefresh() override;
    void layout() override;
    void popupVisibilityChanged() override;

private:
    void releaseMute();

    Ferrox::juce_ext::AudioApplication& application;
    Ferrox::GuitarTuner* tuner;

    juce::Label titleLabel;
    IconButton closeButton;
    VectorSimpleTunerMeterV2 meter;
    juce::Label plusLabel;
    juce::Label minusLabel;
    juce::Label muteCaption;
    juce::Label sensitivityCaption;
    juce::Label noteLabel;
    juce::Label referenceCaption;
    juce::TextEditor referenceField;
    FilmStripIconButton muteButton;
    FilmStripKnob sensitivityKnob;
    KnobListeningValueLabel knobValueLabel { nullptr };
    juce::Label* captions[5] = { &plusLabel, &minusLabel, &muteCaption, &sensitivityCaption, &referenceCaption };
};

/** The small note read-out with its meter over the footer's tuner button;
    clicks fall through to the button. */
class TunerMiniComponent : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    explicit TunerMiniComponent (Ferrox::juce_ext::AudioApplication& application);
    ~TunerMiniComponent() override;

    juce::Label& getNoteLabel() noexcept { return noteLabel; }
    VectorSimpleTunerMeterV2& getMeter() noexcept { return meter; }

    void slowRefresh() override;
    void layout() override;

private:
    Ferrox::GuitarTuner* tuner;
    VectorSimpleTunerMeterV2 meter;
    juce::Label noteLabel;
};
