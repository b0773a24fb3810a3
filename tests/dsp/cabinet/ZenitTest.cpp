/*
 * Exercises a convolution processor from its parameter table and path checks to the audio it puts
 * out. A path set as metadata is validated first, then the file is loaded, cut, converted,
 * normalised and faded in while blocks are processed, so the audio tests run enough samples for
 * the fade before they measure. Most of them send in a unit impulse, whose output is the response
 * of the whole channel. Files are written to a temporary folder that lives as long as its test.
 */
#include "dsp/cabinet/Zenit.h"

#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Ferrox::String;
using Ferrox::Variant;
using Zenit = Ferrox::Zenit<float, 1, 1>;

TEST (Zenit, ParametersCarryTheChannelNumberAndThePathKeyFollowsParameterNine)
{
    Zenit zenit ("Convolver1L", 44100.0f);
    EXPECT_EQ (zenit.getName(), String ("Convolver1L"));
    EXPECT_EQ (zenit.getNumInputChannels(), 2);
    EXPECT_EQ (zenit.getNumOutputChannels(), 2);
    ASSERT_EQ (zenit.getNumParameters(), 11);

    struct Case
    {
        const char* name;
        float minimum, maximum, normalisedDefault;
    };
    // The row number is the parameter index, so the order of the rows is part of the check.
    // Minimum and maximum are in real units, while the last figure is normalised: 0.5 for the
    // input level lies midway between -18 and 18, which is 0.
    const Case cases[] = {
        { "Status0", 0, 1, 1 },
        { "Input Level0", -18, 18, 0.5f },
        { "Resonance0", 0, 100, 0 },
        { "HPF Frequency0", 10, 400, 0 },
        { "LPF Frequency0", 6000, 22000, 1 },
        { "Delay0", 0, 20, 0 },
        { "Panning0", -100, 100, 0 },
        { "Output Level0", 0, 1, 0.5f },
        { "Phase0", 0, 1, 0 },
        { "Solo0", 0, 1, 0 },
        { "Consolidate", 0, 1, 0 },
    };
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (zenit.getParameter (i).name, String (cases[i].name)) << i;
        EXPECT_EQ (zenit.getParameterRange (i).minimum, cases[i].minimum) << i;
        EXPECT_EQ (zenit.getParameterRange (i).maximum, cases[i].maximum) << i;
        EXPECT_EQ (zenit.getParameterDefault (i), cases[i].normalisedDefault) << i;
    }
    zenit.setParameterValue (Zenit::delayParameter, 0.5f);
    // The delay scale is not linear: its midpoint is 2 out of a range of 0 to 20. The input level
    // below is linear, with -18 + 0.75 * 36 = 9.
    EXPECT_NEAR (zenit.getParameterRealValue (Zenit::delayParameter), 2.0f, 1e-5);
    zenit.setParameterValue (Zenit::inputLevelParameter, 0.75f);
    EXPECT_NEAR (zenit.getParameterRealValue (Zenit::inputLevelParameter), 9.0f, 1e-5);

    EXPECT_EQ (Zenit::irPathKey (0), String ("IRPath0"));
    // An unset path is an empty string, not a null value, so callers can read its payload straight
    // away.
    EXPECT_TRUE (zenit.getMetadataValue ("IRPath0").isString());
    EXPECT_EQ (zenit.getMetadataValue ("IRPath0").getStringPayload(), String (""));
}

