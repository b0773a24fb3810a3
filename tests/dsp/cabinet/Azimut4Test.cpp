/*
 * Checks the Azimut4 cabinet from outside, by its parameters and by the audio its mono (mode 0)
 * and stereo (mode 2) entries give. The transparent cabinet leaves only the filters, panning and
 * reflections to hear, while radial test grids give responses of known level. Cabinets with an
 * ImpulseResponseRenderer get new responses in the background, so those tests wait for the
 * renderer or hold it back with a ServiceBlocker to fix when a response arrives. Expected values
 * come from separate filters, from a second cabinet or from the ratio of output to input level.
 */
#include "dsp/cabinet/Azimut4.h"

#include "dsp/cabinet/CorvexCabinet.h"
#include "dsp/cabinet/VicanekFilter.h"
#include "tests/dsp/cabinet/CabinetTestGrids.h"
#include "tests/dsp/cabinet/ServiceBlocker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using Ferrox::Azimut4;

namespace
{
// For tests of everything but the response: with this handler the cabinet's own filters are all
// that shapes the signal at the default settings.
const Azimut4::IRHandler* transparent()
{
    return CorvexCabinet::getTransparentCabinet().getIRHandler();
}
} // namespace

TEST (Azimut4, TwentyFiveParametersInOrderWithTheirRangesAndDefaults)
{
    Azimut4 cabinet (transparent(), 48000.0f);
    EXPECT_EQ (cabinet.getName(), Ferrox::String ("Azimut4"));
    EXPECT_EQ (cabinet.getNumInputChannels(), 1);
    EXPECT_EQ (cabinet.getNumOutputChannels(), 2);
    ASSERT_EQ (cabinet.getNumParameters(), 25);

    // The default is given twice, as the control's position from 0 to 1 and as the value it stands
    // for. For a Q of 0.1 to 20 the position 0.045 gives 0.1 + 0.045 * 19.9 = 0.9955.
    struct Case
    {
        const char* name;
        float minimum, maximum, normalisedDefault, plainDefault;
    };
    const Case cases[] = {
        { "Status", 0, 1, 1, 1 },
        { "X", -1, 1, 0.5f, 0 },
        { "Y", -1, 1, 0.5f, 0 },
        { "Z", 0, 1, 0, 0 },
        { "W", 0, 1, 0, 0 },
        { "Resonance", 0, 1, 0, 0 },
        { "HPF", 10, 400, 0, 10 },
        { "Peak 1 Status", 0, 1, 1, 1 },
        { "Peak 1 Freq", 40, 4000, 0.5f, 2020 },
        { "Peak 1 Gain", -18, 18, 0.5f, 0 },
        { "Peak 1 Q", 0.1f, 20, 0.045f, 0.9955f },
        { "Peak 2 Status", 0, 1, 1, 1 },
        { "Peak 2 Freq", 1000, 10000, 0.5f, 5500 },
        { "Peak 2 Gain", -18, 18, 0.5f, 0 },
        { "Peak 2 Q", 0.1f, 20, 0.045f, 0.9955f },
        { "Peak 3 Status", 0, 1, 1, 1 },
        { "Peak 3 Freq", 4000, 22000, 0.5f, 13000 },
        { "Peak 3 Gain", -18, 18, 0.5f, 0 },
        { "Peak 3 Q", 0.1f, 20, 0.045f, 0.9955f },
        { "LPF", 6000, 22050, 1, 22050 },
        { "Delay", 0, 20, 0, 0 },
        { "Phase", 0, 1, 0, 0 },
        { "Level", -18, 18, 0.5f, 0 },
        { "Panning", 0, 1, 0.5f, 0.5f },
        { "Late Reflections", 0, 1, 0, 0 },
    };
    // The index is the parameter's number, so the order of the table is checked along with its
    // contents. Ranges and positions must match exactly; only the plain values, which are
    // computed, have a tolerance.
    for (int i = 0; i < 25; ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (cabinet.getParameter (i).name, Ferrox::String (c.name)) << i;
        EXPECT_EQ (cabinet.getParameterRange (i).minimum, c.minimum) << c.name;
        EXPECT_EQ (cabinet.getParameterRange (i).maximum, c.maximum) << c.name;
        EXPECT_EQ (cabinet.getParameterDefault (i), c.normalisedDefault) << c.name;
        EXPECT_NEAR (cabinet.getParameterRealValue (i), c.plainDefault, 1e-3) << c.name;
    }

    // The delay taper puts 2 ms at the middle of the control, 20 ms at the top.
    cabinet.setParameterValue (Azimut4::delayParameter, 0.5f);
    // A straight line over 0 to 20 ms would give 10 ms here, so this tells the taper from a linear
    // control.
    EXPECT_NEAR (cabinet.getParameterRealValue (Azimut4::delayParameter), 2.0f, 1e-5);
    cabinet.setParameterValue (Azimut4::delayParameter, 1.0f);
    EXPECT_NEAR (cabinet.getParameterRealValue (Azimut4::delayParameter), 20.0f, 1e-5);
}

