/*
 * Drives the cabinet processor block by block and checks its parts one at a time: convolution,
 * high and low pass, speaker resonance, delay, gains and polarity. Most tests start from
 * plainCabinet, whose filters are switched out, so that the output can be predicted by hand.
 * Setters are called between blocks and a new impulse response is taken up by the next dispatch,
 * so the order of setter, dispatch and check matters. The resonance filter is also tested by
 * itself, from its coefficients.
 */
#include "dsp/cabinet/IRCabinetProcessor.h"

#include "dsp/cabinet/SpeakerResonanceFilter.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

using Cabinet = Ferrox::IRCabinetProcessor<float, 1>;
using Resonance = Ferrox::SpeakerResonanceFilter<double>;

namespace
{
// The cabinet keeps its state between calls, so two runs in a row continue one signal; several
// tests use this to let a fade finish before they check. The last block is shorter when the input
// does not divide evenly.
std::vector<float> run (Cabinet& cabinet, const std::vector<float>& input, int block)
{
    std::vector<float> output (input.size());
    for (std::size_t done = 0; done < input.size(); done += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) block, input.size() - done);
        cabinet.dispatchMode0Float (input.data() + done, output.data() + done, n);
    }
    return output;
}

std::vector<float> impulse (int n, int at = 0, float value = 1.0f)
{
    std::vector<float> v ((std::size_t) n, 0.0f);
    v[(std::size_t) at] = value;
    return v;
}

// The frequency is relative to the sample rate: 0.01 cycles per sample is 480 Hz at 48000 Hz.
std::vector<float> sine (int n, float cyclesPerSample)
{
    std::vector<float> v ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        v[(std::size_t) i] = std::sin (2.0f * (float) M_PI * cyclesPerSample * (float) i);
    return v;
}

/** A cabinet with its filters switched out: the convolution alone. */
std::unique_ptr<Cabinet> plainCabinet (float rate, int block)
{
    auto cabinet = std::make_unique<Cabinet> (rate);
    cabinet->disableHighPass();
    cabinet->disableLowPass();
    cabinet->setBlockSize (block);
    return cabinet;
}

// Evaluates the fourth-order ratio at s = j 2 pi hz. The coefficients are stored from the constant
// term upwards, and p holds the matching power of s. At 0 Hz only the constant terms remain, so
// the result is their ratio.
std::complex<double> analogResponse (const Resonance& f, double hz)
{
    const std::complex<double> s (0.0, 2.0 * M_PI * hz);
    std::complex<double> num = 0.0, den = 0.0, p = 1.0;
    for (int k = 0; k <= 4; ++k, p *= s)
    {
        num += (double) f.getAnalogNumerator()[k] * p;
        den += (double) f.getAnalogDenominator()[k] * p;
    }
    return num / den;
}

// Same evaluation in powers of z^-1. At half the sample rate z^-1 is -1, so the coefficients are
// summed with alternating signs.
double digitalMagnitude (const Resonance& f, double hz)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * hz / f.getSampleRate());
    std::complex<double> num = 0.0, den = 0.0, p = 1.0;
    for (int k = 0; k <= 4; ++k, p *= z1)
    {
        num += (double) f.getDigitalNumerator()[k] * p;
        den += (double) f.getDigitalDenominator()[k] * p;
    }
    return std::abs (num / den);
}
} // namespace

TEST (SpeakerResonanceFilter, AnalogAndDigitalResponses)
{
    Resonance filter (44100.0f);
    struct Case
    {
        double hz, magnitude;
    };
    // The last entry, at 1e7 Hz, approaches the limit where only the highest powers count. The
    // tolerance of 0.006 leaves room for magnitudes given to three figures.
    const Case cases[] = { { 0, 0.846 }, { 20, 1.02 }, { 70.5, 2.17 }, { 100, 1.71 }, { 200, 1.10 }, { 500, 0.993 },
        { 1000, 1.05 }, { 2000, 1.24 }, { 5000, 1.68 }, { 10000, 1.89 }, { 1e7, 1.99 } };
    for (const auto& c : cases)
        EXPECT_NEAR (std::abs (analogResponse (filter, c.hz)), c.magnitude, 0.006) << c.hz;

    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        Resonance f (rate);
        EXPECT_NEAR (digitalMagnitude (f, 0.0), 0.846, 0.001) << rate;
        // The digital filter reaches the analog limit for infinite frequency at half the sample
        // rate, whatever the rate, as a bilinear transform does.
        EXPECT_NEAR (digitalMagnitude (f, rate / 2.0), 1.99, 0.01) << rate;
    }
}

