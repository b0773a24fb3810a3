#pragma once

#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The plate reverb: wet, pre-delay, time, modulation depth and rate,
    high-pass and low-pass knobs, the footswitch and its lamp. */
class DigitalReverbComponent : public CorvexModuleEditor
{
public:
    explicit DigitalReverbComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~DigitalReverbComponent() override;

    void paint (juce::Graphics&) override;
    void layout() override;

    FilmStripKnob wet, preDelay, time, modDepth, modRate, highPass, lowPass;
    FilmStripToggleButton footswitch, lamp;
    /** One per knob, in the order of the knobs above. */
    CorvexPanel::ValueLabel labels[7];
};
