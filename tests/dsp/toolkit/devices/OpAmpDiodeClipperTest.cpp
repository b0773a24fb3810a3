/*
 * Tests a non-inverting op-amp stage with diodes in its feedback path, sample by sample. Small
 * signals are compared with the analog transfer function and large ones with the diodes' voltage
 * limit. Other tests cover restarts after non-finite input, resistance changes during processing,
 * heap use and block processing. The last test solves the circuit's current balance independently
 * by bisection and compares that solution with the clipper's output.
 */
#include "dsp/toolkit/devices/OpAmpDiodeClipper.h"

#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "tests/dsp/toolkit/devices/TestCircuits.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LaneKernels.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace Ferrox;

namespace
{
constexpr double r2 = 4700.0, c1 = 47e-9, c2 = 51e-12;
constexpr double fs = 192000.0;

// Static, so the address handed to the clippers stays valid for the whole run.
const ShockleyAntiparallelDiodesCurrentModel& diodes()
{
    static const ShockleyAntiparallelDiodesCurrentModel model (DiodeParameterSets::overdriveClipper);
    return model;
}

// Small-signal gain of the stage: 1 + Zf / Zg with the diodes' conductance at 0 V in the feedback path.
double analogGain (double r1, double f)
{
    const auto& p = DiodeParameterSets::overdriveClipper;
    const double diodeConductance = 2.0 * (p.saturationCurrent * p.inverseThermalVoltage + p.parallelConductance);
    const std::complex<double> s (0.0, 6.283185307179586 * f);
    const auto zf = 1.0 / (1.0 / r1 + diodeConductance + s * c2);
    const auto zg = r2 + 1.0 / (s * c1);
    return std::abs (1.0 + zf / zg);
}
} // namespace

TEST (OpAmpDiodeClipper, ZeroInputGivesExactZeros)
{
    OpAmpDiodeClipper clipper (&diodes(), 58000.0, r2, c1, c2, fs);
    for (int n = 0; n < 10000; ++n)
        ASSERT_EQ (clipper.processSample (0.0), 0.0);
}

TEST (OpAmpDiodeClipper, SmallSignalsSeeTheLinearNonInvertingAmplifier)
{
    struct Case
    {
        double r1, frequency;
    };
    const Case cases[] = { { 58000.0, 20.0 }, { 58000.0, 200.0 }, { 58000.0, 1000.0 }, { 58000.0, 8000.0 },
        { 308000.0, 1000.0 }, { 558000.0, 3000.0 } };
    for (const auto& c : cases)
    {
        OpAmpDiodeClipper clipper (&diodes(), c.r1, r2, c1, c2, fs);
        const double measured = FerroxTest::measureSineGain (
            [&] (double x) { return clipper.processSample (x); }, c.frequency, fs, 1e-4, 0.3);
        EXPECT_NEAR (FerroxTest::toDecibels (measured), FerroxTest::toDecibels (analogGain (c.r1, c.frequency)), 0.05)
            << c.r1 << " ohms, " << c.frequency << " Hz";
    }
    // 1 at DC, about 1 + R1/R2 between the ground-leg and the feedback corners
    EXPECT_NEAR (analogGain (58000.0, 1.0), 1.0, 0.01);
    // The corners lie near 720 Hz (r2 with c1) and 54 kHz (R1 with c2). The 10 percent margin
    // covers both corners and the diodes' conductance.
    EXPECT_NEAR (analogGain (58000.0, 10000.0), 1.0 + 58000.0 / r2, 0.1 * (1.0 + 58000.0 / r2));
}

TEST (OpAmpDiodeClipper, ConstantInputSettlesToUnityGain)
{
    OpAmpDiodeClipper clipper (&diodes(), 58000.0, r2, c1, c2, fs);
    clipper.processSample (0.3);
    clipper.reset();
    double y = 0.0;
    // c1 blocks direct current, so once it has charged no current flows through the feedback path
    // and the output equals the input.
    for (int n = 0; n < static_cast<int> (0.5 * fs); ++n)
        y = clipper.processSample (0.5);
    EXPECT_NEAR (y, 0.5, 1e-6);
}

TEST (OpAmpDiodeClipper, LargeSignalsAreClippedByTheDiodes)
{
    OpAmpDiodeClipper clipper (&diodes(), 558000.0, r2, c1, c2, fs);
    double largest = 0.0;
    for (int n = 0; n < static_cast<int> (0.2 * fs); ++n)
    {
        const double x = std::sin (6.283185307179586 * 500.0 * n / fs);
        const double y = clipper.processSample (x);
        ASSERT_TRUE (std::isfinite (y));
        // The first 0.1 s is left out so that only the settled signal counts. Output minus input
        // is the voltage across the feedback path.
        if (n > static_cast<int> (0.1 * fs))
            largest = std::fmax (largest, std::fabs (y - x));
    }
    // Far below the linear gain of 120: the feedback voltage stays near a diode drop.
    EXPECT_GT (largest, 0.3);
    EXPECT_LT (largest, 0.8);
}

