/*
 * Checks that the host's parameters, the current program, the undo history and the bank files stay
 * in step. Changes go in through JUCE parameters, gestures, program selection, metadata or a
 * restored state, and are read back from the program, the host side and listeners that record what
 * a host would hear. The bank file tests write files into a temporary folder and load them into
 * fresh applications. Work handed over from another thread, or put off to the message thread,
 * shows only after the test has dispatched messages, so both the state before and after that is
 * checked.
 */
#include "core/JSON.h"
#include "framework/juce_ext/HostGesture.h"
#include "programs/ProgramBankPersistenceManager.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/FileContent.h"
#include "tests/support/ScopedFifo.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
// googletest builds a new fixture object for each test, so banks, history and counters do not
// carry over between tests. Tests that loop over cases do share one application across the passes,
// and each pass has to cope with what the one before it left.
class ApplicationProgramsTest : public ::testing::Test, public ApplicationFixture
{
protected:
    TestApplication& app() { return *application; }
    Ferrox::ProgramBankAggregator& banks() { return app().getProgramBankAggregator(); }

    // Copies the template, so layout and metadata match and only the name and parameter 0 are set.
    // The default of 0.5 is also what the host parameters start with; a test that must recognise
    // the program by its value passes another gain.
    Ferrox::Program namedProgram (const char* name, float gain = 0.5f)
    {
        Ferrox::Program program (templateProgram);
        program.setName (name);
        program.setParameterValue (0, gain);
        return program;
    }

    /** A bank file with one program per name. */
    void writeBank (const std::filesystem::path& path, const char* bankName, std::initializer_list<const char*> names)
    {
        Ferrox::ProgramBank bank (bankName, templateProgram, &descriptor);
        // A new bank already holds one program made from the template. Without this removal it
        // would sit in the file next to the given names and shift their indices.
        bank.removeProgram (0);
        for (const char* name : names)
            bank.addProgram (namedProgram (name), false);
        Ferrox::JSONProgramBankPersistenceManager manager;
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs
        // on, so later failures about missing banks may start here.
        ASSERT_TRUE (manager.save (Ferrox::File (String (path.string())), bank).wasOk());
    }

    std::vector<std::string> bankNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < banks().getNumBanks(); ++i)
            names.push_back (banks().getBank (i).getName().toStdString());
        return names;
    }
};

// Fills in only what the value texts need. Callers that want steps, another kind or value names
// set those fields on the returned copy.
Ferrox::ParameterDescriptor describe (float minimum, float maximum, int decimals, const char* label)
{
    Ferrox::ParameterDescriptor descriptor (Ferrox::ParameterRange (minimum, maximum));
    descriptor.decimals = decimals;
    descriptor.label = label;
    return descriptor;
}
} // namespace

//==============================================================================
TEST_F (ApplicationProgramsTest, RegistersOneHostParameterPerProgramParameter)
{
    const auto& parameters = app().getParameters();
    // Has to stop the test on a mismatch, because the loop below indexes four parameters.
    ASSERT_EQ (parameters.size(), 4);
    const char* names[] = { "Gain", "Level", "Switch", "Mode" };
    for (int i = 0; i < 4; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        // The program parameter's name serves as the host's parameter ID as well as the display
        // name. Renaming a parameter therefore changes the ID by which hosts find their saved
        // automation.
        EXPECT_EQ (ranged->getParameterID(), names[i]);
        EXPECT_EQ (ranged->getName (100), names[i]);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (ranged->getValue(), 0.5f);
    }
}

