/*
 * Drives a MidiLearnHandler through learning, lookup, removal, JSON documents, its global file and
 * use from two threads. Most tests go through learn(), which arms a binding, hands in a MIDI
 * message as the audio side would and lets the handler finish the pending learn, after which the
 * stored bindings and the recorded notifications are checked. Targets 0 to 2 are parameters of
 * makeProgram, and their names are the keys' values in the documents; the other targets are
 * special actions such as tap tempo. Global changes are also written to the file at the fixture's
 * path, while preset bindings travel in a program's metadata.
 */
#include "programs/MidiLearnHandler.h"

#include "core/JSON.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FileContent.h"
#include "tests/support/ScopedFifo.h"
#include "tests/support/TemporaryFolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace Ferrox;

namespace
{
constexpr int cc = MidiBinding::controlChange;
constexpr int pc = MidiBinding::programChange;
constexpr int preset = MidiBinding::presetScope;
constexpr int global = MidiBinding::globalScope;

// The index of a parameter is the target number used in the tests, and its name is what a document
// stores: target 1 is written as "Gain". The null "MIDI Bindings" entry gives
// writePresetBindingsToProgram a place to write to.
Program makeProgram()
{
    Program p (String ("Default"), 3);
    p.addParameter (0, String ("Input Level"), 0.5f, ParameterRange());
    p.addParameter (1, String ("Gain"), 0.5f, ParameterRange());
    p.addParameter (2, String ("Output Level"), 0.5f, ParameterRange());
    p.addMetadata (String ("MIDI Bindings"), Variant());
    return p;
}

// A parse failure is reported together with the text but does not stop the test, as the function
// must still return a value.
Variant parse (const std::string& text)
{
    Variant v (Variant::Type::Object);
    EXPECT_TRUE (JSON::parse (String (text), v).wasOk()) << text;
    return v;
}

Variant userSelected (const char* bank, const char* program)
{
    Variant v (Variant::Type::Object);
    setMember (v, String ("Bank"), Variant (bank));
    setMember (v, String ("Preset"), Variant (program));
    return v;
}

// Holds copies of the values, so a notification can still be checked after the binding it was
// about has been removed or replaced.
struct Change
{
    int scope, target, kind, number, code;
    float minimum;
};

// Both scopes go into one list, which keeps the order of notifications across them. The tests see
// code 0 after a learn and code 2 after a changed maximum.
struct Recorder : MidiBindingChangeListener
{
    void presetBindingsChanged (MidiLearnHandler&, const MidiBinding& b, int code) override { add (b, code); }
    void globalBindingsChanged (MidiLearnHandler&, const MidiBinding& b, int code) override { add (b, code); }
    void add (const MidiBinding& b, int code)
    {
        changes.push_back ({ b.scope, b.target, b.kind, b.number, code, b.minimum });
    }
    std::vector<Change> changes;
};

// Filled by position in the tests: { preset, 1, cc, 3, 0.25f } is scope, target, kind, number,
// minimum. A new field in the middle would shift the values of those lists.
struct Learn
{
    int scope, target, kind, number;
    float minimum = 0.0f;
    Variant data = Variant();
    std::optional<std::pair<int, int>> replaces = std::nullopt; // kind, number
};

/** Arms a learn, lets the "audio thread" catch it and completes it. */
void learn (MidiLearnHandler& handler, const Learn& l)
{
    // The message is not known yet, so the binding is armed without a kind and with number -1. Tap
    // is passed as false even for tap tempo, which leaves it to the handler to set it.
    MidiBinding b (l.scope, l.target, MidiBinding::noKind, -1, l.minimum, 1.0f, l.data, false);
    MidiMessageDescriptor old;
    if (l.replaces)
    {
        old.kind = l.replaces->first;
        old.number = (std::uint8_t) l.replaces->second;
    }
    handler.startLearning (b, l.replaces ? &old : nullptr);
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with its own
    // checks.
    ASSERT_TRUE (handler.isLearning());
    MidiMessageDescriptor m;
    m.kind = l.kind;
    m.number = (std::uint8_t) l.number;
    ASSERT_TRUE (handler.completeLearning (m, true));
    EXPECT_FALSE (handler.isLearning());
    // Catching the message ends the learn, but the follow-up work waits for this call. Splitting
    // the two lets the catching side run without allocating; the stress test makes this call from
    // the thread that also replaces bindings.
    handler.handlePendingLearn();
}

struct Handler : ::testing::Test
{
    // Called by gtest before each test and again by tests that loop over cases. The path is new
    // each time, GlobalMidiBindings1.zvmb and then 2, so the new handler finds no file and starts
    // without bindings. The recorder is not cleared, so its list runs on over repeated calls.
    void SetUp() override
    {
        // Each fixture set-up gets its own global file.
        path = String (temp.getPath().string().c_str()) + "/GlobalMidiBindings" + String (++setUps, "%d") + ".zvmb";
        handler = std::make_unique<MidiLearnHandler> (makeProgram(), path, String ("MIDI Bindings"));
        handler->addListener (&recorder);
    }

