/*
 * Builds a delay pedal panel whose time is set by a knob, by a note division or by tapping. The
 * time and division knobs occupy the same spot, and updateView() shows one of them according to
 * the sync parameter. A click on the tap button runs tap(), which feeds a tap history shared by
 * all panels and writes the average interval to the delay time. That history is created on first
 * use and lives in a function static, outside any panel.
 */
#include "ui/panels/DigitalDelayComponent.h"

#include "ui/controls/SkinImages.h"

#include <algorithm>
#include <memory>

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::DigitalDelay);
}

using Mapper = Ferrox::ParameterTextToValueMapper<double>;

enum Index
{
    delayTime = 1,
    bpmSync = 3
};

// In milliseconds, the interval that maps to the parameter's full value of 1.0. It is also the top
// of the time knob's label and of the tap button's MIDI range.
constexpr float maximumTapInterval = 2000.0f;

// Returns the owning pointer itself, not the object, so that callers can fill or replace it. It is
// null until the first tap or reset.
std::unique_ptr<Ferrox::TapTempo>& sharedTapTempo()
{
    static std::unique_ptr<Ferrox::TapTempo> estimator;
    return estimator;
}

std::unique_ptr<Ferrox::TapTempo> makeTapTempo (Ferrox::TapTempo::Clock clock)
{
    return std::make_unique<Ferrox::TapTempo> (3, 3000, 2.0, 960.0, std::move (clock));
}
} // namespace

const Ferrox::Array<Ferrox::String>& DigitalDelayComponent::getDivisionNames()
{
    static const Ferrox::Array<Ferrox::String> names = []
    {
        // The order matters, as the division knob's label picks a name by its place in this list.
        // Seven note lengths with three variants each make 21 entries; "1/4" is entry 10, the
        // middle one.
        Ferrox::Array<Ferrox::String> list;
        for (const char* name : { "1/32 T", "1/32", "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D",
                 "1/4 T", "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D", "1 T", "1", "1 D", "2 T", "2", "2 D" })
            list.add (Ferrox::String (name));
        return list;
    }();
    return names;
}

Ferrox::TapTempo& DigitalDelayComponent::getSharedTapTempo()
{
    auto& estimator = sharedTapTempo();
    if (estimator == nullptr)
        estimator = makeTapTempo (Ferrox::TapTempo::steadyClockMilliseconds);
    return *estimator;
}

void DigitalDelayComponent::resetSharedTapTempo (Ferrox::TapTempo::Clock clock)
{
    // The assignment destroys the earlier history, so a reference from getSharedTapTempo() must
    // not be kept across a reset. tap() fetches it anew each time.
    sharedTapTempo() = makeTapTempo (std::move (clock));
}

DigitalDelayComponent::DigitalDelayComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , wet (picture ("Knob.png"), 128, false, "")
    , feedback (picture ("Knob.png"), 128, false, "")
    , time (picture ("Knob.png"), 128, false, "")
    , division (picture ("Knob.png"), 128, false, "")
    , modDepth (picture ("Knob.png"), 128, false, "")
    , modRate (picture ("Knob.png"), 128, false, "")
    , highPass (picture ("Knob.png"), 128, false, "")
    , lowPass (picture ("Knob.png"), 128, false, "")
    , footswitch (picture ("ButtonFootswitch.png"), false, "")
    , tapButton (picture ("ButtonFootswitch.png"), false, "")
    , syncButton (picture ("ButtonSync.png"), true, "")
    , pingPongButton (picture ("ButtonSync.png"), true, "")
    , lamp (picture ("IndicatorPower.png"), false, "")
{
    lamp.setEnabled (false);
    footswitch.showsPressedState = true;

    // knobs, indices, scales and labels run in parallel: entry 2 is the time knob with parameter
    // 1, the millisecond scale and labels[2].
    FilmStripKnob* knobs[] = { &wet, &feedback, &time, &division, &modDepth, &modRate, &highPass, &lowPass };
    const int indices[] = { 6, 4, delayTime, 2, 12, 11, 8, 9 };
    for (int k = 0; k < 8; ++k)
        addMakeVisibleAndBind (knobs[k], indices[k], true, true);
    addMakeVisibleAndBind (&lamp, 0, true, true);
    addMakeVisibleAndBind (&footswitch, 0, true, true);
    addMakeVisibleAndBind (&syncButton, bpmSync, true, true);
    addMakeVisibleAndBind (&pingPongButton, 10, true, true);

    addAndMakeVisible (tapButton);

    for (auto& label : labels)
        addChildComponent (label);
    const Mapper percent (0.0, 100.0, 0, 1, Ferrox::String ("%"));
    const Mapper scales[] = { percent, percent, Mapper (1.0, 2000.0, 0, 0, Ferrox::String ("ms")), percent, percent,
        Mapper (0.1, 10.0, 0, 1, Ferrox::String ("Hz")), Mapper (20.0, 400.0, 0, 0, Ferrox::String ("Hz")),
        Mapper (0.8, 22.0, 0, 1, Ferrox::String ("KHz")) };
    // Entry 3 is the division knob, which shows names instead of numbers and gets its mapper
    // below. Its percent entry in scales just keeps the later entries in step.
    for (int k = 0; k < 8; ++k)
        if (k != 3)
            knobs[k]->attachValueLabel (&labels[k], scales[k]);
    division.attachValueLabel (&divisionLabel(), Mapper (getDivisionNames()));

    // Unlike the other labels, which start hidden, these two stand permanently beside the knob.
    // updateView() then hides the one whose knob is not in use.
    for (auto* label : { &divisionLabel(), &timeLabel() })
    {
        label->alwaysVisible = true;
        label->setVisible (true);
        label->setSize (54, 18);
    }

    // The tap button is bound to no parameter, so its MIDI target names the delay time explicitly.
    MidiLearnTarget tapTarget;
    tapTarget.targetId = delayTime;
    tapTarget.minimum = 1.0f;
    tapTarget.maximum = maximumTapInterval;
    tapTarget.tap = true;
    tapButton.configureMidiLearn (this, tapTarget, nullptr);
    tapButton.onClick = [this] { tap(); };

    setBaseSize (533, 533);
}