TEST (Zenit, ChannelOfAPathKey)
{
    struct Case
    {
        const char* key;
        int channel;
    };
    // What follows the prefix must be a number as a whole: a leading blank is accepted and a
    // fraction is dropped, so 1.5 gives channel 1, but a trailing letter or a missing number gives
    // -1.
    const Case cases[] = { { "IRPath0", 0 }, { "IRPath1.5", 1 }, { "IRPath", -1 }, { "IRPathX", -1 },
        { "IRPath0x", -1 }, { "Path0", -1 }, { "IRPath 2", 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (Zenit::irChannelFromKey (c.key), c.channel) << c.key;
}

TEST (Zenit, ValidatesImpulseResponsePathsWithTheExactMessages)
{
    FerroxTest::TemporaryFolder folder;
    namespace fs = std::filesystem;
    const auto& p = folder.getPath();
    FerroxTest::writeFile (p / "ir.wav", FerroxTest::floatWav ({ 1.0f, 0.5f, 0.25f }));
    FerroxTest::writeFile (p / "empty.wav", FerroxTest::floatWav ({}));
    FerroxTest::writeFile (p / "text.wav", FerroxTest::bytesOf ("hello"));
    // Opening a named pipe for reading normally waits for a writer, and none comes here, so a
    // check that simply opened the path would hang the test.
    ASSERT_EQ (::mkfifo ((p / "fifo.wav").c_str(), 0600), 0);
    fs::create_directory (p / "folder.wav");

    Zenit zenit ("Convolver1L", 44100.0f);
    const auto check = [&zenit] (const char* key, const Variant& value)
    {
        const auto result = zenit.validateMetadataValue (key, value);
        // The code is 0 for refused values as well, so it cannot tell a refusal from an
        // acceptance; the message does.
        EXPECT_EQ (result.getCode(), 0);
        return result.getMessage().toStdString();
    };
    const auto path = [&p] (const char* name) { return (p / name).string(); };

    EXPECT_EQ (check ("Other", Variant ("x")), "Unknown Metadata key: Other");
    EXPECT_EQ (check ("IRPath0", Variant()), "OK");
    EXPECT_EQ (check ("IRPath0", Variant ("")), "OK");
    // A value that is not a string passes, as do a null and a key with the prefix but no channel
    // number. Only a non-empty string under a channel's key leads to the file checks.
    EXPECT_EQ (check ("IRPath0", Variant (3)), "OK");
    EXPECT_EQ (check ("IRPathX", Variant (path ("ir.wav").c_str())), "OK");
    EXPECT_EQ (check ("IRPath0", Variant (path ("ir.wav").c_str())), "OK");
    EXPECT_EQ (
        check ("IRPath0", Variant (path ("none.wav").c_str())), "File: " + path ("none.wav") + " does not exist");
    EXPECT_EQ (check ("IRPath0", Variant (path ("text.wav").c_str())),
        "File: " + path ("text.wav") + " is not a valid audio format");
    EXPECT_EQ (check ("IRPath0", Variant (path ("fifo.wav").c_str())),
        "File: " + path ("fifo.wav") + " is not a valid audio format");
    EXPECT_EQ (check ("IRPath0", Variant (path ("folder.wav").c_str())),
        "File: " + path ("folder.wav") + " is not a valid audio format");
    EXPECT_EQ (check ("IRPath0", Variant (path ("empty.wav").c_str())), "File: " + path ("empty.wav") + " is empty");

    // A refused value is not stored.
    EXPECT_FALSE (zenit.setMetadataValue ("IRPath0", Variant (path ("none.wav").c_str())).wasOk());
    EXPECT_EQ (zenit.getMetadataValue ("IRPath0").getStringPayload(), String (""));
}

TEST (Zenit, RefusesFilesOutsideTheAudioRatesFromTheirHeader)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    const std::vector<float> response { 1.0f, 0.5f, 0.25f, 0.125f, 0.0f, 0.0f, 0.0f, 0.0f };
    struct Case
    {
        const char* name;
        double rate;
        bool accepted;
    };
    // Both limits are inclusive: 8000 and 768000 pass, while one hertz beyond either is refused.
    const Case cases[] = {
        { "one.wav", 1.0, false },
        { "below.wav", 7999.0, false },
        { "lowest.wav", 8000.0, true },
        { "highest.wav", 768000.0, true },
        { "above.wav", 768001.0, false },
        { "largest.wav", 2147483647.0, false },
        { "slow.aif", 0.6, false },
    };
    Zenit zenit ("Convolver1L", 48000.0f);
    for (const auto& c : cases)
    {
        const auto file = (p / c.name).string();
        if (file.ends_with (".aif"))
        {
            // The WAV branch casts the rate to int, which would turn 0.6 into 0. The AIFF
            // specification takes the fraction as it is.
            FerroxTest::AiffSpec spec;
            spec.sampleRate = c.rate;
            FerroxTest::writeFile (file, FerroxTest::makeAiff (spec, std::vector<unsigned char> (16, 0x10)));
        }
        else
            FerroxTest::writeFile (file, FerroxTest::floatWav (response, (int) c.rate));
        const auto result = zenit.validateMetadataValue ("IRPath0", Variant (file.c_str()));
        EXPECT_EQ (result.wasOk(), c.accepted) << c.name;
        if (!c.accepted)
        {
            EXPECT_EQ (
                result.getMessage().toStdString(), "File: " + file + " has a sample rate outside 8 kHz to 768 kHz");
            // Loading makes its own refusal and returns an empty vector, so a caller that skips
            // the validation must still test for empty.
            EXPECT_TRUE (Zenit::loadImpulseResponse (file.c_str(), 48000.0f).empty()) << c.name;
        }
    }

    // The length allowed once converted.
    EXPECT_TRUE (Zenit::checkImpulseResponse ("a.wav", 8000, Zenit::maxFrames, 768000.0f).wasOk());
    EXPECT_EQ (Zenit::checkImpulseResponse ("a.wav", 8000, 80000, 48000.0f).getMessage(),
        String ("File: a.wav is longer than 10 seconds"));
}

namespace
{
// Feeds the signal through in successive blocks, so the processor's state carries over from one
// block to the next, and from one call of this helper to the next. The last block is shorter when
// the size does not divide evenly. The default of 64 is the block size the tests set beforehand.
std::vector<float> processMode0 (Zenit& zenit, const std::vector<float>& x, int block = 64)
{
    std::vector<float> y (x.size());
    for (std::size_t done = 0; done < x.size(); done += (std::size_t) block)
        zenit.dispatchMode0Float (
            x.data() + done, y.data() + done, (int) std::min<std::size_t> ((std::size_t) block, x.size() - done));
    return y;
}

// The length must be at least 1, since the first sample is written without a check.
std::vector<float> unitImpulse (int n)
{
    std::vector<float> v ((std::size_t) n, 0.0f);
    v[0] = 1.0f;
    return v;
}

// This sum is the quantity the loader normalises: a loaded response comes out with a total of 4,
// the fallback unit impulse with 1.
double sumOfMagnitudes (const std::vector<float>& v)
{
    double sum = 0.0;
    for (const float x : v)
        sum += std::fabs (x);
    return sum;
}
} // namespace

TEST (Zenit, LoadsTheFirstChannelConvertedNormalisedAndUpright)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    const auto path = [&p] (const char* name) { return String ((p / name).string().c_str()); };

    std::vector<float> decaying (1000);
    for (int i = 0; i < 1000; ++i)
        decaying[(std::size_t) i] = (i % 2 == 0 ? 1.0f : -0.5f) * std::exp (-(float) i / 100.0f);
    decaying[0] = -0.2f; // the largest negative swing comes after the largest positive one
    FerroxTest::writeFile (p / "48k.wav", FerroxTest::floatWav (decaying, 48000));

    auto converted = Zenit::loadImpulseResponse (path ("48k.wav"), 44100.0f);
    // 1000 frames at 48 kHz become 918.75 at 44.1 kHz, rounded up to 919.
    ASSERT_EQ (converted.size(), 919u);
    EXPECT_NEAR (sumOfMagnitudes (converted), 4.0, 1e-4);

    // The largest negative swing first: stored inverted; the largest positive first: as it is.
    const std::vector<float> negativeFirst { -1.0f, 0.5f, 0.25f, -0.25f };
    FerroxTest::writeFile (p / "negative.wav", FerroxTest::floatWav (negativeFirst, 44100));
    const auto upright = Zenit::loadImpulseResponse (path ("negative.wav"), 44100.0f);
    const std::vector<float> positiveFirst { 0.5f, -1.0f, 0.25f, 0.25f };
    FerroxTest::writeFile (p / "positive.wav", FerroxTest::floatWav (positiveFirst, 44100));
    const auto asItIs = Zenit::loadImpulseResponse (path ("positive.wav"), 44100.0f);
    ASSERT_EQ (upright.size(), 4u);
    ASSERT_EQ (asItIs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (upright[i], -negativeFirst[i] * 2.0f) << i;
        EXPECT_FLOAT_EQ (asItIs[i], positiveFirst[i] * 2.0f) << i;
    }

    std::vector<float> interleaved (2 * 30000, 0.25f); // stereo, 30000 frames
    for (std::size_t i = 1; i < interleaved.size(); i += 2)
        interleaved[i] = -1.0f;
    FerroxTest::writeFile (p / "long.wav", FerroxTest::floatWav (interleaved, 44100, 2));
    const auto first = Zenit::loadImpulseResponse (path ("long.wav"), 44100.0f);
    // The 30000 frames are cut to 20000 and the gain is taken over those kept, so each equal
    // sample becomes 4 / 20000. Taken over the whole file it would be 4 / 30000.
    ASSERT_EQ (first.size(), 20000u);
    EXPECT_FLOAT_EQ (first[123], 4.0f / 20000.0f); // the first channel, all of its (limited) frames

    // Silence, and a response so faint that its gain overflows a float
    // (which once played infinities and NaN): the unit impulse.
    std::vector<float> faint (500, 0.0f);
    // A total of 2e-40 would need a gain of 2e40 to reach 4, while the largest float is about
    // 3.4e38.
    faint[3] = 2e-40f;
    FerroxTest::writeFile (p / "zero.wav", FerroxTest::floatWav (std::vector<float> (500, 0.0f), 44100));
    FerroxTest::writeFile (p / "faint.wav", FerroxTest::floatWav (faint, 44100));
    for (const char* name : { "zero.wav", "faint.wav" })
    {
        const auto unit = Zenit::loadImpulseResponse (path (name), 44100.0f);
        ASSERT_EQ (unit.size(), 64u) << name;
        EXPECT_EQ (unit[0], 1.0f) << name;
        EXPECT_EQ (sumOfMagnitudes (unit), 1.0) << name;
    }
}

