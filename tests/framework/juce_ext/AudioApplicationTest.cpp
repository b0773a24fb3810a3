/*
 * Drives an application from the message thread as a host and a player would: bindings are
 * installed as JSON, MIDI messages are processed, and the results are read back from the host's
 * parameters, the current program and the application's own values. Parameter bindings are checked
 * right after the block, while preset changes, taps and MIDI learn are checked after a dispatch of
 * the message loop. Tap tests set the application's clock by hand, so their intervals are exact.
 * Other tests cover what the host sees, session metadata, handlers and the standalone play head.
 */
#include "tests/framework/juce_ext/TestApplication.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
class AudioApplicationTest : public ::testing::Test, public ApplicationFixture
{
protected:
    TestApplication& app() { return *application; }

    /** Three programs A, B, C in the current bank; the index becomes current. */
    void makeThreePrograms (int current)
    {
        auto& bank = app().getProgramBankAggregator().getCurrentBank();
        for (const char* name : { "A", "B", "C" })
        {
            Ferrox::Program program (templateProgram);
            program.setName (name);
            bank.addProgram (program, false);
        }
        // Removed after the others are added, so the bank is not empty in between, and A, B and C
        // end up at 0, 1 and 2.
        bank.removeProgram (0); // the copy of the template
        app().selectProgram (current, true);
        // Forgets the changes made during the setup, so a test counts its own alone.
        app().programChanges = 0;
    }

    int currentIndex() { return app().getProgramBankAggregator().getCurrentBank().getCurrentProgramIndex(); }
};
} // namespace

TEST_F (AudioApplicationTest, TheHostSeesOneProgramNamedDefault)
{
    EXPECT_EQ (app().getNumPrograms(), 1);
    EXPECT_EQ (app().getCurrentProgram(), 0);
    EXPECT_EQ (app().getProgramName (0), "Default");
    // There is no program 7: the name does not depend on the index, and selecting 3 below has no
    // effect either.
    EXPECT_EQ (app().getProgramName (7), "Default");
    app().setCurrentProgram (3);
    EXPECT_EQ (app().getCurrentProgram(), 0);
    EXPECT_EQ (app().getName(), "Varro Mirelle - Oskel Varden");
    EXPECT_TRUE (app().acceptsMidi());
    EXPECT_FALSE (app().producesMidi());
    EXPECT_EQ (app().getTailLengthSeconds(), 0.0);
}

TEST_F (AudioApplicationTest, OutputChannelsBeyondTheInputsAreClearedBeforeProcessing)
{
    // One input and three outputs: channel 0 carries the input, while 1 and 2 hold leftovers that
    // must not be heard.
    app().setPlayConfigDetails (1, 3, 48000.0, 64);
    juce::AudioBuffer<float> buffer (3, 64);
    for (int channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 64);
    juce::MidiBuffer midi;
    app().processBlock (buffer, midi);

    // Recorded during processing. The buffer checks below could not tell whether the channels were
    // cleared before or after it.
    EXPECT_TRUE (app().outputsWereClearWhenProcessing);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 0.0f);
}

TEST_F (AudioApplicationTest, ControllersSetTheBoundParameterBetweenItsMinimumAndMaximum)
{
    // The range is a piece of JSON that is put into the binding text, so Min and Max can be given
    // in either order of size.
    struct Case
    {
        const char* range;
        int value;
        float expected;
    };
    // The value is Min + (Max - Min) * controller / 127. For 64 this gives 0.2 + 0.6 * 64 / 127,
    // about 0.502; with the ends swapped, 32 gives 1 - 32 / 127, about 0.748.
    const Case cases[] = {
        { "\"Min\" : 0.2, \"Max\" : 0.8", 64, 0.2f + 0.6f * 64.0f / 127.0f },
        { "\"Min\" : 0.2, \"Max\" : 0.8", 0, 0.2f },
        { "\"Min\" : 0.2, \"Max\" : 0.8", 127, 0.8f },
        { "\"Min\" : 1, \"Max\" : 0", 127, 0.0f }, // inverted
        { "\"Min\" : 1, \"Max\" : 0", 0, 1.0f },
        { "\"Min\" : 1, \"Max\" : 0", 32, 1.0f - 32.0f / 127.0f },
    };
    for (const auto& c : cases)
    {
        setPresetBindings (app(), std::string ("{ \"CC\" : [ { \"7\" : \"Level\", ") + c.range + " } ] }");
        process (app(), { cc (7, c.value) });
        // The host's parameter, the application's current value and the program must agree without
        // a dispatch, since the block is processed on the message thread.
        EXPECT_NEAR (hostValue (app(), 1), c.expected, 1e-6f) << c.range << " CC " << c.value;
        EXPECT_NEAR (app().getCurrentProgramValue (1), c.expected, 1e-6f);
        EXPECT_NEAR (programValue (app(), 1), c.expected, 1e-6f);
    }

    // Unbound controllers and other messages change nothing.
    const float before = hostValue (app(), 0);
    // Controller 8 has no binding, and a note is neither a controller nor a program change.
    process (app(), { cc (8, 100), juce::MidiMessage::noteOn (1, 60, 0.5f) });
    EXPECT_EQ (hostValue (app(), 0), before);
}