TEST (OpAmpDiodeClipper, FeedbackResistanceChangeKeepsTheState)
{
    OpAmpDiodeClipper clipper (&diodes(), 116000.0, r2, c1, c2, fs);
    double previous = 0.0;
    for (int n = 0; n < 2000; ++n)
        previous = clipper.processSample (0.001 * std::sin (0.01 * n));
    clipper.setFeedbackResistance (58000.0);
    EXPECT_EQ (clipper.getFeedbackResistance(), 58000.0);
    EXPECT_EQ (clipper.getFeedbackConductance(), 1.0 / 58000.0);
    const double next = clipper.processSample (0.001 * std::sin (0.01 * 2000));
    EXPECT_NE (next, 0.0);
    EXPECT_LT (std::fabs (next - previous), 0.01); // no restart from rest

    // Measured on the same instance, which shows that the new resistance governs the later samples
    // and not just the getters.
    const double measured
        = FerroxTest::measureSineGain ([&] (double x) { return clipper.processSample (x); }, 1000.0, fs, 1e-4, 0.2);
    EXPECT_NEAR (FerroxTest::toDecibels (measured), FerroxTest::toDecibels (analogGain (58000.0, 1000.0)), 0.05);
}

TEST (OpAmpDiodeClipper, NonFiniteResultYieldsZeroAndRestartsFromRest)
{
    OpAmpDiodeClipper clipper (&diodes(), 58000.0, r2, c1, c2, fs);
    // The reference for a restart: after a non-finite sample the clipper must match this instance
    // bit for bit.
    OpAmpDiodeClipper fresh (&diodes(), 58000.0, r2, c1, c2, fs);
    for (int n = 0; n < 500; ++n)
        clipper.processSample (0.2 * std::sin (0.02 * n));

    for (double extreme : { std::numeric_limits<double>::infinity(), std::nan ("") })
    {
        EXPECT_EQ (clipper.processSample (extreme), 0.0) << extreme;
        for (int n = 0; n < 100; ++n)
        {
            const double x = 0.1 * std::sin (0.05 * n);
            ASSERT_EQ (clipper.processSample (x), fresh.processSample (x));
        }
        // Both have run 100 samples by now. Without resetting the reference, the next round would
        // compare a clipper restarted from rest with one that still carries state.
        clipper.reset();
        fresh.reset();
    }

    // A huge finite input has a finite solution: the diodes hold the feedback voltage near two drops.
    for (double extreme : { 1e4, -1e6 })
    {
        const double y = clipper.processSample (extreme);
        EXPECT_TRUE (std::isfinite (y)) << extreme;
        // The feedback voltage must have the input's sign: the output lies above 1e4 and below
        // -1e6.
        EXPECT_GT ((y - extreme) * extreme, 0.0) << extreme;
        EXPECT_LT (std::fabs (y - extreme), 2.0) << extreme;
        clipper.reset();
    }
}

