/*
 * Routes the amplifier's parameters, speaker load and sample rate to a preamp and a power amp, and
 * runs both on blocks of samples. A change takes one of two paths. Channel, mode and leg values go
 * straight to the preamp, while tone stack, mid-cut, power-amp, load and rate values are stored in
 * atomics and marked by a bit in a change mask. applyChanges later reads the stored values and
 * hands them to the filters, so a value must be stored before its bit is requested.
 */
#include "models/herbert/DiezelHerbert.h"

#include "models/herbert/DiezelHerbertComponents.h"
#include "models/herbert/DiezelHerbertControls.h"
#include "models/pedals/common/StatusSwitch.h"

namespace Ferrox
{

namespace
{
using namespace HerbertControls;

// One row of the table the constructor walks to name a parameter and give it a default in the
// range 0 to 1.
struct NamedParameter
{
    int index;
    const char* name;
    float defaultValue;
};

// Indices 17 to 19 (the mid-cut) keep their generic names.
constexpr NamedParameter namedParameters[] = {
    { DiezelHerbert::status, "Status", 1.0f },
    { DiezelHerbert::channel, "Channel", 1.0f },
    { DiezelHerbert::ch1Volume, "Ch1 Volume", 0.5f },
    { DiezelHerbert::ch1Bass, "Ch1 Bass", 0.5f },
    { DiezelHerbert::ch1Mid, "Ch1 Mid", 0.5f },
    { DiezelHerbert::ch1Treble, "Ch1 Treble", 0.5f },
    { DiezelHerbert::ch2Gain, "Ch2 Gain", 0.5f },
    { DiezelHerbert::ch2Bass, "Ch2 Bass", 0.5f },
    { DiezelHerbert::ch2Mid, "Ch2 Mid", 0.5f },
    { DiezelHerbert::ch2Treble, "Ch2 Treble", 0.5f },
    { DiezelHerbert::ch2Volume, "Ch2 Volume", 0.5f },
    { DiezelHerbert::ch2Mode, "Ch2 Mode", 0.0f },
    { DiezelHerbert::ch3Gain, "Ch3 Gain", 0.5f },
    { DiezelHerbert::ch3Bass, "Ch3 Bass", 0.5f },
    { DiezelHerbert::ch3Mid, "Ch3 Mid", 0.5f },
    { DiezelHerbert::ch3Treble, "Ch3 Treble", 0.5f },
    { DiezelHerbert::ch3Volume, "Ch3 Volume", 0.5f },
    { DiezelHerbert::masterSelect, "Master Select", 0.5f },
    { DiezelHerbert::master1, "Master 1", 0.5f },
    { DiezelHerbert::master2, "Master 2", 0.5f },
    { DiezelHerbert::presence, "Presence", 0.5f },
    { DiezelHerbert::deep, "Deep", 0.5f },
    { DiezelHerbert::circuitMode, "Circuit Mode", 0.0f },
};
} // namespace

DiezelHerbert::DiezelHerbert (const String& name, float sampleRate)
    : AmpSimulatorProcessor<double> (name, numParameters, 1, 1, sampleRate), preamp (sampleRate), powerAmp (sampleRate)
{
    const ParameterRange unit (0.0f, 1.0f);
    for (const auto& p : namedParameters)
        addParameter (p.index, String (p.name), p.defaultValue, unit);

    // The load atomics start at zero, so a typical load is recorded here before the values are
    // applied.
    setSpeakerLoad (SpeakerLoad::typical());
    setModeGain (fullAmp, fullAmpGain);
    setModeGain (preampOnly, preampGain);
    setModeGain (powerAmpOnly, powerAmpGain);
    applyAllValues();
}

DiezelHerbert::~DiezelHerbert() = default;

// The clamp keeps the position off zero, so r stays above zero and the conductance finite. A
// tapered position of 0.5 gives r = 110 k, and 110 k in parallel with 1 M is about 99.1 k.
double DiezelHerbert::channel1VolumeLeg (float value) noexcept
{
    const float position = clampPosition (taper (unitValue (value)));
    const double r = static_cast<double> (position * 220.0f) * 1000.0;
    return HerbertComponents::conductance (r * 1e6 / (r + 1e6));
}

// One ohm in series takes the place of a clamp here: a tapered value of 0 still leaves 1 ohm, so
// the conductance stays finite. A tapered value of 0.25 gives 250001 ohms.
double DiezelHerbert::channel2GainLeg (float value) noexcept
{
    return HerbertComponents::conductance (static_cast<double> (taper (unitValue (value))) * 1e6 + 1.0);
}

// Unlike channel 2 this leg has no series ohm, so the clamp alone keeps the resistance above zero.
double DiezelHerbert::channel3GainLeg (float value) noexcept
{
    return HerbertComponents::conductance (static_cast<double> (clampPosition (taper (unitValue (value)))) * 1e6);
}

void DiezelHerbert::parameterChanged (int index, float value)
{
    switch (index)
    {
    case status:
        setProcessingState (statusProcessingState (value));
        break;
    case channel:
        // The same three-way law as the circuit mode.
        preamp.setChannel (circuitModeForValue (value));
        break;
    case ch1Volume:
        preamp.getChannel1Circuit().setVolumeLegConductance (channel1VolumeLeg (value));
        break;
    case ch2Gain:
        preamp.getChannel2Circuit().setGainLegConductance (channel2GainLeg (value));
        break;
    case ch2Mode:
        preamp.setChannel2Mode (isSwitchedOn (value));
        break;
    case ch3Gain:
        preamp.getChannel3Circuit().setGainLegConductance (channel3GainLeg (value));
        break;
    case ch1Bass:
    case ch1Mid:
    case ch1Treble:
        // The subtraction needs the enum to list a stack's controls side by side and in the order
        // of the filter's own parameters. Ch1 Treble is index 5 and Ch1 Bass index 3, which gives
        // bit 2, the treble.
        setFilterControl (tonestack1Bit + index - ch1Bass, value);
        break;
    case ch2Bass:
    case ch2Mid:
    case ch2Treble:
    case ch2Volume:
        setFilterControl (tonestack2Bit + index - ch2Bass, value);
        break;
    case ch3Bass:
    case ch3Mid:
    case ch3Treble:
    case ch3Volume:
        setFilterControl (tonestack3Bit + index - ch3Bass, value);
        break;
    // The mid-cut filter takes its parameters as switch, level, intensity, while the enum puts
    // intensity before level. The three cases are therefore written out instead of using an
    // offset.
    case midCutSwitch:
        setFilterControl (midCutBit + 0, value);
        break;
    case midCutIntensity:
        setFilterControl (midCutBit + 2, value);
        break;
    case midCutLevel:
        setFilterControl (midCutBit + 1, value);
        break;
    case masterSelect:
    case master1:
    case master2:
    case presence:
    case deep:
        // Deep is index 24 and Master Select index 20, so deep lands on bit 18, the last filter
        // control below the load bit.
        setFilterControl (powerAmpBit + index - masterSelect, value);
        break;
    case circuitMode:
        setCircuitMode (circuitModeForValue (value));
        break;
    default:
        break;
    }
}

// The bit number serves as both the array index and the position in the mask. Storing comes first
// so that the pass handling the request finds the new value; when several values arrive before
// that pass, it applies the latest.
void DiezelHerbert::setFilterControl (int bit, float value) noexcept
{
    filterControls[bit].store (value);
    requestChange (1u << bit);
}

void DiezelHerbert::setSpeakerLoad (const SpeakerLoad& load)
{
    // A load the power stage cannot use keeps the previous one.
    if (!DiezelHerbertPowerAmp::isUsableLoad (load))
        return;
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        loadValues[i].store (load[i]);
    // Requested after the loop, so the bit is raised once the new load is stored in full.
    requestChange (loadChange);
}

// The preamp object takes the rate directly, while the filter cascades and the power amp get it
// through the change mask. Their recomputation thus goes through the same path as the control
// changes.
void DiezelHerbert::prepare (float newSampleRate)
{
    preamp.setSampleRate (newSampleRate);
    filterRate.store (newSampleRate);
    requestChange (rateChange);
}

void DiezelHerbert::requestChange (std::uint32_t change) noexcept
{
    changes.request (change, [this] (std::uint32_t work) { applyChanges (work); });
}

void DiezelHerbert::applyChanges (std::uint32_t work) noexcept
{
    // The rate comes before the controls and the load, so whatever else is in this pass is set on
    // filters already prepared for the new rate.
    if ((work & rateChange) != 0)
    {
        const float rate = filterRate.load();
        preamp.prepareFilters (rate);
        powerAmp.prepare (rate);
    }
    for (int bit = 0; bit < numFilterControls; ++bit)
    {
        if ((work & (1u << bit)) == 0)
            continue;
        const float value = filterControls[bit].load();
        // The tests run in ascending order, so the first boundary above the bit names its section.
        // Bit 12 passes 3, 7 and 11 and stops below 14, which makes it mid-cut parameter 12 - 11 =
        // 1.
        if (bit < tonestack2Bit)
            preamp.getCh1Tonestack().setParameter (bit - tonestack1Bit, value);
        else if (bit < tonestack3Bit)
            preamp.getCh2Tonestack().setParameter (bit - tonestack2Bit, value);
        else if (bit < midCutBit)
            preamp.getCh3Tonestack().setParameter (bit - tonestack3Bit, value);
        else if (bit < powerAmpBit)
            preamp.getMidCut().setParameter (bit - midCutBit, value);
        else
            powerAmp.setParameter (bit - powerAmpBit, value);
    }
    if ((work & loadChange) != 0)
    {
        SpeakerLoad load;
        for (int i = 0; i < SpeakerLoad::numValues; ++i)
            load[i] = loadValues[i].load();
        powerAmp.setSpeakerLoad (load);
    }
}

void DiezelHerbert::resetState()
{
    preamp.reset();
    powerAmp.reset();
}

float DiezelHerbert::getActiveLatency()
{
    return latency;
}

void DiezelHerbert::processPreamp (const double* input, double* output, int numSamples)
{
    // Changes a flood of requests left waiting.
    changes.flush ([this] (std::uint32_t work) { applyChanges (work); });
    preamp.process (input, output, numSamples);
}

void DiezelHerbert::processPowerAmp (const double* input, double* output, int numSamples)
{
    powerAmp.process (input, output, numSamples);
}

} // namespace Ferrox
