#pragma once

#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The ten-band graphic equaliser: ten band faders and a level fader in
    decibels, the sub-lows and high-notch knobs, the footswitch and its
    lamp. */
class OskelVardenGEQ10Component : public CorvexModuleEditor
{
public:
    explicit OskelVardenGEQ10Component (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~OskelVardenGEQ10Component() override;

    void paint (juce::Graphics&) override;
    void layout() override;

    /** The ten bands from 31 Hz up, then the level. */
    ImageSlider faders[11];
    FilmStripKnob subLows, highNotch;
    FilmStripToggleButton footswitch, lamp;
    /** One per fader, then sub lows and high notch. */
    CorvexPanel::ValueLabel labels[13];
};
