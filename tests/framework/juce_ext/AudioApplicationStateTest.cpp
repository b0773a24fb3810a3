/*
 * Tests how the state of an application travels through a byte chunk: it is saved with
 * getStateInformation, altered or written by hand where needed, restored into the same or a second
 * application, and read back from parameters, programs and metadata. The chunk is the program's
 * JSON text ended by a NUL, with session metadata as an extra last member. The counter
 * statesRestored tells a restored program from a chunk that was turned down. The last test moves
 * the message loop to another thread to show that a restore holds it still.
 */
#include "tests/framework/juce_ext/TestApplication.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
class ApplicationStateTest : public ::testing::Test, public ApplicationFixture
{
protected:
    TestApplication& app() { return *application; }

    std::string save() { return save (app()); }

    static std::string save (TestApplication& source)
    {
        juce::MemoryBlock block;
        source.getStateInformation (block);
        // Built from pointer and size, because the chunk holds a NUL that a plain C string
        // conversion would drop.
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    void restore (TestApplication& target, const std::string& chunk)
    {
        target.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
    }

    // Cuts the text at the first NUL. Without one, find gives npos and substr takes the whole
    // chunk.
    static Variant parseChunk (const std::string& chunk) { return parseJson (chunk.substr (0, chunk.find ('\0'))); }
};
} // namespace

TEST_F (ApplicationStateTest, TheChunkIsTheProgramTextAndANul)
{
    const std::string chunk = save();
    ASSERT_GE (chunk.size(), 2u);
    EXPECT_EQ (chunk[chunk.size() - 2], '}');
    EXPECT_EQ (chunk.back(), '\0');
    // The first NUL is also the last byte, so the text itself holds none and a reader may stop
    // there.
    EXPECT_EQ (chunk.find ('\0'), chunk.size() - 1);
    // rfind with position 0 is a prefix test: it pins the order of the first members as well as
    // their values.
    EXPECT_EQ (chunk.rfind ("{ \"Model\" : null, \"Name\" : \"Default\", \"Author\" : null, \"Attributes\" : ", 0), 0u)
        << chunk;

    const Variant root = parseChunk (chunk);
    EXPECT_FALSE (Ferrox::hasMember (root, "Session Metadata"));
    EXPECT_TRUE (Ferrox::getMember (root, "Parameters").isArray());
}

TEST_F (ApplicationStateTest, SessionMetadataIsTheLastMemberWhenThereIsSome)
{
    app().putSessionMetadataValue ("InputLevel", Variant (0.5));
    const Variant root = parseChunk (save());
    const auto& members = root.getObjectPayload();
    // The check comes before the index below, since size() - 1 would be -1 for an object without
    // members.
    ASSERT_GT (members.size(), 0);
    EXPECT_EQ (members[members.size() - 1].name, String ("Session Metadata"));
    const auto& session = Ferrox::getMember (root, "Session Metadata");
    ASSERT_EQ (session.getObjectPayload().size(), 1);
    EXPECT_EQ (Ferrox::getMember (session, "InputLevel").getDouble(), 0.5);
}

TEST_F (ApplicationStateTest, ASavedStateRestoresTheProgramAndTheSessionMetadata)
{
    // Parameters 0 and 3 leave their defaults while 1 keeps its own, so the checks below cover
    // changed and unchanged values.
    app().getParameters()[0]->setValueNotifyingHost (0.25f);
    app().getParameters()[3]->setValueNotifyingHost (1.0f);
    app().setMetadataValue ("Routing", Variant ("Stereo"));
    app().putSessionMetadataValue ("InputLevel", Variant (0.75));
    app().putSessionMetadataValue ("ActiveView", Variant ("Cab"));
    const std::string chunk = save();

    // A second application starts from the template, so whatever matches the first one afterwards
    // must have come through the chunk.
    auto restored = makeApplication();
    restore (*restored, chunk);

    EXPECT_EQ (restored->statesRestored, 1);
    EXPECT_EQ (hostValue (*restored, 0), 0.25f);
    EXPECT_EQ (hostValue (*restored, 3), 1.0f);
    // Parameter 1 was not touched and still has the template's 0.5.
    EXPECT_EQ (programValue (*restored, 1), 0.5f);
    EXPECT_EQ (restored->getMetadataValue ("Routing").getString(), String ("Stereo"));
    EXPECT_EQ (restored->getSessionMetadataValue ("InputLevel").getDouble(), 0.75);
    EXPECT_EQ (restored->getSessionMetadataValue ("ActiveView").getString(), String ("Cab"));

    // Same bank and name: the program was overwritten, not added.
    EXPECT_EQ (restored->getProgramBankAggregator().getCurrentBank().getNumPrograms(), 1);
    EXPECT_EQ (save (*restored), chunk) << "a second save gives the same chunk";
}