TEST (Azimut4, RangeChangesReachTheProcessor)
{
    Azimut4 cabinet (transparent(), 44100.0f);
    cabinet.setParameterRange (Azimut4::levelParameter, Ferrox::ParameterRange (-36.0f, 0.0f));
    EXPECT_EQ (cabinet.getParameterRange (Azimut4::levelParameter).minimum, -36.0f);
    EXPECT_EQ (cabinet.getParameterRange (Azimut4::levelParameter).maximum, 0.0f);
}

// The mono output is compared with two filters run by hand, then a second, fresh cabinet gives the
// stereo output for the same input. It has to be a second one, since the filters of the first
// already hold the state the signal left in them.
TEST (Azimut4, TheTransparentCabinetPassesTheSignalThroughItsSectionsAndPansTwoOutputs)
{
    Azimut4 cabinet (transparent(), 44100.0f, nullptr);
    cabinet.setBlockSize (64);
    std::vector<float> in (256), out (256), left (256), right (256);
    for (int i = 0; i < 256; ++i)
        in[(std::size_t) i] = std::sin (0.05f * (float) i);

    // The inner processor's 10 Hz high-pass and 22050 Hz low-pass, nothing else.
    Ferrox::VicanekFilter<float> hp, lp;
    hp.type = Ferrox::VicanekFilter<float>::HighPass;
    hp.frequency = 10.0f;
    lp.type = Ferrox::VicanekFilter<float>::LowPass;
    lp.frequency = 22050.0f;
    hp.updateCoefficients();
    lp.updateCoefficients();

    // Four calls of 64 samples, the block size set above, while the filters below run over all 256
    // in one go: the cabinet must carry its state across blocks.
    for (int block = 0; block < 4; ++block)
        cabinet.dispatchMode0Float (in.data() + 64 * block, out.data() + 64 * block, 64);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR (out[(std::size_t) i], lp.processSample (hp.processSample (in[(std::size_t) i])), 1e-5f) << i;

    Azimut4 panned (transparent(), 44100.0f, nullptr);
    panned.setBlockSize (64);
    for (int block = 0; block < 4; ++block)
        panned.dispatchMode2Float (in.data() + 64 * block, left.data() + 64 * block, right.data() + 64 * block, 64);
    for (int i = 0; i < 256; ++i)
    {
        // The default panning of 0.5 gives each side half of the mono signal.
        EXPECT_FLOAT_EQ (left[(std::size_t) i], 0.5f * out[(std::size_t) i]) << i;
        EXPECT_FLOAT_EQ (right[(std::size_t) i], 0.5f * out[(std::size_t) i]) << i;
    }
}

