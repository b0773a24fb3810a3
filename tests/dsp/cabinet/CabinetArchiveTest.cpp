/*
 * Builds small cabinet archives in memory and checks what CorvexCabinet makes of them. A builder
 * from the fixtures collects the entries, load() turns them into a ZipFile and constructs a
 * cabinet from it, and the tests then read the cabinet's status, speaker load and IR handler. The
 * good archives share a grid of two points on each axis, where the first sample of a response
 * tells which point it belongs to. The faulty ones depart from a valid archive in a chosen place,
 * so that the message found can be tied to that fault.
 */
#include "dsp/cabinet/CorvexCabinet.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

using FerroxTest::bytesOf;
using FerroxTest::configJson;
using FerroxTest::floatWav;
using FerroxTest::irName;
using FerroxTest::ZipBuilder;

namespace
{
// The archive and its bytes are locals here and are destroyed on return, so the checks on the
// returned cabinet also show that it keeps what it needs after the archive is gone.
std::unique_ptr<CorvexCabinet> load (const ZipBuilder& zip)
{
    const auto bytes = zip.build();
    Ferrox::HeapBlock<std::uint8_t> block ((std::int64_t) bytes.size());
    std::memcpy (block.getData(), bytes.data(), bytes.size());
    Ferrox::ZipFile archive (block);
    return std::make_unique<CorvexCabinet> (archive);
}

// Matches what addGridEntries writes by default: two points on each axis, responses of 8 samples,
// 48 kHz. Change one and the other has to follow, or the archives meant to be valid are refused.
const char* const smallGrid = "{\"nc\":2,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":8,\"sr\":48000}";

// Holds the config and no responses. That is enough for faults found in the config, and a test can
// add a single bad entry to it.
ZipBuilder withConfig (const std::string& config)
{
    ZipBuilder zip;
    zip.addStored ("Config.json", bytesOf (config));
    return zip;
}

// The config has to describe the 2 x 2 x 2 x 2 grid of 8-sample responses. The grid is then
// complete, and only the rest of the config can make the load fail.
ZipBuilder completeGridWithConfig (const std::string& config)
{
    auto zip = withConfig (config);
    FerroxTest::addGridEntries (zip);
    return zip;
}
} // namespace

TEST (CorvexCabinet, TransparentCabinetIsAUnitImpulseEverywhereWithANearlyResistiveLoad)
{
    auto& cabinet = CorvexCabinet::getTransparentCabinet();
    // Comparing addresses shows that both calls give the same shared object, not two equal ones.
    EXPECT_EQ (&cabinet, &CorvexCabinet::getTransparentCabinet());
    EXPECT_TRUE (cabinet.getStatus().wasOk());
    EXPECT_EQ (cabinet.getStatus().getMessage(), Ferrox::String ("Transparent Cabinet"));

    const auto& l = cabinet.getSpeakerLoad();
    // Both arrays list the values in the same order, so the index printed on a failure names the
    // field: 5 is RP, for example.
    const double expected[] = { 0.0, 4.0, 0.001, 0.001, 0.001, 14382.0, 0.0105, 1e-12, 1e-12, 1e-12, 1e-12 };
    const double actual[] = { l.R0, l.R1, l.R2, l.R3, l.R4, l.RP, l.RX, l.C1, l.L1, l.L2, l.L3 };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (actual[i], expected[i]) << i;

    const auto* h = cabinet.getIRHandler();
    ASSERT_NE (h, nullptr);
    EXPECT_TRUE (h->isPlayable());
    EXPECT_EQ (h->getIRLength(), 64);
    EXPECT_EQ (h->getIRSampleRate(), 44100.0f);
    EXPECT_FALSE (h->render.distanceDelayOn);
    // The sixteen lookups below must return this same pointer, not just equal samples. Checking
    // the one response for a unit impulse therefore covers the whole grid.
    const float* first = h->getImpulseResponse (0, 0, 0, 0);
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 2; ++a)
            for (int d = 0; d < 2; ++d)
                for (int w = 0; w < 2; ++w)
                    EXPECT_EQ (h->getImpulseResponse (c, a, d, w), first);
    EXPECT_EQ (first[0], 1.0f);
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ (first[i], 0.0f);
}

