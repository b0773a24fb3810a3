// Every control of every view, moved as a user moves it, is one undo step of
// the header's Undo and Redo, over the product's own panels.
#include "app/CorvexModuleRegistry.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/cabinet/CabinetComponent.h"
#include "ui/editor/FooterComponent.h"
#include "ui/editor/SlotViews.h"
#include "ui/panels/DiezelHerbertComponent.h"
#include "ui/panels/DigitalDelayComponent.h"
#include "ui/panels/MaxonApexComponent.h"

#include <functional>
#include <string>
#include <vector>

namespace EditorTest
{
namespace
{
namespace Mouse = FerroxGuiTest::Mouse;
using namespace Corvex::Model;

// Returns a reference, so an empty slot or a panel of another type has to throw here; the
// exception ends the test with a message instead of a null dereference.
template <typename Panel> Panel& panelIn (CorvexAudioApplication& app, int slot)
{
    auto* module = app.getController().getModule (slot);
    auto* panel = module != nullptr ? dynamic_cast<Panel*> (module->getPanel()) : nullptr;
    if (panel == nullptr)
        throw std::runtime_error ("no such panel in the slot");
    return *panel;
}

/** A drag of 40 of the control's own pixels from its centre, up from a low
    value and down from a high one. */
void dragKnob (juce::Component& knob, float start)
{
    // The points are in the knob's own coordinates, where y grows downwards: -40 is a drag up. A
    // start of 0.3 goes up and one of 0.7 goes down, so the value has room to change instead of
    // stopping at an end of its range. A start of exactly 0.5 goes down.
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    Mouse::drag (knob, centre, centre + juce::Point<float> (0.0f, start < 0.5f ? -40.0f : 40.0f));
}

/** The value typed into a knob's label, opened with Ctrl and the right button. */
void typeInto (juce::Component& knob, juce::Label& label, const juce::String& text)
{
    Mouse::click (
        knob, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier));
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
        throw std::runtime_error ("the label opened no editor");
    editor->setText (text);
    // The return key is what commits the text; setting it in the open editor alone would leave the
    // label's value as it was.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

// Each case runs the same round: the host sets a start value, one user action changes it, Undo has
// to give back the start and Redo the changed value. For a control of a module, the processor's
// own parameter is compared with the host's at each stage.
TEST_F (EditorWindowTest, EveryControlIsOneUndoStepPerUserAction)
{
    auto app = FerroxTest::makeApplication (48000.0, 256, getModuleRegistrations());
    auto& controller = app->getController();
    // The three modules are in place before the editor opens. Steps they may leave in the history
    // do not matter, since the cases compare the step count with the one read just before their
    // action.
    ASSERT_NE (controller.setModule (ZivOroraVereva, Corvex::Slot::Stompbox1), nullptr);
    ASSERT_NE (controller.setModule (ZudodEdovez, Corvex::Slot::Amplifier), nullptr);
    ASSERT_NE (controller.setModule (DigitalDelay, Corvex::Slot::Effect1), nullptr);
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    auto& history = app->getUndoRedoHandler();
    auto& parameters = app->getParameters();

    // These references are used by the actions of all the cases, so no case may replace the module
    // in one of these slots.
    auto& overdrive = panelIn<MaxonApexComponent> (*app, Corvex::Slot::Stompbox1);
    auto& herbert = panelIn<DiezelHerbertComponent> (*app, Corvex::Slot::Amplifier);
    auto& delay = panelIn<DigitalDelayComponent> (*app, Corvex::Slot::Effect1);
    auto& cabinet = dynamic_cast<CabinetComponent&> (editor->getView (CorvexAudioApplicationEditor::cabinet));
    auto& footer = editor->getFooter();
    using View = CorvexAudioApplicationEditor::View;

    // One user action and the host parameter it has to change. The start is a normalised value and
    // must differ from what the action leaves, or the check for a change fails; that is why the
    // double-click and the reset start at 0.9.
    struct Case
    {
        const char* what;
        int view;
        int parameter;
        float start;
        std::function<void()> act;
        /** The module and local index of a panel's control, for the sound's side. */
        int slot = -1;
        // Stays -1, like the slot, for the controls of the cabinet and the footer, which have no
        // module whose processor could be compared.
        int localIndex = -1;
    };
    // A module's host parameter is the first one of its slot plus the local index. The first
    // stompbox starts at 5, the amplifier at 53 and the first effect at 101, so MASTER 1 with
    // local index 21 is host parameter 53 + 21 = 74. The last two numbers of a row give the slot
    // and the local index for the sound's side.
    const Case cases[] = {
        { "drag of the overdrive's drive", View::stompboxes, 5 + overdrive.getBoundIndex (&overdrive.drive), 0.3f,
            [&] { dragKnob (overdrive.drive, 0.3f); }, 0, overdrive.getBoundIndex (&overdrive.drive) },
        { "drag of the amplifier's MASTER 1", View::amplifier, 53 + 21, 0.2f, [&] { dragKnob (herbert.master1, 0.2f); },
            4, 21 },
        { "wheel on the amplifier's MASTER 1", View::amplifier, 53 + 21, 0.2f,
            [&] { Mouse::wheel (herbert.master1, 0.0f, 0.5f); }, 4, 21 },
        { "double-click on the amplifier's MASTER 1", View::amplifier, 53 + 21, 0.9f,
            [&] { Mouse::doubleClick (herbert.master1); }, 4, 21 },
        { "typed MASTER 1", View::amplifier, 53 + 21, 0.2f,
            [&] { typeInto (herbert.master1, herbert.labels[12], "7"); }, 4, 21 },
        { "click on the amplifier's MID CUT switch", View::amplifier, 53 + 17, 0.0f,
            [&] { Mouse::click (herbert.midCutSwitch); }, 4, 17 },
        { "the amplifier's reset", View::amplifier, 53 + 21, 0.9f, [&] { Mouse::click (herbert.statusButton); }, 4,
            21 },
        { "drag of the delay's feedback", View::effects, 101 + delay.getBoundIndex (&delay.feedback), 0.7f,
            [&] { dragKnob (delay.feedback, 0.7f); }, 6, delay.getBoundIndex (&delay.feedback) },
        { "drag of cabinet 1's low cut", View::cabinet, 178, 0.2f,
            [&] { dragKnob (cabinet.getStage (0).highPassKnob, 0.2f); } },
        { "drag on cabinet 1's microphone pad", View::cabinet, 173, 0.5f,
            [&]
            {
                // The drag starts on the pointer, wherever it stands, and moves 40 to the right
                // and 20 down in one gesture. Only parameter 173 is compared, but the whole
                // gesture may add just one step.
                auto& pad = cabinet.getStage (0).micPositioner;
                const auto from = pad.getPointer().getBoundsInParent().getCentre().toFloat();
                Mouse::drag (pad, from, from + juce::Point<float> (40.0f, 20.0f));
            } },
        { "drag of the output level", View::amplifier, 192, 0.5f, [&] { dragKnob (footer.getOutputKnob(), 0.5f); } },
        { "typed output level", View::amplifier, 192, 0.5f,
            [&] { typeInto (footer.getOutputKnob(), footer.getOutputValueLabel(), "6"); } },
        { "wheel on the gate threshold", View::amplifier, 0, 0.5f,
            [&] { Mouse::wheel (footer.getGateKnob(), 0.0f, 0.5f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->setView (c.view);
        // The host moves the parameter to the start: no undo step.
        parameters[c.parameter]->setValueNotifyingHost (c.start);
        // The controls take over the start value before the action. A drag or a wheel move is
        // relative, so it would otherwise begin from the value the previous case left.
        editor->tick (true);
        runMessageLoop (40);
        // Read after the host's move, so that the difference of one below belongs to the action
        // alone.
        const int steps = history.getNumSteps();
        const auto value = [&] { return parameters[c.parameter]->getValue(); };
        // Compares the value the module's processor holds with the host parameter's; does nothing
        // for a case without a slot.
        const auto soundFollows = [&]
        {
            if (c.slot >= 0)
            {
                EXPECT_FLOAT_EQ (
                    controller.getModule (c.slot)->getProcessor1()->getParameterValue (c.localIndex), value());
            }
        };

        c.act();
        runMessageLoop (20);
        const float after = value();
        EXPECT_NE (after, c.start);
        EXPECT_EQ (history.getNumSteps(), steps + 1);
        soundFollows();

        // The refresh is what enables the Undo button after the step; a click on a disabled button
        // would do nothing, hence the assertion before it.
        editor->tick (true);
        ASSERT_TRUE (editor->getUndoButton().isEnabled());
        Mouse::click (editor->getUndoButton());
        EXPECT_FLOAT_EQ (value(), c.start);
        soundFollows();
        editor->tick (true);
        Mouse::click (editor->getRedoButton());
        // The case ends redone, with the changed value in place. The next case may use the same
        // parameter, as the MASTER 1 cases do, and sets its own start first.
        EXPECT_FLOAT_EQ (value(), after);
        soundFollows();
    }
}

// A module moved with the swap buttons, or a model put into a slot, is one
// undo step, and its undo and redo give every host parameter the value it
// had before and after: the parameters of a slot that the module coming
// back leaves unused among them.
TEST_F (EditorWindowTest, UndoAndRedoOfASlotChangeGiveEveryHostParameterItsValue)
{
    // An action that changes a slot, with the index of the slot to look at and the model expected
    // there afterwards. The application and the columns are passed in because each case builds its
    // own.
    struct Case
    {
        const char* what;
        std::function<void (CorvexAudioApplication&, ModuleColumnsComponent&)> act;
        int slot;
        Corvex::Model::Value modelAfter;
    };
    const Case cases[] = {
        { "slots 1 and 3 swapped: A, B, C become B, C, A",
            [] (CorvexAudioApplication&, ModuleColumnsComponent& columns)
            {
                // The first click picks the module of slot 1 and the second one names its
                // destination, so the two together are a single move. The equaliser from slot 1
                // ends in slot 3, index 2, and the other two modules shift down by one.
                Mouse::click (columns.getSwapButton (0));
                Mouse::click (columns.getSwapButton (2));
            },
            2, DadiDaR7 },
        { "the seven-band equaliser put into slot 3",
            [] (CorvexAudioApplication& app, ModuleColumnsComponent&)
            { app.getController().setModule (DadiDaR7, Corvex::Slot::Stompbox3); },
            2, DadiDaR7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new application for each case: the slots, the values and the history of the first case
        // must not reach the second.
        auto app = FerroxTest::makeApplication (48000.0, 256, getModuleRegistrations());
        auto& controller = app->getController();
        // The seven-band equaliser uses more of its slot than the booster.
        ASSERT_NE (controller.setModule (DadiDaR7, Corvex::Slot::Stompbox1), nullptr);
        ASSERT_NE (controller.setModule (ZivOroraVereva, Corvex::Slot::Stompbox2), nullptr);
        ASSERT_NE (controller.setModule (DizivoriDozuzeror, Corvex::Slot::Stompbox3), nullptr);
        auto editor = openEditor (*app);
        FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
        editor->setView (CorvexAudioApplicationEditor::View::stompboxes);
        auto& columns
            = dynamic_cast<ModuleColumnsComponent&> (editor->getView (CorvexAudioApplicationEditor::View::stompboxes));
        auto& parameters = app->getParameters();
        const auto hostValues = [&]
        {
            std::vector<float> values;
            for (auto* p : parameters)
                values.push_back (p->getValue());
            return values;
        };
        // Lists the parameters that differ as "name value for expected; ", so an empty text means
        // all are equal and a failure prints the culprits. The comparison is exact, and the
        // expected list must come from hostValues, which gives it the same length and order.
        const auto differing = [&] (const std::vector<float>& expected)
        {
            const auto now = hostValues();
            std::string text;
            for (std::size_t i = 0; i < now.size(); ++i)
                if (now[i] != expected[i])
                    text += parameters[(int) i]->getName (64).toStdString() + " " + std::to_string (now[i]) + " for "
                        + std::to_string (expected[i]) + "; ";
            return text;
        };
        // The equaliser's values away from any default.
        for (int i = 1; i < controller.getModule (0)->getProcessor1()->getNumParameters(); ++i)
            parameters[5 + i]->setValueNotifyingHost (0.1f + 0.05f * static_cast<float> (i));
        editor->tick (true);
        runMessageLoop (40);
        // The snapshot and the step count are taken after the refresh and the message loop, once
        // the host's moves have settled; otherwise late updates would look like effects of the
        // action.
        const auto before = hostValues();
        const int steps = app->getUndoRedoHandler().getNumSteps();

        c.act (*app, columns);
        runMessageLoop (40);
        ASSERT_EQ (controller.getModule (c.slot)->getModel(), c.modelAfter);
        EXPECT_EQ (app->getUndoRedoHandler().getNumSteps(), steps + 1);
        const auto after = hostValues();

        editor->tick (true);
        Mouse::click (editor->getUndoButton());
        runMessageLoop (40);
        // Both cases start with this model in slot 3, so the undo has to bring it back whichever
        // action ran.
        EXPECT_EQ (controller.getModule (2)->getModel(), DizivoriDozuzeror);
        EXPECT_EQ (differing (before), "");
        editor->tick (true);
        Mouse::click (editor->getRedoButton());
        runMessageLoop (40);
        EXPECT_EQ (controller.getModule (c.slot)->getModel(), c.modelAfter);
        // The redo is held against the values read right after the action, not only against the
        // model in the slot.
        EXPECT_EQ (differing (after), "");
    }
}
} // namespace
} // namespace EditorTest