TEST (OpAmpDiodeClipper, ProcessingAllocatesNothing)
{
    OpAmpDiodeClipper clipper (&diodes(), 58000.0, r2, c1, c2, fs);
    double sum = 0.0;
    // Declared after the clipper, so allocations made by its construction stay out of the count;
    // the resistance change and the reset are inside it.
    FerroxTest::ScopedAllocationCounter counter;
    for (int n = 0; n < 20000; ++n)
    {
        if (n == 10000)
            clipper.setFeedbackResistance (300000.0);
        sum += clipper.processSample (std::sin (6.283185307179586 * 440.0 * n / fs));
    }
    clipper.reset();
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (OpAmpDiodeClipperStress, FeedbackResistanceChangesWhileProcessing)
{
    // One thread processes while this one keeps changing the resistance, so the setter must
    // tolerate running concurrently with processSample().
    OpAmpDiodeClipper clipper (&diodes(), 58000.0, r2, c1, c2, fs);
    std::atomic<bool> done { false };
    std::atomic<int> nonFinite { 0 };

    std::thread audio (
        [&]
        {
            for (int n = 0; n < 400000; ++n)
                if (!std::isfinite (clipper.processSample (std::sin (6.283185307179586 * 220.0 * n / fs))))
                    nonFinite.fetch_add (1);
            done.store (true);
        });

    int changes = 0;
    while (!done.load())
    {
        // Cycles through 11 values from 58 to 558 kOhm in steps of 50 kOhm; the fourth change, for
        // instance, sets 208 kOhm.
        clipper.setFeedbackResistance (58000.0 + 500000.0 * (changes % 11) / 10.0);
        ++changes;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (changes, 0);
}

TEST (OpAmpDiodeClipper, BlocksGiveTheSamplesOfSingleSteps)
{
    // The block path calls the Shockley pair directly; in place too.
    OpAmpDiodeClipper single (&diodes(), 308000.0, r2, c1, c2, fs);
    OpAmpDiodeClipper block (&diodes(), 308000.0, r2, c1, c2, fs);
    std::vector<double> x (512), y (512);
    for (int i = 0; i < 512; ++i)
        x[i] = 1.5 * std::sin (0.02 * i);
    // Must run before the block call, which overwrites x with its output.
    for (int i = 0; i < 512; ++i)
        y[i] = single.processSample (x[i]);
    block.processBlock (x.data(), x.data(), 512);
    EXPECT_EQ (x, y);
}

namespace
{
// Sum of the currents at a trial output y, zero at the solution. The terms are the part
// proportional to the feedback voltage v, the part that depends on its change since the last
// sample, the diode current and the ground-leg current.
double balanceAt (const OpAmpDiodeClipper::Balance& b, double y)
{
    double current = 0.0, da = 0.0, db = 0.0;
    diodes().getSymmetricCurrentAndDerivatives (b.x, y, current, da, db);
    const double v = y - b.x;
    return b.g1 * v + (b.k2 * (v - b.previousVoltage) - b.previousFeedbackCurrent) + current + b.groundCurrent;
}

// The balance's one solution by bisection, to the last bit.
double exactSolution (const OpAmpDiodeClipper::Balance& b)
{
    // The sum rises with y, so a positive value means the solution lies below the midpoint.
    // Halving ends when the midpoint coincides with one end, that is, when no double lies between
    // them; the 200 steps are only a cap.
    double lower = b.x - 50.0, upper = b.x + 50.0;
    for (int i = 0; i < 200; ++i)
    {
        const double middle = 0.5 * (lower + upper);
        if (middle <= lower || middle >= upper)
            break;
        (balanceAt (b, middle) > 0.0 ? upper : lower) = middle;
    }
    return 0.5 * (lower + upper);
}

struct Rendered
{
    std::vector<double> output;
    double largestError = 0.0; // from each sample's exact solution, V
};

// A sine through the clipper, each input one ulp up when nudged; a shadow clipper
// follows its state and solves each sample's balance exactly.
Rendered renderSine (double r1, double amplitude, double frequency, bool nudged)
{
    OpAmpDiodeClipper clipper (&diodes(), r1, r2, c1, c2, fs);
    // The shadow never runs its own solver. It supplies the balance for each input and is then
    // given the clipper's output, so both share one history and an error is judged per sample
    // instead of accumulating.
    OpAmpDiodeClipper shadow (&diodes(), r1, r2, c1, c2, fs);
    Rendered r;
    for (int n = 0; n < static_cast<int> (0.05 * fs); ++n)
    {
        double x = amplitude * std::sin (6.283185307179586 * frequency * n / fs);
        if (nudged)
            x = std::nextafter (x, 1e9);
        const double y = clipper.processSample (x);
        const auto balance = shadow.beginSample (x);
        // A non-finite output is recorded as infinity because fmax ignores NaN and would hide the
        // failure.
        r.largestError = std::isfinite (y) ? std::fmax (r.largestError, std::fabs (y - exactSolution (balance)))
                                           : std::numeric_limits<double>::infinity();
        shadow.endSample (x, y);
        r.output.push_back (y);
    }
    return r;
}
} // namespace

TEST (OpAmpDiodeClipper, EverySampleSolvesItsBalanceAtAnyLevel)
{
    // Loud fast input drives the diodes far into conduction, where plain Newton steps wander.
    for (auto kernels : { Lanes::Kernels::fused, Lanes::Kernels::wide })
    {
        // Holds the kernel choice for this pass of the loop only, so both settings go through the
        // same 24 signals.
        FerroxTest::ScopedLaneKernels limit (kernels);
        for (double r1 : { 58000.0, 308000.0, 558000.0 })
            for (double amplitude : { 0.02, 0.5, 5.0, 10.0 })
                for (double frequency : { 1000.0, 5000.0 })
                {
                    const auto plain = renderSine (r1, amplitude, frequency, false);
                    const auto nudged = renderSine (r1, amplitude, frequency, true);
                    double signal = 0.0, difference = 0.0;
                    for (size_t i = 0; i < plain.output.size(); ++i)
                    {
                        signal += plain.output[i] * plain.output[i];
                        difference += (plain.output[i] - nudged.output[i]) * (plain.output[i] - nudged.output[i]);
                    }
                    const auto where = ::testing::Message() << "kernels " << static_cast<int> (kernels) << ", " << r1
                                                            << " ohms, " << amplitude << " V, " << frequency << " Hz";
                    EXPECT_LT (plain.largestError, 1e-9) << where;
                    EXPECT_LT (nudged.largestError, 1e-9) << where;
                    // One ulp of input moves the output by rounding only.
                    EXPECT_LT (10.0 * std::log10 (difference / signal), -200.0) << where;
                }
    }
}