TEST_F (AudioApplicationTest, AProgramChangeTogglesTheBoundParameter)
{
    setPresetBindings (app(), "{ \"PC\" : [ { \"5\" : \"Switch\", \"Min\" : 0, \"Max\" : 1 } ] }");

    app().getParameters()[2]->setValueNotifyingHost (1.0f);
    process (app(), { pc (5) });
    EXPECT_EQ (hostValue (app(), 2), 0.0f);
    EXPECT_EQ (programValue (app(), 2), 0.0f);

    // The middle value goes to 1, so 0.5 counts as off when toggling.
    app().getParameters()[2]->setValueNotifyingHost (0.5f);
    process (app(), { pc (5) });
    EXPECT_EQ (hostValue (app(), 2), 1.0f);

    // Two toggles in one block take the value from 1 to 0 and back to 1. If the block handled just
    // one of them, it would end at 0.
    process (app(), { pc (5), pc (5) });
    EXPECT_EQ (hostValue (app(), 2), 1.0f);
}

TEST_F (AudioApplicationTest, NextAndPreviousPresetWrapAround)
{
    // Starts at the last program: next wraps from 2 to 0, previous wraps from 0 back to 2, and one
    // more previous gives 1.
    makeThreePrograms (2);
    // Global bindings: preset bindings follow the program that is selected.
    setGlobalBindings (app(),
        "{ \"CC\" : [ { \"20\" : \"Preset - Next\", \"Min\" : 0, \"Max\" : 1 },"
        " { \"21\" : \"Preset - Previous\", \"Min\" : 0, \"Max\" : 1 } ] }");

    process (app(), { cc (20, 127) });
    EXPECT_EQ (currentIndex(), 2) << "carried out on the message thread";
    dispatch();
    EXPECT_EQ (currentIndex(), 0);
    EXPECT_EQ (app().programChanges, 1);

    process (app(), { cc (21, 127) });
    dispatch();
    EXPECT_EQ (currentIndex(), 2);

    process (app(), { cc (21, 127) });
    dispatch();
    EXPECT_EQ (currentIndex(), 1);
}

TEST_F (AudioApplicationTest, NextPresetDropsTheUnsavedEditsOfTheProgramItLeaves)
{
    makeThreePrograms (0);
    auto& bank = app().getProgramBankAggregator().getCurrentBank();
    app().getParameters()[0]->setValueNotifyingHost (0.9f);
    // The edit goes straight into the program in the bank, so leaving that program has to undo it
    // there.
    ASSERT_EQ (bank.getProgram (0).getParameterValue (0), 0.9f);

    setGlobalBindings (app(), "{ \"CC\" : [ { \"20\" : \"Preset - Next\", \"Min\" : 0, \"Max\" : 1 } ] }");
    process (app(), { cc (20, 127) });
    dispatch();
    EXPECT_EQ (currentIndex(), 1);
    // Back to the template's 0.5, which program A had before the edit.
    EXPECT_EQ (bank.getProgram (0).getParameterValue (0), 0.5f);
}

TEST_F (AudioApplicationTest, NextPresetInABankOfOneProgramDoesNothing)
{
    setPresetBindings (app(), "{ \"CC\" : [ { \"20\" : \"Preset - Next\", \"Min\" : 0, \"Max\" : 1 } ] }");
    app().programChanges = 0;
    process (app(), { cc (20, 127) });
    dispatch();
    EXPECT_EQ (currentIndex(), 0);
    // The next program would be the one already selected, so no change may be reported to the
    // application.
    EXPECT_EQ (app().programChanges, 0);
}

