#pragma once

#include "dsp/utilities/TapTempo.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The ping-pong delay: wet, feedback, the delay time in milliseconds or,
    synced, in one of 21 note divisions, modulation depth and rate, high-
    and low-pass, the footswitch and lamp, sync, ping-pong and tap. The tap
    button sets the time from the interval between clicks; one tap history
    serves every delay panel of the process. */
class DigitalDelayComponent : public CorvexModuleEditor
{
public:
    explicit DigitalDelayComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~DigitalDelayComponent() override;

    /** The 21 note divisions of the synced delay, shortest triplet first. */
    static const Ferrox::Array<Ferrox::String>& getDivisionNames();

    /** The tap history every delay panel shares: 3 taps, 3000 ms at most
        between neighbours. Built on the first tap. */
    static Ferrox::TapTempo& getSharedTapTempo();
    /** Starts a new shared history on that clock (tests). */
    static void resetSharedTapTempo (Ferrox::TapTempo::Clock clock = Ferrox::TapTempo::steadyClockMilliseconds);

    /** Records a tap; once three taps lie within the gap, sets "Delay Time"
        to their average interval. */
    void tap();

    void paint (juce::Graphics&) override;
    void layout() override;
    /** Shows the time or the division knob as "BPM Sync" says; tapping is
        off while synced. */
    void updateView() override;

    FilmStripKnob wet, feedback, time, division, modDepth, modRate, highPass, lowPass;
    FilmStripToggleButton footswitch;
    FilmStripKickButton tapButton;
    FilmStripToggleButton syncButton, pingPongButton, lamp;
    /** One per knob, in the order of the knobs above. */
    CorvexPanel::ValueLabel labels[8];

    KnobListeningValueLabel& timeLabel() noexcept { return labels[2]; }
    KnobListeningValueLabel& divisionLabel() noexcept { return labels[3]; }
};