TEST (CorvexCabinet, ReadsTheGridTheLoadAndTheRenderSettings)
{
    ZipBuilder zip;
    zip.addStored ("Config.json",
        bytesOf (configJson ("{\"nc\":2,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":8,\"sr\":48000}",
            "{\"R0\":1,\"R1\":2.5,\"R2\":3,\"R3\":4,\"R4\":5,\"RP\":6,\"RX\":0.5,\"C1\":7,\"L1\":8,\"L2\":9,"
            "\"L3\":10}",
            "{\"sdd\":true,\"zmin\":0.02,\"zmax\":1,\"rgl\":2,\"zgl\":12,\"wgl\":3}")));
    FerroxTest::addGridEntries (zip);
    // Entries the reader ignores, and one that replaces an earlier point.
    zip.addStored ("pZZ00XYL01WA00x.wav", floatWav (std::vector<float> (8, 9.0f)));
    // Like the entries before and after it, this names radial 1, letter L, distance 0, angle 0,
    // whose value in the grid is 1 + 1 + 2 = 4. Were one of the three read, the 9 it holds would
    // show up there. They differ from a valid name in the case of the first letter, the case of
    // the extension and a leading folder.
    zip.addStored ("PZZ00XYL01WA00x.WAV", floatWav (std::vector<float> (8, 9.0f)));
    zip.addStored ("sub/PZZ00XYL01WA00x.wav", floatWav (std::vector<float> (8, 9.0f)));
    // Sixteen interleaved values are 8 frames of two channels, which is just the length the config
    // asks for. A reader that mixed the channels would give 20.5 for the first frame instead of
    // 42.
    std::vector<float> stereo (16, 0.0f);
    stereo[0] = 42.0f; // first channel's first frame
    stereo[1] = -1.0f;
    // The grid already holds this point under the letter R with the value 1 + 1 + 4 + 8 = 14. C
    // and R both stand for angular index 0, so this entry replaces it although the names differ.
    zip.addStored (irName (1, 'C', 1, 1), floatWav (stereo, 48000, 2));

    const auto cabinet = load (zip);
    ASSERT_TRUE (cabinet->getStatus().wasOk()) << cabinet->getStatus().getMessage().toStdString();
    // A successful load still carries this message, so success has to be read from wasOk() and not
    // from the text.
    EXPECT_EQ (cabinet->getStatus().getMessage(), Ferrox::String ("Not initialized"));

    const auto& l = cabinet->getSpeakerLoad();
    EXPECT_TRUE (cabinet->hasSpeakerLoad());
    EXPECT_EQ (l.R1, 2.5);
    EXPECT_EQ (l.RX, 0.5);
    EXPECT_EQ (l.L3, 10.0);

    const auto* h = cabinet->getIRHandler();
    EXPECT_EQ (h->getIRSampleRate(), 48000.0f);
    EXPECT_TRUE (h->render.distanceDelayOn);
    // 0.02 has no exact binary form, hence the comparison with a tolerance. The other settings are
    // small whole numbers, which a float holds exactly.
    EXPECT_FLOAT_EQ (h->render.distanceMinimum, 0.02f);
    EXPECT_EQ (h->render.distanceMaximum, 1.0f);
    EXPECT_EQ (h->render.radialAttenuation, 2.0f);
    EXPECT_EQ (h->render.distanceAttenuation, 12.0f);
    EXPECT_EQ (h->render.angleAttenuation, 3.0f);
    EXPECT_EQ (h->render.baseLevel, 0.0f);

    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 2; ++a)
            for (int d = 0; d < 2; ++d)
                for (int w = 0; w < 2; ++w)
                {
                    // The archive has only R entries at radial index 0. Asking for angular index 1
                    // there must give the response stored for index 0.
                    const int angular = c == 0 ? 0 : a; // the centre answers for every direction
                    // The weights 1, 2, 4 and 8 give each stored point its own value, so swapped
                    // axes would be noticed. Radial 1, angular 1, distance 0, angle 1 gives 1 + 1
                    // + 2 + 0 + 8 = 12.
                    float expected = (float) (1 + c + 2 * angular + 4 * d + 8 * w);
                    if (c == 1 && a == 0 && d == 1 && w == 1)
                        expected = 42.0f; // "C" is angular index 0; the later entry wins
                    EXPECT_EQ (h->getImpulseResponse (c, a, d, w)[0], expected) << c << a << d << w;
                }
}

TEST (CorvexCabinet, ALoadRecordWithValuesMissingIsNoLoad)
{
    // Ten of the eleven load values, all valid. The records that use it add a faulty eleventh,
    // which shows that a single bad value is enough to drop the whole record.
    const std::string full = "\"R0\":32,\"R1\":0.9,\"R2\":63,\"R3\":8.8,\"R4\":3.7,\"RP\":14382,\"RX\":0.01,"
                             "\"C1\":0.0004,\"L1\":0.0005,\"L2\":0.003,";
    const std::string records[] = {
        "{}", "{\"R1\":4}",
        "{" + full + "\"L3\":\"0.003\"}", // a value as text
        "{" + full + "\"L4\":0.003}",     // L3 missing
    };
    for (const auto& record : records)
    {
        ZipBuilder zip;
        zip.addStored ("Config.json", bytesOf (configJson (smallGrid, record)));
        FerroxTest::addGridEntries (zip);
        const auto cabinet = load (zip);
        // An unusable load record does not fail the cabinet: its responses still load, and the
        // load falls back to the transparent one.
        ASSERT_TRUE (cabinet->getStatus().wasOk()) << record;
        EXPECT_FALSE (cabinet->hasSpeakerLoad()) << record;
        EXPECT_EQ (cabinet->getSpeakerLoad(), Ferrox::SpeakerLoad::transparent()) << record;
    }
}