namespace
{
using FerroxTest::RadialTestGrid;

/** Processes the signal in blocks, letting the renderer finish after each. */
std::vector<float> play (Azimut4& cabinet, Ferrox::ImpulseResponseRenderer& renderer, const std::vector<float>& x,
    int block, const std::function<void (int)>& beforeBlock = {})
{
    std::vector<float> y (x.size());
    for (std::size_t done = 0, index = 0; done < x.size(); done += (std::size_t) block, ++index)
    {
        // The change comes before the wait, so whatever rendering it asks for at once is finished
        // when this block is processed. Work that a block itself asks for is finished before the
        // next one.
        if (beforeBlock)
            beforeBlock ((int) index);
        renderer.waitUntilIdle();
        // The last block is shorter when the signal is no multiple of the block size.
        cabinet.dispatchMode0Float (
            x.data() + done, y.data() + done, (int) std::min<std::size_t> ((std::size_t) block, x.size() - done));
    }
    return y;
}
} // namespace

// A block is 480 samples, or 10 ms, so the move at block 20 falls on sample 9600. The first level
// is measured just before it, the second from sample 30000 on, long after the fade. Both spans
// hold whole periods of the 200 Hz sine (240 samples each), so the phase does not sway the ratios.
TEST (Azimut4, AMicrophoneMoveFadesToTheRebuiltResponse)
{
    Ferrox::ImpulseResponseRenderer renderer;
    RadialTestGrid grid;
    Azimut4 cabinet (&grid.handler, 48000.0f, &renderer);
    cabinet.setBlockSize (480);
    const auto x = FerroxTest::sineWave (48000, 200.0f, 48000.0f);

    const auto y = play (cabinet, renderer, x, 480,
        [&cabinet] (int block)
        {
            if (block == 20)
                cabinet.setParameterValue (Azimut4::xParameter, 1.0f); // to the edge
            // Runs before block 22 is processed, when two blocks have been played since the move.
            if (block == 22)
            {
                EXPECT_TRUE (cabinet.getCrossfader().isFading());
            }
        });
    EXPECT_NEAR (FerroxTest::rms (y, 4800, 9600) / FerroxTest::rms (x, 4800, 9600), 1.0f, 0.02f);
    EXPECT_NEAR (FerroxTest::rms (y, 30000, 48000) / FerroxTest::rms (x, 30000, 48000), 0.25f, 0.02f);
    EXPECT_FALSE (cabinet.getCrossfader().isFading());
    // Both cores must have the new position, not just the one being heard, or the next fade would
    // start from a stale one.
    for (int core = 0; core < 2; ++core)
        EXPECT_EQ (cabinet.getCore (core).getParameterValue (Azimut4::xParameter), 1.0f) << core;

    // Moving during a fade takes effect with a fade of its own afterwards.
    cabinet.setParameterValue (Azimut4::xParameter, 0.5f);
    // Silence will do from here on, as only the state of the fades is looked at. Two blocks are
    // enough for the fade to the centre to begin.
    play (cabinet, renderer, std::vector<float> (960, 0.0f), 480);
    EXPECT_TRUE (cabinet.getCrossfader().isFading());
    cabinet.setParameterValue (Azimut4::xParameter, 0.0f);
    // Still fading after 22 more blocks means that the second move got a fade of its own, after
    // the first one rather than in place of it.
    play (cabinet, renderer, std::vector<float> (9600 + 960, 0.0f), 480);
    EXPECT_TRUE (cabinet.getCrossfader().isFading());
    play (cabinet, renderer, std::vector<float> (9600, 0.0f), 480);
    // Read from the active core, the one heard once the fade is over: 0 is the control's position,
    // the far end from the 1 set earlier.
    EXPECT_EQ (cabinet.getCrossfader().getActive().getParameterValue (Azimut4::xParameter), 0.0f);
}

