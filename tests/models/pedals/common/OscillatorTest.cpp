/*
 * Checks the oscillator sample by sample against values worked out by hand. Each getNextSample
 * returns the value at the current phase, counted in periods from 0 to 1, and then advances it by
 * frequency over sample rate. The tests therefore pick rates that give simple steps, and clear the
 * offset where the bare waveform is wanted.
 */
#include "models/pedals/common/Oscillator.h"

#include <gtest/gtest.h>

using namespace Ferrox;

TEST (Oscillator, WaveformsAtTheirPhases)
{
    // Quarter steps: phase 0, 0.25, 0.5, 0.75; amplitude 1 and offset 0.
    const struct
    {
        int waveform;
        double values[4];
    } cases[] = { { Oscillator<double>::Sine, { 0.0, 1.0, 0.0, -1.0 } },
        { Oscillator<double>::Square, { 1.0, 1.0, -1.0, -1.0 } },
        { Oscillator<double>::SawUp, { -1.0, -0.5, 0.0, 0.5 } },
        { Oscillator<double>::SawDown, { 1.0, 0.5, 0.0, -0.5 } },
        { Oscillator<double>::Triangle, { -1.0, 0.0, 1.0, 0.0 } }, { 9, { 0.0, 0.0, 0.0, 0.0 } } };
    for (const auto& c : cases)
    {
        // 1000 Hz at a rate of 4000 Hz advances a quarter period per sample. Waveform 9 is none of
        // the named ones and has to give plain zeros.
        Oscillator<double> osc (c.waveform, 1000.0, 4000.0f, 1.0);
        osc.offset = 0.0;
        for (double v : c.values)
            EXPECT_NEAR (osc.getNextSample(), v, 1e-12) << c.waveform;
    }
}

TEST (Oscillator, NoiseSequenceFromSeedOne)
{
    Oscillator<double> osc (Oscillator<double>::Noise, 1.0, 44100.0f, 1.0);
    osc.offset = 0.0;
    // Exact comparison pins the generator itself, not just its range. At 1 Hz the values still
    // differ from one sample to the next, and reset goes back to the start of the sequence.
    EXPECT_EQ (osc.getNextSample(), -0.6909830570220947);
    EXPECT_EQ (osc.getNextSample(), 0.963477373123169);
    EXPECT_EQ (osc.getNextSample(), -0.297487735748291);
    osc.reset();
    EXPECT_EQ (osc.getNextSample(), -0.6909830570220947);
}

TEST (Oscillator, LfoSineStartsAtItsMinimum)
{
    LFO<double> lfo (Oscillator<double>::Sine, 1.0, 4.0f, 0.5);
    Oscillator<double> plain (Oscillator<double>::Sine, 1.0, 4.0f, 0.5);
    // The LFO runs a quarter period behind the plain sine: 0, 0.5, 1 against a start at 0.5.
    EXPECT_NEAR (lfo.getNextSample(), 0.0, 1e-12);
    EXPECT_NEAR (lfo.getNextSample(), 0.5, 1e-12);
    EXPECT_NEAR (lfo.getNextSample(), 1.0, 1e-12);
    EXPECT_NEAR (plain.getNextSample(), 0.5, 1e-12);
}

TEST (Oscillator, PhaseWrapsAndRateChangesKeepIt)
{
    // An increment above 1 keeps only the fraction of the new phase.
    Oscillator<double> fast (Oscillator<double>::SawUp, 1.25 * 8000.0, 8000.0f, 1.0);
    fast.offset = 0.0;
    fast.getNextSample();
    EXPECT_DOUBLE_EQ (fast.phase, 0.25);

    Oscillator<double> osc (Oscillator<double>::SawUp, 100.0, 1000.0f, 1.0);
    osc.getNextSample();
    osc.getNextSample();
    // Two steps of 100 / 1000 have brought the phase to 0.2. Doubling the rate halves the
    // increment to 0.05, 20 samples a period, and leaves the phase alone, so the waveform goes on
    // without a jump.
    osc.setSampleRate (2000.0f);
    EXPECT_DOUBLE_EQ (osc.phase, 0.2);
    EXPECT_DOUBLE_EQ (osc.phaseIncrement, 0.05);
    EXPECT_EQ (osc.period, 20);

    // A frequency of 0 holds the phase and has no period.
    osc.setFrequency (0.0);
    const double held = osc.getNextSample();
    EXPECT_EQ (osc.getNextSample(), held);
    EXPECT_EQ (osc.period, 0);
}
