/*
 * Plays a steady sine through the cabinet processors, changes something in mid-signal and checks
 * that the output has no audible jump. playSine feeds the processor block by block and calls back
 * before each one, which is where a test moves the microphone, switches the cabinet or loads a
 * file. expectNoClick then compares the largest step between samples after the change with that of
 * the settled signal before it. New settings are rendered apart from the audio and faded in, so
 * the loops pause now and then to let the renderer run. The last test counts allocations instead
 * of looking for clicks.
 */
#include "dsp/cabinet/Azimut4.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "dsp/cabinet/Zenit.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/dsp/cabinet/CabinetTestGrids.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

using Ferrox::Azimut4;

namespace
{
constexpr float rate = 48000.0f;
constexpr int block = 64;

const Ferrox::RadialIR4DCabinetProcessor::IRHandler* stagedCabinet (const char* name)
{
    // Static, so that the cabinets outlive the call: the tests keep using the returned handler.
    // The tests also share the one scan of the folder.
    static CorvexCabinetManager manager (Ferrox::File (FERROX_STAGED_CABINET_FOLDER), "zvk");
    const int index = manager.getCabinetIndex (name);
    return index >= 0 ? manager.getCabinet (index).getIRHandler() : nullptr;
}

/** Plays a 200 Hz sine for the seconds given, calling change before each block. */
std::vector<float> playSine (Ferrox::AudioProcessor& processor, float seconds, const std::function<void (int)>& change)
{
    // From one sample to the next, a 200 Hz sine at 48 kHz moves by at most about 0.026 of its
    // amplitude, so a jump stands out clearly.
    const auto x = FerroxTest::sineWave ((int) (seconds * rate), 200.0f, rate);
    std::vector<float> y (x.size());
    // Only whole blocks are played, and a remainder would stay zero in y and look like a jump. The
    // durations used here divide evenly: 3.5 s is 168000 samples, or 2625 blocks.
    for (std::size_t done = 0, index = 0; done + block <= x.size(); done += block, ++index)
    {
        change ((int) index);
        processor.dispatchMode0Float (x.data() + done, y.data() + done, block);
        // Give the renderer its turn, as a real audio period would.
        if (index % 16 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return y;
}

/** No step between samples above three times the largest one of the steady signal before the change. */
void expectNoClick (const std::vector<float>& y, std::size_t changeAt, const char* what)
{
    // Measured over the second half of the time before the change, which leaves out the onset. For
    // a change at sample 48000 that is 24000 to 48000.
    const float steady = FerroxTest::largestStep (y, changeAt / 2, changeAt);
    // A silent output would give no yardstick for the comparison below.
    ASSERT_GT (steady, 0.0f) << what;
    const float during = FerroxTest::largestStep (y, changeAt, y.size());
    EXPECT_LT (during, 3.0f * steady) << what;
}
} // namespace

TEST (CabinetClicks, SweepingTheMicrophoneAcrossThePad)
{
    const auto* cabinet = stagedCabinet ("4x12 Cali Rect V30 TL - Dyn 57");
    ASSERT_NE (cabinet, nullptr);
    Azimut4 azimut (cabinet, rate);
    azimut.setBlockSize (block);
    azimut.setParameterValue (Azimut4::xParameter, 0.0f);
    // The sweep starts at block 48000 / 64 = 750 and takes 1500 blocks, up to 2250. The remaining
    // 375 of the 2625 blocks play with the microphone at rest.
    const int sweepStart = (int) (1.0f * rate) / block;
    const int sweepBlocks = (int) (2.0f * rate) / block;
    int fading = 0;
    const auto y = playSine (azimut, 3.5f,
        [&] (int index)
        {
            // The end is included so that the last value written is 1500 / 1500, exactly 1, which
            // the checks after the sweep compare with.
            if (index >= sweepStart && index <= sweepStart + sweepBlocks)
                azimut.setParameterValue (Azimut4::xParameter, (float) (index - sweepStart) / (float) sweepBlocks);
            // Counts the blocks that end with a fade under way. Without one the sweep would pass
            // the click check simply because nothing had changed.
            fading += azimut.getCrossfader().isFading();
        });
    expectNoClick (y, (std::size_t) sweepStart * block, "X sweep");
    EXPECT_GT (fading, 0); // the microphone did move

    // The newest position wins once the renderer has caught up (however busy the machine).
    std::vector<float> silence (block, 0.0f), out (block);
    // Silence is still processed because the fade to a new core advances with the audio. The
    // pauses add up to at least 5 seconds before the loop gives up.
    for (int i = 0; i < 20000 && azimut.getCrossfader().getActive().getParameterValue (Azimut4::xParameter) != 1.0f;
         ++i)
    {
        azimut.dispatchMode0Float (silence.data(), out.data(), block);
        std::this_thread::sleep_for (std::chrono::microseconds (250));
    }
    EXPECT_EQ (azimut.getCrossfader().getActive().getParameterValue (Azimut4::xParameter), 1.0f);
}

TEST (CabinetClicks, ASecondRenderOfTheSameRequestLeavesTheSoundAlone)
{
    // The renderer can take a core's turn twice for one request (asked again
    // while it was starting the first turn), when the core may be heard.
    const auto* cabinet = stagedCabinet ("4x12 Cali Rect V30 TL - Dyn 57");
    ASSERT_NE (cabinet, nullptr);
    const int renderAt = (int) (1.0f * rate) / block;
    const auto play = [&] (bool renderAgain)
    {
        // With the rendering on this thread, both runs do the same work at the same blocks. Only
        // then can their outputs be compared for exact equality.
        Azimut4 azimut (cabinet, rate, nullptr); // renders on this thread
        azimut.setBlockSize (block);
        azimut.setParameterValue (Azimut4::xParameter, 0.3f);
        return playSine (azimut, 1.5f,
            [&] (int index)
            {
                if (renderAgain && index == renderAt)
                {
                    // The second render has to fall into a settled stretch, when one core alone is
                    // heard. During a fade the test would not show what it is meant to.
                    EXPECT_FALSE (azimut.getCrossfader().isFading());
                    // Both cores are asked, so the one being heard is among them whichever it is.
                    azimut.getCore (0).renderPending();
                    azimut.getCore (1).renderPending();
                }
            });
    };
    const auto once = play (false);
    const auto twice = play (true);
    float difference = 0.0f;
    for (std::size_t i = 0; i < once.size(); ++i)
        difference = std::max (difference, std::abs (once[i] - twice[i]));
    EXPECT_EQ (difference, 0.0f);
}

TEST (CabinetClicks, SwitchingTheCabinet)
{
    const auto* first = stagedCabinet ("4x12 Cali Rect V30 TL - Dyn 57");
    const auto* second = stagedCabinet ("4x12 Brit G12M TL - Dyn 57");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    Azimut4 azimut (first, rate);
    azimut.setBlockSize (block);
    // The switch comes right before block 750 is processed, so sample 750 * 64 = 48000 is the
    // first that it can affect. The same product is given to expectNoClick.
    const int switchAt = (int) (1.0f * rate) / block;
    const auto y = playSine (azimut, 2.0f,
        [&] (int index)
        {
            if (index == switchAt)
                azimut.setIRHandler (second);
        });
    expectNoClick (y, (std::size_t) switchAt * block, "cabinet switch");
}

TEST (CabinetClicks, LoadingAnImpulseResponseFile)
{
    // Declared before the processor and so destroyed after it: the files exist for as long as the
    // processor does.
    FerroxTest::TemporaryFolder folder;
    // The two responses differ in length, decay, spectrum and, when written, in sample rate. The
    // change is then a large one, and a hard switch between them would be likely to show.
    std::vector<float> bright (400), dark (1200);
    for (std::size_t i = 0; i < bright.size(); ++i)
        bright[i] = std::exp (-(float) i / 30.0f) * std::cos (0.9f * (float) i);
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = std::exp (-(float) i / 150.0f) * std::cos (0.05f * (float) i) * (i % 3 == 0 ? -1.0f : 1.0f);
    FerroxTest::writeFile (folder.getPath() / "bright.wav", FerroxTest::floatWav (bright, 48000));
    FerroxTest::writeFile (folder.getPath() / "dark.wav", FerroxTest::floatWav (dark, 44100));

    Ferrox::Zenit<float, 1, 1> zenit ("Convolver1L", rate);
    zenit.setBlockSize (block);
    // The first file is loaded before any audio is played, so the steady stretch already has the
    // sound of the bright response.
    ASSERT_TRUE (
        zenit.setMetadataValue ("IRPath0", Ferrox::Variant ((folder.getPath() / "bright.wav").string().c_str()))
            .wasOk());
    const int loadAt = (int) (1.0f * rate) / block;
    const auto y = playSine (zenit, 2.0f,
        [&] (int index)
        {
            if (index == loadAt)
                zenit.setMetadataValue ("IRPath0", Ferrox::Variant ((folder.getPath() / "dark.wav").string().c_str()));
        });
    expectNoClick (y, (std::size_t) loadAt * block, "IR load");
}

TEST (CabinetClicks, TenSecondsOfMicrophoneMovesAllocateNothingOnTheAudioThread)
{
    const auto* cabinet = stagedCabinet ("4x12 Gasoline V30 - Dyn 57");
    ASSERT_NE (cabinet, nullptr);
    Azimut4 azimut (cabinet, 44100.0f); // other than the grid's rate: every rebuild resamples
    azimut.setBlockSize (block);
    azimut.setParameterValue (Azimut4::lateReflectionsParameter, 0.5f);
    azimut.setParameterValue (Azimut4::peak1GainParameter, 0.7f);
    // One block is replayed over and over. At 100 samples a period, 64 samples do not join up
    // smoothly, which does not matter because no clicks are looked for here.
    const auto x = FerroxTest::sineWave (block, 441.0f, 44100.0f);
    std::vector<float> buffer (block);
    int fades = 0;
    {
        // The vectors and the processor are set up before the counter exists, and the braces end
        // its life before the final checks. The first block is counted too: the processor gets no
        // warm-up.
        FerroxTest::ScopedAllocationCounter counter;
        const int blocks = (int) (10.0f * 44100.0f) / block;
        for (int index = 0; index < blocks; ++index)
        {
            const float t = (float) index / (float) blocks;
            // Over the 6890 blocks X swings between 0 and 1 three times while Z rises once from 0
            // towards 1, so new positions keep arriving while earlier ones are being rendered or
            // faded in.
            azimut.setParameterValue (Azimut4::xParameter, 0.5f + 0.5f * std::sin (6.2831855f * 3.0f * t));
            azimut.setParameterValue (Azimut4::zParameter, t);
            azimut.dispatchMode0Float (x.data(), buffer.data(), block);
            fades += azimut.getCrossfader().isFading();
            if (index % 16 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        EXPECT_EQ (counter.getNumAllocations(), 0);
        // Freeing counts as much as allocating: dropping an old response on the audio thread would
        // show up here.
        EXPECT_EQ (counter.getNumDeallocations(), 0);
    }
    EXPECT_GT (fades, 0); // the microphone did move
    // The buffer is overwritten by each block, so these are the samples of the last one.
    for (const float v : buffer)
        EXPECT_TRUE (std::isfinite (v));
}
