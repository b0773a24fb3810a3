#pragma once

#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The three-channel amplifier's head: channels 2 and 3 with their knobs
    and select buttons and lamps, the channel-2 mode, the mid-cut section,
    the masters with their select switch, presence, deep and the reset
    button. */
class DiezelHerbertComponent : public CorvexModuleEditor
{
public:
    explicit DiezelHerbertComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~DiezelHerbertComponent() override;

    void paint (juce::Graphics&) override;
    void layout() override;
    /** Lights the lamp of the channel "Channel" selects. */
    void updateView() override;

    FilmStripKnob ch2Gain, ch2Bass, ch2Mid, ch2Treble, ch2Volume;
    FilmStripKnob ch3Gain, ch3Bass, ch3Mid, ch3Treble, ch3Volume;
    FilmStripKnob midCutLevel, midCutIntensity;
    FilmStripKnob master1, master2, presence, deep;

    FilmStripKickButton ch2Button, ch3Button;
    FilmStripToggleButton ch2Mode, midCutSwitch, masterSelect;
    FilmStripKickButton statusButton;
    FilmStripToggleButton ch2Lamp, ch3Lamp, midCutLamp, master2Lamp;

    /** One per knob, in the order of the knobs above. */
    CorvexPanel::ValueLabel labels[16];

private:
    FilmStripKnob* knobs[16];
};