TEST_F (ApplicationProgramsTest, ValueTextsCarryTheDecimalsAndTheLabel)
{
    Ferrox::Program layout ("Default", 4);
    layout.addParameter (0, "Level", 0.25f, describe (0.0f, 1.0f, 2, "dB"));
    layout.addParameter (1, "Freq", 0.75f, describe (0.0f, 10.0f, 0, "Hz"));
    auto stepped = describe (0.0f, 10.0f, 3, "");
    stepped.range = Ferrox::ParameterRange (0.0f, 10.0f, 7, 4.0f); // four steps
    layout.addParameter (2, "Steps", 0.3f, stepped);
    auto choice = describe (0.0f, 1.0f, 2, "");
    // With this kind and a list of value names the parameter is registered as a
    // juce::AudioParameterChoice, which the cast further down relies on.
    choice.kind = 2;
    for (const char* name : { "Clean", "Crunch", "Lead" })
        choice.valueNames.add (name);
    layout.addParameter (3, "Channel", 0.7f, choice);

    TestApplication fresh (&descriptor);
    fresh.registerParameters (layout);
    const auto& parameters = fresh.getParameters();

    // A maximum length of 0 means no limit.
    EXPECT_EQ (parameters[0]->getText (0.25f, 0), "0.25 dB");
    // The limit shortens the number and spares the label: of "0.25 dB" the digits after the point
    // and the space go, and the unit stays readable.
    EXPECT_EQ (parameters[0]->getText (0.25f, 5), "0.dB");
    EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "0.25 dB");
    // 0.75 of 0..10 is 7.5. With no decimals the text is cut to 7 and not rounded up to 8.
    EXPECT_EQ (parameters[1]->getText (0.75f, 0), "7 Hz");
    // Scaling 0.3 linearly to 0..10 would read 3.000, so 3.750 proves that the range's own mapping
    // is used. The space before the label stays even though the label is empty.
    EXPECT_EQ (parameters[2]->getText (0.3f, 0), "3.750 ") << "through the step taper";
    // Text goes back through the range to a normalised value, 2.5 / 10 = 0.25. The parameter shows
    // no decimals but still accepts them when typed.
    EXPECT_NEAR (parameters[1]->getValueForText ("2.5"), 0.25f, 1e-6f);

    auto* channel = dynamic_cast<juce::AudioParameterChoice*> (parameters[3]);
    ASSERT_NE (channel, nullptr);
    EXPECT_EQ (channel->getIndex(), 2); // floor (0.7 x 3)
    EXPECT_EQ (channel->choices, juce::StringArray ({ "Clean", "Crunch", "Lead" }));
}

TEST_F (ApplicationProgramsTest, AHostParameterChangeReachesTheCurrentProgram)
{
    // Called on the test's own thread, so the program object is updated before the call returns
    // and no dispatching is needed.
    app().getParameters()[0]->setValueNotifyingHost (0.3f);
    EXPECT_EQ (programValue (app(), 0), 0.3f);
    EXPECT_TRUE (app().getCurrentProgramIfAny()->isModified());

    // From another thread the value is at once the program's value and
    // reaches the program object on the message thread.
    std::thread host ([this] { app().getParameters()[1]->setValueNotifyingHost (0.8f); });
    // Joining first makes sure the host's call has finished, so the next two checks do not race
    // with it.
    host.join();
    EXPECT_EQ (app().getCurrentProgramValue (1), 0.8f);
    // This thread has dispatched no messages since the change, so the program object must still
    // hold the old value while the line above already sees the new one.
    EXPECT_EQ (programValue (app(), 1), 0.5f);
    EXPECT_TRUE (dispatchUntil ([this] { return programValue (app(), 1) == 0.8f; }));
}

TEST_F (ApplicationProgramsTest, ApplyingAProgramSetsTheHostParametersWithoutNotifying)
{
    auto& bank = banks().getCurrentBank();
    bank.addProgram (namedProgram ("Other", 0.125f), false);

    HostListener listener;
    // Listens only around the selection, so that whatever is recorded can come from nothing else.
    app().addListener (&listener);
    app().selectProgram (1, false);
    app().removeListener (&listener);

    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (listener.gestures, 0);
    EXPECT_EQ (hostValue (app(), 0), 0.125f);
    EXPECT_EQ (app().getCurrentProgramValue (0), 0.125f);
    // The selection accounts for the one change; adding the program to the bank counted as none.
    EXPECT_EQ (app().programChanges, 1);
}

TEST_F (ApplicationProgramsTest, SelectingWhatIsCurrentDoesNothingUnlessForced)
{
    // Starts the count afresh, so that the numbers below cover only the selections made here.
    app().programChanges = 0;
    app().selectProgram (0, false);
    EXPECT_EQ (app().programChanges, 0);
    app().selectProgram (0, true);
    EXPECT_EQ (app().programChanges, 1);
    // There is no way to force this call: choosing the bank that is already current leaves the
    // count at 1, as the unforced call after it does.
    app().selectBank (0);
    app().selectBankAndProgram (0, 0, false);
    EXPECT_EQ (app().programChanges, 1);
    app().selectBankAndProgram (0, 0, true);
    EXPECT_EQ (app().programChanges, 2);
}