TEST (Azimut4, ACabinetChangeFadesOverAndTheHandlerInUseChangesNothing)
{
    Ferrox::ImpulseResponseRenderer renderer;
    RadialTestGrid loud (1.0f, 1.0f), quiet (0.5f, 0.5f);
    Azimut4 cabinet (&loud.handler, 48000.0f, &renderer);
    cabinet.setBlockSize (480);
    const auto x = FerroxTest::sineWave (28800, 200.0f, 48000.0f);

    // Setting the handler already in use must start no fade and leave none waiting, even after ten
    // blocks.
    cabinet.setIRHandler (&loud.handler);
    play (cabinet, renderer, std::vector<float> (4800, 0.0f), 480);
    EXPECT_FALSE (cabinet.getCrossfader().isFading());
    EXPECT_FALSE (cabinet.getCrossfader().isWaitingForStandby());

    cabinet.setIRHandler (nullptr); // ignored
    cabinet.setIRHandler (&quiet.handler);
    // One fade, not a second one to the old core once it is over.
    int fades = 0;
    // Counts the starts of fades, not the blocks spent in one: only a change from not fading to
    // fading adds to the count.
    bool wasFading = false;
    const auto y = play (cabinet, renderer, x, 480,
        [&] (int)
        {
            const bool fading = cabinet.getCrossfader().isFading();
            fades += fading && !wasFading ? 1 : 0;
            wasFading = fading;
        });
    EXPECT_EQ (fades, 1);
    // The quiet grid's 0.5 against the loud one's 1.0, measured over the last 9600 samples, when
    // the fade is over.
    EXPECT_NEAR (FerroxTest::rms (y, 19200, 28800) / FerroxTest::rms (x, 19200, 28800), 0.5f, 0.02f);
    for (int core = 0; core < 2; ++core)
        EXPECT_EQ (cabinet.getCore (core).getHandlerTarget(), &quiet.handler) << core;
}

namespace
{
/** The level in dB of each 64-sample block of a tone of one period a block,
    relative to the tone's. */
std::vector<double> blockLevels (Azimut4& cabinet, int blocks)
{
    // 750 Hz at 48 kHz is exactly 64 samples a period. The same block can therefore be sent again
    // and again as one unbroken tone, and the level of a block does not depend on where in the
    // period it starts.
    const auto x = FerroxTest::sineWave (64, 750.0f, 48000.0f);
    std::vector<float> y (64);
    std::vector<double> levels;
    for (int b = 0; b < blocks; ++b)
    {
        cabinet.dispatchMode0Float (x.data(), y.data(), 64);
        // The small term keeps silence finite, at -240 dB instead of minus infinity, so that it
        // can be compared with a limit.
        levels.push_back (20.0 * std::log10 (FerroxTest::rms (y, 0, 64) / FerroxTest::rms (x, 0, 64) + 1e-12));
    }
    return levels;
}
} // namespace

