/*
 * Tests the whole amplifier through its public controls: parameter defaults, how values select
 * channels and modes, what a rate change or reset does, and how bad input and unusable speaker
 * loads are handled. The tests set parameters, mostly play blocks of 64 samples in place, and then
 * look into the preamp and power amp to see what arrived there. Several exact figures are DC rest
 * levels inside the circuit, which reset must restore so that silence stays silent. The last test
 * counts allocations while everything moves.
 */
#include "models/herbert/DiezelHerbert.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace Ferrox;
using Amp = DiezelHerbert;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<Amp> makeAmp (float rate = 44100.0f)
{
    auto amp = std::make_unique<Amp> (String ("Zudod-Edovez"), 44100.0f);
    amp->setSampleRate (rate);
    amp->setBlockSize (64);
    return amp;
}

/** Runs blocks of 64 over x in place. */
void play (Amp& amp, std::vector<double>& x)
{
    // The last block may be short. 17640 samples make 275 full blocks and one of 40.
    for (std::size_t start = 0; start < x.size(); start += 64)
        amp.dispatchMode0Double (
            x.data() + start, x.data() + start, static_cast<int> (std::min<std::size_t> (64, x.size() - start)));
}

std::vector<double> sine (std::size_t n, double amplitude, double frequency, double rate)
{
    std::vector<double> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin (6.283185307179586 * frequency * static_cast<double> (i) / rate);
    return x;
}