DigitalDelayComponent::~DigitalDelayComponent() = default;

void DigitalDelayComponent::tap()
{
    auto& estimator = getSharedTapTempo();
    // Too few taps so far give no interval, and the delay time stays as it is.
    if (!estimator.tap())
        return;
    // An average of 500 ms gives 500 / 2000 = 0.25. Neighbouring taps may lie up to 3000 ms apart,
    // so 2500 ms would give 1.25, which the next line limits to 1.0.
    float v = static_cast<float> (estimator.getAverageInterval()) / maximumTapInterval;
    v = std::max (std::min (v, 1.0f), 0.0f);
    setParameterValue (delayTime, v, true);
}

void DigitalDelayComponent::paint (juce::Graphics& g)
{
    CorvexPanel::drawPedalPlate (g, *this, picture ("Background.png"));
}

void DigitalDelayComponent::layout()
{
    constexpr float s = 0.8f;
    CorvexPanel::layOut (*this,
        {
            { &wet, s, 160, 134 },
            { &feedback, s, 270, 134 },
            { &time, s, 380, 134 },
            { &division, s, 380, 134 },
            { &modDepth, s, 104, 302 },
            { &modRate, s, 215, 302 },
            { &highPass, s, 324, 302 },
            { &lowPass, s, 435, 302 },
            { &footswitch, 0.5f, 158, 378 },
            { &tapButton, 0.5f, 378, 378 },
            { &syncButton, 0.5f, 434, 381 },
            { &pingPongButton, 0.5f, 102, 381 },
            { &lamp, 0.5f, 266, 270 },
        },
        {
            { &labels[0], 160, 80 },
            { &labels[1], 270, 80 },
            // Right of the TIME legend: at every scale clear of the knob,
            // its legend and the LOW PASS legend below.
            { &labels[2], 462, 190 },
            { &labels[3], 462, 190 },
            { &labels[4], 104, 248 },
            { &labels[5], 215, 248 },
            { &labels[6], 324, 248 },
            { &labels[7], 435, 248 },
        });
}

void DigitalDelayComponent::updateView()
{
    const bool synced = getParameterValue (bpmSync) >= 0.5f;
    // Both knobs are laid out at 380, 134, so exactly one may be visible; otherwise they would
    // overlap and compete for the mouse.
    time.setVisible (!synced);
    timeLabel().setVisible (!synced);
    division.setVisible (synced);
    divisionLabel().setVisible (synced);
    (synced ? divisionLabel() : timeLabel()).refreshText();
    // Tapping writes the delay time, whose knob is hidden while synced. Disabling stops the clicks
    // and the lower alpha makes that visible.
    tapButton.setEnabled (!synced);
    tapButton.setAlpha (synced ? 0.4f : 1.0f);
}