// A cabinet that has not been heard since its reset, given a cabinet whose
// response the renderer has not made yet: where it never played it stays
// silent rather than playing what it was built with, where it played it
// plays on with the cabinet it had, and either way it is at the new
// cabinet's level no later than 20 ms after the response arrives.
TEST (Azimut4, ACabinetStartingAfreshComesInWithinTwentyMillisecondsOfItsResponse)
{
    // 15 blocks of 64 samples are 960 samples, which is 20 ms at 48 kHz.
    constexpr int twentyMilliseconds = 15; // blocks
    for (const bool playedBefore : { false, true })
    {
        SCOPED_TRACE (playedBefore ? "played before its reset" : "never played");
        RadialTestGrid loud (1.0f, 1.0f), quiet (0.5f, 0.5f);
        double loudLevel = 0.0, quietLevel = 0.0;
        for (auto* grid : { &loud, &quiet })
        {
            // The level each grid settles at, from the last of 20 blocks, for the comparisons
            // below. Half the amplitude is 6.02 dB less, enough to tell the two grids apart with a
            // tolerance of 1 dB.
            Azimut4 steady (&grid->handler, 48000.0f, nullptr);
            steady.setBlockSize (64);
            (grid == &loud ? loudLevel : quietLevel) = blockLevels (steady, 20).back();
        }
        ASSERT_NEAR (loudLevel - quietLevel, 6.02, 0.1);

        Ferrox::ImpulseResponseRenderer renderer;
        Azimut4 cabinet (&loud.handler, 48000.0f, &renderer);
        cabinet.setBlockSize (64);
        if (playedBefore)
        {
            blockLevels (cabinet, 40);
            renderer.waitUntilIdle();
        }
        cabinet.reset();
        cabinet.setIRHandler (&quiet.handler);
        // Holds the renderer up until it is released, so that the ten blocks below are played
        // while the new response is still missing.
        FerroxTest::ServiceBlocker blocker;
        renderer.add (blocker);
        blocker.schedule (renderer);

        // A reset meanwhile (a program change) changes nothing.
        auto waiting = blockLevels (cabinet, 5);
        cabinet.reset();
        const auto afterReset = blockLevels (cabinet, 5);
        waiting.insert (waiting.end(), afterReset.begin(), afterReset.end());
        const auto [quietest, loudest] = std::minmax_element (waiting.begin(), waiting.end());
        // Both ends of the range are checked, so no single block may drop out or jump while the
        // old cabinet plays on.
        if (playedBefore)
        {
            EXPECT_GT (*quietest, loudLevel - 1.0) << "before the response";
            EXPECT_LT (*loudest, loudLevel + 1.0) << "before the response";
        }
        else
            EXPECT_LT (*loudest, -120.0) << "before the response";

        blocker.release.release();
        renderer.waitUntilIdle();
        const auto arrived = blockLevels (cabinet, 40);
        double worst = 0.0;
        // Block 0 is the first one after the response is ready. The first 15 are left free for the
        // fade in, and every later one must be within 1 dB of the new level.
        for (std::size_t b = twentyMilliseconds; b < arrived.size(); ++b)
            worst = std::max (worst, std::abs (arrived[b] - quietLevel));
        EXPECT_LT (worst, 1.0) << "dB off the new cabinet's level 20 ms after its response";
        // The blocker is destroyed before the renderer, being declared after it, so the renderer
        // has to let go of it first.
        renderer.remove (blocker);
    }
}

// Offline, the first block of a cabinet starting afresh waits for the
// response the renderer is still making and plays it at its level.
TEST (Azimut4, OfflineACabinetStartingAfreshWaitsForItsResponse)
{
    RadialTestGrid loud (1.0f, 1.0f), quiet (0.5f, 0.5f);
    Azimut4 steady (&quiet.handler, 48000.0f, nullptr);
    steady.setBlockSize (64);
    const double quietLevel = blockLevels (steady, 20).back();

    Ferrox::ImpulseResponseRenderer renderer;
    Azimut4 cabinet (&loud.handler, 48000.0f, &renderer);
    cabinet.setBlockSize (64);
    cabinet.setOffline (true);
    cabinet.setIRHandler (&quiet.handler);
    FerroxTest::ServiceBlocker blocker;
    renderer.add (blocker);
    blocker.schedule (renderer);
    // The release has to come from another thread, since this one is held inside the first block
    // until the response is there.
    std::thread releaser = blocker.releaseAfter (std::chrono::milliseconds (50));
    const auto levels = blockLevels (cabinet, 20);
    // A std::thread destroyed while still joinable ends the program, so it is joined before
    // anything can leave the test.
    releaser.join();
    renderer.waitUntilIdle();
    renderer.remove (blocker);
    double worst = 0.0;
    // Every block counts, the first included: a fade in or a block of silence at the start would
    // show here.
    for (const double level : levels)
        worst = std::max (worst, std::abs (level - quietLevel));
    EXPECT_LT (worst, 0.1) << "dB off the new cabinet's level";
}