TEST_F (ApplicationProgramsTest, EveryBankKeepsItsOwnCurrentProgram)
{
    Ferrox::ProgramBank live ("Live", templateProgram, &descriptor);
    // Lands at index 1, because the bank was built with the template's program at index 0.
    live.addProgram (namedProgram ("Solo", 0.9f), false);
    banks().addBank (live, false);

    app().selectBankAndProgram (1, 1, false);
    EXPECT_EQ (hostValue (app(), 0), 0.9f);
    app().selectBank (0);
    EXPECT_EQ (hostValue (app(), 0), 0.5f);
    // No program index is given, so the bank has to remember that program 1 was current when it
    // was left.
    app().selectBank (1);
    EXPECT_EQ (banks().getCurrentBank().getCurrentProgramIndex(), 1);
    EXPECT_EQ (hostValue (app(), 0), 0.9f);
}

TEST_F (ApplicationProgramsTest, StoringAProgramOfAMissingBankAppendsTwoUntilTheNameIsFree)
{
    auto& bank = banks().getCurrentBank();
    bank.addProgram (namedProgram ("Lead"), false);
    // Takes the first name the store would fall back to, which forces a second round of appending.
    bank.addProgram (namedProgram ("Lead 2"), false);

    auto lead = namedProgram ("Lead", 0.7f);
    // The bank named in the program decides where it is stored. As no bank has this name, the
    // program goes to the current one.
    lead.setBank ("Nowhere", 0);
    lead.setReadOnly (true);
    app().storeProgram (lead);

    // The template's program, the two added above and the stored one, which also becomes the
    // current program.
    ASSERT_EQ (bank.getNumPrograms(), 4);
    const auto& stored = bank.getCurrentProgram();
    // "Lead" is taken, so " 2" is appended; "Lead 2" is taken as well, so it is appended once
    // more. The number is not counted up to "Lead 3".
    EXPECT_EQ (stored.getName(), String ("Lead 2 2"));
    EXPECT_TRUE (stored.isUnsaved());
    // The read-only mark belongs to the program handed in. The stored copy drops it, or the user
    // could not edit what was just stored.
    EXPECT_FALSE (stored.isReadOnly());
    EXPECT_EQ (stored.getBankName(), String ("Default"));
}

TEST_F (ApplicationProgramsTest, StoringAProgramWhoseBankAndNameExistOverwritesIt)
{
    auto& bank = banks().getCurrentBank();
    bank.addProgram (namedProgram ("Lead"), false);

    // Written in another case on purpose, like the bank name below: both are matched without
    // regard to case.
    auto lead = namedProgram ("lead", 0.7f);
    lead.setBank ("default", 0);
    app().storeProgram (lead);

    // Still the template's program and "Lead", so the store replaced a program instead of adding
    // one.
    ASSERT_EQ (bank.getNumPrograms(), 2);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 1);
    // The existing spelling wins over the "lead" that was handed in.
    EXPECT_EQ (bank.getCurrentProgram().getName(), String ("Lead"));
    EXPECT_EQ (bank.getCurrentProgram().getParameterValue (0), 0.7f);
    EXPECT_FALSE (bank.getCurrentProgram().isUnsaved());
}

TEST_F (ApplicationProgramsTest, UndoAndRedoOfASliderDrag)
{
    auto* gain = app().getParameters()[0];
    // Set outside a gesture, this makes no undo step of its own. It is the value from which the
    // drag below starts.
    gain->setValueNotifyingHost (0.2f);

    // Both moves up to the end of the gesture become one step from 0.2 to 0.7. The 0.45 in between
    // is never restored.
    gain->beginChangeGesture();
    gain->setValueNotifyingHost (0.45f);
    gain->setValueNotifyingHost (0.7f);
    gain->endChangeGesture();

    HostListener listener;
    app().addListener (&listener);
    auto& undo = app().getUndoRedoHandler();
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (gain->getValue(), 0.2f);
    EXPECT_EQ (programValue (app(), 0), 0.2f);
    // One notification only, carrying the final value; going back does not replay the moves of the
    // drag.
    ASSERT_EQ (listener.changes.size(), 1u) << "the host is told";
    EXPECT_EQ (listener.changes[0], std::make_pair (0, 0.2f));

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (gain->getValue(), 0.7f);
    EXPECT_EQ (programValue (app(), 0), 0.7f);
    app().removeListener (&listener);

    // The redo above left a step to undo, so the empty history checked next is the work of this
    // forced selection.
    app().selectProgram (0, true);
    EXPECT_FALSE (undo.canUndo()) << "undo never crosses a program change";
}