TEST_F (AudioApplicationTest, UserSelectedPresetSelectsTheNamedBankAndProgram)
{
    auto& aggregator = app().getProgramBankAggregator();
    Ferrox::ProgramBank other ("Live", templateProgram, &descriptor);
    Ferrox::Program lead (templateProgram);
    lead.setName ("Lead");
    lead.setParameterValue (0, 0.125f);
    other.addProgram (lead, false);
    // Added without becoming current, so the bank index stays 0 until a binding selects it.
    aggregator.addBank (other, false);

    // The first binding writes both names in another case than the bank and program have, and must
    // still find them. The second names an existing bank with a program it does not contain.
    const std::string binding = "{ \"PC\" : [ { \"3\" : \"Preset - User selected\", \"Min\" : 0, \"Max\" : 1,"
                                " \"Data\" : { \"Bank\" : \"live\", \"Preset\" : \"LEAD\" } },"
                                " { \"4\" : \"Preset - User selected\", \"Min\" : 0, \"Max\" : 1,"
                                " \"Data\" : { \"Bank\" : \"Live\", \"Preset\" : \"Missing\" } } ] }";
    setPresetBindings (app(), binding);

    // The failing request goes first, because these bindings belong to the current program and a
    // successful selection leaves that program. With no such program, the bank is not switched
    // either.
    process (app(), { pc (4) });
    dispatch();
    EXPECT_EQ (aggregator.getCurrentBankIndex(), 0);

    process (app(), { pc (3) });
    dispatch();
    EXPECT_EQ (aggregator.getCurrentBankIndex(), 1);
    // Index 0 is the copy of the template that a new bank begins with, so Lead is at 1.
    EXPECT_EQ (aggregator.getCurrentBank().getCurrentProgramIndex(), 1);
    EXPECT_EQ (hostValue (app(), 0), 0.125f);
}

TEST_F (AudioApplicationTest, TapsSetTheParameterFromTheirMeanInterval)
{
    setPresetBindings (app(), "{ \"CC\" : [ { \"10\" : \"Level\", \"Min\" : 100, \"Max\" : 1100, \"Tap\" : true } ] }");
    // A value that none of the taps below would produce, so an unwanted change shows.
    app().getParameters()[1]->setValueNotifyingHost (0.9f);

    for (std::int64_t t : { 0, 500 })
    {
        app().now = 10000 + t;
        process (app(), { cc (10, 127) });
        dispatch (20);
        EXPECT_EQ (hostValue (app(), 1), 0.9f) << "the first two taps change nothing";
    }
    app().now = 11000;
    process (app(), { cc (10, 127) });
    dispatch();
    // Taps at 10000, 10500 and 11000 have a mean interval of 500 ms, and (500 - 100) / (1100 -
    // 100) gives 0.4.
    EXPECT_NEAR (hostValue (app(), 1), 0.4f, 1e-6f);

    app().now = 15000; // 4 s later
    process (app(), { cc (10, 127) });
    dispatch();
    // After so long a pause the tap changes nothing. If the gap of 4000 ms were measured, it would
    // lie above Max and give 1.
    EXPECT_NEAR (hostValue (app(), 1), 0.4f, 1e-6f);

    // Intervals below Min give 0, above Max 1.
    for (std::int64_t t : { 15050, 15100 })
    {
        app().now = t;
        process (app(), { cc (10, 127) });
    }
    dispatch();
    // The taps at 15000, 15050 and 15100 are 50 ms apart, below the Min of 100. The tap after the
    // pause thus counts as the first of a new series, without the older intervals.
    EXPECT_EQ (hostValue (app(), 1), 0.0f);
}

TEST_F (AudioApplicationTest, ATapBindingWithMinEqualToMaxGivesItsMinimumEnd)
{
    // With Min equal to Max, the interval of 500 ms would give (500 - 500) / (500 - 500), which is
    // 0 / 0 and not a number. The expected result is 0, and the program must not receive a NaN.
    setPresetBindings (app(), "{ \"CC\" : [ { \"10\" : \"Level\", \"Min\" : 500, \"Max\" : 500, \"Tap\" : true } ] }");
    app().getParameters()[1]->setValueNotifyingHost (0.9f);
    for (std::int64_t t : { 0, 500, 1000 })
    {
        app().now = t;
        process (app(), { cc (10, 127) });
    }
    dispatch();
    EXPECT_EQ (hostValue (app(), 1), 0.0f);
    EXPECT_FALSE (std::isnan (programValue (app(), 1)));
}

TEST_F (AudioApplicationTest, EveryInstanceKeepsItsOwnTapHistory)
{
    auto second = makeApplication();
    const std::string binding
        = "{ \"CC\" : [ { \"10\" : \"Level\", \"Min\" : 100, \"Max\" : 1100, \"Tap\" : true } ] }";
    setPresetBindings (app(), binding);
    setPresetBindings (*second, binding);

    // Interleaved taps: each instance measures only its own.
    const std::pair<TestApplication*, std::int64_t> taps[] = { { &app(), 0 }, { second.get(), 100 }, { &app(), 500 },
        { second.get(), 300 }, { &app(), 1000 }, { second.get(), 500 } };
    for (const auto& [target, time] : taps)
    {
        target->now = time;
        process (*target, { cc (10, 127) });
        dispatch (15);
    }
    dispatch();
    EXPECT_NEAR (hostValue (app(), 1), 0.4f, 1e-6f);   // 500 ms
    EXPECT_NEAR (hostValue (*second, 1), 0.1f, 1e-6f); // 200 ms
}

