/*
 * Runs the controller inside a whole application and checks that everything describing a slot
 * stays in agreement: the controller, the chain, both processors of the instance, the host
 * parameters, the slot metadata of the current program and the undo history. Most tests empty the
 * slots, place modules and then change them from one side, such as the host, a program, a panel or
 * undo, and read the result on the others. Slots appear in metadata under names such as "Stompbox
 * 1" for slot 0, "Amplifier" for slot 4 and "Effect 1" for slot 6. Tests that count undo steps
 * clear the history first.
 */
#include "core/JSON.h"
#include "tests/app/AppTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <algorithm>
#include <regex>

using namespace FerroxTest;
using Corvex::Model::Value;
using Ferrox::String;
using Ferrox::Variant;
namespace Model = Corvex::Model;

namespace
{
/** An application with every slot emptied. */
std::unique_ptr<CorvexAudioApplication> makeEmptyApplication()
{
    // The application starts with modules already in some slots, which would disturb tests that
    // expect to find a slot empty.
    auto app = makeApplication();
    for (int slot = 0; slot < 10; ++slot)
        app->getController().removeModule (slot);
    return app;
}

// Takes the program from the first processor, the form in which a slot's metadata is expected to
// hold it.
Variant programOf (CorvexModule::Instance& instance)
{
    Variant object (Variant::Type::Object);
    instance.getProcessor1()->getCurrentProgram().writeToVariant (object);
    return object;
}

// Turns a value into JSON text, so that two programs can be compared by content and a mismatch is
// readable in the test output.
std::string textOf (const Variant& value)
{
    return Ferrox::JSON::toString (value).toStdString();
}
} // namespace

TEST (Controller, HostParametersMapOntoSlots)
{
    struct Case
    {
        int host;
        int slot;
        int local;
    };
    // Slots 0 to 3 take 12 host parameters each from 5, slot 4 takes 48 from 53, and slots 6 to 9
    // take 18 each from 101. Parameter 16 is thus slot 0, local 11, and 172 is 101 + 3 * 18 + 17,
    // slot 9, local 17. Slot 5 has none.
    for (const Case c : { Case { 5, 0, 0 }, Case { 16, 0, 11 }, Case { 41, 3, 0 }, Case { 100, 4, 47 },
             Case { 101, 6, 0 }, Case { 172, 9, 17 } })
    {
        // Reset for each case, so that a result left from the case before cannot pass for a new
        // one.
        int slot = -1, local = -1;
        ASSERT_TRUE (CorvexController::mapHostParameter (c.host, slot, local)) << c.host;
        EXPECT_EQ (slot, c.slot) << c.host;
        EXPECT_EQ (local, c.local) << c.host;
    }
    int slot = -1, local = -1;
    // 4 and 173 are the direct neighbours of the mapped range 5 to 172.
    for (const int outside : { -1, 4, 173, 192 })
        EXPECT_FALSE (CorvexController::mapHostParameter (outside, slot, local)) << outside;

    // A host change reaches both processors; an empty slot takes nothing.
    auto app = makeEmptyApplication();
    auto& controller = app->getController();
    auto* eq = controller.setModule (Model::GraphicEq, 9);
    ASSERT_NE (eq, nullptr);
    // 155 is the first parameter of slot 9, 101 + 3 * 18, so this one is local parameter 2.
    app->getParameters()[155 + 2]->setValueNotifyingHost (0.8f);
    EXPECT_FLOAT_EQ (eq->getProcessor1()->getParameterValue (2), 0.8f);
    EXPECT_FLOAT_EQ (eq->getProcessor2()->getParameterValue (2), 0.8f);
    // 53 belongs to the amplifier slot, which is empty here; the change must pass without creating
    // a module.
    app->getParameters()[53]->setValueNotifyingHost (0.3f);
    EXPECT_EQ (controller.getModule (4), nullptr);
}

