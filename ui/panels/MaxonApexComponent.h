#pragma once

#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The overdrive pedal: drive, tone and level, the footswitch and its lamp. */
class MaxonApexComponent : public CorvexModuleEditor
{
public:
    explicit MaxonApexComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~MaxonApexComponent() override;

    void paint (juce::Graphics&) override;
    void layout() override;

    FilmStripKnob drive, tone, level;
    FilmStripToggleButton footswitch, lamp;
    CorvexPanel::ValueLabel driveLabel, toneLabel, levelLabel;
};