// from skips the start of a signal, so that a check can look past the settling.
double peakOf (const std::vector<double>& x, std::size_t from = 0)
{
    double p = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace

TEST (HerbertModel, DeclaresItsParametersWithTheirDefaults)
{
    const auto amp = makeAmp();
    const struct
    {
        int index;
        const char* name;
        float value;
    } expected[] = {
        { 0, "Status", 1.0f },
        { 1, "Channel", 1.0f },
        { 2, "Ch1 Volume", 0.5f },
        { 5, "Ch1 Treble", 0.5f },
        { 6, "Ch2 Gain", 0.5f },
        { 10, "Ch2 Volume", 0.5f },
        { 11, "Ch2 Mode", 0.0f },
        { 12, "Ch3 Gain", 0.5f },
        { 16, "Ch3 Volume", 0.5f },
        { 17, "Parameter 17", 0.5f },
        { 18, "Parameter 18", 0.5f },
        { 19, "Parameter 19", 0.5f },
        { 20, "Master Select", 0.5f },
        { 23, "Presence", 0.5f },
        { 24, "Deep", 0.5f },
        { 25, "Circuit Mode", 0.0f },
    };
    EXPECT_EQ (amp->getNumParameters(), 26);
    for (const auto& e : expected)
    {
        EXPECT_EQ (amp->getParameter (e.index).name.toStdString(), e.name);
        EXPECT_EQ (amp->getParameterValue (e.index), e.value) << e.name;
    }
    // The object must start on a 32-byte boundary even though it is allocated on the heap.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (amp.get()) % 32, 0u);
    // The channel's default value of 1 selects the last of three channels, counted from 0.
    EXPECT_EQ (amp->getPreamp().getChannel(), 2);
    EXPECT_EQ (amp->getCircuitMode(), 0);
    EXPECT_EQ (amp->getModeGain (0), 0.0023);
    EXPECT_EQ (amp->getModeGain (1), 0.25);
    EXPECT_EQ (amp->getModeGain (2), 0.0005);
}

TEST (HerbertModel, SelectionsTruncateClampedValues)
{
    const auto amp = makeAmp();
    // The cases fit three times the value, truncated and held to 0 to 2: 0.6666 gives 1.9998 and
    // so 1, 0.67 gives 2.01 and so 2, and 1.0 gives 3, held to 2. NaN has its own row because
    // converting it to int is undefined in C++; it must select 0.
    const struct
    {
        float value;
        int selection;
    } cases[] = { { 0.0f, 0 }, { 0.3333f, 0 }, { 0.33333334f, 1 }, { 0.5f, 1 }, { 0.6666f, 1 }, { 0.67f, 2 },
        { 1.0f, 2 }, { 1.5f, 2 }, { -0.2f, 0 }, { notANumber, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Calls the change handler directly, and the selection must show at once, before any block
        // is played.
        amp->parameterChanged (Amp::channel, c.value);
        EXPECT_EQ (amp->getPreamp().getChannel(), c.selection);
        amp->parameterChanged (Amp::circuitMode, c.value);
        EXPECT_EQ (amp->getCircuitMode(), c.selection);
    }
}

TEST (HerbertModel, StatusSwitchesTheLatency)
{
    const auto amp = makeAmp();
    EXPECT_EQ (amp->getLatency(), 3.0f);
    amp->setParameterValue (Amp::status, 0.49f);
    EXPECT_EQ (amp->getLatency(), 0.0f);
    // 0.5 itself counts as on, so the three samples of latency come back.
    amp->setParameterValue (Amp::status, 0.5f);
    EXPECT_EQ (amp->getLatency(), 3.0f);
}

TEST (HerbertModel, ControlsReachTheirElements)
{
    const auto amp = makeAmp();
    auto& pre = amp->getPreamp();
    // Plays one silent block on each channel, so that whichever circuit a control belongs to has
    // run since the change before its elements are read.
    const auto settle = [&]
    {
        std::vector<double> x (64, 0.0);
        for (float channel : { 0.0f, 0.5f, 1.0f })
        {
            amp->setParameterValue (Amp::channel, channel);
            play (*amp, x);
        }
    };
    // Expected conductances at both ends of the travel. The channel-1 volume and channel-3 gain
    // stop at 0.005 and 0.995 of the track, never at zero ohms. Volume 0 leaves 0.005 * 220 k =
    // 1100 ohms, which in parallel with 1 M is about 1098.8 ohms. The channel-2 gain instead has 1
    // ohm in series with its 1 M track.
    const struct
    {
        int parameter;
        float value;
        double conductance;
    } legs[] = {
        { Amp::ch1Volume, 0.0f, 1.0 / (0.005f * 220.0f * 1000.0 * 1e6 / (0.005f * 220.0f * 1000.0 + 1e6)) },
        { Amp::ch1Volume, 1.0f, 1.0 / (0.995f * 220.0f * 1000.0 * 1e6 / (0.995f * 220.0f * 1000.0 + 1e6)) },
        { Amp::ch2Gain, 0.0f, 1.0 },
        { Amp::ch2Gain, 1.0f, 1.0 / 1000001.0 },
        { Amp::ch3Gain, 0.0f, 1.0 / (static_cast<double> (0.005f) * 1e6) },
        { Amp::ch3Gain, 1.0f, 1.0 / (static_cast<double> (0.995f) * 1e6) },
    };
    for (const auto& leg : legs)
    {
        SCOPED_TRACE (testing::Message() << leg.parameter << " at " << leg.value);
        amp->setParameterValue (leg.parameter, leg.value);
        settle();
        const double g = leg.parameter == Amp::ch1Volume
            ? pre.getChannel1Circuit().getComponent (DiezelHerbertChannel1Circuit::volumeLegComponent)
            : leg.parameter == Amp::ch2Gain
            ? pre.getChannel2Circuit().getComponent (0, DiezelHerbertChannel2Circuit::gainLegComponent)
            : pre.getChannel3Circuit().getComponent (0, DiezelHerbertChannel3Circuit::gainLegComponent);
        // A relative error of 1e-15 is only a few rounding steps of a double, so the arithmetic
        // has to follow the expected formula closely.
        EXPECT_NEAR (g, leg.conductance, 1e-15 * leg.conductance + 1e-21);
    }

    // Exactly 0.5 switches the channel-2 mode on.
    amp->setParameterValue (Amp::ch2Mode, 0.5f);
    settle();
    // 1e-6 is the conductance of 1 M. The same switch moves the mix from voicing filter 0 to
    // filter 2.
    EXPECT_EQ (pre.getChannel2Circuit().getComponent (0, DiezelHerbertChannel2Circuit::bridgingComponent), 1e-6);
    EXPECT_EQ (pre.getVoicingFilter (0).mix, 0.0f);
    EXPECT_EQ (pre.getVoicingFilter (2).mix, 1.0f);

    // Index 18 is the mid-cut intensity, 19 its level.
    amp->setParameterValue (Amp::midCutIntensity, 0.2f);
    amp->setParameterValue (Amp::midCutLevel, 0.7f);
    // The filter numbers these two the other way round from the amp: its parameter 1 is the level
    // and 2 the intensity. Mixing them up would swap the two knobs.
    EXPECT_EQ (pre.getMidCut().getFilter().getParameter (2), 0.2f);
    EXPECT_EQ (pre.getMidCut().getFilter().getParameter (1), 0.7f);

    // A power-amp control reaches both load filters.
    amp->setParameterValue (Amp::master1, 0.3f);
    EXPECT_EQ (amp->getPowerAmp().getFrontFilter().getFilter().getParameter (1), 0.3f);
    EXPECT_EQ (amp->getPowerAmp().getBackFilter().getFilter().getParameter (1), 0.3f);
}

TEST (HerbertModel, ANewRateKeepsCrossfadeDurationsAndRedesignsTheVoicing)
{
    const auto amp = makeAmp (44100.0f);
    auto& pre = amp->getPreamp();
    // 441 samples are 10 ms at 44.1 kHz. The power amp's 1103 are 25 ms, rounded up from 1102.5.
    EXPECT_EQ (pre.getCh1Tonestack().getCrossfadeLength(), 441);
    EXPECT_EQ (pre.getMidCut().getCrossfadeLength(), 441);
    EXPECT_EQ (amp->getPowerAmp().getFrontFilter().getCrossfadeLength(), 1103);

    amp->setSampleRate (176400.0f);
    EXPECT_EQ (pre.getCh1Tonestack().getCrossfadeLength(), 1764);
    EXPECT_EQ (pre.getCh2Tonestack().getCrossfadeLength(), 1764);
    EXPECT_EQ (pre.getCh3Tonestack().getCrossfadeLength(), 1764);
    EXPECT_EQ (pre.getMidCut().getCrossfadeLength(), 1764);
    // Four times the rounded 1103, not 25 ms worked out afresh, which would be 4410. The length is
    // scaled from the one before.
    EXPECT_EQ (amp->getPowerAmp().getFrontFilter().getCrossfadeLength(), 4412);
    EXPECT_EQ (amp->getPowerAmp().getBackFilter().getCrossfadeLength(), 4412);

    // One block is played before the voicing filters and the high-pass are asked for their rate.
    std::vector<double> x (64, 0.0);
    play (*amp, x);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (pre.getVoicingFilter (v).sampleRate, 176400.0f);
    EXPECT_EQ (pre.getPostCircuitHighPass (0).getSampleRate(), 176400.0);
}

TEST (HerbertModel, SilenceInGivesSilenceOutInEveryModeAfterConstructionAndReset)
{
    for (float channel : { 0.0f, 0.5f, 1.0f })
        for (float mode : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "channel " << channel << " mode " << mode);
            const auto amp = makeAmp (176400.0f);
            amp->setParameterValue (Amp::channel, channel);
            amp->setParameterValue (Amp::circuitMode, mode);
            std::vector<double> x (4096, 0.0);
            play (*amp, x);
            EXPECT_LT (peakOf (x), 1e-9);

            // The tone fills the circuits with signal first, so that the silence after reset shows
            // that reset cleared it.
            auto tone = sine (8192, 0.3, 330.0, 176400.0);
            play (*amp, tone);
            amp->reset();
            // play works in place and has overwritten x with output, so it must be zeroed again
            // before it serves as silence.
            std::fill (x.begin(), x.end(), 0.0);
            play (*amp, x);
            EXPECT_LT (peakOf (x), 1e-9);
        }
}

TEST (HerbertModel, ResetReturnsEveryStageToRest)
{
    const auto amp = makeAmp (176400.0f);
    auto tone = sine (4096, 1.0, 220.0, 176400.0);
    play (*amp, tone);
    amp->reset();
    auto& pre = amp->getPreamp();
    // The high-pass must remember the waveshaper's output at rest, about 171.4, not zero. With a
    // zero there, the first silent sample would look like a step of 171.4 and come out as a thump.
    EXPECT_EQ (pre.getWaveshaperHighPass().previousInput, 171.40713707742412);
    EXPECT_EQ (pre.getWaveshaperHighPass().previousOutput, 0.0);
    for (int n = 0; n < DiezelHerbertChannel3Circuit::numNodes; ++n)
        EXPECT_EQ (pre.getChannel3Circuit().getNode (3, n), pre.getChannel3Circuit().getRestValue (3, n));
    // The same holds after the circuit: the remembered input is its resting level, about 200.4,
    // and the output is zero.
    EXPECT_EQ (pre.getPostCircuitHighPass (0).getPreviousInput(), 200.37466897755027);
    EXPECT_EQ (pre.getPostCircuitHighPass (0).getPreviousOutput(), 0.0);
}

TEST (HerbertModel, ANonFiniteInputIsForgottenAtOnce)
{
    for (float channel : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (channel);
        const auto amp = makeAmp (176400.0f);
        amp->setParameterValue (Amp::channel, channel);
        // A whole block of NaN with one infinity in it, so both kinds of non-finite input reach
        // the amp.
        std::vector<double> poison (64, std::numeric_limits<double>::quiet_NaN());
        poison[10] = std::numeric_limits<double>::infinity();
        play (*amp, poison);

        auto tone = sine (17640, 0.3, 220.0, 176400.0);
        play (*amp, tone);
        // Checked from the first sample after the bad block, with no time allowed for recovery.
        for (double y : tone)
            ASSERT_TRUE (std::isfinite (y));
        // Only the second half counts, the last 50 ms of 100, so that a start-up transient can't
        // pass for a tone that came through.
        EXPECT_GT (peakOf (tone, tone.size() / 2), 1e-4);
        // Only the selected channel's solver is asked. Comparing floats with == works because 0
        // and 0.5 are the very literals in the loop.
        const auto& outcome = channel == 0.0f ? amp->getPreamp().getChannel1Circuit().getLastOutcome()
            : channel == 0.5f                 ? amp->getPreamp().getChannel2Circuit().getLastOutcome()
                                              : amp->getPreamp().getChannel3Circuit().getLastOutcome();
        EXPECT_TRUE (outcome.converged);
        EXPECT_LT (outcome.iterations, 10);
    }
}

TEST (HerbertModel, UnusableSpeakerLoadsKeepThePreviousOne)
{
    const auto amp = makeAmp();
    auto& front = amp->getPowerAmp().getFrontFilter().getFilter();
    const auto typical = SpeakerLoad::typical();
    auto negative = typical;
    negative.R3 = -1.0;
    auto notFinite = typical;
    notFinite.L2 = std::numeric_limits<double>::infinity();
    // This load is finite and has no negative value, yet R2 and L1 both at zero must still be
    // refused. The default-constructed load in the list is refused as well.
    auto openSection = typical;
    openSection.R2 = 0.0;
    openSection.L1 = 0.0;
    for (const auto& load : { negative, notFinite, openSection, SpeakerLoad {} })
    {
        amp->setSpeakerLoad (load);
        // The amp starts out with the typical load, so finding it still there shows that the
        // refused one changed nothing.
        EXPECT_EQ (front.getLoad(), typical);
    }
    // A usable load must still get through after the refusals, and reach both filters.
    amp->setSpeakerLoad (SpeakerLoad::transparent());
    EXPECT_EQ (front.getLoad(), SpeakerLoad::transparent());
    EXPECT_EQ (amp->getPowerAmp().getBackFilter().getFilter().getLoad(), SpeakerLoad::transparent());
}

TEST (HerbertModel, PlayingAllocatesNothingWhileControlsAndLoadsMove)
{
    // Ten seconds at the model's rate, in every circuit mode and channel.
    const float rate = 44100.0f;
    const auto amp = makeAmp (rate);
    auto input = sine (64, 0.4, 440.0, rate);
    std::vector<double> block (64);
    // Counting starts only here, after the amp and both buffers have made their own allocations.
    FerroxTest::ScopedAllocationCounter counter;
    // 10 * 44100 / 64 is 6890.6, cut to 6890 blocks.
    const int blocks = static_cast<int> (10.0f * rate / 64.0f);
    for (int b = 0; b < blocks; ++b)
    {
        if (b % 50 == 0)
        {
            // Settings change every 50 blocks, so k runs from 0 to 137. The channel moves at each
            // step and the mode at every third, so nine steps cover all nine pairs.
            const int k = b / 50;
            amp->setParameterValue (Amp::channel, static_cast<float> (k % 3) / 2.0f);
            amp->setParameterValue (Amp::circuitMode, static_cast<float> ((k / 3) % 3) / 2.0f);
            // Stops at deep, and so leaves alone the channel and circuit mode just set.
            for (int p = Amp::ch1Volume; p <= Amp::deep; ++p)
                amp->setParameterValue (p, static_cast<float> ((k + p) % 21) * 0.05f);
            amp->setSpeakerLoad (SpeakerLoad::mix (SpeakerLoad::typical(), SpeakerLoad::transparent(), (k % 5) * 0.25));
        }
        // Processing overwrites block, so the input is copied in afresh each time, into storage
        // that already has the right size.
        std::copy (input.begin(), input.end(), block.begin());
        amp->dispatchMode0Double (block.data(), block.data(), 64);
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
