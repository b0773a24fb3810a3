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
    EXPECT_NEAR (zenit.getParameterRealValue (Zenit::delayParameter), 2.0f, 1e-5);
    zenit.setParameterValue (Zenit::inputLevelParameter, 0.75f);
    EXPECT_NEAR (zenit.getParameterRealValue (Zenit::inputLevelParameter), 9.0f, 1e-5);

    EXPECT_EQ (Zenit::irPathKey (0), String ("IRPath0"));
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
    ASSERT_EQ (::mkfifo ((p / "fifo.wav").c_str(), 0600), 0);
    fs::create_directory (p / "folder.wav");

    Zenit zenit ("Convolver1L", 44100.0f);
    const auto check = [&zenit] (const char* key, const Variant& value)
    {
        const auto result = zenit.validateMetadataValue (key, value);
        EXPECT_EQ (result.getCode(), 0);
        return result.getMessage().toStdString();
    };
    const auto path = [&p] (const char* name) { return (p / name).string(); };

    EXPECT_EQ (check ("Other", Variant ("x")), "Unknown Metadata key: Other");
    EXPECT_EQ (check ("IRPath0", Variant()), "OK");
    EXPECT_EQ (check ("IRPath0", Variant ("")), "OK");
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
