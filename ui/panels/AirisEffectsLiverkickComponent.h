#pragma once

#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The booster pedal: low and high knobs, the volume knob, the footswitch
    and its lamp. */
class AirisEffectsLiverkickComponent : public CorvexModuleEditor
{
public:
    explicit AirisEffectsLiverkickComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~AirisEffectsLiverkickComponent() override;

    void paint (juce::Graphics&) override;
    void layout() override;

    FilmStripKnob high, low, volume;
    FilmStripToggleButton footswitch, lamp;
    CorvexPanel::ValueLabel highLabel, lowLabel, volumeLabel;
};