namespace
{
// What a host hears, in order: "b<index>" at a gesture's start, "p<index>" at
// an edit, "e<index>" at a gesture's end.
struct HostEditLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ('p', index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ('e', index); }
    void add (char kind, int index)
    {
        // Puts the space before each entry but the first, so a whole sequence can be compared with
        // one literal.
        text += (text.empty() ? "" : " ") + std::string (1, kind) + std::to_string (index);
    }
    std::string text;
};
} // namespace

TEST_F (ApplicationProgramsTest, UndoAndRedoSetEachParameterInsideAGestureOfItsOwn)
{
    auto* gain = app().getParameters()[0];
    auto* level = app().getParameters()[1];
    gain->beginChangeGesture();
    gain->setValueNotifyingHost (0.7f);
    gain->endChangeGesture();
    {
        // One step of two parameters.
        const Ferrox::AbstractUndoRedoHandler::ScopedTransaction step (app().getUndoRedoHandler());
        // Each parameter ends its own gesture here, which would normally make two steps. The
        // transaction joins them and closes at the end of the surrounding block.
        for (auto* parameter : { gain, level })
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (0.9f);
            parameter->endChangeGesture();
        }
    }

    auto& undo = app().getUndoRedoHandler();
    ASSERT_EQ (undo.getNumSteps(), 2);
    struct Case
    {
        bool undoing;
        std::string edits;
        float gain, level;
    };
    // The cases share one history and build on each other, so their order matters. Gain and level
    // start at 0.5 and 0.5, the first step leads to 0.7 and 0.5, the second to 0.9 and 0.9. Two
    // undos walk back to the start and two redos return. Within the joint step an undo takes level
    // before gain, the reverse of the order in which they were set, and a redo takes gain first.
    const Case cases[] = { { true, "b1 p1 e1 b0 p0 e0", 0.7f, 0.5f }, { true, "b0 p0 e0", 0.5f, 0.5f },
        { false, "b0 p0 e0", 0.7f, 0.5f }, { false, "b0 p0 e0 b1 p1 e1", 0.9f, 0.9f } };
    for (const auto& c : cases)
    {
        HostEditLog log;
        app().addListener (&log);
        ASSERT_TRUE (c.undoing ? undo.undo() : undo.redo());
        app().removeListener (&log);
        EXPECT_EQ (log.text, c.edits) << (c.undoing ? "undo" : "redo");
        EXPECT_EQ (gain->getValue(), c.gain);
        EXPECT_EQ (level->getValue(), c.level);
        // The undo's own gestures are no new step.
        EXPECT_EQ (undo.getNumSteps(), 2);
    }
    // Two undos followed by two redos end at the newest step.
    EXPECT_FALSE (undo.canRedo());
}

