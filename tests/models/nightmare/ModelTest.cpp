/*
 * Exercises the complete amplifier through its parameters, its block processing and read access to
 * its parts. makeAmp builds it at 44100 Hz, then moves it to the wanted rate and a block size of
 * 512; play feeds a buffer in place in blocks no longer than that. The tests switch channel, lead
 * mode, circuit mode and speaker load and check coefficients, delays, levels or iteration counts.
 * The last ones cover allocation while playing, bit-exact equality of the boosted lead with
 * separate stages, and parameter changes from two threads at once.
 */
#include "models/nightmare/DriftwoodPurpleNightmare.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LaneKernels.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Ferrox;
using Amp = DriftwoodPurpleNightmare;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<Amp> makeAmp (float rate = 44100.0f)
{
    auto amp = std::make_unique<Amp> (String ("Driftwood Purple Nightmare"), 44100.0f);
    amp->setSampleRate (rate);
    amp->setBlockSize (512);
    return amp;
}

double peakOf (const std::vector<double>& x, std::size_t from = 0)
{
    double p = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::fabs (x[i]));
    return p;
}

// Works in place, so x holds the output afterwards. The last block may be shorter: 8820 samples
// make 17 blocks of 512 and one of 116.
void play (Amp& amp, std::vector<double>& x)
{
    for (std::size_t start = 0; start < x.size(); start += 512)
        amp.dispatchMode0Double (
            x.data() + start, x.data() + start, static_cast<int> (std::min<std::size_t> (512, x.size() - start)));
}

std::vector<double> sine (std::size_t n, double amplitude, double frequency, double rate)
{
    std::vector<double> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin (6.283185307179586 * frequency * static_cast<double> (i) / rate);
    return x;
}
} // namespace

TEST (NightmareModel, RegistersItsParameters)
{
    const auto amp = makeAmp();
    // The order counts as much as the names, because the tests here address parameters by index: 1
    // is the channel, 12 the lead mode and 24 the circuit mode.
    const char* names[] = { "Status", "Channel", "Boost Status", "Boost Gain", "Boost Tone", "Boost Volume",
        "Clean Mode", "Clean Gain", "Clean Bass", "Clean Mid", "Clean Treble", "Clean Volume", "Parameter 12",
        "Lead Gain", "Lead Bass", "Lead Mid", "Lead Treble", "Lead Volume", "Master Select", "Master 1", "Master 2",
        "Sharp", "Rumble", "SharpCap", "Circuit Mode" };
    const float defaults[] = { 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
        0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f };
    ASSERT_EQ (amp->getNumParameters(), 25);
    for (int i = 0; i < 25; ++i)
    {
        EXPECT_EQ (amp->getParameter (i).name, String (names[i])) << i;
        EXPECT_EQ (amp->getParameterDefault (i), defaults[i]) << i;
        EXPECT_EQ (amp->getParameterRange (i).minimum, 0.0f);
        EXPECT_EQ (amp->getParameterRange (i).maximum, 1.0f);
    }

    // A fresh instance: lead channel in mode 1, the amplifier's own mode gains.
    EXPECT_EQ (amp->getChannel(), 1);
    EXPECT_EQ (amp->getLeadMode(), 1);
    EXPECT_EQ (amp->getPowerAmpOutputGain(), 1.0);
    const double gains[] = { 0.05, 0.125, 0.05 };
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ (amp->getModeGain (mode), gains[mode]);
}