// Panning is linear, 1 - pan to the left and pan to the right, so the centre gives 0.5 on both
// sides, 6.02 dB down each. The rest follows which sections of a core run as the parameters
// change.
TEST (Azimut4, PanningLateReflectionsAndPeakSteps)
{
    const auto x = FerroxTest::sineWave (64, 1000.0f, 48000.0f);
    std::vector<float> mono (64), left (64), right (64);

    struct Case
    {
        float pan, left, right;
    };
    for (const auto& c : { Case { 0.5f, 0.5f, 0.5f }, Case { 0.0f, 1.0f, 0.0f }, Case { 1.0f, 0.0f, 1.0f } })
    {
        // Two cabinets set up alike, one for each entry. Sending the block through a single one
        // twice would compare outputs that start from different filter states.
        Azimut4 a (transparent(), 48000.0f, nullptr), b (transparent(), 48000.0f, nullptr);
        for (auto* p : { &a, &b })
        {
            p->setBlockSize (64);
            p->setParameterValue (Azimut4::panningParameter, c.pan);
        }
        a.dispatchMode0Float (x.data(), mono.data(), 64); // the mono entry does not pan
        b.dispatchMode2Float (x.data(), left.data(), right.data(), 64);
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_FLOAT_EQ (left[(std::size_t) i], c.left * mono[(std::size_t) i]) << c.pan;
            EXPECT_FLOAT_EQ (right[(std::size_t) i], c.right * mono[(std::size_t) i]) << c.pan;
        }
    }

    Azimut4 cabinet (transparent(), 48000.0f, nullptr);
    EXPECT_NEAR (20.0 * std::log10 (0.5), -6.02, 0.01);

    auto& core = cabinet.getCore (0);
    EXPECT_FALSE (core.isRunningLateReflections());
    cabinet.setParameterValue (Azimut4::lateReflectionsParameter, 1.0f);
    EXPECT_TRUE (core.isRunningLateReflections());
    EXPECT_EQ (
        core.getLateReflections().getParameterValue (Ferrox::VelvetNoiseReverbProcessor::wetLevelParameter), 0.5f);
    EXPECT_EQ (
        core.getLateReflections().getParameterValue (Ferrox::VelvetNoiseReverbProcessor::dryLevelParameter), 1.0f);

    EXPECT_FALSE (core.isRunningPeaks());
    cabinet.setParameterValue (Azimut4::peak2StatusParameter, 0.0f);
    EXPECT_FALSE (core.isRunningPeaks()); // statuses alone never run the peaks
    // On a range of -18 to 18 dB the position 0.75 is +9 dB and 0.5 is 0 dB. The gain alone
    // decides: the peaks run here although the status of band 2 was switched off above, and stop
    // when the gain is back at 0 dB.
    cabinet.setParameterValue (Azimut4::peak2GainParameter, 0.75f);
    EXPECT_TRUE (core.isRunningPeaks());
    cabinet.setParameterValue (Azimut4::peak2GainParameter, 0.5f);
    EXPECT_FALSE (core.isRunningPeaks());

    // The microphone starts at the pad centre.
    EXPECT_EQ (core.getRadialProcessor().getRadius(), 0.0f);
    EXPECT_EQ (core.getRadialProcessor().getPadX(), 0.0f);
    EXPECT_EQ (core.getRadialProcessor().getPadY(), 0.0f);
}

