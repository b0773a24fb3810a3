#pragma once

#include "tests/support/KnobSweep.h"

#include <gtest/gtest.h>
#include <string>

namespace FerroxTest
{

/** The rates of the four-times oversampled amplifier slot behind 44.1 and
    48 kHz hosts, and its block behind a 64-sample host block. The sweeps run
    the model there directly: the oversampler's decimation would only smooth
    a click. */
inline constexpr float ampSlotRates[] = { 176400.0f, 192000.0f };
inline constexpr int ampSlotBlockSize = 256;

/** A pickup's level and half scale. */
inline constexpr double sweepPeaks[] = { 0.02, 0.5 };

/** Each knob value is held for 5.5 periods of a 220 Hz tone that runs on
    across the holds, so that the knob steps at its crests, or at its zero
    crossings; the amp first settles on the tone for three holds (its
    coupling capacitors charge within the first milliseconds of a note). */
template <typename MakeAmp>
void expectKnobSweepsQuiet (MakeAmp&& makeAmp, int knob, float rate, const std::string& label)
{
    const int hold = knobSweepHold (rate);
    for (double peak : sweepPeaks)
        for (auto phase : knobStepPhases)
        {
            auto amp = makeAmp (rate);
            amp->setBlockSize (ampSlotBlockSize);
            const auto jumps = sweepKnob ([&] (float value) { amp->setParameterValue (knob, value); },
                [&] (double* samples, int n) { amp->dispatchMode0Double (samples, samples, n); },
                knobSweepTone (rate, knobSweepLength (hold, 3), peak, phase, hold), hold, ampSlotBlockSize, 3);
            EXPECT_LT (jumps.ratio, 4.0) << label << " \"" << amp->getParameter (knob).name.toStdString() << "\" at "
                                         << rate << " Hz, peak " << peak << ", stepping at "
                                         << knobStepPhaseName (phase) << ": " << jumps;
        }
}

} // namespace FerroxTest
