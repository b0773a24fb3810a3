#pragma once

#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The seven-band equaliser pedal: seven band faders and a level fader in
    decibels, the footswitch and its lamp. */
class BossGE7Component : public CorvexModuleEditor
{
public:
    explicit BossGE7Component (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~BossGE7Component() override;

    void paint (juce::Graphics&) override;
    void layout() override;

    /** The seven bands from 100 Hz up, then the level. */
    ImageSlider faders[8];
    FilmStripToggleButton footswitch, lamp;
    CorvexPanel::ValueLabel labels[8];
};