// An impulse shows the reflections as whatever sounds after it. The cabinet that waits for its
// renderer before each block gives the reference, and the offline one, for which nobody waits, has
// to match it.
TEST (Azimut4, LateReflectionsBuildTheirKernelWhenFirstAskedForAndOfflineRendersWaitForIt)
{
    const auto convolver = [](Azimut4 & cabinet, int core) -> auto&
    {
        return cabinet.getCore (core).getLateReflections().getConvolver();
    };
    std::vector<float> impulse (4800, 0.0f);
    impulse[0] = 1.0f;

    // Built off the audio thread once asked for; a cabinet that never runs
    // them holds no kernel.
    Ferrox::ImpulseResponseRenderer renderer;
    Azimut4 built (transparent(), 48000.0f, &renderer);
    built.setBlockSize (480);
    EXPECT_FALSE (convolver (built, 0).isBuilt());
    EXPECT_FALSE (convolver (built, 1).isBuilt());
    built.setParameterValue (Azimut4::lateReflectionsParameter, 1.0f);
    renderer.waitUntilIdle();
    EXPECT_TRUE (convolver (built, 0).isBuilt());
    EXPECT_TRUE (convolver (built, 1).isBuilt());
    const auto reference = play (built, renderer, impulse, 480);
    // The first block is left out because the impulse itself is in it.
    EXPECT_GT (FerroxTest::rms (reference, 480, 4800), 1e-4f) << "the reflections are heard";

    // Offline, the first block after the switch already holds them: two
    // renders of the same session are the same.
    Ferrox::ImpulseResponseRenderer otherRenderer;
    Azimut4 offline (transparent(), 48000.0f, &otherRenderer);
    offline.setBlockSize (480);
    offline.setOffline (true);
    offline.setParameterValue (Azimut4::lateReflectionsParameter, 1.0f);
    std::vector<float> y (impulse.size());
    // Sent straight to the cabinet and not through play, which would wait for the renderer and
    // hide a missing wait in the cabinet.
    for (std::size_t done = 0; done < impulse.size(); done += 480)
        offline.dispatchMode0Float (impulse.data() + done, y.data() + done, 480);
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ (y[i], reference[i]) << i;
}

// The plain cabinet's output already holds everything but the peaks, so running it through three
// separate filters must give the output of the peaked one.
TEST (Azimut4, PeakBandsShapeTheResponseInSeries)
{
    Azimut4 peaked (transparent(), 48000.0f, nullptr), plain (transparent(), 48000.0f, nullptr);
    for (auto* a : { &peaked, &plain })
        a->setBlockSize (64);
    // The position 0.75 gives -18 + 0.75 * 36 = 9 dB, and 0.25 gives -9 dB. The frequencies are
    // left at the middle of their ranges, such as (1000 + 10000) / 2 = 5500 Hz.
    peaked.setParameterValue (Azimut4::peak2GainParameter, 0.75f); // +9 dB at 5500 Hz
    peaked.setParameterValue (Azimut4::peak3GainParameter, 0.25f); // -9 dB at 13000 Hz

    Ferrox::VicanekFilter<float> bands[3];
    const float frequencies[3] = { 2020.0f, 5500.0f, 13000.0f };
    // The filter takes its gain as a factor, so 9 dB becomes about 2.82 and -9 dB about 0.355.
    // Band 1 stays at 0 dB, a factor of 1.
    const float gains[3] = { 1.0f, std::pow (10.0f, 9.0f / 20.0f), std::pow (10.0f, -9.0f / 20.0f) };
    for (int b = 0; b < 3; ++b)
    {
        bands[b].type = Ferrox::VicanekFilter<float>::PeakAdaptiveQ;
        bands[b].sampleRate = 48000.0f;
        bands[b].frequency = frequencies[b];
        // One value serves all three bands, since their Q controls share the same range and
        // default.
        bands[b].q = peaked.getParameterRealValue (Azimut4::peak1QualityParameter);
        bands[b].gain = gains[b];
        bands[b].updateCoefficients();
    }

    std::vector<float> x (640), a (640), p (640);
    // At 48 kHz the two sines lie near 5350 Hz and 380 Hz: one close to the band that is raised,
    // the other well below it.
    for (int i = 0; i < 640; ++i)
        x[(std::size_t) i] = std::sin (0.7f * (float) i) + 0.3f * std::sin (0.05f * (float) i);
    for (int done = 0; done < 640; done += 64)
    {
        peaked.dispatchMode0Float (x.data() + done, a.data() + done, 64);
        plain.dispatchMode0Float (x.data() + done, p.data() + done, 64);
    }
    for (int i = 0; i < 640; ++i)
    {
        float expected = p[(std::size_t) i];
        // Each band takes the output of the one before. The filters remember earlier samples, so
        // the signal has to go through them in order and only once.
        for (auto& band : bands)
            expected = band.processSample (expected);
        ASSERT_NEAR (a[(std::size_t) i], expected, 1e-5f) << i;
    }
}