// A gesture the user holds open ends when a program is applied, at once or,
// while the host restores a state, on the message thread's next turn; the
// press going on after the change opens it again, and the rest of the press
// is one step of the new program.
TEST_F (ApplicationProgramsTest, AProgramChangeEndsTheGesturesOpenForTheUser)
{
    struct Case
    {
        const char* change;
        std::function<void()> apply;
        const char* edits; // up to the next turn of the message thread
    };
    juce::MemoryBlock state;
    // Taken before any edit, so restoring it brings back the values the application started with.
    app().getStateInformation (state);
    const Case cases[] = {
        { "a program selected", [this] { app().selectProgram (0, true); }, "b0 p0 e0" },
        { "a state restored", [&] { app().setStateInformation (state.getData(), static_cast<int> (state.getSize())); },
            "b0 p0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        auto& history = app().getUndoRedoHandler();
        Ferrox::juce_ext::HostGesture knob (app(), 0);
        HostEditLog log;
        app().addListener (&log);
        knob.begin();
        knob.set (0.7f);
        c.apply();
        // The only "p0" is the knob's own move: the values a program or state brings in are not
        // announced as edits.
        EXPECT_EQ (log.text, c.edits);
        app().handlePendingMessages();
        EXPECT_EQ (log.text, "b0 p0 e0");
        // Neither the part of the press before the change nor the change itself may be undone, or
        // the old program's value would end up in the new one.
        EXPECT_FALSE (history.canUndo());

        // Read after the change, because the rest of the press must undo to this value and not to
        // the one at which the press began.
        const float applied = app().getParameters()[0]->getValue();
        knob.set (0.8f);
        knob.end();
        app().removeListener (&log);
        // The knob called begin only once. The second "b0" comes from its next set, which finds
        // the gesture closed and opens it again.
        EXPECT_EQ (log.text, "b0 p0 e0 b0 p0 e0");
        ASSERT_EQ (history.getNumSteps(), 1);
        ASSERT_TRUE (history.undo());
        EXPECT_EQ (app().getParameters()[0]->getValue(), applied);
    }
}

// The host hears one begin and one end on a parameter however many owners
// hold a gesture on it; values set as one edit are no step of their own.
TEST_F (ApplicationProgramsTest, OwnersShareTheHostsGestureOnAParameter)
{
    HostEditLog log;
    app().addListener (&log);
    // Only the addresses matter, as they tell the owners apart; the values are never read.
    int knob = 0, other = 0;
    app().beginHostGesture (1, &knob);
    // The same owner beginning twice counts as one hold. Were it counted twice, the single end for
    // knob below would leave a hold behind and "e1" would never be heard.
    app().beginHostGesture (1, &knob);
    app().beginHostGesture (1, &other);
    const Ferrox::juce_ext::AudioApplication::HostValue values[] = { { 1, 0.25f }, { 2, 1.0f } };
    app().setHostValuesAsOneEdit (values);
    app().endHostGesture (1, &knob);
    // Parameter 1 is already open, so the joint edit adds a begin and an end for parameter 2
    // alone. Knob's end is not heard, because other still holds the gesture.
    EXPECT_EQ (log.text, "b1 b2 p1 p2 e2");
    app().endHostGesture (1, &other);
    // Ending a hold that is already gone changes nothing: the log below shows a single "e1".
    app().endHostGesture (1, &other);
    app().removeListener (&log);
    EXPECT_EQ (log.text, "b1 b2 p1 p2 e2 e1");
    // The owners' gesture took the change of their parameter.
    auto& history = app().getUndoRedoHandler();
    ASSERT_EQ (history.getNumSteps(), 1);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (app().getParameters()[1]->getValue(), 0.5f);
    // Parameter 2 was held by no owner, so its change is in no step and survives the undo.
    EXPECT_EQ (app().getParameters()[2]->getValue(), 1.0f);
}

TEST_F (ApplicationProgramsTest, AGestureOpenAcrossAProgramChangeStartsAgainFromTheNewProgram)
{
    banks().getCurrentBank().addProgram (namedProgram ("Other", 0.125f), false);
    for (const bool movedAfterTheChange : { false, true })
    {
        SCOPED_TRACE (movedAfterTheChange ? "moved after the change" : "still after the change");
        app().selectProgram (0, true);
        auto* gain = app().getParameters()[0];
        // Gives both passes the same known value in the program that is about to be left.
        gain->setValueNotifyingHost (0.2f);
        gain->beginChangeGesture();
        gain->setValueNotifyingHost (0.3f);
        // Switches while the gesture is open. What was moved so far, 0.2 to 0.3, belongs to the
        // old program and must not reach the new history.
        app().selectProgram (1, true);
        if (movedAfterTheChange)
            gain->setValueNotifyingHost (0.6f);
        gain->endChangeGesture();

        auto& undo = app().getUndoRedoHandler();
        if (!movedAfterTheChange)
        {
            // With no move after the switch, the gesture ends on the value the new program brought
            // in, so there is nothing to record.
            EXPECT_FALSE (undo.canUndo());
            continue;
        }
        ASSERT_EQ (undo.getNumSteps(), 1);
        ASSERT_TRUE (undo.undo());
        // The step runs from the new program's 0.125 to 0.6. Undoing to 0.2 or 0.3 would mean that
        // the old program's start had been kept.
        EXPECT_EQ (gain->getValue(), 0.125f);
        EXPECT_EQ (programValue (app(), 0), 0.125f);
    }
}

TEST_F (ApplicationProgramsTest, AGestureEndWithoutAStartRecordsNothing)
{
    app().getParameters()[0]->endChangeGesture();
    EXPECT_FALSE (app().getUndoRedoHandler().canUndo());
}

TEST_F (ApplicationProgramsTest, ChangesThatLeaveTheValueAsItWasAreNoStep)
{
    auto* gain = app().getParameters()[0];
    gain->setValueNotifyingHost (0.2f);
    gain->beginChangeGesture();
    gain->setValueNotifyingHost (0.6f);
    // Ends where the gesture began. The start is compared with the end, so passing through 0.6
    // makes no step.
    gain->setValueNotifyingHost (0.2f);
    gain->endChangeGesture();
    app().setMetadataValue ("Routing", app().getMetadataValue ("Routing"));
    // A key that was never set reads as null, so setting it to null changes nothing either.
    app().setMetadataValue ("Unset", Variant());
    EXPECT_FALSE (app().getUndoRedoHandler().canUndo());

    app().setMetadataValue ("Routing", Variant ("Stereo"));
    // Repeats the value just set, which is why the count below is 1 and not 2.
    app().setMetadataValue ("Routing", Variant ("Stereo"));
    EXPECT_EQ (app().getUndoRedoHandler().getNumActions(), 1);
}

TEST_F (ApplicationProgramsTest, MetadataEditsAreUndoableUnlessRefused)
{
    // Refuses by value, so the same key can be used for an edit that passes and one that is turned
    // down.
    app().metadataValidator = [] (const String& key, const Variant& value)
    {
        if (value.isString() && value.getString() == String ("Refused"))
            return Ferrox::Result::failure ("Routing locked");
        return Ferrox::Result::success();
    };

    EXPECT_TRUE (app().setMetadataValue ("Routing", Variant ("Stereo")).wasOk());
    EXPECT_EQ (app().getMetadataValue ("Routing").getString(), String ("Stereo"));

    const auto refused = app().setMetadataValue ("Routing", Variant ("Refused"));
    EXPECT_EQ (refused.getMessage(), String ("Routing locked"));
    // The refused edit left no action behind. Otherwise the undo below would take back that one
    // and not the change to "Stereo".
    EXPECT_EQ (app().getUndoRedoHandler().getNumActions(), 1);

    ASSERT_TRUE (app().getUndoRedoHandler().undo());
    // "Mono" is what the program held before the test touched it.
    EXPECT_EQ (app().getMetadataValue ("Routing").getString(), String ("Mono"));
    ASSERT_TRUE (app().getUndoRedoHandler().redo());
    EXPECT_EQ (app().getMetadataValue ("Routing").getString(), String ("Stereo"));
    EXPECT_TRUE (app().getMetadataValue ("Unknown").isNull());
}

//==============================================================================
TEST_F (ApplicationProgramsTest, BankFilesLoadInNameOrderAndOtherFilesAreIgnored)
{
    const auto folderPath = folder.getPath() / "Banks";
    // A folder whose name ends like a bank file; the extension alone must not get it loaded.
    std::filesystem::create_directories (folderPath / "A folder.bank");
    // Written before A.bank, and with its programs out of order, so neither the order of creation
    // nor that inside the file can produce the expected result by chance.
    writeBank (folderPath / "b.bank", "Beta", { "Two", "One" });
    writeBank (folderPath / "A.bank", "Alpha", { "Solo" });
    // A complete bank, so that nothing but its extension keeps it out.
    writeBank (folderPath / "c.txt", "Gamma", { "Other" });
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // anything is loaded.
    std::ofstream (folderPath / "broken.bank") << "{ \"Name\" : ";
    // Read without waiting for a writer, and skipped.
    ScopedFifo fifo (folderPath / "pipe.bank");
    ASSERT_TRUE (fifo.wasCreated());

    const Ferrox::File banksFolder (String (folderPath.string()));
    // The extension may be given with or without its dot.
    for (const char* extension : { ".bank", "bank" })
    {
        TestApplication loading (&descriptor);
        loading.loadProgramBanks (banksFolder, extension, "Beta", templateProgram, true);
        auto& aggregator = loading.getProgramBankAggregator();
        ASSERT_EQ (aggregator.getNumBanks(), 2) << extension;
        EXPECT_EQ (aggregator.getBank (0).getName(), String ("Alpha"));
        EXPECT_EQ (aggregator.getBank (1).getName(), String ("Beta"));
        // The bank asked for by name becomes current, although it is not the first one loaded.
        EXPECT_EQ (aggregator.getCurrentBankIndex(), 1);
        EXPECT_EQ (aggregator.getBank (1).getProgram (0).getName(), String ("One")) << "sorted";
        EXPECT_EQ (loading.banksLoaded, 1);
    }

    TestApplication unnamed (&descriptor);
    unnamed.loadProgramBanks (banksFolder, ".bank", "Missing", templateProgram, true);
    EXPECT_EQ (unnamed.getProgramBankAggregator().getCurrentBankIndex(), 0) << "the first bank added";
    // Checked last, so that it covers all three loads made above.
    EXPECT_FALSE (fifo.releasedAReader());
}

TEST_F (ApplicationProgramsTest, ABankFileThatCannotBeReadIsNamedOnceWithItsReasonAndLeftAsItIs)
{
    const auto folderPath = folder.getPath() / "Damaged";
    std::filesystem::create_directories (folderPath);
    // An intact neighbour, which must still load in every case below.
    writeBank (folderPath / "Mine.bank", "Mine", { "Solo" });

    // A whole bank first, so that cutting it short leaves a real bank's start.
    Ferrox::ProgramBank full ("Default", templateProgram, &descriptor);
    for (int i = 0; i < 60; ++i)
        full.addProgram (namedProgram (("Preset " + std::to_string (i)).c_str()), false);
    // Kept outside the folder that is loaded, since it serves only as a source of text.
    const auto fullPath = folder.getPath() / "Full.bank";
    ASSERT_TRUE (
        Ferrox::JSONProgramBankPersistenceManager().save (Ferrox::File (String (fullPath.string())), full).wasOk());
    const std::string fullText = readFile (fullPath);
    // The cut at 3000 characters has to fall inside the text; with a shorter text that case would
    // test a whole bank.
    ASSERT_GT (fullText.size(), 3000u);

    Ferrox::AudioApplicationDescriptor otherProduct;
    otherProduct.setName ("Other Product");
    // Built like a good bank in all but its application, so the name is the only ground for
    // turning it down.
    Ferrox::ProgramBank foreign ("Foreign", templateProgram, &otherProduct);
    Ferrox::Variant foreignJson (Ferrox::Variant::Type::Object);
    foreign.writeToVariant (foreignJson);

    // Filled by the pipe case alone. Whether it holds a value also tells the loop below that the
    // damaged file is a pipe.
    std::optional<ScopedFifo> fifo;
    struct Case
    {
        const char* what;
        std::function<void (const std::filesystem::path&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        { "cut short", [&] (const auto& path) { writeFile (path, fullText.substr (0, 3000)); },
            "Expected end of array character ']'." },
        { "empty", [&] (const auto& path) { writeFile (path, ""); }, "JSON root is not an Object." },
        { "not JSON", [&] (const auto& path) { writeFile (path, "<html>a page, not a bank</html>"); },
            "Not a valid JSON root." },
        { "another product's",
            [&] (const auto& path) { writeFile (path, Ferrox::JSON::toString (foreignJson).toStdString()); },
            "Application name doesn't match." },
        { "a layout without its application",
            [&] (const auto& path) { writeFile (path, "{ \"Name\" : \"Default\", \"Programs\" : [] }"); },
            "Application object not present." },
        { "too large",
            [&] (const auto& path)
            {
                writeFile (path, "{");
                // One byte above the limit, the smallest size that has to be refused.
                std::filesystem::resize_file (path, Ferrox::JSON::maximumFileSize + 1); // sparse
            },
            "File too large" },
        { "a pipe", [&] (const auto& path) { ASSERT_TRUE (fifo.emplace (path).wasCreated()); }, "Not a regular file" },
    };
    const Ferrox::File banksFolder (String (folderPath.string()));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto damaged = folderPath / "Default.bank";
        c.damage (damaged);
        // A pipe is not read here: with no writer at the other end, opening it for reading would
        // block the test.
        const std::string before = fifo ? std::string() : readFile (damaged);

        TestApplication loading (&descriptor);
        testing::internal::CaptureStdout();
        loading.loadProgramBanks (banksFolder, ".bank", "Default", templateProgram, true);
        const std::string log = testing::internal::GetCapturedStdout();

        const std::string message = "The bank file \"" + damaged.string() + "\" cannot be read (" + c.reason
            + "): its presets are not in the preset menu, and the file is left as it is.";
        // The whole output is compared, so a second report, or any line about the intact bank,
        // would fail here too.
        EXPECT_EQ (log, "[ERROR] " + message + "\r\n");
        const auto notices = loading.getUserNotices().take();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].toStdString(), message) << "kept for the editor";
        if (fifo)
            EXPECT_TRUE (std::filesystem::is_fifo (damaged) && !fifo->releasedAReader());
        else
            EXPECT_EQ (readFile (damaged), before);
        // A default bank was allowed but not made, because the folder did yield one bank.
        EXPECT_EQ (loading.getProgramBankAggregator().getNumBanks(), 1);
        EXPECT_EQ (loading.getProgramBankAggregator().getBank (0).getName(), String ("Mine"));
        // Leaves the optional empty, so that a case added after the pipe is again compared as a
        // regular file.
        fifo.reset();
        std::filesystem::remove (damaged);
    }
}