TEST (Zenit, PlaysTheFileThroughTheChannelsInitialSettings)
{
    FerroxTest::TemporaryFolder folder;
    std::vector<float> ir (200, 0.0f);
    ir[0] = 1.0f;
    ir[50] = 1.0f; // normalised to 2 and 2
    FerroxTest::writeFile (folder.getPath() / "ir.wav", FerroxTest::floatWav (ir, 48000));

    Zenit zenit ("Convolver1L", 48000.0f);
    zenit.setSampleRate (48000.0f);
    zenit.setBlockSize (64);
    ASSERT_TRUE (zenit.setMetadataValue ("IRPath0", Variant ((folder.getPath() / "ir.wav").string().c_str())).wasOk());
    // Sections out of the way: the response itself.
    zenit.setParameterValue (Zenit::highPassParameter, 0.0f);
    zenit.setParameterValue (Zenit::lowPassParameter, 1.0f);
    // The 20 ms fade takes 960 samples at 48 kHz, so 4096 are ample. This output is thrown away,
    // and the 200-sample response to its impulse has died out before the next one.
    auto y = processMode0 (zenit, unitImpulse (4096));
    // The new response fades in over 20 ms; after that the impulse plays it at unity output gain.
    y = processMode0 (zenit, unitImpulse (256));
    EXPECT_NEAR (y[0], 2.0f, 1e-4f);
    EXPECT_NEAR (y[50], 2.0f, 1e-4f);

    // The table gives 0.5 as this parameter's default, yet the output above was at unity gain: the
    // channel starts at 1, and setting the parameter is what halves the level.
    zenit.setParameterValue (Zenit::outputLevelParameter, 0.5f);
    y = processMode0 (zenit, unitImpulse (256));
    EXPECT_NEAR (y[0], 1.0f, 1e-4f);

    zenit.setParameterValue (Zenit::statusParameter, 0.0f);
    y = processMode0 (zenit, unitImpulse (256));
    EXPECT_EQ (sumOfMagnitudes (y), 0.0);
    // Solo makes the channel sound again although its Status is still off, at the same 2 * 0.5 = 1
    // as before.
    zenit.setParameterValue (Zenit::soloParameter, 1.0f);
    y = processMode0 (zenit, unitImpulse (256));
    EXPECT_NEAR (y[0], 1.0f, 1e-4f);

    // Inverted polarity: the same gain with its sign turned.
    zenit.setParameterValue (Zenit::inputLevelParameter, 0.75f);
    zenit.setParameterValue (Zenit::phaseParameter, 1.0f);
    y = processMode0 (zenit, unitImpulse (256));
    // 0.75 of the input range is 9 dB, a factor of about 2.82, applied to the previous peak of 1.
    EXPECT_NEAR (y[0], -1.0f * std::pow (10.0f, 9.0f / 20.0f), 1e-3f);

    // An empty path installs the unit impulse in every channel.
    ASSERT_TRUE (zenit.setMetadataValue ("IRPath0", Variant ("")).wasOk());
    // The key names channel 0 but channel 1 is read below, to show that the others are reset too.
    // 2048 samples let the fade finish, so that the active convolver is the new one.
    processMode0 (zenit, unitImpulse (2048));
    EXPECT_EQ (zenit.getLiveChain().getChannel (1).getActiveConvolver().getImpulseResponseLength(), 64);
}