    // Takes kind before target, unlike Learn, where target comes first. All four are plain
    // integers, so the compiler does not notice a mix-up.
    bool has (int scope, int kind, int target, int number)
    {
        return handler->findBinding (scope, kind, target, number) != nullptr;
    }

    // Declared before the handler and therefore destroyed after it, so the folder object outlives
    // the handler whose file lies in it.
    FerroxTest::TemporaryFolder temp;
    int setUps = 0;
    String path;
    std::unique_ptr<MidiLearnHandler> handler;
    Recorder recorder;
};
} // namespace

using MidiLearn = Handler;

// A scenario learns the bindings in "before", then "last", and checks which bindings exist
// afterwards. Entries with present set to false matter as much as the others, because most
// scenarios are about what a learn takes away.
TEST_F (MidiLearn, Scenarios)
{
    struct Expect
    {
        int scope, kind, target, number;
        bool present;
    };
    struct Scenario
    {
        const char* name;
        std::vector<Learn> before;
        Learn last;
        std::vector<Expect> expected;
    };
    // Two different choices, needed to show that a message belongs to one chosen program: learning
    // number 6 for a removes its number 5, while b keeps number 9.
    const Variant a = userSelected ("Factory", "Lead");
    const Variant b = userSelected ("Factory", "Clean");
    const Scenario scenarios[] = {
        { "special action moves to its new number, clearing that number's global entry",
            { { global, MidiBinding::presetNext, cc, 21 }, { global, 1, cc, 20 } },
            { global, MidiBinding::presetNext, cc, 20 },
            { { global, cc, MidiBinding::presetNext, 20, true }, { global, cc, MidiBinding::presetNext, 21, false },
                { global, cc, 1, 20, false } } },
        { "a global parameter takes its number from a special action",
            { { global, MidiBinding::tunerShowHide, cc, 20 } }, { global, 1, cc, 20 },
            { { global, cc, 1, 20, true }, { global, cc, MidiBinding::tunerShowHide, 20, false } } },
        { "a preset special action clears the global bindings of its number",
            { { global, 0, pc, 5 }, { global, 2, pc, 5 } }, { preset, MidiBinding::tunerShowHide, pc, 5 },
            { { preset, pc, MidiBinding::tunerShowHide, 5, true }, { global, pc, 0, 5, false },
                { global, pc, 2, 5, false } } },
        { "a replaced binding moves to the new message", { { preset, 1, cc, 7 } },
            { preset, 1, pc, 7, 0.0f, Variant(), std::pair<int, int> { cc, 7 } },
            { { preset, pc, 1, 7, true }, { preset, cc, 1, 7, false } } },
        { "one message per chosen program and scope",
            { { preset, MidiBinding::presetUserSelected, pc, 5, 0.0f, a },
                { preset, MidiBinding::presetUserSelected, pc, 9, 0.0f, b } },
            { preset, MidiBinding::presetUserSelected, pc, 6, 0.0f, a },
            { { preset, pc, MidiBinding::presetUserSelected, 6, true },
                { preset, pc, MidiBinding::presetUserSelected, 5, false },
                { preset, pc, MidiBinding::presetUserSelected, 9, true } } },
    };

    for (const auto& s : scenarios)
    {
        // Starts from an empty handler. Without it the scenarios would mix, as the first two both
        // use controller number 20.
        SetUp();
        for (const auto& l : s.before)
            learn (*handler, l);
        learn (*handler, s.last);
        for (const auto& e : s.expected)
            EXPECT_EQ (has (e.scope, e.kind, e.target, e.number), e.present)
                << s.name << ": scope " << e.scope << " kind " << e.kind << " target " << e.target << " number "
                << e.number;
    }
}