TEST_F (ApplicationProgramsTest, AnEmptyBanksFolderMakesOneDefaultBankFromTheTemplate)
{
    const auto folderPath = folder.getPath() / "Empty";
    std::filesystem::create_directories (folderPath);
    TestApplication loading (&descriptor);
    // A copy, so renaming it does not touch the fixture's template.
    auto layout = templateProgram;
    layout.setName ("Template");
    loading.loadProgramBanks (Ferrox::File (String (folderPath.string())), ".bank", "Factory", layout, true);

    auto& aggregator = loading.getProgramBankAggregator();
    ASSERT_EQ (aggregator.getNumBanks(), 1);
    // The bank takes its name from the argument, while its one program keeps the name of the
    // layout.
    EXPECT_EQ (aggregator.getCurrentBank().getName(), String ("Factory"));
    ASSERT_EQ (aggregator.getCurrentBank().getNumPrograms(), 1);
    EXPECT_EQ (aggregator.getCurrentBank().getProgram (0).getName(), String ("Template"));

    TestApplication without (&descriptor);
    // The same empty folder with the last argument false: no default bank is made, and the
    // application is left without any.
    without.loadProgramBanks (Ferrox::File (String (folderPath.string())), ".bank", "Factory", layout, false);
    EXPECT_EQ (without.getProgramBankAggregator().getNumBanks(), 0);
}