TEST (Zenit, SectionsDelayAndModes)
{
    Zenit zenit ("Convolver1L", 48000.0f);
    zenit.setSampleRate (48000.0f);
    zenit.setBlockSize (64);
    auto& channel = zenit.getLiveChain().getChannel (0);

    zenit.setParameterValue (Zenit::highPassParameter, 0.5f);
    zenit.setParameterValue (Zenit::lowPassParameter, 0.5f);
    // A block runs before the sections are read, so that a change taken up during processing has
    // arrived. Both frequency scales are linear: the midpoints are (10 + 400) / 2 = 205 and (6000
    // + 22000) / 2 = 14000.
    processMode0 (zenit, std::vector<float> (64, 0.0f));
    EXPECT_FLOAT_EQ (channel.getHighPass().frequency, 205.0f);
    EXPECT_EQ (channel.getHighPass().mix, 1.0f);
    EXPECT_FLOAT_EQ (channel.getLowPass().frequency, 14000.0f);
    zenit.setParameterValue (Zenit::highPassParameter, 0.0f);
    zenit.setParameterValue (Zenit::lowPassParameter, 1.0f);
    processMode0 (zenit, std::vector<float> (64, 0.0f));
    EXPECT_EQ (channel.getHighPass().mix, 0.0f);
    EXPECT_EQ (channel.getLowPass().mix, 0.0f);

    zenit.setParameterValue (Zenit::delayParameter, 0.5f);
    processMode0 (zenit, std::vector<float> (64, 0.0f));
    // 2 ms at 48 kHz is 96 samples. After a single block the new delay is still on the standby
    // line, not yet on the active one.
    EXPECT_EQ (channel.getDelayCrossfader().getStandby().line.getDelay(), 96); // 2 ms, fading in

    // Mode 1 gives two identical outputs whatever the panning; in place equals separate arrays.
    zenit.setParameterValue (Zenit::panningParameter, 0.9f);
    const std::vector<float> x (64, 0.3f);
    std::vector<float> left (64), right (64);
    zenit.dispatchMode1Float (x.data(), left.data(), right.data(), 64);
    EXPECT_EQ (left, right);

    Zenit a ("A", 48000.0f), b ("B", 48000.0f);
    for (auto* z : { &a, &b })
    {
        z->setBlockSize (64);
        z->setParameterValue (Zenit::resonanceParameter, 0.5f);
    }
    std::vector<float> in1 (64), in2 (64), o1 (64), o2 (64);
    for (int i = 0; i < 64; ++i)
    {
        in1[(std::size_t) i] = std::sin (0.1f * (float) i);
        in2[(std::size_t) i] = std::cos (0.07f * (float) i);
    }
    a.dispatchMode4Float (in1.data(), in2.data(), o1.data(), o2.data(), 64);
    // The second instance reads and writes the same arrays, so the inputs are copied first. An
    // output written before both inputs of that sample were read would show up as a difference.
    // The two instances have equal settings and have run nothing yet, which allows exact
    // comparison.
    auto i1 = in1, i2 = in2;
    b.dispatchMode4Float (i1.data(), i2.data(), i1.data(), i2.data(), 64);
    EXPECT_EQ (o1, i1);
    EXPECT_EQ (o2, i2);
}

