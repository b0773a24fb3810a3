/*
 * Checks a first-order high-pass that computes y = c * (previous y + x - previous x). Besides this
 * running state it keeps an initial pair of previous input and output, which restoreState copies
 * back. The tests cover the coefficient, both states, the frequency response and freedom from
 * allocation.
 */
#include "dsp/toolkit/filters/RCHighPassFilter.h"

#include "tests/dsp/toolkit/devices/TestCircuits.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>

using Ferrox::RCHighPassFilter;

TEST (RCHighPassFilter, CoefficientFollowsCutoffAndSampleRate)
{
    RCHighPassFilter filter (1.0, 44100.0);
    EXPECT_DOUBLE_EQ (filter.getCoefficient(), 0.9998575444391725);

    filter.setCutoffFrequency (10.0);
    const double r = 44100.0 / (6.283185307179586 * 10.0);
    // For 10 Hz at 44100 Hz r is about 701.87, which gives a coefficient of about 0.99858. Each
    // setter has to recompute it.
    EXPECT_DOUBLE_EQ (filter.getCoefficient(), r / (1.0 + r));

    filter.setSampleRate (192000.0);
    const double r192 = 192000.0 / (6.283185307179586 * 10.0);
    EXPECT_DOUBLE_EQ (filter.getCoefficient(), r192 / (1.0 + r192));
}

TEST (RCHighPassFilter, PresetOperatingPointGivesNoStep)
{
    RCHighPassFilter filter (10.0, 44100.0);
    const double c = filter.getCoefficient();

    // True also stores the pair as the initial state, which the restoreState call below depends
    // on.
    filter.setState (200.0, 0.0, true);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (filter.processSample (200.0), 0.0);

    // A step of one volt above the operating point decays as c, c^2, c^3, ...
    filter.restoreState();
    // The input rises by 1, giving c * (0 + 1) = c. After that the input stands still and each
    // output is the last one times c.
    EXPECT_EQ (filter.processSample (201.0), c);
    EXPECT_EQ (filter.processSample (201.0), c * c);
    EXPECT_EQ (filter.processSample (201.0), c * c * c);
}

TEST (RCHighPassFilter, StoreRestoreAndSampleRateChangeKeepTheState)
{
    RCHighPassFilter filter (10.0, 44100.0);
    filter.setState (190.0, 0.25, true);
    filter.processSample (12.0);
    filter.processSample (-3.0);
    filter.restoreState();
    EXPECT_EQ (filter.getPreviousInput(), 190.0);
    EXPECT_EQ (filter.getPreviousOutput(), 0.25);

    // With false the running state changes while the stored pair stays at 190 and 0.25, until
    // storeState replaces it.
    filter.setState (5.0, 1.0, false);
    EXPECT_EQ (filter.getInitialPreviousInput(), 190.0);
    EXPECT_EQ (filter.getInitialPreviousOutput(), 0.25);

    filter.storeState();
    filter.processSample (7.0);
    // A new rate changes the coefficient but must leave both states alone, or a rate change would
    // click.
    filter.setSampleRate (96000.0);
    EXPECT_EQ (filter.getPreviousInput(), 7.0);
    filter.restoreState();
    EXPECT_EQ (filter.getPreviousInput(), 5.0);
    EXPECT_EQ (filter.getPreviousOutput(), 1.0);
}

TEST (RCHighPassFilter, MagnitudeFollowsTheAnalogHighPass)
{
    const double fs = 44100.0;
    const double fc = 10.0;
    for (double f : { 5.0, 10.0, 40.0, 1000.0 })
    {
        RCHighPassFilter filter (fc, fs);
        // Two seconds of settling are over 100 time constants at 10 Hz, so the start-up transient
        // is gone before the peak is taken. At 10 Hz the expected gain is 0.7071, about -3.01 dB.
        const double measured
            = FerroxTest::measureSineGain ([&] (double x) { return filter.processSample (x); }, f, fs, 1.0, 2.0);
        const double analog = f / std::sqrt (f * f + fc * fc);
        EXPECT_NEAR (FerroxTest::toDecibels (measured), FerroxTest::toDecibels (analog), 0.02) << f << " Hz";
    }
}

TEST (RCHighPassFilter, ProcessingAllocatesNothing)
{
    RCHighPassFilter filter (10.0, 192000.0);
    filter.setState (200.0, 0.0, true);
    double sum = 0.0;
    FerroxTest::ScopedAllocationCounter counter;
    for (int n = 0; n < 4096; ++n)
        sum += filter.processSample (200.0 + std::sin (0.01 * n));
    filter.restoreState();
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
