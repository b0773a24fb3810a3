/*
 * Tests the boost stage both as a whole, through its block call and getters, and as separate
 * circuit parts. The checks cover the drive taper, the resting point, recovery from non-finite
 * input, the tone response, parameter glides, bypass and allocations. Two longer tests feed the
 * same demanding signal to a chain assembled by hand and to each available kernel, and compare the
 * outputs. The stage carries state from one block to the next, so the order of blocks, resets and
 * parameter changes is part of each test.
 */
#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "models/nightmare/DriftwoodPurpleNightmareTS.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LaneKernels.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace Ferrox;
using FerroxTest::evaluatePolynomial;

namespace
{
constexpr double twoPi = 6.283185307179586;

std::vector<double> sine (int count, double amplitude, double frequency, double rate)
{
    std::vector<double> x (static_cast<std::size_t> (count));
    for (int n = 0; n < count; ++n)
        x[static_cast<std::size_t> (n)] = amplitude * std::sin (twoPi * frequency * n / rate);
    return x;
}

// Returns 0 for an empty range. A NaN sample is passed over, because std::max keeps p when the
// comparison with NaN is false, so finiteness has to be checked separately. The from argument
// leaves out a starting transient.
double peak (const std::vector<double>& x, std::size_t from = 0)
{
    double p = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::fabs (x[i]));
    return p;
}

// Works in place: afterwards the block holds the output, so a caller that wants the same input
// again must refill it.
void process (DriftwoodPurpleNightmareTS& stage, std::vector<double>& block)
{
    stage.dispatchMode0Double (block.data(), block.data(), static_cast<int> (block.size()));
}
} // namespace