// Learning the preset action removes the global binding of program change 5 from memory without
// writing the file. Until the next global change the file therefore still lists a binding that the
// running handler has dropped.
TEST_F (MidiLearn, PresetSpecialActionLeavesTheGlobalFileUntilTheNextGlobalChange)
{
    learn (*handler, { global, 0, pc, 5 });
    const std::string saved = FerroxTest::readFile (path.toStdString());
    EXPECT_NE (saved.find ("\"5\" : \"Input Level\""), std::string::npos);
    learn (*handler, { preset, MidiBinding::tunerShowHide, pc, 5 });
    EXPECT_FALSE (has (global, pc, 0, 5));
    EXPECT_EQ (FerroxTest::readFile (path.toStdString()), saved);
    learn (*handler, { global, 2, cc, 1 });
    // The search includes the quotes, so it matches a key "5" and not a digit inside a value.
    EXPECT_EQ (FerroxTest::readFile (path.toStdString()).find ("\"5\""), std::string::npos);
}

TEST_F (MidiLearn, RelearningKeepsTheStoredBindingAndNotifiesIt)
{
    learn (*handler, { preset, 1, cc, 3, 0.25f });
    learn (*handler, { preset, 1, cc, 3, 0.75f });
    ASSERT_NE (handler->findBinding (preset, cc, 1, 3), nullptr);
    EXPECT_EQ (handler->findBinding (preset, cc, 1, 3)->minimum, 0.25f);
    ASSERT_EQ (recorder.changes.size(), 2u);
    EXPECT_EQ (recorder.changes[1].code, 0);
    EXPECT_EQ (recorder.changes[1].minimum, 0.25f);

    // A second user-selected binding on the same number and scope is refused.
    const Variant a = userSelected ("Factory", "Lead");
    const Variant b = userSelected ("Factory", "Clean");
    learn (*handler, { preset, MidiBinding::presetUserSelected, pc, 6, 0.0f, a });
    learn (*handler, { preset, MidiBinding::presetUserSelected, pc, 6, 0.0f, b });
    const auto* stored = handler->findBinding (preset, pc, MidiBinding::presetUserSelected, 6);
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->data == a);
    EXPECT_EQ (recorder.changes.back().target, MidiBinding::presetUserSelected);
}

TEST_F (MidiLearn, TapTempoLearnsATapBinding)
{
    learn (*handler, { preset, MidiBinding::tapTempo, cc, 64 });
    const auto* b = handler->findBinding (preset, cc, MidiBinding::tapTempo, 64);
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (b->tap);

    MidiMessageDescriptor m;
    // With no learn armed the message is turned down, and the following handlePendingLearn has
    // nothing to do, so the number of notifications stays at 1.
    EXPECT_FALSE (handler->completeLearning (m, true));
    handler->handlePendingLearn();
    EXPECT_EQ (recorder.changes.size(), 1u);
}

// A lookup returns one scope and does not merge the two. While the preset scope has a binding for
// number 10, the global one is hidden; once the last preset binding is removed, the empty preset
// set is passed over and the global one shows again.
TEST_F (MidiLearn, LookupsPreferANonEmptyPresetSet)
{
    learn (*handler, { global, 0, cc, 10 });
    learn (*handler, { preset, 1, cc, 10 });
    ASSERT_TRUE (handler->hasCCBinding (10));
    ASSERT_EQ (handler->getCCBindings (10).size(), 1);
    EXPECT_EQ (handler->getCCBindings (10)[0].target, 1);

    MidiMessageDescriptor m;
    m.kind = cc;
    m.number = 10;
    EXPECT_EQ (handler->removePresetBinding (1, m).target, 1);
    ASSERT_TRUE (handler->hasCCBinding (10));
    EXPECT_EQ (handler->getCCBindings (10)[0].target, 0);
    EXPECT_FALSE (handler->hasPCBinding (10));

    const size_t before = recorder.changes.size();
    // Target 2 has no global binding on this number. The result then carries target -1, and no
    // listener is called.
    EXPECT_EQ (handler->removeGlobalBinding (2, m).target, -1);
    EXPECT_EQ (recorder.changes.size(), before);
}