TEST_F (ApplicationStateTest, RestoredValuesAreNormalisedAlike)
{
    // Out of range: kept in [0, 1]; not finite as a float: the template's 0.5.
    const std::string chunk = std::string ("{ \"Name\" : \"Default\", \"Attributes\" : { \"Bank\" : \"Default\" }, "
                                           "\"Parameters\" : [ { \"Gain\" : 1e39 }, { \"Level\" : -7.5 }, "
                                           "{ \"Switch\" : 3 }, { \"Mode\" : -1e39 } ] }")
        + '\0';
    restore (app(), chunk);
    ASSERT_EQ (app().statesRestored, 1);
    // 1e39 is finite as a double but exceeds the largest float, about 3.4e38, so the test for
    // finite values has to hold after the narrowing. Gain and Mode therefore give 0.5, while -7.5
    // is raised to 0 and 3 lowered to 1.
    const float expected[] = { 0.5f, 0.0f, 1.0f, 0.5f };
    for (int i = 0; i < 4; ++i)
    {
        // The program, the application's current value and the host's parameter are read
        // separately, because a restore has to bring all three to the same number.
        EXPECT_EQ (programValue (app(), i), expected[i]) << i;
        EXPECT_EQ (app().getCurrentProgramValue (i), expected[i]) << i;
        EXPECT_EQ (hostValue (app(), i), expected[i]) << i;
    }
}

TEST_F (ApplicationStateTest, AChunkWithoutItsNulStillRestores)
{
    app().getParameters()[0]->setValueNotifyingHost (0.25f);
    std::string chunk = save();
    // Takes off the NUL, so the chunk now ends with the closing brace.
    chunk.pop_back();

    auto restored = makeApplication();
    restore (*restored, chunk);
    EXPECT_EQ (restored->statesRestored, 1);
    EXPECT_EQ (hostValue (*restored, 0), 0.25f);
}

TEST_F (ApplicationStateTest, AProgramOfAMissingBankIsAddedToTheCurrentBank)
{
    app().getParameters()[0]->setValueNotifyingHost (0.25f);
    Variant root = parseChunk (save());
    Variant attributes = Ferrox::getMember (root, "Attributes");
    Ferrox::setMember (attributes, "Bank", Variant ("Elsewhere"));
    // The changed attributes are written back into the root, so the result does not depend on
    // whether a Variant copy shares its object.
    Ferrox::setMember (root, "Attributes", attributes);
    // The NUL is added as a counted string of one character. Appending the literal "\0" as a C
    // string would add nothing.
    const std::string chunk = Ferrox::JSON::toString (root).toStdString() + std::string (1, '\0');

    auto restored = makeApplication();
    restore (*restored, chunk);
    auto& bank = restored->getProgramBankAggregator().getCurrentBank();
    ASSERT_EQ (bank.getNumPrograms(), 2);
    // The current bank already has a program named Default, so the added one gets a number and
    // becomes current.
    EXPECT_EQ (bank.getCurrentProgram().getName(), String ("Default 2"));
    EXPECT_EQ (hostValue (*restored, 0), 0.25f);
}

TEST_F (ApplicationStateTest, SessionValuesApplyEvenWhenTheProgramDoesNotRead)
{
    // There is no Parameters member, so this does not read as a program, but its session metadata
    // is well formed.
    const std::string chunk = std::string ("{ \"Name\" : \"Broken\", \"Session Metadata\" : { \"InputLevel\" : 1 } }")
        + std::string (1, '\0');
    restore (app(), chunk);
    EXPECT_EQ (app().getSessionMetadataValue ("InputLevel").getInt(), 1);
    // Restoring a session value runs the hook that records it, once for the single value here.
    ASSERT_EQ (app().sessionApplied.size(), 1u);
    EXPECT_EQ (app().sessionApplied[0].first, "InputLevel");
    EXPECT_EQ (app().statesRestored, 0);
    EXPECT_EQ (app().getCurrentProgramIfAny()->getName(), String ("Default"));
}

