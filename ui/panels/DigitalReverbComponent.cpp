/*
 * Builds a reverb pedal panel of seven knobs, a footswitch and a lamp. The constructor binds the
 * controls to their parameters and attaches a label with its own range and unit to each knob;
 * paint() draws the plate and layout() places everything in the 533 by 533 base size. Footswitch
 * and lamp meet in parameter 0, which carries the on/off state between them.
 */
#include "ui/panels/DigitalReverbComponent.h"

#include "ui/controls/SkinImages.h"

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::DigitalReverb);
}

using Mapper = Ferrox::ParameterTextToValueMapper<double>;
} // namespace

DigitalReverbComponent::DigitalReverbComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , wet (picture ("Knob.png"), 128, false, "")
    , preDelay (picture ("Knob.png"), 128, false, "")
    , time (picture ("Knob.png"), 128, false, "")
    , modDepth (picture ("Knob.png"), 128, false, "")
    , modRate (picture ("Knob.png"), 128, false, "")
    , highPass (picture ("Knob.png"), 128, false, "")
    , lowPass (picture ("Knob.png"), 128, false, "")
    , footswitch (picture ("ButtonFootswitch.png"), false, "")
    , lamp (picture ("IndicatorPower.png"), false, "")
{
    // Disabled, the lamp shows parameter 0 but cannot be clicked to change it.
    lamp.setEnabled (false);
    footswitch.showsPressedState = true;

    // The local array lets one loop bind the knobs. Its order must match indices, scales and
    // labels: entry 4 is modRate with parameter 11, the 0.1 to 5.0 Hz scale and labels[4].
    FilmStripKnob* knobs[] = { &wet, &preDelay, &time, &modDepth, &modRate, &highPass, &lowPass };
    // The numbers are not consecutive: they jump from 5 to 9, so an index cannot be worked out
    // from k.
    const int indices[] = { 4, 5, 9, 10, 11, 12, 13 };
    for (int k = 0; k < 7; ++k)
        addMakeVisibleAndBind (knobs[k], indices[k], true, true);
    addMakeVisibleAndBind (&lamp, 0, true, true);
    addMakeVisibleAndBind (&footswitch, 0, true, true);

    for (auto& label : labels)
        addChildComponent (label);
    const Mapper percent (0.0, 100.0, 0, 1, Ferrox::String ("%"));
    // The high-pass range is given in Hz and the low-pass range in kHz, so the two sets of limits
    // cannot be compared directly.
    const Mapper scales[] = { percent, percent, percent, percent, Mapper (0.1, 5.0, 0, 1, Ferrox::String ("Hz")),
        Mapper (10.0, 1000.0, 0, 0, Ferrox::String ("Hz")), Mapper (0.1, 22.0, 0, 1, Ferrox::String ("KHz")) };
    for (int k = 0; k < 7; ++k)
        knobs[k]->attachValueLabel (&labels[k], scales[k]);

    setBaseSize (533, 533);
}

DigitalReverbComponent::~DigitalReverbComponent() = default;

void DigitalReverbComponent::paint (juce::Graphics& g)
{
    CorvexPanel::drawPedalPlate (g, *this, picture ("Background.png"));
}

void DigitalReverbComponent::layout()
{
    constexpr float s = 0.8f;
    // Label positions are written out by index: the upper row sits at 80 over knobs at 134, the
    // lower at 186 over knobs at 240, both 54 higher than the knobs.
    CorvexPanel::layOut (*this,
        {
            { &wet, s, 160, 134 },
            { &preDelay, s, 270, 134 },
            { &time, s, 380, 134 },
            { &modDepth, s, 104, 240 },
            { &modRate, s, 215, 240 },
            { &highPass, s, 324, 240 },
            { &lowPass, s, 435, 240 },
            { &footswitch, 0.5f, 266, 396 },
            { &lamp, 0.5f, 266, 270 },
        },
        {
            { &labels[0], 160, 80 },
            { &labels[1], 270, 80 },
            { &labels[2], 380, 80 },
            { &labels[3], 104, 186 },
            { &labels[4], 215, 186 },
            { &labels[5], 324, 186 },
            { &labels[6], 434, 186 },
        });
}