TEST_F (MidiLearn, RangeChangesTheFirstBindingOnly)
{
    learn (*handler, { preset, 1, cc, 1 });
    learn (*handler, { preset, 1, cc, 2 });
    handler->setPresetBindingMax (1, 0.5f);
    // Counts the changed bindings instead of naming one, so the test does not depend on which of
    // the two the handler meets first.
    const int changed = (handler->findBinding (preset, cc, 1, 1)->maximum == 0.5f ? 1 : 0)
        + (handler->findBinding (preset, cc, 1, 2)->maximum == 0.5f ? 1 : 0);
    EXPECT_EQ (changed, 1);
    EXPECT_EQ (recorder.changes.back().code, 2);

    const size_t before = recorder.changes.size();
    // Target 1 is bound in the preset scope but not in the global one, so there is nothing to
    // change and no notification may follow.
    handler->setGlobalBindingMin (1, 0.1f);
    EXPECT_EQ (recorder.changes.size(), before);
}

TEST_F (MidiLearn, PresetBindingsTravelWithThePrograms)
{
    learn (*handler, { preset, 2, cc, 11 });
    Program p = makeProgram();
    ASSERT_TRUE (handler->writePresetBindingsToProgram (p));
    EXPECT_TRUE (p.isModified());
    const Variant document = p.getMetadataValue (String ("MIDI Bindings"));

    // Clearing first proves that the binding found afterwards comes from the document and is not a
    // leftover.
    handler->clearPresetBindings();
    EXPECT_FALSE (handler->hasCCBinding (11));
    ASSERT_TRUE (handler->readPresetBindings (document).wasOk());
    EXPECT_TRUE (has (preset, cc, 2, 11));
    // A refused document must leave the present bindings alone, so the check is repeated after it.
    EXPECT_FALSE (handler->readPresetBindings (parse ("{}")).wasOk());
    EXPECT_TRUE (has (preset, cc, 2, 11));

    // This program has no "MIDI Bindings" entry, and writing reports false.
    Program without (String ("x"), 0);
    EXPECT_FALSE (handler->writePresetBindingsToProgram (without));
}

TEST_F (MidiLearn, ClearingKeepsTheTableSizeThatOrdersTheDocument)
{
    // Thirteen numbers grow the table to 32 buckets; a clear keeps them, and
    // with 32 buckets number 1 comes before number 16 (with 16, after it).
    for (int n = 0; n < 13; ++n)
        learn (*handler, { preset, 1, cc, n });
    handler->clearPresetBindings();
    learn (*handler, { preset, 1, cc, 16 });
    learn (*handler, { preset, 2, cc, 1 });

    Program p = makeProgram();
    ASSERT_TRUE (handler->writePresetBindingsToProgram (p));
    const std::string text = JSON::toString (p.getMetadataValue (String ("MIDI Bindings"))).toStdString();
    // Needed before the comparison: a missing "16" would give npos, the largest size_t, and the
    // "less than" below would pass for the wrong reason.
    ASSERT_NE (text.find ("\"16\""), std::string::npos);
    EXPECT_LT (text.find ("\"1\""), text.find ("\"16\"")) << text;
}

