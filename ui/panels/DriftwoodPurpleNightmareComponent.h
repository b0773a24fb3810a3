#pragma once

#include "core/String.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The two-channel amplifier's head with its boost stage: boost knobs and
    switch, clean and lead rows with their mode switches, the channel switch
    and lamps, masters, sharp, rumble and the sharp-capacitor switch, the
    status lamp and reset button, and an invisible switch over the middle of
    the plate that flips the plate between its two colours. The colour is
    the current program's "DriftwoodPurpleNightmareStyle". */
class DriftwoodPurpleNightmareComponent : public CorvexModuleEditor
{
public:
    static const char* const styleKey;

    explicit DriftwoodPurpleNightmareComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~DriftwoodPurpleNightmareComponent() override;

    /** The current program's style text; "Purple" without an application,
        without the entry or for a value that is no text. */
    Ferrox::String getStyle() const;
    /** The plate picture of the current style. */
    const char* getPlateImageName() const;
    /** Stores the other style in the current program and repaints; nothing
        without an application. */
    void toggleStyle();

    void paint (juce::Graphics&) override;
    void layout() override;
    /** Lights the lamp of the channel "Channel" selects. */
    void updateView() override;

    FilmStripKnob boostGain, boostTone, boostVolume;
    FilmStripKnob cleanGain, cleanBass, cleanMid, cleanTreble, cleanVolume;
    FilmStripKnob leadGain, leadBass, leadMid, leadTreble, leadVolume;
    FilmStripKnob master1, master2, sharp, rumble;

    juce::TextButton styleSwitch;

    FilmStripKickButton statusButton;
    FilmStripToggleButton channelSwitch, boostSwitch, leadMode, cleanMode, masterSelect;
    FilmStripMultiStateButton sharpCap;
    FilmStripToggleButton statusLamp, boostLamp, cleanLamp, leadLamp, master2Lamp;

    /** One per knob, in the order of the knobs above. */
    CorvexPanel::ValueLabel labels[17];

private:
    FilmStripKnob* knobs[17];
};