TEST_F (ApplicationStateTest, ChunksThatAreNotStatesRestoreNothing)
{
    // In turn: no bytes, a NUL alone, plain words, JSON that breaks off, bytes that are not UTF-8
    // before an object, and valid JSON whose root is an array.
    const std::string chunks[] = { std::string(), std::string (1, '\0'), "not json",
        std::string ("{ \"Name\" : ") + '\0', std::string ("\xff\xfe{}") + '\0', "[ 1, 2 ]" };
    for (const auto& chunk : chunks)
    {
        restore (app(), chunk);
        // One application takes all the chunks, so the count must still be 0 after the last of
        // them.
        EXPECT_EQ (app().statesRestored, 0);
        EXPECT_EQ (app().getProgramBankAggregator().getCurrentBank().getNumPrograms(), 1);
    }
}

TEST (StateEncryptor, TheDummyCopiesTheBytesBothWays)
{
    Ferrox::juce_ext::DummyAudioApplicationStateEncryptor encryptor;
    // The output starts larger than the input, so a capacity of 3 afterwards shows that it was
    // resized and not just filled.
    Ferrox::HeapBlock<std::uint8_t> input (3), output (10);
    input[0] = '{';
    input[1] = '}';
    input[2] = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto result = pass == 0 ? encryptor.encrypt (input, output) : encryptor.decrypt (input, output);
        EXPECT_TRUE (result.wasOk());
        EXPECT_EQ (result.getMessage(), String ("OK"));
        ASSERT_EQ (output.getCapacity(), 3);
        // memcmp covers the NUL at the end as well, where a string comparison would stop short of
        // it.
        EXPECT_EQ (std::memcmp (output.getData(), input.getData(), 3), 0);
    }

    // Empty input is a success too, and it leaves the output without storage instead of with its
    // earlier bytes.
    const Ferrox::HeapBlock<std::uint8_t> empty;
    EXPECT_TRUE (encryptor.encrypt (empty, output).wasOk());
    EXPECT_EQ (output.getCapacity(), 0);
    EXPECT_EQ (output.getData(), nullptr);
}

TEST_F (ApplicationStateTest, AHostThreadRestoresTheStateWhileTheMessageLoopWaits)
{
    // A plug-in's message loop may run on a thread of its own while the host
    // restores the state on another: nothing of the loop runs meanwhile (its
    // timers and asynchronous updates work on the programs being replaced).
    const std::string chunk = save();
    std::atomic<bool> stop { false }, looping { false }, delivered { false };
    std::thread loop (
        [&]
        {
            auto* manager = juce::MessageManager::getInstance();
            // From here on the test's own thread is no longer the message thread, so the restore
            // below runs as it would on a host's thread.
            manager->setCurrentThreadAsMessageThread();
            looping = true;
            while (!stop)
                manager->runDispatchLoopUntil (5);
        });
    // Without this wait the restore could start while the test thread still counts as the message
    // thread, and nothing would have to be held back.
    while (!looping)
        std::this_thread::yield();

    int validations = 0;
    bool deliveredDuringRestore = false;
    // The validator is called during the restore, which makes it a place to look at the message
    // loop from the inside.
    app().metadataValidator = [&] (const String&, const Variant&)
    {
        // Only the first call posts a message and waits, so further metadata values do not add 300
        // ms each.
        if (validations++ == 0)
        {
            juce::MessageManager::callAsync ([&] { delivered = true; });
            // Ample for a free loop to take it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
            while (!delivered && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            // Noted before the restore goes on, because the message is expected to arrive once the
            // restore has ended.
            deliveredDuringRestore = delivered;
        }
        return Ferrox::Result::success();
    };
    restore (app(), chunk);
    // If the validator had not run, the next check would hold without having tested anything.
    EXPECT_GT (validations, 0);
    EXPECT_FALSE (deliveredDuringRestore);
    // Afterwards the loop takes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // The deadline turns a loop that stays blocked into a failed check instead of a test that
    // hangs.
    while (!delivered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (delivered);

    stop = true;
    loop.join();
    // The loop thread has ended by now, so this thread can take the role back for the tests that
    // follow.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // The lambda refers to local variables of this test and must not outlive them.
    app().metadataValidator = nullptr;
}