TEST (IRCabinetProcessor, StartsAsTheUnitImpulseThroughItsTwoSections)
{
    Cabinet cabinet (48000.0f);
    cabinet.setBlockSize (64);
    const auto x = sine (2048, 0.01f);
    const auto y = run (cabinet, x, 64);

    Ferrox::VicanekFilter<float> hp = cabinet.getHighPass(), lp = cabinet.getLowPass();
    // The copies come from a cabinet that has already run and may hold its state. They must start
    // from rest, as the cabinet did, for the sample by sample comparison to hold.
    hp.reset();
    lp.reset();
    EXPECT_EQ (hp.frequency, 10.0f);
    EXPECT_EQ (lp.frequency, 22000.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (y[i], lp.processSample (hp.processSample (x[i])), 1e-5f) << i;

    EXPECT_EQ (cabinet.getInputGain(), 1.0f);
    EXPECT_EQ (cabinet.getOutputGain(), 1.0f);
    EXPECT_EQ (cabinet.getResonanceMix(), 0.0f);
    EXPECT_EQ (cabinet.getActiveConvolver().getImpulseResponseLength(), 64);
}

TEST (IRCabinetProcessor, ResonanceMixesTheFilterThatRunsAllAlong)
{
    auto dry = plainCabinet (44100.0f, 64);
    auto wet = plainCabinet (44100.0f, 64);
    auto late = plainCabinet (44100.0f, 64);
    // Only this cabinet gets the resonance before running; the late one runs its first half with a
    // mix of 0.
    wet->setResonance (1.0f);

    Resonance reference (44100.0f);

    const auto x = sine (4096, 0.002f);
    const auto yDry = run (*dry, x, 64);
    const auto yWet = run (*wet, x, 64);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        EXPECT_NEAR (yDry[i], x[i], 1e-5f) << i;
        EXPECT_NEAR (yWet[i], reference.processSample (x[i]), 1e-3) << i;
    }

    // The sections give the analog gains at DC and at Nyquist.
    for (const float rate : { 44100.0f, 96000.0f })
    {
        auto dc = plainCabinet (rate, 64);
        auto nyquist = plainCabinet (rate, 64);
        dc->setResonance (1.0f);
        nyquist->setResonance (1.0f);
        // A constant is 0 Hz and alternating signs are half the sample rate at any rate. 20000
        // samples, about 0.2 s at 96000 Hz, let the filter settle, and only the last sample is
        // read.
        std::vector<float> ones (20000, 1.0f), alternating (20000);
        for (std::size_t i = 0; i < alternating.size(); ++i)
            alternating[i] = i % 2 == 0 ? 1.0f : -1.0f;
        EXPECT_NEAR (run (*dc, ones, 64).back(), 0.846f, 5e-3f) << rate;
        // The sign of the last sample depends on the phase of the filter and the parity of its
        // index, so only the magnitude is compared.
        EXPECT_NEAR (std::fabs (run (*nyquist, alternating, 64).back()), 1.99f, 0.01f) << rate;
    }

    // Raising the amount later mixes in a filter that has followed the input.
    std::vector<float> first (x.begin(), x.begin() + 2048), second (x.begin() + 2048, x.end());
    run (*late, first, 64);
    late->setResonance (1.0f);
    const auto tail = run (*late, second, 64);
    for (std::size_t i = 0; i < tail.size(); ++i)
        EXPECT_NEAR (tail[i], yWet[2048 + i], 1e-4f) << i;
}

TEST (IRCabinetProcessor, DelaySwitchesAtOnceAndFadesItsLength)
{
    auto cabinet = plainCabinet (44100.0f, 512);
    cabinet->setDelay (0.0f);
    auto y = run (*cabinet, impulse (512), 512);
    EXPECT_NEAR (y[0], 1.0f, 1e-6f); // off: undelayed

    // On at once with the old length (10 ms = 441 samples), fading to 5 ms (221 samples).
    cabinet->setDelay (5.0f);
    y = run (*cabinet, impulse (1024, 0, 1.0f), 512);
    EXPECT_NEAR (y[0], 0.0f, 1e-6f);
    // 5 ms is 220.5 samples, rounded to 221. The echo arrives when the fade is 221 of 441 samples
    // along, so it has a weight of about 0.501.
    EXPECT_NEAR (y[221], 221.0f / 441.0f, 1e-4f);
    EXPECT_NEAR (y[441], 0.0f, 1e-4f); // the old mixer's echo is faded out by then
    EXPECT_EQ (cabinet->getDelayCrossfader().getCurrent().line.getDelay(), 221);
    // The fade ended within the earlier run of 1024 samples, so a new impulse comes back at full
    // level.
    y = run (*cabinet, impulse (1024), 512);
    EXPECT_NEAR (y[221], 1.0f, 1e-5f);

    // Negative values switch the delay on with no length.
    cabinet->setDelay (-2.0f);
    // This run only lets the fade from 221 samples to none finish; its output is not checked.
    run (*cabinet, impulse (1024), 512);
    y = run (*cabinet, impulse (512), 512);
    EXPECT_NEAR (y[0], 1.0f, 1e-5f);
}