TEST_F (MidiLearn, BindingsDocuments)
{
    // A known global set to see that refused documents change nothing.
    learn (*handler, { global, 0, cc, 1 });

    struct Case
    {
        const char* json;
        const char* message;
        int count; // global bindings afterwards; -1: unchanged
    };
    // A wrong overall shape refuses the document, but a bad entry is merely skipped and the result
    // is still "OK". Of the five keys in the fifth case one is kept, as 128 and -1 lie outside the
    // MIDI range of 0 to 127. An unknown name, a missing Max, a Min given as text, a name that is
    // a number and an empty object all add nothing. In the last case the repeated "Gain" on number
    // 3 counts once, which makes 2 with the tap entry.
    const Case cases[] = {
        { "{}", "JSON does not contain any CC or PC binding", -1 },
        { "{ \"CC\" : {}, \"PC\" : [] }", "CC array not valid.", -1 },
        { "{ \"PC\" : 5 }", "PC array not valid.", -1 },
        { "{ \"CC\" : [] }", "OK", 0 },
        { "{ \"CC\" : [ { \"128\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }, { \"-1\" : \"Gain\", \"Min\" : 0, \"Max\" : "
          "1 }, "
          "{ \"abc\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }, { \"99999999999\" : \"Gain\", \"Min\" : 0, \"Max\" : "
          "1 }, { \"12.0\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 } ] }",
            "OK", 1 },
        { "{ \"CC\" : [ { \"3\" : \"Nothing\", \"Min\" : 0, \"Max\" : 1 }, { \"3\" : \"Gain\", \"Min\" : 0 }, "
          "{ \"3\" : \"Gain\", \"Min\" : \"0\", \"Max\" : 1 }, { \"3\" : 7, \"Min\" : 0, \"Max\" : 1 }, {} ] }",
            "OK", 0 },
        { "{ \"CC\" : [ { \"3\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }, { \"3\" : \"Gain\", \"Min\" : 0.5, \"Max\" : 1 "
          "} ], \"PC\" : [ { \"3\" : \"Tap Tempo\", \"Min\" : 100, \"Max\" : 1100, \"Tap\" : true } ] }",
            "OK", 2 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        learn (*handler, { global, 0, cc, 1 });
        // False reads the document into the global bindings; the calls with true further down fill
        // the preset ones.
        const Result r = handler->readBindings (parse (c.json), false);
        EXPECT_STREQ (r.getMessage().toCString(), c.message) << c.json;
        int count = 0;
        for (int kind : { cc, pc })
            for (const auto& entry : handler->getBindingMap (global, kind))
                count += entry.value.size();
        if (c.count < 0)
            EXPECT_TRUE (has (global, cc, 0, 1)) << c.json;
        else
            EXPECT_EQ (count, c.count) << c.json;
    }

    // These checks use the handler left by the last case above, so that case has to stay last. Of
    // its two "Gain" entries the first one wins, with minimum 0 and not 0.5.
    EXPECT_TRUE (has (global, cc, 1, 3));
    EXPECT_EQ (handler->findBinding (global, cc, 1, 3)->minimum, 0.0f);
    EXPECT_EQ (handler->findBinding (global, pc, MidiBinding::tapTempo, 3)->maximum, 1100.0f);

    ASSERT_TRUE (handler
                     ->readBindings (
                         parse ("{ \"CC\" : [ { \"12\" : \"Gain\", \"Min\" : 2.5, \"Max\" : -1 }, { \"13\" : \"Gain\", "
                                "\"Min\" : 2.5, \"Max\" : 1, \"Tap\" : true, \"Data\" : { \"x\" : 1 } } ] }"),
                         true)
                     .wasOk());
    // Without "Tap" the bounds are limited to the range 0 to 1, each by itself: 2.5 becomes 1 and
    // -1 becomes 0, so a minimum may end up above the maximum. With "Tap" set the 2.5 is kept, as
    // tap bounds are intervals such as 100 to 1100.
    EXPECT_EQ (handler->findBinding (preset, cc, 1, 12)->minimum, 1.0f);
    EXPECT_EQ (handler->findBinding (preset, cc, 1, 12)->maximum, 0.0f);
    EXPECT_EQ (handler->findBinding (preset, cc, 1, 13)->minimum, 2.5f);
    EXPECT_TRUE (handler->findBinding (preset, cc, 1, 13)->data.isObject());

    // Bounds that are not finite as floats keep the defaults, tap intervals included.
    ASSERT_TRUE (
        handler
            ->readBindings (parse ("{ \"CC\" : [ { \"14\" : \"Tap Tempo\", \"Min\" : -1e39, \"Max\" : 1e39, "
                                   "\"Tap\" : true }, { \"15\" : \"Gain\", \"Min\" : 1e39, \"Max\" : -1e39 } ] }"),
                true)
            .wasOk());
    // 1e39 fits a double but exceeds the largest float, about 3.4e38. Number 15 tells defaults
    // from limiting: limiting would give minimum 1 and maximum 0, while the defaults give 0 and 1.
    for (const auto& [target, number] :
        { std::pair<int, int> (MidiBinding::tapTempo, 14), std::pair<int, int> (1, 15) })
    {
        const MidiBinding* b = handler->findBinding (preset, cc, target, number);
        ASSERT_NE (b, nullptr) << number;
        EXPECT_EQ (b->minimum, 0.0f) << number;
        EXPECT_EQ (b->maximum, 1.0f) << number;
    }
}

TEST_F (MidiLearn, GlobalFileSaveImportAndExport)
{
    learn (*handler, { global, 2, cc, 7, 0.25f });
    learn (*handler, { global, MidiBinding::presetUserSelected, pc, 4, 0.0f, userSelected ("Factory", "Lead") });
    // Compares the whole text, so a change in key order, spacing or number format shows up here. A
    // zero is written as 0, other bounds with six decimals.
    EXPECT_EQ (FerroxTest::readFile (path.toStdString()),
        "{ \"CC\" : [ { \"7\" : \"Output Level\", \"Min\" : 0.250000, \"Max\" : 1.000000, \"Data\" : null, "
        "\"Tap\" : false } ], \"PC\" : [ { \"4\" : \"Preset - User selected\", \"Min\" : 0, \"Max\" : 1.000000, "
        "\"Data\" : { \"Bank\" : \"Factory\", \"Preset\" : \"Lead\" }, \"Tap\" : false } ] }");

    // A second handler reads the file back.
    MidiLearnHandler other (makeProgram(), path, String ("MIDI Bindings"));
    EXPECT_EQ (other.findBinding (global, cc, 2, 7)->minimum, 0.25f);
    ASSERT_NE (other.findBinding (global, pc, MidiBinding::presetUserSelected, 4), nullptr);

    const File missing (String (temp.getPath().string().c_str()) + "/none.zvmb");
    EXPECT_EQ (other.importGlobalBindings (missing).getMessage().toStdString(),
        "File does not exist: " + missing.getFullPathName().toStdString());
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the import below reads the complete file.
        std::ofstream (temp.getPath() / "bad.zvmb") << "{ \"CC\" : 3 }";
    }
    EXPECT_STREQ (other.importGlobalBindings (File (String ((temp.getPath() / "bad.zvmb").string().c_str())))
                      .getMessage()
                      .toCString(),
        "The selected file doesn't contain valid MIDI bindings data");
    // The two failed imports must not have cleared what was loaded from the file at the start.
    EXPECT_NE (other.findBinding (global, cc, 2, 7), nullptr);

    // The parent folders do not exist, and exporting does not create them but reports an error.
    const File exported (String (temp.getPath().string().c_str()) + "/no/such/folder/x.zvmb");
    EXPECT_EQ (other.exportGlobalBindings (exported).getMessage().toStdString(),
        "Error writing file: " + exported.getFullPathName().toStdString()
            + "\nCheck your user permission for the selected folder and the available drive space.");
}