TEST (NightmareModel, SwitchesClampBeforeTruncating)
{
    // The circuit mode rows fit three times the value, truncated and limited to 2: 0.3 gives 0.9
    // and mode 0, 0.5 gives 1.5 and mode 1, 1.0 gives 3 and mode 2. For parameters 12 and 24 the
    // row that is not a number follows one that leaves the switch above 0, so the expected 0 is a
    // real change and not an ignored call.
    const struct
    {
        int parameter;
        float value;
        int expected;
    } cases[] = {
        { 1, 0.49f, 0 },
        { 1, 0.5f, 1 },
        { 1, 1.0f, 1 },
        { 1, 7.0f, 1 },
        { 1, -3.0f, 0 },
        { 1, notANumber, 0 },
        { 12, 0.49f, 0 },
        { 12, 1.0f, 1 },
        { 12, 2.5f, 1 },
        { 12, notANumber, 0 },
        { 24, 0.3f, 0 },
        { 24, 0.5f, 1 },
        { 24, 1.0f, 2 },
        { 24, 9.0f, 2 },
        { 24, notANumber, 0 },
    };
    auto amp = makeAmp();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.parameter << " = " << c.value);
        amp->setParameterValue (c.parameter, c.value);
        const int actual
            = c.parameter == 1 ? amp->getChannel() : (c.parameter == 12 ? amp->getLeadMode() : amp->getCircuitMode());
        EXPECT_EQ (actual, c.expected);
        if (c.parameter == 1)
        {
            EXPECT_EQ (amp->getPowerAmpOutputGain(), c.expected == 0 ? 4.0 : 1.0);
        }
    }

    amp->setParameterValue (0, 0.5f);
    EXPECT_EQ (amp->getProcessingState(), ProcessingState::Active);
    amp->setParameterValue (0, 0.49f);
    EXPECT_EQ (amp->getProcessingState(), ProcessingState::Bypassed);
}

