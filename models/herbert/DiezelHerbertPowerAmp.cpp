/*
 * Runs each block through a load filter, the push-pull pentode stage and a second load filter,
 * working in place in the output array after the first step. The two filters are one class built
 * with different variants, 0 in front and 2 behind. Controls and speaker loads go to both, since
 * they describe one network under the same settings.
 */
#include "models/herbert/DiezelHerbertPowerAmp.h"

#include "models/common/PrebuiltPentodeTables.h"

#include <cmath>
#include <memory>

namespace Ferrox
{

namespace
{
constexpr double rsource = DiezelHerbertPowerAmpReactive::defaultSourceResistance;

void configure (DiezelHerbertPowerAmp::LoadFilter& filter, float rate)
{
    // Control and load changes fade over 25 ms along the curved law, the new
    // sections starting from rest.
    filter.setCrossfadePosition (0.0);
    // Rounded up to whole samples: 1200 at 48 kHz, and 1103 at 44.1 kHz, where the exact figure is
    // 1102.5.
    filter.setCrossfadeLength (static_cast<int> (std::ceil (rate * 25.0f / 1000.0f)));
    filter.setHandOverMode (SectionHandOver::CarryStatesUnlessCrossfading);
    filter.setCrossfadeMode (CrossfadeShape::Curved);
    filter.setChangeThreshold (2.0);
}
} // namespace

DiezelHerbertPowerAmp::DiezelHerbertPowerAmp (float rate)
    : outputStage (outputStageCircuit, outputStageCircuit, outputStageVariant, gridBias, inverterGain,
        static_cast<double> (rate), false)
    , frontFilter (std::make_unique<DiezelHerbertPowerAmpReactive> (rsource, 0, rate))
    , backFilter (std::make_unique<DiezelHerbertPowerAmpReactive> (rsource, 2, rate))
{
    // The lookup repeats the circuits and variant the stage was built with; changing one place
    // alone would ask for another circuit's tables.
    outputStage.installSharedTables (
        findPrebuiltPentodeTables (outputStageCircuit, outputStageCircuit, outputStageVariant));
    configure (frontFilter, rate);
    configure (backFilter, rate);
}

void DiezelHerbertPowerAmp::prepare (float rate)
{
    frontFilter.setSampleRate (rate);
    backFilter.setSampleRate (rate);
    outputStage.prepare (static_cast<double> (rate));
}

void DiezelHerbertPowerAmp::reset() noexcept
{
    frontFilter.reset();
    backFilter.reset();
    outputStage.reset();
}

void DiezelHerbertPowerAmp::process (const double* input, double* output, int count) noexcept
{
    frontFilter.processBlock (input, output, count);
    outputStage.process (output, output, count);
    backFilter.processBlock (output, output, count);
}

void DiezelHerbertPowerAmp::setParameter (int index, float value)
{
    frontFilter.setParameter (index, value);
    backFilter.setParameter (index, value);
}

bool DiezelHerbertPowerAmp::isUsableLoad (const SpeakerLoad& load) noexcept
{
    // Past this loop no value is negative, so each sum below is above 0 as soon as one of its
    // terms is: R2 = 0 with L1 = 0.001 passes, both at 0 fails.
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        if (!std::isfinite (load[i]) || load[i] < 0.0)
            return false;
    // A section with neither resistance nor inductance leaves the load's
    // impedance undefined (every coefficient 0).
    return load.R2 + load.L1 > 0.0 && load.R3 + load.L2 > 0.0 && load.R4 + load.L3 > 0.0;
}

void DiezelHerbertPowerAmp::setSpeakerLoad (const SpeakerLoad& load)
{
    for (LoadFilter* wrapper : { &frontFilter, &backFilter })
    {
        // The load is taken as given, so callers ask isUsableLoad() first. Coefficients must be
        // recomputed before they are published below.
        wrapper->getFilter().setLoad (load);
        wrapper->getFilter().updateCoefficients();
    }
    frontFilter.publishCoefficients();
    backFilter.publishCoefficients();
}

} // namespace Ferrox