TEST (Controller, HostParameterNames)
{
    auto app = makeEmptyApplication();
    auto& controller = app->getController();
    controller.setModule (Model::DizivoriDozuzeror, 0);
    EXPECT_EQ (controller.getHostParameterName (-1), String ("-"));
    EXPECT_EQ (controller.getHostParameterName (192), String ("Output Level"));
    // Host parameter 6 is local parameter 1 of slot 0, and the name joins the model's name with
    // the parameter's.
    EXPECT_EQ (controller.getHostParameterName (6), String ("Dizivori Dozuzeror/P1"));
    // Local parameter 4 is the first one beyond the model's own 0 to 3.
    EXPECT_EQ (controller.getHostParameterName (9), String ("Unused"));  // a 4-parameter model
    EXPECT_EQ (controller.getHostParameterName (17), String ("Unused")); // an empty slot
}

// Follows one amplifier through three ways of being set: new in the slot, set again while in
// place, and brought back after removal. Setting it again in place restores the defaults, whereas
// bringing it back keeps the values it had.
TEST (Controller, SetModuleAndReuse)
{
    auto app = makeEmptyApplication();
    auto& controller = app->getController();

    auto* amp = controller.setModule (Model::ZaraZoraver, 4);
    ASSERT_NE (amp, nullptr);
    EXPECT_FLOAT_EQ (amp->getProcessor1()->getParameterValue (1), 0.6f);
    EXPECT_EQ (app->getChain().getModule (4), amp);
    // Published to the host: "AMP P2" carries "Gain".
    EXPECT_FLOAT_EQ (app->getParameters()[54]->getValue(), 0.6f);

    // The same model again: back to its defaults, no new instance; the
    // host and the program show the defaults, so the host writing what it
    // shows changes nothing, and writing the old value back takes effect.
    app->getParameters()[54]->setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (amp->getProcessor2()->getParameterValue (1), 0.9f);
    EXPECT_EQ (controller.setModule (Model::ZaraZoraver, 4), amp);
    EXPECT_FLOAT_EQ (amp->getProcessor2()->getParameterValue (1), 0.6f);
    EXPECT_FLOAT_EQ (app->getParameters()[54]->getValue(), 0.6f);
    app->synchroniseParameters();
    // The program must not bring back the 0.9 that the host wrote before the reset.
    EXPECT_FLOAT_EQ (app->getCurrentProgramIfAny()->getParameterValue (54), 0.6f);
    // The same 0.9 as before the reset. It would be dropped as no change if the earlier value were
    // still remembered somewhere.
    app->getParameters()[54]->setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (amp->getProcessor1()->getParameterValue (1), 0.9f);
    EXPECT_EQ (controller.setModule (Model::ZaraZoraver, 4), amp);

    // Not a stompbox slot model? The controller still places what it is asked.
    EXPECT_EQ (controller.setModule (static_cast<Value> (9), 0), nullptr);

    // Removed and added again: the same instance, with the values it had.
    amp->getProcessor1()->setParameterValue (2, 0.1f);
    controller.removeModule (4);
    EXPECT_EQ (controller.getModule (4), nullptr);
    EXPECT_EQ (app->getChain().getModule (4), nullptr);
    EXPECT_TRUE (app->getMetadataValue (String ("Amplifier")).isNull());
    // Counted after the removal, when the amplifier is itself among the spares; taking it back
    // must lower the number by exactly one.
    const int spares = controller.getNumSpareInstances();
    EXPECT_EQ (controller.setModule (Model::ZaraZoraver, 4), amp);
    EXPECT_FLOAT_EQ (amp->getProcessor1()->getParameterValue (2), 0.1f);
    // The slot metadata has to be written from the values the instance came back with, not from
    // the model's defaults.
    EXPECT_EQ (textOf (app->getMetadataValue (String ("Amplifier"))), textOf (programOf (*amp)));
    EXPECT_EQ (controller.getNumSpareInstances(), spares - 1);
}