TEST (IRCabinetProcessor, GainsAndPolarity)
{
    Cabinet cabinet (44100.0f);
    cabinet.setPhaseInverted (true);
    // Repeated on purpose: the setting is a state and not a toggle, so the gain stays at -1.
    cabinet.setPhaseInverted (true);
    EXPECT_EQ (cabinet.getInputGain(), -1.0f);
    // Changing the level keeps the polarity: 10^(-6/20) is 0.501, here with a minus sign.
    cabinet.setInputLevel (-6.0f);
    EXPECT_NEAR (cabinet.getInputGain(), -0.501f, 1e-3f);
    cabinet.setPhaseInverted (false);
    EXPECT_NEAR (cabinet.getInputGain(), 0.501f, 1e-3f);

    auto plain = plainCabinet (44100.0f, 64);
    plain->setInputLevel (-6.0f);
    plain->setPhaseInverted (true);
    plain->setOutputGain (0.5f);
    const auto y = run (*plain, impulse (64), 64);
    // Level, polarity and output gain multiply: -0.501 times 0.5 is about -0.251.
    EXPECT_NEAR (y[0], -0.5f * std::pow (10.0f, -0.3f), 1e-6f);
}

TEST (IRCabinetProcessor, ImpulseResponsesSwitchAtTheNextBlockTrimmed)
{
    auto cabinet = plainCabinet (48000.0f, 64);
    std::vector<float> ir (300, 0.0f);
    ir[0] = 2.0f;
    ir[100] = 0.5f;
    for (int i = 101; i < 300; ++i)
        ir[(std::size_t) i] = 1e-7f;

    const auto x = sine (64, 0.05f);
    std::vector<float> y (64);
    cabinet->dispatchMode0Float (x.data(), y.data(), 64);
    cabinet->setImpulseResponse (ir.data(), 300);
    EXPECT_EQ (cabinet->getActiveConvolver().getImpulseResponseLength(), 64); // not yet
    std::vector<float> silence (64, 0.0f), z (64);
    cabinet->dispatchMode0Float (silence.data(), z.data(), 64);
    // Sample 100 is the last one above the trimming level, which leaves 101 samples.
    EXPECT_EQ (cabinet->getActiveConvolver().getImpulseResponseLength(), 101);
    for (const float v : z)
        EXPECT_EQ (v, 0.0f); // the new response does not continue the old tail

    // Only the first 64 outputs are looked at, before the tap at sample 100 can contribute, so the
    // expected result is simply twice the input.
    cabinet->dispatchMode0Float (x.data(), z.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (z[(std::size_t) i], 2.0f * x[(std::size_t) i], 1e-5f);

    // Only the first sample is loud, but the length is cut to one block of 64 and not to 1.
    std::vector<float> quiet (80, 1e-7f);
    quiet[0] = 1.0f;
    cabinet->setImpulseResponse (quiet.data(), 80);
    cabinet->dispatchMode0Float (x.data(), z.data(), 64);
    EXPECT_EQ (cabinet->getActiveConvolver().getImpulseResponseLength(), 64);
    cabinet->loadDefaultImpulseResponse();
    cabinet->dispatchMode0Float (x.data(), z.data(), 64);
    EXPECT_EQ (cabinet->getActiveConvolver().getImpulseResponseLength(), 64);
}

// Asked again for the unit impulse it was last given (a program naming no
// file after one that named none), it builds no second kernel; after another
// response it builds one.
TEST (IRCabinetProcessor, TheUnitImpulseAskedForAgainIsNotBuiltAgain)
{
    auto cabinet = plainCabinet (48000.0f, 64);
    const auto allocationsOfTheUnitImpulse = [&cabinet]
    {
        // The counter lives only inside the lambda, so it counts this one call and nothing of the
        // processing around it.
        FerroxTest::ScopedAllocationCounter counter;
        cabinet->loadDefaultImpulseResponse();
        return counter.getNumAllocations();
    };
    const auto x = sine (64, 0.05f);
    std::vector<float> y (64);
    // Makes the unit impulse the last response given; the count of this call does not matter.
    allocationsOfTheUnitImpulse();
    cabinet->dispatchMode0Float (x.data(), y.data(), 64);

    EXPECT_LE (allocationsOfTheUnitImpulse(), 1); // its sample vector only
    cabinet->dispatchMode0Float (x.data(), y.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (y[(std::size_t) i], x[(std::size_t) i], 1e-6f);

    std::vector<float> ir (300, 0.0f);
    ir[0] = 2.0f;
    cabinet->setImpulseResponse (ir.data(), 300);
    // The other response has been set but no block has run since, and the unit impulse must still
    // be built anew.
    EXPECT_GT (allocationsOfTheUnitImpulse(), 1);
}

TEST (IRCabinetProcessor, BlockSizesRatesAndReset)
{
    Cabinet cabinet (44100.0f);
    cabinet.setBlockSize (300);
    // 300 is rounded up to the power of two 512, and the smaller block size afterwards does not
    // shrink the buffer.
    EXPECT_EQ (cabinet.getScratchCapacity(), 512);
    cabinet.setBlockSize (256);
    EXPECT_EQ (cabinet.getScratchCapacity(), 512);
    // The convolver follows the block size, keeping its response.
    std::vector<float> x (256, 0.25f), y (256);
    cabinet.dispatchMode0Float (x.data(), y.data(), 256);
    EXPECT_EQ (cabinet.getActiveConvolver().getBlockSize(), 256);

    EXPECT_EQ (cabinet.getResonanceCrossfadeLength(), 441);
    // The delay is set before the rate changes, so the new length has to be worked out again from
    // milliseconds: 10 ms is 441 samples at 44100 Hz and 480 at 48000 Hz.
    cabinet.setDelay (10.0f);
    cabinet.setSampleRate (48000.0f);
    EXPECT_EQ (cabinet.getResonanceCrossfadeLength(), 480);
    cabinet.dispatchMode0Float (x.data(), y.data(), 256);
    EXPECT_DOUBLE_EQ (cabinet.getDelayCrossfader().getCurrent().delayMs, 10.0);
    EXPECT_EQ (cabinet.getDelayCrossfader().getCurrent().line.getDelay(), 480);

    // After a reset nothing of the earlier input sounds, not even a non-finite sample.
    auto plain = plainCabinet (48000.0f, 64);
    std::vector<float> ir (1000, 0.01f);
    plain->setImpulseResponse (ir.data(), 1000);
    std::vector<float> bad (64, 1.0f);
    // A NaN left in a delay line or overlap would spread into later output. It equals nothing, so
    // the comparison with 0 below also catches it.
    bad[3] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> out (64);
    plain->dispatchMode0Float (bad.data(), out.data(), 64);
    plain->reset();
    std::vector<float> silence (64, 0.0f);
    // 20 blocks are 1280 samples, longer than the response of 1000, so a remainder in any part of
    // its tail would come out.
    for (int block = 0; block < 20; ++block)
    {
        plain->dispatchMode0Float (silence.data(), out.data(), 64);
        for (const float v : out)
            ASSERT_EQ (v, 0.0f) << block;
    }
}

TEST (IRCabinetProcessor, FadedImpulseResponseChangesStayContinuous)
{
    auto cabinet = plainCabinet (48000.0f, 64);
    cabinet->setConvolverFadeTime (20.0f);
    const auto x = sine (48000, 200.0f / 48000.0f);
    std::vector<float> ir (512, 0.0f);
    ir[0] = 0.2f;
    ir[40] = -0.9f;
    std::vector<float> y (x.size());
    float largestStep = 0.0f;
    for (std::size_t done = 0; done < x.size(); done += 64)
    {
        // 24000 is 375 blocks of 64, so the loop does meet this value exactly.
        if (done == 24000)
            cabinet->setImpulseResponse (ir.data(), (int) ir.size());
        cabinet->dispatchMode0Float (x.data() + done, y.data() + done, 64);
    }
    float steady = 0.0f;
    // Measures the largest step while the unit impulse still plays. For 200 Hz at amplitude 1 that
    // is about 2 pi / 240 = 0.026, which lets the change step by about 0.079.
    for (std::size_t i = 1000; i < 23000; ++i)
        steady = std::max (steady, std::fabs (y[i] - y[i - 1]));
    for (std::size_t i = 23000; i < y.size(); ++i)
        largestStep = std::max (largestStep, std::fabs (y[i] - y[i - 1]));
    EXPECT_LT (largestStep, 3.0f * steady);
}

TEST (IRCabinetProcessor, ProcessingAllocatesNothing)
{
    auto cabinet = plainCabinet (48000.0f, 128);
    cabinet->setConvolverFadeTime (5.0f);
    std::vector<float> ir (3000, 0.001f);
    cabinet->setImpulseResponse (ir.data(), 3000);
    cabinet->setResonance (0.5f);
    auto x = sine (128, 0.01f);
    // Setting the response comes before the counter, but its fade of 5 ms, or 240 samples, falls
    // into the counted blocks. The delay change at block 10 is counted as well, so neither it nor
    // the fades may allocate.
    FerroxTest::ScopedAllocationCounter counter;
    for (int block = 0; block < 50; ++block)
    {
        if (block == 10)
            cabinet->setDelay (3.0f);
        cabinet->dispatchMode0Float (x.data(), x.data(), 128);
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