TEST (CorvexCabinet, IndicesReadLikeAStreamExtractionOfTwoCharacters)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Reading skips a leading space and stops at the first character that is no digit. Text
    // without a number gives 0 rather than an error.
    const Case cases[] = { { "07", 7 }, { "7x", 7 }, { " 7", 7 }, { "xx", 0 }, { "12", 12 } };
    for (const auto& c : cases)
        EXPECT_EQ (CorvexCabinet::parseIndex (c.text, 0), c.expected) << c.text;

    // The filler differs from that of the usual names, so the result depends on positions alone:
    // 03 at 3, L at 7, 04 at 8 and 05 at 12.
    const auto point = CorvexCabinet::parseIRName ("P__03__L04__05.wav");
    EXPECT_EQ (point.distance, 3);
    EXPECT_EQ (point.angular, 1);
    EXPECT_EQ (point.radial, 4);
    EXPECT_EQ (point.angle, 5);
}

TEST (CorvexCabinet, EveryFaultyArchiveGivesItsMessage)
{
    struct Case
    {
        const char* what;
        ZipBuilder zip;
        const char* message;
        // False where the config is refused before a handler is made, true where the fault is
        // found later, in the responses or the render settings. A handler that exists is therefore
        // no sign of a good cabinet; the status is.
        bool hasHandler;
    };

    ZipBuilder noConfig;
    noConfig.addStored ("Other.json", bytesOf ("{}"));

    ZipBuilder badCrc;
    // The text is valid JSON for an empty object. If the mismatch went unnoticed, the load would
    // fail later with a message about missing data instead of the reading error expected below.
    badCrc.add (ZipBuilder::member ("Config.json", bytesOf ("{}"), 0, 1234, 2));

    // This archive and the next four hold one response at most, so their grids are incomplete as
    // well. The table still expects the message about the entry, which means entries are judged
    // one by one before the grid is checked for gaps.
    auto corruptIR = withConfig (configJson (smallGrid));
    corruptIR.add (ZipBuilder::member (irName (0, 'R', 0, 0), floatWav ({ 1, 0 }), 0, 99, 52));

    auto notAudio = withConfig (configJson (smallGrid));
    notAudio.addStored (irName (0, 'R', 0, 0), bytesOf ("not a wave file at all, sorry"));

    auto outside = withConfig (configJson (smallGrid));
    // With two radial points the valid indices are 0 and 1, so 2 is the first one outside.
    outside.addStored (irName (2, 'R', 0, 0), floatWav (std::vector<float> (8, 0.5f)));

    auto shortName = withConfig (configJson (smallGrid));
    // The name has 7 characters, at positions 0 to 6, while the angular letter belongs at 7 and
    // the radial and angle digits after it.
    shortName.addStored ("P01.wav", floatWav (std::vector<float> (8, 0.5f)));

    auto shortIR = withConfig (configJson (smallGrid));
    shortIR.addStored (irName (0, 'R', 0, 0), floatWav (std::vector<float> (7, 0.5f)));

    auto incomplete = withConfig (FerroxTest::gridConfig());
    // Leaves out radial 1, letter L, distance 1, angle 1, so 11 of the 12 entries remain and each
    // of them is valid.
    FerroxTest::addGridEntries (incomplete, 8, false);

    // Complete grids: one whose first response is replaced by the given
    // samples, and one at the given rate.
    const auto withFirstResponse = [] (std::vector<float> samples)
    {
        auto zip = withConfig (configJson (smallGrid));
        FerroxTest::addGridEntries (zip);
        // Has the same name as an entry the grid already holds. It must be added after the grid,
        // because the later entry wins.
        zip.addStored (irName (0, 'R', 0, 0), floatWav (samples));
        return zip;
    };
    // The value can sit anywhere in the response. The cases below put a NaN at 3 and an infinity
    // at 7, the last sample, so a check of the first sample alone would miss them.
    const auto impulse = [] (float value, int at = 0)
    {
        std::vector<float> samples (8, 0.0f);
        samples[(std::size_t) at] = value;
        return samples;
    };
    // The rate is spliced in as JSON text, so a case can give a number that no float can hold,
    // such as 1e300.
    const auto withRate = [] (const char* rate)
    {
        auto zip = withConfig (
            configJson (std::string ("{\"nc\":2,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":8,\"sr\":") + rate + "}"));
        FerroxTest::addGridEntries (zip);
        return zip;
    };
    const char* const badRate = "Cabinet config file gives an impulse-response sample rate outside 8 kHz to 768 kHz";

    // Three of the cases with this message also give a rate of 1, which is out of range too. They
    // expect the grid message, so the grid is judged before the rate. A rate given as text counts
    // as a grid fault.
    const char* const badGrid = "Cabinet config file describes an invalid impulse-response grid";
    // The sample cases separate two checks: 3.4e38 is still finite and fails on its level, as
    // silence does, while NaN and infinity fail earlier. In the last case 1e39 fits a double but
    // exceeds the largest float, about 3.4e38, and the grid is complete so that nothing else is at
    // fault.
    Case cases[] = {
        { "no config", noConfig, "Error retrieving Cabinet config file, content may be corrupted", false },
        { "config fails its CRC", badCrc, "Error reading cabinet file", false },
        { "not JSON", withConfig ("{\"IRs\":"), "Error parsing Cabinet config file", false },
        { "root is an array", withConfig ("[1,2]"), "Error parsing Cabinet config file", false },
        { "no Render", withConfig ("{\"IRs\":{},\"Load\":{}}"), "Cabinet config file is missing mandatory data",
            false },
        { "Render not an object", withConfig ("{\"IRs\":{},\"Load\":{},\"Render\":3}"),
            "Cabinet config file is missing mandatory data", false },
        { "one point on an axis", withConfig (configJson ("{\"nc\":1,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":8,\"sr\":1}")),
            badGrid, false },
        { "count not an integer", withConfig (configJson ("{\"nc\":2.5,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":8,\"sr\":1}")),
            badGrid, false },
        { "no samples", withConfig (configJson ("{\"nc\":2,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":0,\"sr\":1}")), badGrid,
            false },
        { "rate as text", withConfig (configJson ("{\"nc\":2,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":8,\"sr\":\"48k\"}")),
            badGrid, false },
        { "IR fails its CRC", corruptIR, "Error extracting IR, data may be corrupted", true },
        { "IR not audio", notAudio, "Error loading IR, data may be corrupted", true },
        { "IR outside the grid", outside, "IR entry outside the cabinet grid: PZZ00XYR02WA00x.wav", true },
        { "name too short for its indices", shortName, "IR entry outside the cabinet grid: P01.wav", true },
        { "IR shorter than ns", shortIR, "IR entry shorter than the cabinet's IR length: PZZ00XYR00WA00x.wav", true },
        { "grid point missing", incomplete, "Cabinet grid is incomplete: every grid point needs an IR", true },
        { "rate of 1 Hz", withRate ("1"), badRate, false },
        { "rate just below 8 kHz", withRate ("7999.5"), badRate, false },
        { "rate just above 768 kHz", withRate ("768001"), badRate, false },
        { "rate of 1e30 Hz", withRate ("1e30"), badRate, false },
        { "rate of 1e-30 Hz", withRate ("1e-30"), badRate, false },
        { "rate beyond a float", withRate ("1e300"), badRate, false },
        { "NaN sample", withFirstResponse (impulse (std::numeric_limits<float>::quiet_NaN(), 3)),
            "IR entry holds samples that are not finite: PZZ00XYR00WA00x.wav", true },
        { "infinite sample", withFirstResponse (impulse (-std::numeric_limits<float>::infinity(), 7)),
            "IR entry holds samples that are not finite: PZZ00XYR00WA00x.wav", true },
        { "largest float", withFirstResponse (impulse (3.4e38f)),
            "IR entry level is far outside that of a cabinet: PZZ00XYR00WA00x.wav", true },
        { "amplitude 1000", withFirstResponse (impulse (1000.0f)),
            "IR entry level is far outside that of a cabinet: PZZ00XYR00WA00x.wav", true },
        { "silence", withFirstResponse (impulse (0.0f)),
            "IR entry level is far outside that of a cabinet: PZZ00XYR00WA00x.wav", true },
        { "render distance beyond a float",
            completeGridWithConfig (configJson (smallGrid, "{}", "{\"sdd\":true,\"zmin\":0,\"zmax\":1e39}")),
            "Cabinet config file gives render settings that are not finite numbers", true },
    };

    for (const auto& c : cases)
    {
        const auto cabinet = load (c.zip);
        EXPECT_FALSE (cabinet->getStatus().wasOk()) << c.what;
        // The code is 0 for each of these faults, so only the message tells them apart.
        EXPECT_EQ (cabinet->getStatus().getCode(), 0) << c.what;
        EXPECT_EQ (cabinet->getStatus().getMessage().toStdString(), std::string (c.message)) << c.what;
        EXPECT_EQ (cabinet->getIRHandler() != nullptr, c.hasHandler) << c.what;
    }
}