TEST_F (MidiLearn, AFailedGlobalSaveIsReportedOnceUntilASaveWorks)
{
    UserNotices notices;
    handler->setUserNotices (&notices);
    // A folder in the file's place: no save can replace it.
    std::filesystem::create_directory (path.toStdString());
    const std::string failed = "The global MIDI bindings could not be saved, so they are lost when the program "
                               "ends.\nError writing file: "
        + path.toStdString() + " (Is a directory)";
    const auto taken = [&notices]
    {
        std::vector<std::string> texts;
        for (const auto& message : notices.take())
            texts.push_back (message.toStdString());
        return texts;
    };

    // The three global changes that follow all fail to save, yet they yield one notice and one log
    // line. A user moving a range control would otherwise get a message for every step.
    testing::internal::CaptureStdout();
    learn (*handler, { global, 1, cc, 20 });
    handler->setGlobalBindingMin (1, 0.2f);
    learn (*handler, { global, 2, pc, 3 });
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ (taken(), std::vector<std::string> { failed });
    // The log puts the message on one line, so its line break is expected as a space there, while
    // the notice keeps it.
    EXPECT_EQ (log, "[ERROR] " + std::string (failed).replace (failed.find ('\n'), 1, " ") + "\r\n");
    EXPECT_TRUE (has (global, cc, 1, 20)) << "the session keeps them";

    // Saved again, it is said again when it fails again, unless a save
    // mends it before the window took it.
    std::filesystem::remove (path.toStdString());
    learn (*handler, { global, 0, cc, 21 });
    EXPECT_TRUE (taken().empty());
    EXPECT_NE (FerroxTest::readFile (path.toStdString()).find ("\"21\" : \"Input Level\""), std::string::npos);
    // Puts a folder where the file belongs. Whatever is there has to be removed first, because
    // create_directory does not replace a file.
    const auto block = [this]
    {
        std::filesystem::remove (path.toStdString());
        std::filesystem::create_directory (path.toStdString());
    };
    block();
    handler->setGlobalBindingMin (1, 0.3f);
    std::filesystem::remove (path.toStdString());
    // This save works before the notices are taken, so the notice of the failed save just before
    // it is withdrawn.
    handler->setGlobalBindingMin (1, 0.4f);
    EXPECT_TRUE (taken().empty());
    block();
    MidiMessageDescriptor m;
    m.kind = cc;
    m.number = 21;
    // Removing a global binding saves the file as well. After the successful save above, this new
    // failure is reported again.
    handler->removeGlobalBinding (0, m);
    EXPECT_EQ (taken(), std::vector<std::string> { failed });
    std::filesystem::remove (path.toStdString());
}

