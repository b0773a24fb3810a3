#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "ui/controls/BasePopupComponent.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/VectorMeters.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvexEditorServices;

/** The pop-up that sets the input gain from the playing: while it is shown
    it follows the loudest raw input sample and writes "InputLevel" so that
    this peak, after the gain, lands on the level of the chosen pickup type.
    It also shows the gain as a knob and in dB, and the input level.
    Message thread only. */
class InputLevelListenerComponent : public BasePopupComponent
{
public:
    explicit InputLevelListenerComponent (Ferrox::juce_ext::AudioApplication& application);
    ~InputLevelListenerComponent() override;

    /** The peak a pickup type puts after the gain (1 for an unknown id). */
    static float getTargetPeak (int pickupType) noexcept;
    /** The "InputLevel" that brings the raw peak to the target:
        (20 log10 (target / peak) - 6 + 12) / 24, within 0..1. */
    static double getLevelFor (float rawPeak, float target) noexcept;

    ComboBoxWithClickCallback& getPickupTypeBox() noexcept { return pickupTypeBox; }
    juce::Label& getLevelValueLabel() noexcept { return levelValueLabel; }
    FilmStripKnob& getLevelKnob() noexcept { return levelKnob; }
    VectorVerticalMeter& getLevelMeter() noexcept { return levelMeter; }
    IconButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getInstructionsLabel() noexcept { return instructionsLabel; }
    int getPickupType() const noexcept { return pickupType; }

    void slowRefresh() override;
    void layout() override;
    void popupVisibilityChanged() override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;

private:
    void restartMeasurement();

    Ferrox::juce_ext::AudioApplication& application;
    CorvexEditorServices* services;

    juce::Label titleLabel;
    IconButton closeButton;
    VectorVerticalMeter levelMeter;
    FilmStripKnob levelKnob;
    ComboBoxWithClickCallback pickupTypeBox { {} };
    juce::Label levelValueLabel;
    juce::Label instructionsLabel;
    juce::Label pickupTypeLabel;
    int pickupType = 2;
    float largestPeak = 0.0f;
    float shownLevelDb = -200.0f;
};