// A move takes the module out and puts it in at the target; the modules in between shift one place
// towards the source, but only as far as the first empty slot.
TEST (Controller, MoveModule)
{
    auto app = makeEmptyApplication();
    auto& controller = app->getController();
    auto* a = controller.setModule (Model::DadiDaR7, 0);
    auto* c = controller.setModule (Model::DizivoriDozuzeror, 2);

    // Slots 0 to 2 hold a, nothing, c. The gap in slot 1 takes c, so the result is nothing, c, a
    // and the source stays empty.
    controller.moveModule (0, 2);
    EXPECT_EQ (controller.getModule (0), nullptr);
    EXPECT_EQ (controller.getModule (1), c);
    EXPECT_EQ (controller.getModule (2), a);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (app->getChain().getModule (slot), controller.getModule (slot)) << slot;
    EXPECT_EQ (textOf (app->getMetadataValue (String ("Stompbox 3"))), textOf (programOf (*a)));
    EXPECT_TRUE (app->getMetadataValue (String ("Stompbox 1")).isNull());

    // With no empty slot between, the modules shift towards the source.
    auto* b = controller.setModule (Model::ZivOroraVereva, 0);
    // Now the slots hold b, c, a with no gap, so both neighbours shift and the result is c, a, b.
    controller.moveModule (0, 2);
    EXPECT_EQ (controller.getModule (0), c);
    EXPECT_EQ (controller.getModule (1), a);
    EXPECT_EQ (controller.getModule (2), b);
}

TEST (Controller, ProgramsLoadSlots)
{
    auto app = makeApplication();
    auto& controller = app->getController();
    auto* program = app->getCurrentProgramIfAny();
    ASSERT_NE (program, nullptr);
    auto* delay = controller.getModule (7);
    ASSERT_NE (delay, nullptr);

    // A model that is not registered empties the slot, in the chain too.
    Variant unknown = program->getMetadataValue (String ("Effect 2"));
    Ferrox::setMember (unknown, String ("Model"), Variant (String ("Tape Echo")));
    program->setMetadataValue (String ("Effect 2"), unknown);
    // Editing the metadata alone changes no slot; applying the program is what loads the slots
    // from it.
    app->applyCurrentProgram();
    EXPECT_EQ (controller.getModule (7), nullptr);
    EXPECT_EQ (app->getChain().getModule (7), nullptr);

    // The same model in the slot keeps its instance and takes the values.
    auto* amp = controller.getModule (4);
    Variant values = programOf (*amp);
    // The pointer only says whether the program has a parameter "P3", whose index would otherwise
    // be negative and unfit for the edit below.
    auto* changed = Ferrox::Program::fromVariant (values).getParameterIndex (String ("P3")) >= 0 ? &values : nullptr;
    ASSERT_NE (changed, nullptr);
    auto edited = Ferrox::Program::fromVariant (values);
    edited.setParameterValue (edited.getParameterIndex (String ("P3")), 0.125f);
    Variant object (Variant::Type::Object);
    edited.writeToVariant (object);
    program->setMetadataValue (String ("Amplifier"), object);
    app->applyCurrentProgram();
    // The instance has to stay, since the chain and an open panel may point to it; only its values
    // change.
    EXPECT_EQ (controller.getModule (4), amp);
    EXPECT_FLOAT_EQ (amp->getProcessor2()->getParameterValue (3), 0.125f);
}