TEST (NightmareBoostStage, DriveTaper)
{
    const struct
    {
        // The first half of the travel adds 50 kilohms to the 51 kilohms at zero, and the second
        // half adds 450 more. NaN acts as zero drive.
        float drive;
        double resistance;
    } cases[] = { { 0.0f, 51000.0 }, { 0.5f, 101000.0 }, { 1.0f, 551000.0 }, { NAN, 51000.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (DriftwoodPurpleNightmareTS::feedbackResistanceFor (c.drive), c.resistance, 0.01) << c.drive;
    // The next float above 0.5 must still give about 101 kilohms, so the taper has no jump at its
    // midpoint.
    EXPECT_NEAR (DriftwoodPurpleNightmareTS::feedbackResistanceFor (std::nextafter (0.5f, 1.0f)), 101000.0, 0.1);

    DriftwoodPurpleNightmareTS stage ("boost", 44100.0f);
    EXPECT_EQ (stage.getClipper().getFeedbackResistance(), 51000.0);
    stage.setParameterValue (1, 1.0f);
    EXPECT_NEAR (stage.getClipper().getFeedbackResistance(), 551000.0, 0.01);
}

TEST (NightmareBoostStage, RestsAtItsOperatingPoint)
{
    DriftwoodPurpleNightmareTS stage ("boost", 176400.0f);
    // One second of silence. The input buffer's emitter rests near 3.86 V while the output must
    // stay at zero, so any part that started away from its operating point would show up here as a
    // decaying transient.
    std::vector<double> block (176400, 0.0);
    process (stage, block);
    EXPECT_LT (peak (block), 1e-9);
    EXPECT_NEAR (stage.getInputBuffer().getEmitterVoltage(), 3.86075, 1e-5);

    // After playing and a reset, silence again from the first sample.
    auto loud = sine (20000, 1.0, 440.0, 176400.0);
    process (stage, loud);
    EXPECT_GT (peak (loud), 0.1);
    stage.reset();
    // The block now holds the earlier output, so it is cleared to be silent input again.
    std::fill (block.begin(), block.end(), 0.0);
    process (stage, block);
    EXPECT_LT (peak (block), 1e-9);
}

TEST (NightmareBoostStage, NonFiniteInputResetsTheInputBuffer)
{
    DriftwoodPurpleNightmareTSInputBuffer buffer (44100.0);
    // The failing sample returns the resting emitter voltage, while the stored output voltage is
    // already back at 4.5 V. The next, silent sample then returns about 4.5 V.
    EXPECT_NEAR (buffer.process (std::numeric_limits<double>::quiet_NaN()), 3.86075, 5e-6);
    EXPECT_EQ (buffer.getOutputVoltage(), 4.5);
    EXPECT_NEAR (buffer.process (0.0), 4.5, 1e-5);

    DriftwoodPurpleNightmareTS stage ("boost", 44100.0f);
    auto block = sine (4410, 0.5, 220.0, 44100.0);
    block[100] = std::numeric_limits<double>::quiet_NaN();
    block[200] = std::numeric_limits<double>::infinity();
    process (stage, block);
    for (double y : block)
        ASSERT_TRUE (std::isfinite (y));
    // Finite output alone would also be met by a stage stuck at silence, so the sine must still be
    // audible well after both bad samples.
    EXPECT_GT (peak (block, 2000), 0.05);
}

TEST (NightmareBoostStage, ToneAndLevelResponse)
{
    // Level 0.5: gains in dB for Tone 0, 0.5 and 1.
    const struct
    {
        double frequency;
        // Columns follow the order of the tones array below, so gain[t] belongs to tones[t].
        double gain[3];
        double tolerance;
    } cases[] = {
        { 1000.0, { -14.8, -9.3, -4.1 }, 0.05 },
        { 10000.0, { -27.0, -25.2, -13.9 }, 0.05 },
    };
    DriftwoodPurpleNightmareTSToneLevelCircuit circuit (44100.0f);
    const float tones[] = { 0.0f, 0.5f, 1.0f };
    // Captures the circuit by reference, so each call sees the coefficients left by the latest
    // setParameter.
    auto gainDb = [&] (double frequency)
    {
        const std::complex<double> s (0.0, twoPi * frequency);
        return 20.0
            * std::log10 (std::abs (evaluatePolynomial (circuit.getAnalogNumerator(), 4, s)
                / evaluatePolynomial (circuit.getAnalogDenominator(), 4, s)));
    };
    for (int t = 0; t < 3; ++t)
    {
        circuit.setParameter (0, tones[t], true);
        for (const auto& c : cases)
            EXPECT_NEAR (gainDb (c.frequency), c.gain[t], c.tolerance) << tones[t] << " at " << c.frequency;
        // At 100 Hz the tone control has little effect: one window of 0.8 dB holds for all three
        // positions.
        const double at100 = gainDb (100.0);
        EXPECT_GT (at100, -7.7);
        EXPECT_LT (at100, -6.9);
    }

    // Positions beyond the pot act as its ends.
    DriftwoodPurpleNightmareTSToneLevelCircuit beyond (44100.0f);
    beyond.setParameter (0, 3.0f, true);
    circuit.setParameter (0, 0.995f, true);
    EXPECT_EQ (beyond.getAnalogDenominator()[2], circuit.getAnalogDenominator()[2]);
}

TEST (NightmareBoostStage, ToneAndLevelGlideToTheirTargets)
{
    DriftwoodPurpleNightmareTS stage ("boost", 44100.0f);
    double x = 0.0;
    // Runs one sample per call and counts calls, which equals the number of updates only while the
    // smoother's interval is 1. The limit of 100000 turns a glide that never ends into a failed
    // count instead of a hang. x is zeroed again because the in-place call overwrote it.
    auto runUntilSettled = [&]
    {
        int updates = 0;
        while (stage.getToneLevelSmoother().isActive() && updates < 100000)
        {
            stage.dispatchMode0Double (&x, &x, 1);
            x = 0.0;
            ++updates;
        }
        return updates;
    };

    // This first glide only brings the tone to a known start, so that the next count covers the
    // full travel from 0 to 1.
    stage.setParameterValue (2, 0.0f);
    runUntilSettled();
    stage.setParameterValue (2, 1.0f);
    EXPECT_EQ (runUntilSettled(), 688); // one update per sample at 44.1 kHz
    EXPECT_NEAR (stage.getToneLevelCircuit().getParameter (0), 1.0f, 0.001f);

    const struct
    {
        float rate;
        // The interval grows with the rate to keep updates near 44.1 kHz: 96000 / 2 gives 48000
        // per second and 176400 / 4 gives 44100. It does not fall below 1, as the 22.05 kHz case
        // shows.
        int interval;
    } intervals[] = { { 22050.0f, 1 }, { 44100.0f, 1 }, { 96000.0f, 2 }, { 176400.0f, 4 } };
    for (const auto& i : intervals)
    {
        stage.setSampleRate (i.rate);
        EXPECT_EQ (stage.getToneLevelSmoother().getUpdateInterval(), i.interval) << i.rate;
    }
}

TEST (NightmareBoostStage, StatusBypassesAndProcessingAllocatesNothing)
{
    DriftwoodPurpleNightmareTS stage ("boost", 176400.0f);
    const auto input = sine (512, 0.3, 1000.0, 176400.0);

    // The switch point lies at 0.5: at 0.49 the block must come back bit for bit.
    stage.setParameterValue (0, 0.49f);
    auto block = input;
    process (stage, block);
    EXPECT_EQ (block, input);

    stage.setParameterValue (0, 0.5f);
    stage.setParameterValue (1, 0.8f);
    stage.setParameterValue (2, 0.1f);
    block = input;
    {
        // Only the processing is counted, since building the stage and copying the input lie
        // outside this scope. The tone was changed just before, so its glide is included. Each
        // pass takes the previous pass's output as its input.
        FerroxTest::ScopedAllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            process (stage, block);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }
    EXPECT_NE (block, input);
}

TEST (NightmareBoostStage, EachStageGivesTheResultItGivesAlone)
{
    // The circuit of the stage built from its parts and run one part after
    // another, sample by sample.
    constexpr float fs = 192000.0f;
    constexpr double bias = DriftwoodPurpleNightmareTSInputBuffer::biasVoltage;
    DriftwoodPurpleNightmareTSInputBuffer inputBuffer (fs);
    RCHighPassFilter dcBlocker (15.915494309189533, fs);
    // The blocker starts as if the bias had been present for a long time, with zero output.
    // Without this the bias would reach the clipper as a step at the first sample.
    dcBlocker.setState (bias, 0.0, true);
    const ShockleyAntiparallelDiodesCurrentModel diodes (DiodeParameterSets::boostClipper);
    OpAmpDiodeClipper clipper (&diodes, 51000.0, 4700.0, 4.7e-8, 5.1e-11, fs);
    FilterParameterChangeSmoother<double, DriftwoodPurpleNightmareTSToneLevelCircuit> toneLevel (
        std::make_unique<DriftwoodPurpleNightmareTSToneLevelCircuit> (fs), 0.001f, 0.01f);
    // These targets and the clipper's 51000 ohms have to match the state of a newly built stage,
    // or the two outputs would differ from the start.
    toneLevel.setTargetParameter (0, 0.5f);
    toneLevel.setTargetParameter (1, 0.5f);
    DriftwoodPurpleNightmareTSOutputBuffer outputBuffer (fs);

    DriftwoodPurpleNightmareTS stage ("boost", fs);
    stage.setBlockSize (128);

    // Quiet and clipped notes, a step far into the diodes, and the drive and
    // tone moved between blocks of uneven lengths.
    auto x = sine (24000, 0.01, 330.0, fs);
    const auto loud = sine (24000, 1.5, 110.0, fs);
    x.insert (x.end(), loud.begin(), loud.end());
    for (std::size_t n = 30000; n < 30040; ++n)
        x[n] = 40.0;

    std::vector<double> expected (x.size()), actual = x;
    const int lengths[] = { 1, 2, 128, 37, 3, 64 };
    for (std::size_t start = 0, k = 0; start < x.size(); ++k)
    {
        const auto length = std::min<std::size_t> (static_cast<std::size_t> (lengths[k % 6]), x.size() - start);
        // Every fiftieth block moves the controls of both versions before either runs it. At k =
        // 99 the drive becomes 0.25 and the tone 0.75; at k = 249 they are 1 and 0.
        if (k % 50 == 49)
        {
            const float drive = static_cast<float> ((k / 50) % 5) * 0.25f;
            stage.setParameterValue (1, drive);
            clipper.setFeedbackResistance (DriftwoodPurpleNightmareTS::feedbackResistanceFor (drive));
            stage.setParameterValue (2, 1.0f - drive);
            toneLevel.setTargetParameter (0, 1.0f - drive);
        }
        for (std::size_t n = start; n < start + length; ++n)
        {
            // The clipper works on a signal without bias, so the bias is taken off before it and
            // added back ahead of the output buffer.
            const double clipped = clipper.processSample (dcBlocker.processSample (inputBuffer.process (x[n])));
            expected[n] = outputBuffer.process (toneLevel.processSample (clipped) + bias);
        }
        stage.dispatchMode0Double (actual.data() + start, actual.data() + start, static_cast<int> (length));
        start += length;
    }

    // Equality is exact, not within a tolerance. The matching iteration counts add that both
    // solvers took the same number of steps.
    EXPECT_EQ (actual, expected);
    EXPECT_EQ (stage.getInputBuffer().getIterationCount(), inputBuffer.getIterationCount());
    EXPECT_EQ (stage.getOutputBuffer().getIterationCount(), outputBuffer.getIterationCount());
    EXPECT_GT (peak (actual), 0.1);
}

// Every build of the stage the processor runs: the builds without fused
// multiply-add agree to the last bit. The fused build rounds otherwise, and
// the solves end anywhere inside their tolerance of 1 uV, so its output
// wanders from theirs as far as one unit in the last place of the input moves
// it (about 1e-6 V here): it stays within ten times the tolerance.
TEST (NightmareBoostStage, EveryKernelSolvesTheStage)
{
    constexpr float fs = 192000.0f;
    auto x = sine (24000, 0.01, 330.0, fs);
    const auto loud = sine (24000, 1.5, 110.0, fs);
    x.insert (x.end(), loud.begin(), loud.end());
    for (std::size_t n = 30000; n < 30040; ++n)
        x[n] = 40.0;

    const auto kernels = FerroxTest::laneKernelsHere();
    std::vector<std::vector<double>> outputs;
    for (auto kernel : kernels)
    {
        // Declared before the stage, so the chosen kernel is in force while the stage is built as
        // well as for every block, and is released only after the stage is destroyed.
        const FerroxTest::ScopedLaneKernels limit (kernel);
        DriftwoodPurpleNightmareTS stage ("boost", fs);
        stage.setParameterValue (1, 0.8f);
        auto y = x;
        for (std::size_t start = 0; start < y.size(); start += 100)
            stage.dispatchMode0Double (
                y.data() + start, y.data() + start, static_cast<int> (std::min<std::size_t> (100, y.size() - start)));
        outputs.push_back (y);
    }
    // The first kernel in the list is the reference for the others. With a single kernel there is
    // nothing to compare and the loop does not run.
    for (std::size_t k = 1; k < kernels.size(); ++k)
    {
        if (kernels[k] != Lanes::Kernels::fused)
        {
            EXPECT_EQ (outputs[k], outputs[0]) << FerroxTest::nameOf (kernels[k]);
            continue;
        }
        double worst = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n)
            worst = std::max (worst, std::fabs (outputs[k][n] - outputs[0][n]));
        EXPECT_LT (worst, 10.0 * DriftwoodPurpleNightmareTSEmitterEquation::tolerance);
    }
}