TEST_F (MidiLearn, UnreadableGlobalFileIsKeptAsBackup)
{
    // The fixture has already made a handler; it is dropped so that the damaged file is in place
    // when the next one starts and reads it.
    handler.reset();
    // Damaged files often hold zero bytes: the copy keeps every byte.
    const std::string damaged ("{ \"CC\" : [ \0\0 broken", 20);
    {
        std::ofstream (path.toStdString(), std::ios::binary) << damaged;
    }
    testing::internal::CaptureStdout();
    handler = std::make_unique<MidiLearnHandler> (makeProgram(), path, String ("MIDI Bindings"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ (FerroxTest::readFile ((path + ".bak").toStdString()), damaged);
    // Said once, and kept for the window of the instance that installs it.
    const std::string said = "The global MIDI bindings file \"" + path.toStdString()
        + "\" cannot be read (The selected file doesn't contain valid MIDI bindings data): its bindings are not "
          "used, and a copy of it is kept in \""
        + path.toStdString() + ".bak\".";
    EXPECT_EQ (log, "[ERROR] " + said + "\r\n");
    UserNotices notices;
    // The file was read in the constructor, before there was anywhere to put a notice, so the
    // handler has to hold the message until this call.
    handler->setUserNotices (&notices);
    std::vector<std::string> taken;
    for (const auto& message : notices.take())
        taken.push_back (message.toStdString());
    EXPECT_EQ (taken, std::vector<std::string> { said });
    learn (*handler, { global, 1, cc, 2 });
    // Learning a global binding overwrites the damaged file with a valid one, but the backup must
    // still hold the old bytes.
    EXPECT_EQ (FerroxTest::readFile ((path + ".bak").toStdString()), damaged);
    EXPECT_NE (FerroxTest::readFile (path.toStdString()).find ("\"2\" : \"Gain\""), std::string::npos);
}

TEST_F (MidiLearn, GlobalFileIsARegularFileWithinTheLimit)
{
    handler.reset();
    {
        // Neither the start-up import nor its backup waits for a writer.
        FerroxTest::ScopedFifo fifo (path.toStdString());
        ASSERT_TRUE (fifo.wasCreated());
        handler = std::make_unique<MidiLearnHandler> (makeProgram(), path, String ("MIDI Bindings"));
        EXPECT_EQ (handler->importGlobalBindings (File (path)).getMessage().toStdString(),
            "Error reading file: " + path.toStdString() + "\nNot a regular file");
        EXPECT_FALSE (fifo.releasedAReader());
    }
    EXPECT_FALSE (std::filesystem::exists ((path + ".bak").toStdString()));

    const auto huge = temp.getPath() / "huge.zvmb";
    FerroxTest::writeFile (huge, "{");
    // One byte above the limit, the smallest size that must be refused.
    std::filesystem::resize_file (huge, JSON::maximumFileSize + 1); // sparse
    EXPECT_EQ (handler->importGlobalBindings (File (String (huge.string()))).getMessage().toStdString(),
        "Error reading file: " + huge.string() + "\nFile too large");
}

TEST_F (MidiLearn, AudioSideAllocatesNothing)
{
    learn (*handler, { global, 1, cc, 20 });
    learn (*handler, { preset, 2, pc, 3 });
    // Armed before the counter starts, so what it costs to build and arm the binding is not
    // charged to the audio side. Catching the message is counted, while handlePendingLearn is left
    // out on purpose.
    handler->startLearning (MidiBinding (preset, 0, MidiBinding::noKind, -1, 0.0f, 1.0f, Variant(), false));

    FerroxTest::ScopedAllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        // Runs through all 128 numbers, so both the bound ones, controller 20 and program 3, and
        // the unbound ones are looked up.
        const auto n = (std::uint8_t) (i % 128);
        if (handler->hasCCBinding (n))
            for (const auto& b : handler->getCCBindings (n))
                sum += b.maximum;
        if (handler->hasPCBinding (n))
            for (const auto& b : handler->getPCBindings (n))
                sum += b.minimum;
        handler->audioBlockFinished();
    }
    MidiMessageDescriptor m;
    m.number = 5;
    EXPECT_TRUE (handler->completeLearning (m, true));
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
    // Shows that the loops really reached a binding: the maximum of 1 on controller 20 is enough
    // to make the sum positive.
    EXPECT_GT (sum, 0.0f);
}

// One thread plays the audio side, looking up bindings and catching learns, while the test's own
// thread replaces the preset bindings and arms new learns. Apart from a positive sum and a
// finished learn there is little to compare; the point is that both threads can run at full speed
// on the same sets.
TEST (MidiLearnStress, LookupsWhileBindingsAreReplacedAndLearnt)
{
    FerroxTest::TemporaryFolder temp;
    const String path = String (temp.getPath().string().c_str()) + "/GlobalMidiBindings.zvmb";
    MidiLearnHandler handler (makeProgram(), path, String ("MIDI Bindings"));
    // The two documents differ in kind and number: controller 1 has two bindings in the first and
    // none in the second, which uses program change 1 and controller 2. Alternating them makes
    // sets appear and vanish under the reader.
    const Variant documents[] = {
        parse ("{ \"CC\" : [ { \"1\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }, { \"1\" : \"Output Level\", \"Min\" : 0, "
               "\"Max\" : 1 } ] }"),
        parse ("{ \"PC\" : [ { \"1\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 } ], \"CC\" : [ { \"2\" : \"Input Level\", "
               "\"Min\" : 0.5, \"Max\" : 1 } ] }"),
    };

    std::atomic<bool> done { false };
    std::atomic<int> learnsCaught { 0 }, rounds { 0 };
    std::thread audio (
        [&]
        {
            double sum = 0.0;
            // However late the message thread is scheduled, the lookups go
            // on until it has replaced the bindings a few times.
            for (int i = 0; i < 1000000 || (rounds.load() < 50 && i < 200000000); ++i)
            {
                // Stays within 0 to 3, so half of the lookups hit numbers 1 and 2, the ones being
                // replaced.
                const auto n = (std::uint8_t) (i % 4);
                if (handler.isLearning())
                {
                    MidiMessageDescriptor m;
                    m.kind = (i & 1) ? MidiBinding::programChange : MidiBinding::controlChange;
                    m.number = (std::uint8_t) (i % 128);
                    if (handler.completeLearning (m, true))
                        learnsCaught.fetch_add (1, std::memory_order_relaxed);
                }
                else
                {
                    if (handler.hasCCBinding (n))
                        for (const auto& b : handler.getCCBindings (n))
                            sum += b.maximum + b.target;
                    if (handler.hasPCBinding (n))
                        for (const auto& b : handler.getPCBindings (n))
                            sum += b.minimum;
                }
                // Called once every 32 passes, after the lookup loops have ended. No reference to
                // a set is held across this call, and code added here should keep it that way.
                if (i % 32 == 31)
                    handler.audioBlockFinished();
            }
            done.store (true);
            EXPECT_GT (sum, 0.0);
        });

    int round = 0;
    while (!done.load())
    {
        handler.readPresetBindings (documents[round % 2]);
        // Arms a learn every fourth round, changing scope and target: round 4 is preset with
        // target 1, round 8 is global with target 2. An earlier learn may still be waiting at that
        // moment, which is part of the test.
        if (round % 4 == 0)
            handler.startLearning (MidiBinding (
                round % 8 == 0 ? global : preset, round % 3, MidiBinding::noKind, -1, 0.0f, 1.0f, Variant(), false));
        handler.handlePendingLearn();
        rounds.store (++round);
        std::this_thread::yield();
    }
    audio.join();
    // The audio thread may end while a learn is still armed, so it is cancelled here, after the
    // join, when no other thread can complete it. The final check relies on this.
    handler.stopLearning();
    EXPECT_GT (round, 0);
    EXPECT_FALSE (handler.isLearning());
}