// A locked parameter must keep its value even when a program names it. The program here is put
// together by hand, because one written by the processor leaves the locked "Circuit Mode" out.
TEST (Controller, LockedParametersStayOnBothProcessors)
{
    auto app = makeEmptyApplication();
    auto& controller = app->getController();
    auto* amp = controller.setModule (Model::ZaraZoraver, 4);
    ASSERT_NE (amp, nullptr);

    // A downloaded program that carries "Circuit Mode".
    auto program = Ferrox::Program::fromVariant (programOf (*amp));
    Ferrox::Program withMode (String ("Default"), 10, String ("Zara Zoraver"), String());
    // The first nine names come from the processor itself, so they match on loading and only the
    // tenth entry is one that has to be refused.
    for (int i = 0; i < 9; ++i)
        withMode.addParameter (i, amp->getProcessor1()->getParameter (i).name, 0.5f, Ferrox::ParameterRange());
    withMode.addParameter (9, String ("Circuit Mode"), 1.0f, Ferrox::ParameterRange());
    Variant object (Variant::Type::Object);
    withMode.writeToVariant (object);

    // Into the instance in place, and into a new one.
    for (const bool replaceFirst : { false, true })
    {
        if (replaceFirst)
            controller.removeModule (4);
        auto* current = app->getCurrentProgramIfAny();
        current->setMetadataValue (String ("Amplifier"), object);
        app->applyCurrentProgram();
        auto* instance = controller.getModule (4);
        ASSERT_NE (instance, nullptr);
        for (auto* p : { instance->getProcessor1(), instance->getProcessor2() })
        {
            // Both processors are checked because a locked flag on the first does not by itself
            // keep a value away from the second.
            EXPECT_FLOAT_EQ (p->getParameterValue (9), 0.0f) << replaceFirst;
            EXPECT_EQ (dynamic_cast<Ferrox::AmpSimulatorProcessor<double>*> (p)->getCircuitMode(), 0);
        }
    }
}

TEST (Controller, UndoOfASlotReloadsIt)
{
    auto app = makeEmptyApplication();
    auto& controller = app->getController();
    // Emptying the slots may have left steps behind; after this, placing the equaliser is the only
    // thing to undo.
    app->getUndoRedoHandler().clear();
    auto* eq = controller.setModule (Model::GraphicEq, 6);
    ASSERT_NE (eq, nullptr);

    app->getUndoRedoHandler().undo();
    EXPECT_TRUE (app->getMetadataValue (String ("Effect 1")).isNull());
    EXPECT_EQ (controller.getModule (6), nullptr);
    EXPECT_EQ (app->getChain().getModule (6), nullptr);

    app->getUndoRedoHandler().redo();
    // Redo need not bring back the same instance, so the test asks only that there is one and that
    // the chain has it too.
    EXPECT_NE (controller.getModule (6), nullptr);
    EXPECT_EQ (app->getChain().getModule (6), controller.getModule (6));
}

TEST (Controller, AMoveIsOneUndoStepThatKeepsTheModulesAsTheyPlayed)
{
    auto app = makeEmptyApplication();
    auto& controller = app->getController();
    controller.setModule (Model::DadiDaR7, 0);
    controller.setModule (Model::DizivoriDozuzeror, 1);
    auto& history = app->getUndoRedoHandler();
    history.clear();
    // Turned from the host after the slot was written, then a state save.
    app->getParameters()[5]->setValueNotifyingHost (0.8f);
    juce::MemoryBlock state;
    app->getStateInformation (state);
    EXPECT_FALSE (history.canUndo());
    // Changed once more after the save, so that the value being played, 0.6, differs from the
    // saved 0.8. Undo has to bring back the played one.
    app->getParameters()[5]->setValueNotifyingHost (0.6f);

    controller.moveModule (0, 1);
    EXPECT_EQ (controller.getModule (0)->getModel(), Model::DizivoriDozuzeror);
    // The move rewrites two slots but must be a single step, or one undo would leave the chain
    // half moved.
    EXPECT_EQ (history.getNumSteps(), 1);
    ASSERT_TRUE (history.undo());
    EXPECT_FALSE (history.canUndo());
    ASSERT_NE (controller.getModule (0), nullptr);
    EXPECT_EQ (controller.getModule (0)->getModel(), Model::DadiDaR7);
    EXPECT_EQ (controller.getModule (1)->getModel(), Model::DizivoriDozuzeror);
    // A value of 0.8 here would mean that the step had recorded the slot as last saved instead of
    // as it was at the move.
    for (auto* p : { controller.getModule (0)->getProcessor1(), controller.getModule (0)->getProcessor2() })
        EXPECT_FLOAT_EQ (p->getParameterValue (0), 0.6f);
    EXPECT_FLOAT_EQ (app->getParameters()[5]->getValue(), 0.6f);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (controller.getModule (1)->getModel(), Model::DadiDaR7);
    EXPECT_FLOAT_EQ (controller.getModule (1)->getProcessor1()->getParameterValue (0), 0.6f);
    EXPECT_EQ (app->getChain().getModule (1), controller.getModule (1));
}