TEST (NightmareModel, ControlTapers)
{
    // The tested end positions are 0.005 and 0.995 rather than 0 and 1, which keeps both legs of a
    // pot above zero: at control 0 a 1 M pot still has 5 k in its lower leg.
    const struct
    {
        float (*taper) (float);
        float control;
        float position;
    } cases[] = {
        { &Amp::taperA, 0.5f, 0.1f }, // "Clean Gain" 0.5: legs 900 k and 100 k
        { &Amp::taperA, 0.0f, 0.005f },
        { &Amp::taperA, 1.0f, 0.995f },
        { &Amp::leadTaper, 0.6f, 0.05f }, // "Lead Gain" 0.6: legs 475 k and 25 k
        { &Amp::leadTaper, 1.0f, 0.995f },
        { &Amp::volumeTaper, 0.5f, 0.5f / 3.25f },
        { &Amp::volumeTaper, 0.0f, 0.005f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.taper (c.control), c.position) << c.control;
    // The upper leg is one minus the position, times the pot's resistance; the lower leg is the
    // position times it. For "Lead Gain" 0.6 that is 0.95 * 500 k = 475 k and 0.05 * 500 k = 25 k.
    // The tolerance of 0.1 absorbs the single-precision position.
    EXPECT_NEAR ((1.0 - Amp::taperA (0.5f)) * 1e6, 900000.0, 0.1);
    EXPECT_NEAR ((1.0 - Amp::leadTaper (0.6f)) * 500.0 * 1000.0, 475000.0, 0.1);
    EXPECT_NEAR (static_cast<double> (Amp::leadTaper (0.6f) * 500.0f) * 1000.0, 25000.0, 0.1);
}

TEST (NightmareModel, LoadFilterCrossfadesFollowTheRate)
{
    auto amp = makeAmp();
    for (const auto* w : { &amp->getPowerAmpReactive1(), &amp->getPowerAmpReactive2() })
    {
        EXPECT_EQ (w->getChangeThreshold(), 2.0);
        EXPECT_EQ (w->getCrossfadeLength(), 1103);
        EXPECT_EQ (w->getCrossfadeMode(), CrossfadeShape::Curved);
        EXPECT_EQ (w->getHandOverMode(), SectionHandOver::CarryStatesUnlessCrossfading);
    }
    EXPECT_EQ (amp->getLeadTonestack().getChangeThreshold(), 1000.0);
    EXPECT_EQ (amp->getLeadTonestack().getCrossfadeLength(), 441);

    amp->setSampleRate (176400.0f);
    // The expected lengths agree with 1103 scaled by the rate over 44100 and brought to a whole
    // number: 4 * 1103 = 4412 here, and 1103 * 48000 / 44100 = 1200.5, so 1201 below. Taking 25 ms
    // of the new rate directly would give 4410 and 1200.
    EXPECT_EQ (amp->getPowerAmpReactive1().getCrossfadeLength(), 4412);
    auto other = makeAmp (48000.0f);
    EXPECT_EQ (other->getPowerAmpReactive2().getCrossfadeLength(), 1201);
}

TEST (NightmareModel, LatencyFollowsTheChannel)
{
    auto amp = makeAmp();
    // The lead mode does not enter the reported latency: both lead modes give 3 samples, the clean
    // channel 0.
    const struct
    {
        float channel, leadMode, latency;
    } cases[] = { { 1.0f, 1.0f, 3.0f }, { 1.0f, 0.0f, 3.0f }, { 0.0f, 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        amp->setParameterValue (1, c.channel);
        amp->setParameterValue (12, c.leadMode);
        EXPECT_EQ (amp->getLatency(), c.latency);
    }
}

TEST (NightmareModel, LeadCellsHandOnOneSampleLater)
{
    // Preamp only: an impulse reaches the last cell's output two samples late
    // in lead mode 0 and three in lead mode 1; the clean channel has no delay.
    const struct
    {
        float channel, leadMode;
        int delay;
    } cases[] = { { 1.0f, 0.0f, 2 }, { 1.0f, 1.0f, 3 }, { 0.0f, 1.0f, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channel " << c.channel << ", lead mode " << c.leadMode);
        auto amp = makeAmp (176400.0f);
        amp->setParameterValue (24, 0.5f);
        amp->setParameterValue (1, c.channel);
        amp->setParameterValue (12, c.leadMode);
        // The reset follows the switches and brings the amplifier to rest, so that what appears in
        // the 16 samples comes from the impulse alone.
        amp->reset();
        std::vector<double> x (16, 0.0);
        x[0] = 0.1;
        amp->dispatchMode0Double (x.data(), x.data(), 16);
        // Each hand-over between neighbouring cells costs one sample, so three cells give 2 and
        // four give 3. The output must stay below 1e-9 until then and exceed 1e-5 at that very
        // sample, which pins the delay from both sides.
        for (int n = 0; n < c.delay; ++n)
            EXPECT_LT (std::fabs (x[static_cast<std::size_t> (n)]), 1e-9) << n;
        EXPECT_GT (std::fabs (x[static_cast<std::size_t> (c.delay)]), 1e-5);
    }
}

TEST (NightmareModel, OutputStageTransferCurves)
{
    const auto amp = makeAmp();
    const auto* stage = amp->getPentodeStages().getStage (1);
    ASSERT_NE (stage, nullptr);
    // The two halves have different curves that cross: at -36 plate A lies above B, at -20 below
    // it. Exchanged halves would fail in every row.
    const struct
    {
        double grid, plateA, plateB;
    } cases[] = { { -60.0, 451.124, 433.53 }, { -40.0, 245.254, 235.297 }, { -36.0, 183.614, 180.651 },
        { -20.0, 25.6427, 30.007 }, { 0.0, 9.5983, 10.9022 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (stage->getStageA().processTransfer (c.grid), c.plateA, 5e-4) << c.grid;
        EXPECT_NEAR (stage->getStageB().processTransfer (c.grid), c.plateB, 5e-4) << c.grid;
    }
}

TEST (NightmareModel, SilenceInSilenceOutAfterReset)
{
    auto amp = makeAmp (176400.0f);
    for (int mode = 0; mode < 3; ++mode)
        for (int config = 0; config < 3; ++config)
            for (float boost : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << ", config " << config << ", boost " << boost);
                // This gives 0.1, 0.433 and 0.767, each well inside its third of the range, so
                // rounding cannot select a neighbouring mode. Config 0 is clean, 1 is lead mode 0
                // and 2 is lead mode 1.
                amp->setParameterValue (24, mode / 3.0f + 0.1f);
                amp->setParameterValue (1, config == 0 ? 0.0f : 1.0f);
                amp->setParameterValue (12, config == 1 ? 0.0f : 1.0f);
                amp->setParameterValue (2, boost);
                // The loud tone fills the states that reset has to clear. One amplifier goes
                // through all 18 combinations, so a state left over from an earlier one could show
                // as well.
                auto loud = sine (4410, 0.5, 220.0, 176400.0);
                play (*amp, loud);
                amp->reset();
                std::vector<double> silence (8820, 0.0);
                play (*amp, silence);
                EXPECT_LT (peakOf (silence), 1e-9);
            }
}

TEST (NightmareModel, CleanPowerAmpIsFourTimesTheLead)
{
    auto lead = makeAmp();
    auto clean = makeAmp();
    clean->setParameterValue (1, 0.0f);
    auto a = sine (2048, 0.3, 440.0, 44100.0);
    auto b = a;
    lead->processPowerAmp (a.data(), a.data(), 2048);
    clean->processPowerAmp (b.data(), b.data(), 2048);
    // Without this check two silent outputs would satisfy the comparison below.
    ASSERT_GT (peakOf (a), 1e-3);
    // A fixed factor at every sample fits a gain applied to the output; ahead of a nonlinear stage
    // it would change the shape of the wave. The tolerance is relative, with a floor of 1e-15 for
    // samples near zero.
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (b[i], 4.0 * a[i], 1e-12 * std::fabs (b[i]) + 1e-15);
}

TEST (NightmareModel, SpeakerLoadsThatWouldBeUnstableOrNotFiniteAreRefused)
{
    auto amp = makeAmp();
    const auto typical = SpeakerLoad::typical();

    auto refused = typical;
    refused.RX *= 6.0; // puts a pole of the master-to-drive filter in the right half-plane
    amp->setSpeakerLoad (refused);
    EXPECT_EQ (amp->getSpeakerLoad(), typical);
    auto broken = typical;
    broken.L2 = std::numeric_limits<double>::infinity();
    amp->setSpeakerLoad (broken);
    EXPECT_EQ (amp->getSpeakerLoad(), typical);
    // A stable denominator with a positive leading term has only positive coefficients. At order
    // 10 this is necessary but not sufficient, so it adds to the comparison of loads above and
    // does not replace it.
    for (int k = 0; k <= 10; ++k)
        EXPECT_GT (amp->getPowerAmpReactive1().getFilter().getAnalogDenominator()[k], 0.0);

    // The built-in transparent cabinet is taken: both filters follow it.
    amp->setSpeakerLoad (SpeakerLoad::transparent());
    EXPECT_EQ (amp->getSpeakerLoad(), SpeakerLoad::transparent());
    // These references stay in use across the next load change, so the filters have to be updated
    // in place. Term 0 over term 0 is the gain at DC.
    const auto& zero = amp->getPowerAmpReactive1().getFilter();
    const auto& two = amp->getPowerAmpReactive2().getFilter();
    EXPECT_NEAR (zero.getAnalogNumerator()[0] / zero.getAnalogDenominator()[0], 0.286065, 1e-6);
    EXPECT_NEAR (two.getAnalogNumerator()[0] / two.getAnalogDenominator()[0], 0.894191, 1e-6);

    amp->setSpeakerLoad (typical);
    EXPECT_NEAR (zero.getAnalogNumerator()[0] / zero.getAnalogDenominator()[0], 0.7756548414, 1e-7);
    EXPECT_NEAR (two.getAnalogNumerator()[0] / two.getAnalogDenominator()[0], 0.2376492855, 1e-7);
}

TEST (NightmareModel, NonFiniteInputDoesNotSilenceTheAmplifier)
{
    // With the boost off a non-finite sample reaches the input filter, which
    // starts again from rest instead of failing every later solve.
    auto amp = makeAmp (176400.0f);
    amp->setParameterValue (24, 0.5f); // preamp only
    for (float channel : { 0.0f, 1.0f })
    {
        amp->setParameterValue (1, channel);
        auto x = sine (17640, 0.2, 440.0, 176400.0);
        x[100] = std::numeric_limits<double>::quiet_NaN();
        x[101] = std::numeric_limits<double>::infinity();
        const auto& lead = amp->getLeadStages (1);
        const auto before = channel == 0.0f ? amp->getCleanStage1().getIterationCount() : lead.getIterationCount();
        play (*amp, x);
        const auto after = channel == 0.0f ? amp->getCleanStage1().getIterationCount() : lead.getIterationCount();
        for (double y : x)
            ASSERT_TRUE (std::isfinite (y));
        EXPECT_GT (peakOf (x, 8820), 1e-3) << channel;
        // Fewer than 8 iterations per sample on average shows that the solver recovers. If every
        // later solve failed, the count would be far higher: the lead stage test expects 66 for
        // one failed solve.
        EXPECT_LT (static_cast<double> (after - before) / 17640.0, 8.0) << channel;
    }
}

TEST (NightmareModel, TenSecondsOfPlayingAllocateNothing)
{
    auto amp = makeAmp();
    auto x = sine (44100 * 10, 0.3, 196.0, 44100.0);
    const SpeakerLoad loads[] = { SpeakerLoad::typical(), SpeakerLoad::transparent(),
        SpeakerLoad::mix (SpeakerLoad::typical(), SpeakerLoad::transparent(), 0.5) };

    FerroxTest::ScopedAllocationCounter counter;
    int block = 0;
    // Ten seconds make 862 blocks. The switch patterns below repeat together after 360 blocks, so
    // their full cycle is played more than twice.
    for (std::size_t start = 0; start < x.size(); start += 512, ++block)
    {
        // Every circuit mode, channel and lead mode in turn, knobs and loads moving.
        amp->setParameterValue (24, static_cast<float> ((block / 30) % 3) / 3.0f + 0.1f);
        amp->setParameterValue (1, static_cast<float> ((block / 10) % 2));
        amp->setParameterValue (12, static_cast<float> ((block / 20) % 2));
        amp->setParameterValue (2, static_cast<float> ((block / 15) % 2));
        // Runs through parameters 3 to 23. That includes 12, so when block % 21 is 9 this replaces
        // the lead mode set above.
        amp->setParameterValue (3 + block % 21, static_cast<float> (block % 7) / 6.0f);
        if (block % 25 == 0)
            amp->setSpeakerLoad (loads[(block / 25) % 3]);
        amp->dispatchMode0Double (
            x.data() + start, x.data() + start, static_cast<int> (std::min<std::size_t> (512, x.size() - start)));
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
    for (double y : x)
        ASSERT_TRUE (std::isfinite (y));
}

// With the boost on, the lead channel runs the boost, the input network and
// the lead cells in one loop: the result is that of running them one after
// the other (here: the boost as a stage of its own in front of an amplifier
// whose boost is off), to the last bit, with every build, in both lead modes.
TEST (NightmareModel, BoostedLeadIsTheBoostThenTheLead)
{
    constexpr float rate = 176400.0f;
    auto x = sine (30000, 0.05, 110.0, rate);
    const auto loud = sine (30000, 0.8, 82.4, rate);
    x.insert (x.end(), loud.begin(), loud.end());

    for (auto kernel : FerroxTest::laneKernelsHere())
        for (float leadMode : { 0.0f, 1.0f })
        {
            const FerroxTest::ScopedLaneKernels limit (kernel);
            auto boosted = makeAmp (rate);
            auto plain = makeAmp (rate);
            DriftwoodPurpleNightmareTS boost ("boost", 44100.0f);
            boost.setSampleRate (rate);
            for (auto* amp : { boosted.get(), plain.get() })
            {
                amp->setParameterValue (12, leadMode);
                amp->setParameterValue (3, 0.7f);
                amp->setParameterValue (13, 0.8f);
            }
            boosted->setParameterValue (2, 1.0f);
            // Index 1 of the separate boost corresponds to "Boost Gain", index 3 of the amplifier,
            // so both must get the same value. Tone and volume stay at their defaults on both
            // sides.
            boost.setParameterValue (1, 0.7f);

            auto expected = x, actual = x;
            const int lengths[] = { 512, 3, 100, 1, 511 };
            // The lengths add up to 1127, so 53 rounds take 59731 of the 60000 samples and the
            // final block is cut from 512 to 269. The order of the calls matters: boost overwrites
            // expected, and plain then works on that result.
            for (std::size_t start = 0, k = 0; start < x.size(); ++k)
            {
                const int n = std::min (lengths[k % 5], static_cast<int> (x.size() - start));
                boost.dispatchMode0Double (expected.data() + start, expected.data() + start, n);
                plain->dispatchMode0Double (expected.data() + start, expected.data() + start, n);
                boosted->dispatchMode0Double (actual.data() + start, actual.data() + start, n);
                start += static_cast<std::size_t> (n);
            }
            EXPECT_EQ (actual, expected) << FerroxTest::nameOf (kernel) << ", lead mode " << leadMode;
            EXPECT_GT (peakOf (actual), 0.1);
        }
}

// MIDI bindings change parameters on the audio thread. A control thread held
// up inside a recomputation (here by a coefficient listener that waits) must
// not hold those changes up: they are left to that thread, which applies
// them when it goes on.
TEST (NightmareModel, ChangesNeverWaitForAnotherThreadsRecomputation)
{
    // Holds the first thread that reports new coefficients until the test opens the gate. Later
    // calls return at once, so the listener itself cannot stop the audio thread. Waiting releases
    // the mutex, which lets the test read entered and set open meanwhile.
    struct Gate final : BaseIIRFilter<double>::CoefficentsChangeListener
    {
        void coefficientsChanged (
            BaseIIRFilter<double>*, const double*, const double*, const double*, const double*, int) override
        {
            std::unique_lock<std::mutex> hold (lock);
            if (calls++ > 0)
                return;
            entered = true;
            changed.notify_all();
            changed.wait (hold, [this] { return open; });
        }

        std::mutex lock;
        std::condition_variable changed;
        int calls = 0;
        bool entered = false, open = false;
    } gate;

    auto amp = makeAmp (176400.0f);
    const_cast<DriftwoodPurpleNightmareInputFilter&> (amp->getInputFilter()).listeners.add (&gate);
    // The channel starts at 1, so setting 0 is a real change that recomputes the input filter and
    // runs into the gate.
    std::thread control ([&] { amp->setParameterValue (1, 0.0f); });
    {
        // Goes on only once the control thread is inside the recomputation. The predicate also
        // covers the case that it got there before this wait began.
        std::unique_lock<std::mutex> hold (gate.lock);
        gate.changed.wait (hold, [&] { return gate.entered; });
    }

    // "Channel", "Lead Mid" and "Master 1", which all recompute filters.
    auto audio = std::async (std::launch::async,
        [&]
        {
            amp->setParameterValue (1, 1.0f);
            amp->setParameterValue (15, 0.2f);
            amp->setParameterValue (19, 0.7f);
        });
    // The gate is still shut here, so ready means that the three changes returned while the
    // control thread was held. After 60 s the gate is opened anyway, so a blocked change ends as a
    // failed check instead of a hang.
    const bool returned = audio.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    {
        const std::lock_guard<std::mutex> hold (gate.lock);
        gate.open = true;
    }
    gate.changed.notify_all();
    // The checks below need this join, because the changes left over are applied by the control
    // thread before its call returns. The channel must then read 1, the later setting, and not the
    // 0 that was in progress.
    control.join();
    audio.wait();

    EXPECT_TRUE (returned);
    EXPECT_EQ (amp->getInputFilter().getParameter (0), 1.0f);
    EXPECT_EQ (amp->getLeadTonestack().getFilter().getParameter (1), 0.2f);
    EXPECT_EQ (amp->getPowerAmpReactive1().getFilter().getParameter (1), 0.7f);
    EXPECT_EQ (amp->getPowerAmpReactive2().getFilter().getParameter (1), 0.7f);
    const_cast<DriftwoodPurpleNightmareInputFilter&> (amp->getInputFilter()).listeners.removeValue (&gate);
}