TEST_F (ApplicationProgramsTest, BanksLoadedOnTheLoaderThreadAreTakenOverOnTheMessageThread)
{
    const auto folderPath = folder.getPath() / "Async";
    std::filesystem::create_directories (folderPath);
    writeBank (folderPath / "Live.bank", "Live", { "Solo" });

    TestApplication loading (&descriptor);
    loading.registerParameters (templateProgram);
    loading.loadProgramBanksAsync (
        Ferrox::File (String (folderPath.string())), ".bank", "Default", templateProgram, true);
    EXPECT_GE (loading.getProgramBankAggregator().getNumBanks(), 1) << "the default bank is there at once";

    // Dispatches instead of merely sleeping, because the loaded banks are taken over on this
    // thread and would otherwise never arrive. The loop ends as soon as they do and gives up after
    // 100 rounds, which the next check then reports.
    for (int i = 0; i < 100 && loading.banksLoaded == 0; ++i)
        dispatch (20);
    ASSERT_EQ (loading.banksLoaded, 1);
    auto& aggregator = loading.getProgramBankAggregator();
    // The default bank made at the start stays at index 0 and the loaded one follows it. The
    // direct load differs: it makes a default bank only when the folder yields none.
    ASSERT_EQ (aggregator.getNumBanks(), 2);
    EXPECT_EQ (aggregator.getBank (1).getName(), String ("Live"));
    EXPECT_EQ (aggregator.getBank (1).getProgram (0).getName(), String ("Solo"));
}