TEST_F (AudioApplicationTest, MidiLearnBindsTheNextControllerToTheRequestedTarget)
{
    // The range 0.25 to 0.75 goes into the learnt binding, which is why controller value 127 later
    // gives 0.75 and not 1.
    app().requestMidiLearn (0, 0, 0.25f, 0.75f, Variant(), false, nullptr);
    process (app(), { cc (30, 10) }); // caught by the learn
    // Learning is completed on the message thread, so the binding is in force after this dispatch.
    dispatch();
    EXPECT_FALSE (app().getMidiLearnHandler()->isLearning());

    process (app(), { cc (30, 127) });
    EXPECT_NEAR (hostValue (app(), 0), 0.75f, 1e-6f);

    // The learnt binding was written into the current program.
    const Variant bindings = app().getMetadataValue ("MIDI Bindings");
    EXPECT_TRUE (bindings.isObject()) << Ferrox::JSON::toString (bindings).toStdString();
}

TEST_F (AudioApplicationTest, ALearnRequestOfAnUnknownScopeIsIgnored)
{
    MidiLearnRequest request;
    request.scope = 2;
    request.target = 0;
    app().handleMidiLearnRequest (request);
    EXPECT_FALSE (app().getMidiLearnHandler()->isLearning());

    // The same request with another scope is accepted, which shows that the scope alone caused the
    // refusal above.
    request.scope = 1;
    app().handleMidiLearnRequest (request);
    EXPECT_TRUE (app().getMidiLearnHandler()->isLearning());
    app().cancelMidiLearn();
    EXPECT_FALSE (app().getMidiLearnHandler()->isLearning());
}

TEST_F (AudioApplicationTest, EventsAreRefusedWithTheirName)
{
    const auto result = app().handleEvent (std::make_unique<Ferrox::Event> ("Reload", nullptr));
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getMessage(), String ("Unsupported eventReload"));
}

TEST_F (AudioApplicationTest, SessionMetadataIsStoredOutsidePrograms)
{
    EXPECT_TRUE (app().getSessionMetadataValue ("InputLevel").isNull());
    app().putSessionMetadataValue ("InputLevel", Variant (0.5));
    EXPECT_TRUE (app().sessionApplied.empty()) << "put runs no hook";
    EXPECT_TRUE (app().setSessionMetadataValue ("ActiveView", Variant ("Amp")).wasOk());
    // Both values are stored, but the hook ran for the one that was set and not for the one that
    // was put.
    ASSERT_EQ (app().sessionApplied.size(), 1u);
    EXPECT_EQ (app().sessionApplied[0].first, "ActiveView");
    EXPECT_EQ (app().getSessionMetadataValue ("InputLevel").getDouble(), 0.5);
}

TEST_F (AudioApplicationTest, HandlersInstalledAsNullLeaveThePreviousOnes)
{
    // The addresses are taken beforehand, so the checks below show that the very same objects stay
    // installed and not equal replacements. Two of the getters return references and need an
    // object to refer to.
    auto* handler = app().getMidiLearnHandler();
    auto* manager = &app().getPersistenceManager();
    auto* compatibility = &app().getBackwardCompatibilityHandler();
    app().setMidiLearnHandler (nullptr);
    app().setPersistenceManager (nullptr);
    app().setBackwardCompatibilityHandler (nullptr);
    EXPECT_EQ (app().getMidiLearnHandler(), handler);
    EXPECT_EQ (&app().getPersistenceManager(), manager);
    EXPECT_EQ (&app().getBackwardCompatibilityHandler(), compatibility);
}

TEST (StandalonePlayHead, AnswersItsTempoAndNothingElse)
{
    // This instance is shared by the whole process, so the test puts the tempo back to 120 at its
    // end.
    auto& playHead = Ferrox::juce_ext::AudioApplication::StandaloneBasicAudioPlayHead::getInstance();
    EXPECT_EQ (playHead.getBpm(), 120.0);
    playHead.setBpm (133.0);
    const auto position = playHead.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getBpm(), 133.0);
    // Fields the play head does not know are left without a value, while the three transport flags
    // further down cannot be absent and read false.
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_FALSE (position->getTimeSignature().hasValue());
    EXPECT_FALSE (position->getPpqPosition().hasValue());
    EXPECT_FALSE (position->getIsPlaying());
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_FALSE (position->getIsLooping());
    playHead.setBpm (120.0);
}
