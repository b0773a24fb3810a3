/*
 * Runs a block through the drive filter, a fixed gain, the output stage and the speaker filter, in
 * that order. Both filters are of the same class and differ in their mode, so presence, load and
 * rate must reach both to keep them describing one circuit. A new load is checked, computed in
 * both filters and only then published.
 */
#include "models/jcm800/MarshallJCM800HotModV2PowerAmp.h"

#include "models/common/PrebuiltPentodeTables.h"

#include <cmath>
#include <memory>

namespace Ferrox
{

namespace
{
constexpr double sourceResistance = 1.0;
// These are the two modes the coefficient formulas accept; with another one the filter would get
// no coefficients from them.
constexpr int driveMode = 0;
constexpr int speakerMode = 2;
} // namespace

MarshallJCM800HotModV2PowerAmp::MarshallJCM800HotModV2PowerAmp (float rate)
    : outputStage (outputStageCircuit, outputStageCircuit, outputStageVariant, gridBias, inverterGain,
        static_cast<double> (rate), false)
    , driveFilter (std::make_unique<MarshallJCM800HotModV2PowerAmpReactive> (sourceResistance, driveMode, rate))
    , speakerFilter (std::make_unique<MarshallJCM800HotModV2PowerAmpReactive> (sourceResistance, speakerMode, rate))
{
    outputStage.installSharedTables (
        findPrebuiltPentodeTables (outputStageCircuit, outputStageCircuit, outputStageVariant));
    configure (driveFilter, rate);
    configure (speakerFilter, rate);
}

void MarshallJCM800HotModV2PowerAmp::configure (LoadFilter& filter, float rate)
{
    // Load and presence changes fade over 150 ms into sections that start
    // from rest, along the curved law.
    filter.setCrossfadePosition (0.0);
    // Counted in samples and rounded up: 7200 at 48000 Hz, and 3308 instead of 3307.5 at 22050 Hz.
    filter.setCrossfadeLength (static_cast<int> (std::ceil (rate * 150.0f / 1000.0f)));
    filter.setHandOverMode (SectionHandOver::CarryStatesUnlessCrossfading);
    filter.setCrossfadeMode (CrossfadeShape::Curved);
    filter.setChangeThreshold (2.0);
}

void MarshallJCM800HotModV2PowerAmp::prepare (float rate)
{
    driveFilter.setSampleRate (rate);
    speakerFilter.setSampleRate (rate);
    outputStage.prepare (static_cast<double> (rate));
}

void MarshallJCM800HotModV2PowerAmp::reset() noexcept
{
    driveFilter.reset();
    speakerFilter.reset();
    outputStage.reset();
}

void MarshallJCM800HotModV2PowerAmp::process (const double* input, double* output, int count) noexcept
{
    // The input is read only here; the later steps work in place on output.
    driveFilter.processBlock (input, output, count);
    for (int i = 0; i < count; ++i)
        output[i] *= driveGain;
    outputStage.process (output, output, count);
    speakerFilter.processBlock (output, output, count);
}

void MarshallJCM800HotModV2PowerAmp::setPresence (float value)
{
    driveFilter.setParameter (0, value);
    speakerFilter.setParameter (0, value);
}

bool MarshallJCM800HotModV2PowerAmp::isUsableLoad (const SpeakerLoad& load) noexcept
{
    // Zero itself passes this test: R2 = 0 is usable with L1 above 0, but not when both are 0.
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        if (!std::isfinite (load[i]) || load[i] < 0.0)
            return false;
    // A section with neither resistance nor inductance leaves the cabinet's
    // impedance undefined (every coefficient 0).
    return load.R2 + load.L1 > 0.0 && load.R3 + load.L2 > 0.0 && load.R4 + load.L3 > 0.0;
}

bool MarshallJCM800HotModV2PowerAmp::setSpeakerLoad (const SpeakerLoad& load)
{
    // Refusing before the loop leaves both filters untouched, so they cannot end up with different
    // loads.
    if (!isUsableLoad (load))
        return false;

    for (LoadFilter* wrapper : { &driveFilter, &speakerFilter })
    {
        auto& f = wrapper->getFilter();
        f.setLoad (load);
        f.updateCoefficients();
    }
    // Published after both sets are computed, which keeps the time short in which the two filters
    // follow different loads.
    driveFilter.publishCoefficients();
    speakerFilter.publishCoefficients();
    return true;
}

} // namespace Ferrox