TEST (Controller, PanelMessages)
{
    auto app = makeEmptyApplication();
    auto& controller = app->getController();
    auto* eq = controller.setModule (Model::GraphicEq, 6);
    // No editor is open in this test, and the instance still has to supply its panel.
    auto* panel = dynamic_cast<CorvexModuleEditor*> (eq->getPanel());
    ASSERT_NE (panel, nullptr);

    // One message from a panel has to reach the host, the processors and the program. Host
    // parameter 104 is 101 + 3, the fourth of slot 6.
    panel->notifyControlChanged (3, 0.7f);
    EXPECT_FLOAT_EQ (app->getParameters()[104]->getValue(), 0.7f);
    EXPECT_FLOAT_EQ (eq->getProcessor2()->getParameterValue (3), 0.7f);
    EXPECT_TRUE (app->getCurrentProgramIfAny()->isModified());

    panel->requestMidiLearn (3, 0.1f, 0.9f, Variant(), false, false);
    ASSERT_NE (app->getMidiLearnHandler(), nullptr);
    EXPECT_TRUE (app->getMidiLearnHandler()->isLearning());
    // Learning goes on until it is cancelled, so it is ended before the application is destroyed.
    app->cancelMidiLearn();
}

TEST (Controller, TheEditorBuildsThePanelsNoneBeforeAndGetsTheTunerAction)
{
    // JUCE's own look until an editor installs the product's.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    auto app = makeApplication();
    int filled = 0;
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        if (auto* module = app->getController().getModule (slot))
        {
            ++filled;
            EXPECT_FALSE (module->hasPanel()) << "slot " << slot;
        }
    // Without this the loop above could pass by finding no module at all.
    EXPECT_GT (filled, 0);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &CorvexLookAndFeel::getInstance());
    std::unique_ptr<juce::AudioProcessorEditor> editor (app->createEditor());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &CorvexLookAndFeel::getInstance());
    auto* main = dynamic_cast<CorvexAudioApplicationEditor*> (editor.get());
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (app->getController().getEditor(), main);
    EXPECT_EQ (app->getController().getModule (0)->getPanel()->getApplicationEditor(), main);
    // The cast to a reference throws if view 1 is not the amplifier view, which fails the test as
    // well.
    EXPECT_EQ (dynamic_cast<AmplifierComponent&> (main->getView (1)).getShownPanel(),
        app->getController().getModule (4)->getPanel());

    Ferrox::MidiBinding action (0, Ferrox::MidiBinding::tunerShowHide, 0, 20, 0.0f, 1.0f, Variant(), false);
    juce::MidiBuffer midi;
    app->getMidiLearnHandler()->readPresetBindings (Variant());
    EXPECT_FALSE (main->getFooter().isTunerVisible());
    editor.reset();
    // The controller must drop its pointer along with the editor, or it would go on using a
    // destroyed object.
    EXPECT_EQ (app->getController().getEditor(), nullptr);
}