TEST (Zenit, ConsolidationRendersTheChainOnce)
{
    FerroxTest::TemporaryFolder folder;
    std::vector<float> ir (300);
    for (int i = 0; i < 300; ++i)
        ir[(std::size_t) i] = std::exp (-(float) i / 40.0f) * std::cos (0.4f * (float) i);
    FerroxTest::writeFile (folder.getPath() / "ir.wav", FerroxTest::floatWav (ir, 48000));

    // Both instances get the same file, settings and settling time, so consolidation is the only
    // difference between them.
    Zenit live ("Live", 48000.0f), rendered ("Rendered", 48000.0f);
    for (auto* z : { &live, &rendered })
    {
        z->setSampleRate (48000.0f);
        z->setBlockSize (64);
        ASSERT_TRUE (z->setMetadataValue ("IRPath0", Variant ((folder.getPath() / "ir.wav").string().c_str())).wasOk());
        z->setParameterValue (Zenit::resonanceParameter, 0.3f);
        z->setParameterValue (Zenit::highPassParameter, 0.2f);
        z->setParameterValue (Zenit::delayParameter, 0.3f);
        processMode0 (*z, std::vector<float> (4096, 0.0f)); // the new response and delay settle
    }
    rendered.setParameterValue (Zenit::consolidateParameter, 1.0f);
    // Setting the value it already has must not render again, as the count of 1 shows.
    rendered.setParameterValue (Zenit::consolidateParameter, 1.0f);
    EXPECT_EQ (rendered.getRenderCount(), 1);
    EXPECT_TRUE (rendered.isConsolidated());

    std::vector<float> x (4096);
    for (int i = 0; i < 4096; ++i)
        x[(std::size_t) i] = std::sin (0.013f * (float) i * (float) (i % 7 + 1));
    // Clears the live chain's history, so that both outputs start from silence.
    live.reset();
    const auto expected = processMode0 (live, x);
    const auto actual = processMode0 (rendered, x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 2e-3f) << i;

    // With Status off the rendered response is silence, 64 samples long.
    Zenit silent ("Silent", 48000.0f);
    silent.setBlockSize (64);
    // Status goes off before the rendering, which captures the settings as they are at that
    // moment.
    silent.setParameterValue (Zenit::statusParameter, 0.0f);
    silent.setParameterValue (Zenit::consolidateParameter, 1.0f);
    processMode0 (silent, std::vector<float> (64, 1.0f));
    EXPECT_EQ (silent.getConsolidatedConvolver (0).getImpulseResponseLength(), 64);
    // The input is a constant 1, so a total of exactly 0 shows that no dry signal gets past the
    // rendered response.
    EXPECT_EQ (sumOfMagnitudes (processMode0 (silent, std::vector<float> (64, 1.0f))), 0.0);
}