namespace
{
// What a host hears of one parameter's gestures, in order: "b" at a start, "e" at an end.
struct HostGestureLog : juce::AudioProcessorListener
{
    // Takes the index of the host parameter to watch; gestures of the other parameters are
    // collected separately in others.
    explicit HostGestureLog (int watched) : index (watched) { }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { add (i, 'b'); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { add (i, 'e'); }
    // The conditional yields a reference to one of the two strings, and the letter is appended to
    // that one.
    void add (int i, char kind) { (i == index ? text : others) += kind; }
    int index;
    std::string text, others;
};
} // namespace

// A drag opens a gesture at the host that only the panel can close. Each case takes the module out
// of slot 6 in the middle of a drag, and the host must hear the end exactly once, at that moment
// and not when the knob is let go later.
TEST (Controller, APanelThatLeavesItsSlotClosesTheHostGesturesItOpened)
{
    struct Case
    {
        const char* name;
        std::function<void (CorvexAudioApplication&)> leave;
        int steps; // in the history after the release
    };
    // Two steps are the drag and the action that ended it. Loading another program leaves none, as
    // the old steps belong to the program before.
    const Case cases[] = {
        { "removed", [] (CorvexAudioApplication& a) { a.getController().removeModule (6); }, 2 },
        { "replaced", [] (CorvexAudioApplication& a) { a.getController().setModule (Model::DigitalDelay, 6); }, 2 },
        { "moved", [] (CorvexAudioApplication& a) { a.getController().moveModule (6, 7); }, 2 },
        { "undone", [] (CorvexAudioApplication& a) { a.getUndoRedoHandler().undo(); }, 1 },
        { "another program",
            [] (CorvexAudioApplication& a)
            {
                a.getCurrentProgramIfAny()->setMetadataValue (String ("Effect 1"), Variant());
                a.applyCurrentProgram();
            },
            0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto app = makeEmptyApplication();
        auto& history = app->getUndoRedoHandler();
        history.clear();
        auto* eq = app->getController().setModule (Model::GraphicEq, 6);
        ASSERT_NE (eq, nullptr);
        // In the undone case the step that placed the module has to stay, since undoing it is what
        // takes the panel away.
        if (std::string (c.name) != "undone")
            history.clear();
        auto* panel = dynamic_cast<CorvexModuleEditor*> (eq->getPanel());
        ASSERT_NE (panel, nullptr);

        // 104 is host parameter 101 + 3, the one that the panel's control 3 moves in slot 6.
        HostGestureLog log (104);
        app->addListener (&log);
        // Left open here, so that the action below finds a drag in progress.
        panel->beginParameterGesture (3);
        panel->notifyControlChanged (3, 0.7f);
        EXPECT_EQ (log.text, "b");
        c.leave (*app);
        // Closed as the panel goes, before the values of the slot's new
        // module reach the host in gestures of their own.
        EXPECT_TRUE (std::regex_match (log.text, std::regex ("be(be)?"))) << log.text;
        const auto afterLeaving = log.text;
        // The knob let go later: the host hears nothing more.
        panel->endParameterGesture (3);
        // The log lives on the stack and must be taken off before the application, which is
        // destroyed after it, could call it again.
        app->removeListener (&log);
        EXPECT_EQ (log.text, afterLeaving);
        // Other parameters may open gestures together, but no gesture may begin after the first
        // has ended; the counts below make sure that each is closed.
        EXPECT_TRUE (std::regex_match (log.others, std::regex ("(b*)(e*)")));
        EXPECT_EQ (std::count (log.others.begin(), log.others.end(), 'b'),
            std::count (log.others.begin(), log.others.end(), 'e'));

        // The drag was a step of its own before the panel went; no step of another program.
        EXPECT_EQ (history.getNumSteps(), c.steps);
        // The check above does not stop the test on failure, so the count is asked again before
        // two steps are undone.
        if (c.steps == 2 && history.getNumSteps() == 2)
        {
            // The first undo takes back what ended the drag, the second the drag itself, so the
            // value from before it must be on both the host and the processor.
            history.undo();
            history.undo();
            auto* back = app->getController().getModule (6);
            ASSERT_NE (back, nullptr);
            EXPECT_FLOAT_EQ (app->getParameters()[104]->getValue(), back->getProcessor1()->getParameterValue (3));
            EXPECT_NE (app->getParameters()[104]->getValue(), 0.7f);
        }
        if (std::string (c.name) == "undone")
        {
            // A gesture closed during the undo must not add a step of its own, which would take
            // the redo away.
            EXPECT_TRUE (history.canRedo()) << "the undo recorded nothing";
        }
    }
}
