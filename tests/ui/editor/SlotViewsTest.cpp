// The slot views and the model selector over the real application.
#include "ui/editor/SlotViews.h"

#include "app/CorvexModuleRegistry.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/ModelSelector.h"

#include <cmath>

namespace EditorTest
{
namespace
{
using Corvex::Model::Value;
namespace Model = Corvex::Model;

// The result is in the coordinates of the component's parent, because getBounds() is relative to
// it.
juce::Point<int> centreOf (const juce::Component& c)
{
    return c.getBounds().getCentre();
}

/** Lets the cabinets' renderer finish what the slot changes started before
    the application goes. */
struct SettleAtEnd
{
    CorvexAudioApplication& app;
    // Declared right after the application in each test, so it runs before the application is
    // destroyed and after the views declared later are gone. Being a destructor, it also runs when
    // a failed ASSERT leaves the test early.
    ~SettleAtEnd() { FerroxTest::settle (app); }
};

// Compares pointers, so the result is 1 for an attached child and 0 for one that is not attached.
int countChildren (const juce::Component& parent, const juce::Component* child)
{
    int n = 0;
    for (auto* c : parent.getChildren())
        n += c == child ? 1 : 0;
    return n;
}

TEST_F (EditorWindowTest, AmplifierViewShowsTheSlotsPanelUnderItsSelectButton)
{
    auto app = makeApplication();
    const SettleAtEnd settleAtEnd { *app };
    auto& controller = app->getController();
    AmplifierComponent view (*app, "AmpView");

    // Empties the slot first, so the expectations do not depend on what the application starts
    // with.
    controller.removeModule (Corvex::Slot::Amplifier);
    view.refreshModuleEditors();
    view.tick (true);
    EXPECT_EQ (view.getShownPanel(), nullptr);
    EXPECT_EQ (view.getSelectButton().getButtonText(), "Select...");
    EXPECT_EQ (centreOf (view.getSelectButton()), juce::Point<int> (800, 236));

    auto* instance = controller.setModule (Model::DriftwoodPurpleNightmare, Corvex::Slot::Amplifier);
    ASSERT_NE (instance, nullptr);
    // The second refresh is deliberate: repeating it must leave the panel attached once and still
    // behind the button.
    view.refreshModuleEditors();
    view.refreshModuleEditors();
    view.tick (true);
    ASSERT_EQ (view.getShownPanel(), instance->getPanel());
    EXPECT_EQ (countChildren (view, instance->getPanel()), 1);
    // Index 0 is the rearmost child in JUCE, so the button is painted over the panel and gets the
    // clicks.
    EXPECT_EQ (view.getIndexOfChildComponent (instance->getPanel()), 0) << "behind the button";
    EXPECT_EQ (centreOf (*instance->getPanel()), juce::Point<int> (800, 450));
    EXPECT_EQ (view.getSelectButton().getButtonText(), Model::getDescriptor (Model::DriftwoodPurpleNightmare)->name);

    // This is 0.75 of 1600 by 900, so the button's centre moves from (800, 236) to (600, 177).
    view.setSize (1200, 675);
    EXPECT_EQ (view.getSelectButton().getBounds().getWidth(), 195);
    EXPECT_EQ (view.getSelectButton().getBounds().getHeight(), 27);
    EXPECT_EQ (centreOf (view.getSelectButton()), juce::Point<int> (600, 177));

    // A change message from another broadcaster does nothing.
    juce::ChangeBroadcaster other;
    // The slot is emptied without telling the view, so the panel it shows reveals whether a
    // callback made it refresh.
    controller.removeModule (Corvex::Slot::Amplifier);
    view.changeListenerCallback (&other);
    EXPECT_EQ (view.getShownPanel(), instance->getPanel());
    // The view's own selector is the accepted source; its message makes the view notice the empty
    // slot.
    view.changeListenerCallback (&view.getModelSelector());
    EXPECT_EQ (view.getShownPanel(), nullptr);
}

TEST_F (EditorWindowTest, ColumnsSitAtTheirCentresAtEveryScale)
{
    auto app = makeApplication();
    const SettleAtEnd settleAtEnd { *app };
    auto& controller = app->getController();
    // One row of three columns: models[k] goes into slot firstSlot + k, so the second case fills
    // slots 6, 7 and 8.
    struct Case
    {
        int firstSlot;
        Value models[3];
    };
    for (const Case& c : { Case { 0, { Model::DadiDaR7, Model::DizivoriDozuzeror, Model::ZivOroraVereva } },
             Case { 6, { Model::GraphicEq, Model::DigitalDelay, Model::DigitalReverb } } })
    {
        SCOPED_TRACE (c.firstSlot);
        CorvexModule::Instance* instances[3] {};
        for (int k = 0; k < 3; ++k)
        {
            instances[k] = controller.setModule (c.models[k], c.firstSlot + k);
            ASSERT_NE (instances[k], nullptr);
        }
        // Both views are driven through their common base, so the same checks cover the two kinds
        // of columns.
        std::unique_ptr<ModuleColumnsComponent> view;
        if (c.firstSlot == 0)
            view = std::make_unique<StompboxesComponent> (*app, "StompboxesView");
        else
            view = std::make_unique<EffectsComponent> (*app, "EffectsView");
        // Refreshed twice so that the count below would show a panel attached a second time.
        view->refreshModuleEditors();
        view->refreshModuleEditors();
        int panels = 0;
        // Counts the children that are processor editors and leaves out the model selector, so
        // that the modules' panels are what is counted. The condition adds 0 or 1 for each child.
        for (auto* child : view->getChildren())
            panels += dynamic_cast<Ferrox::juce_ext::AudioProcessorEditor*> (child) != nullptr
                && dynamic_cast<ModelSelectorComponent*> (child) == nullptr;
        EXPECT_EQ (panels, 3);

        const juce::Point<int> base[] = { { 266, 420 }, { 799, 420 }, { 1332, 420 } };
        // The base centres times 0.75, rounded to whole pixels: 266 gives 199.5 and so 200, 799
        // gives 599.25 and so 599, and 420 gives 315.
        const juce::Point<int> small[] = { { 200, 315 }, { 599, 315 }, { 999, 315 } };
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_NE (view->getAttachedPanel (k), nullptr);
            ASSERT_EQ (view->getAttachedPanel (k), instances[k]->getPanel());
            EXPECT_EQ (centreOf (*view->getAttachedPanel (k)), base[k]);
        }
        view->tick (true);
        EXPECT_EQ (view->getSelectButton (1).getButtonText(), Model::getDescriptor (c.models[1])->name);
        // The widths must be read before setSize(), because the same panels are scaled in place.
        int baseWidths[3];
        for (int k = 0; k < 3; ++k)
            baseWidths[k] = view->getAttachedPanel (k)->getWidth();
        view->setSize (1200, 675);
        for (int k = 0; k < 3; ++k)
        {
            auto* panel = view->getAttachedPanel (k);
            EXPECT_EQ (centreOf (*panel), small[k]);
            // The tolerance of two pixels leaves room for rounding to whole pixels.
            EXPECT_NEAR (panel->getWidth(), 0.75 * baseWidths[k], 2.0);
        }
    }
}

TEST_F (EditorWindowTest, EveryModelSelectorShowsAllItsCardsBetweenHeaderAndFooter)
{
    auto app = makeApplication();
    const SettleAtEnd settleAtEnd { *app };
    auto editor = openEditor (*app);
    for (const int width : { 800, 1200, 1600 })
    {
        // Keeps 16:9, so the widths give heights of 450, 675 and 900 and s becomes 0.5, 0.75 and
        // 1.
        const int height = width * 9 / 16;
        FerroxGuiTest::DesktopWindow window (*editor, width, height);
        const double s = height / 900.0;
        // The skin's header ends at 110 and its footer starts at 760.
        const int headerBottom = static_cast<int> (std::ceil (110 * s));
        // The header edge is rounded up and the footer edge down, so rounding can only narrow the
        // band allowed for the cards. At width 1200 the header's 82.5 becomes 83 and the footer is
        // at 570.
        const int footerTop = static_cast<int> (760 * s);
        struct Selector
        {
            int view;
            const char* name;
        };
        for (const auto& [view, name] : { Selector { CorvexAudioApplicationEditor::stompboxes, "stompboxes" },
                 Selector { CorvexAudioApplicationEditor::amplifier, "amplifier" },
                 Selector { CorvexAudioApplicationEditor::effects, "effects" } })
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (width));
            editor->setView (view);
            editor->tick (true);
            runMessageLoop (20);
            ModelSelectorComponent* selector = nullptr;
            // The stompbox and effect views have a select button for each column, and the middle
            // one is clicked. The amplifier view has a single button and is handled in the other
            // branch.
            if (auto* columns = dynamic_cast<ModuleColumnsComponent*> (&editor->getView (view)))
            {
                FerroxGuiTest::Mouse::click (columns->getSelectButton (1));
                selector = &columns->getModelSelector();
            }
            else
            {
                // A cast to a reference throws on a wrong type, so an unexpected view fails the
                // test instead of giving a null pointer.
                auto& amp = dynamic_cast<AmplifierComponent&> (editor->getView (view));
                FerroxGuiTest::Mouse::click (amp.getSelectButton());
                selector = &amp.getModelSelector();
            }
            runMessageLoop (40);
            ASSERT_TRUE (selector->isShowing());
            if (auto* columns = dynamic_cast<ModuleColumnsComponent*> (&editor->getView (view)))
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_FALSE (columns->getSwapButton (k).isVisible() || columns->getSelectButton (k).isVisible()
                        || columns->getRemoveButton (k).isVisible())
                        << "the slot buttons stay hidden under the selector";
            }
            auto& list = selector->getList();
            ASSERT_EQ (list.getNumRows(), 3);
            // Cards and list are both converted to the editor's coordinates, so they can be
            // compared with each other and with the header and footer.
            const auto listArea = editor->getLocalArea (list.getViewport(), list.getViewport()->getLocalBounds());
            for (int row = 0; row < list.getNumRows(); ++row)
            {
                // Column ids of a JUCE table start at 1, while rows start at 0.
                auto* card = list.getCellComponent (1, row);
                ASSERT_NE (card, nullptr) << row;
                // Cutting the card to the list's visible area makes it lower when part of it is
                // scrolled out of view, so an unchanged height means that it shows in full height.
                const auto shown = editor->getLocalArea (card, card->getLocalBounds()).getIntersection (listArea);
                EXPECT_EQ (shown.getHeight(), card->getHeight()) << "card " << row << " is cut";
                EXPECT_GE (shown.getY(), headerBottom) << "card " << row;
                EXPECT_LE (shown.getBottom(), footerTop) << "card " << row;
            }
            // The footer keeps its dark ground under its white captions.
            const auto picture = FerroxGuiTest::saveScreenshot (
                *editor, juce::String ("model-selector-") + name + "-" + juce::String (width), 1.0f);
            // The screenshot is taken at scale 1, so the base point (720, 790) only needs the
            // factor s. At width 800 it is (360, 395), below the footer's top at 380.
            const auto ground = picture.getPixelAt (static_cast<int> (720 * s), static_cast<int> (790 * s));
            EXPECT_LT (ground.getBrightness(), 0.4f) << ground.toDisplayString (false);
            // Closed before the next view is opened; the message loop then runs so that the slot
            // buttons can return before they are checked.
            selector->close();
            runMessageLoop (20);
            if (auto* columns = dynamic_cast<ModuleColumnsComponent*> (&editor->getView (view)))
            {
                EXPECT_TRUE (columns->getSwapButton (0).isVisible());
            }
        }
    }
}

TEST_F (EditorWindowTest, SwapAndRemoveButtonsMoveTheModulesOfTheColumns)
{
    auto app = makeApplication();
    const SettleAtEnd settleAtEnd { *app };
    auto& controller = app->getController();
    const Value a = Model::DadiDaR7, b = Model::DizivoriDozuzeror, c = Model::ZivOroraVereva;
    // Marks an empty slot in the start and end rows. It lies outside the models used here, and the
    // check below gives the same value for a slot without a module.
    constexpr int empty = -1;
    struct Case
    {
        int start[3];
        std::vector<int> clicks;
        int end[3];
    };
    // The first click arms a column and the second moves its module to the clicked column, while
    // those between shift by one. Clicking 0 then 2 turns a, b, c into b, c, a, which is not a
    // plain exchange of the two ends. An empty slot shifts like a module, and clicking the same
    // column twice changes nothing.
    const Case cases[] = {
        { { a, b, c }, { 0, 1 }, { b, a, c } },
        { { a, b, c }, { 0, 2 }, { b, c, a } },
        { { a, b, c }, { 2, 0 }, { c, a, b } },
        { { a, empty, c }, { 0, 2 }, { empty, c, a } },
        { { a, b, c }, { 1, 1 }, { a, b, c } },
    };
    StompboxesComponent view (*app, "StompboxesView");
    for (const auto& test : cases)
    {
        for (int k = 0; k < 3; ++k)
            if (test.start[k] == empty)
                controller.removeModule (k);
            else
                controller.setModule (static_cast<Value> (test.start[k]), k);
        // The modules were set through the controller, so the view has to pick up their panels
        // before the clicks.
        view.refreshModuleEditors();
        // triggerClick() posts the click as a message, so both clicks take effect in order when
        // the message loop runs.
        for (const int column : test.clicks)
            view.getSwapButton (column).triggerClick();
        runMessageLoop (20);
        // The same view serves all the cases, so a column left armed would spoil the first click
        // of the next one.
        EXPECT_EQ (view.getArmedColumn(), -1);
        for (int k = 0; k < 3; ++k)
        {
            // Finds the model again through the name of the slot's processor, then checks that the
            // panel in that column belongs to the same module.
            auto* module = controller.getModule (k);
            const int model
                = module != nullptr ? getModelFromName (module->getProcessor1()->getName().toJuceString()) : empty;
            EXPECT_EQ (model, test.end[k]) << "column " << k;
            EXPECT_EQ (view.getAttachedPanel (k), module != nullptr ? module->getPanel() : nullptr);
        }
    }

    // An armed column stays armed over a remove; showing another view disarms it.
    juce::Viewport viewport;
    // The false keeps ownership with the test, since the view is a local object that the viewport
    // must not delete.
    viewport.setViewedComponent (&view, false);
    viewport.setVisible (true);
    view.setViewport (&viewport);
    view.getSwapButton (0).triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (view.getArmedColumn(), 0);
    view.getRemoveButton (2).triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (controller.getModule (2), nullptr);
    EXPECT_EQ (view.getAttachedPanel (2), nullptr);
    EXPECT_EQ (view.getArmedColumn(), 0);
    // The remove button's enabled state and the select button's text are read after a forced tick.
    view.tick (true);
    EXPECT_FALSE (view.getRemoveButton (2).isEnabled());
    EXPECT_EQ (view.getSelectButton (2).getButtonText(), "Select...");
    // Hiding the viewport stands for switching to another view.
    viewport.setVisible (false);
    EXPECT_EQ (view.getArmedColumn(), -1);
    viewport.setViewedComponent (nullptr, false);
}

TEST_F (EditorWindowTest, ModelSelectorListsTheSlotsModelsAndLoadsTheClickedCard)
{
    auto app = makeApplication();
    const SettleAtEnd settleAtEnd { *app };
    ModelSelectorTableListBox list (*app, Corvex::Slot::Effect1, 1);
    std::vector<juce::String> names;
    for (int i = 0; i < list.getNumModels(); ++i)
        names.push_back (Model::getDescriptor (list.getListedModel (i))->name);
    // The comparison covers the order as well as the names.
    EXPECT_EQ (names, (std::vector<juce::String> { "Digital Delay", "Digital Reverb", "Graphic Eq" }));
    EXPECT_EQ (list.getNumRows(), 3);

    // The surrounding spaces are trimmed from the stored text, and "delay" still finds "Digital
    // Delay" because case is ignored.
    list.setSearchText ("  delay ");
    EXPECT_EQ (list.getSearchText(), "delay");
    ASSERT_EQ (list.getNumModels(), 1);
    list.setSearchText ("DIGITAL");
    EXPECT_EQ (list.getNumModels(), 2);
    // Two models match "DIGITAL", so there is no single match to choose.
    EXPECT_FALSE (list.chooseSingleMatch());
    list.setSearchText ("nothing like it");
    EXPECT_EQ (list.getNumModels(), 0);

    ModelSelectorTableListBox cabinets (*app, Corvex::Slot::Cabinet, 1);
    EXPECT_EQ (cabinets.getNumModels(), 0);
    // Three models in two columns need two rows, and the last cell stays empty.
    ModelSelectorTableListBox twoColumns (*app, Corvex::Slot::Amplifier, 2);
    EXPECT_EQ (twoColumns.getNumModels(), 3);
    EXPECT_EQ (twoColumns.getNumRows(), 2);
    // Row 1, column id 2 would be the fourth card, but three models are listed, so no component is
    // made.
    EXPECT_EQ (twoColumns.refreshComponentForCell (1, 2, false, nullptr), nullptr);

    // A card press loads its model into the selector's slot; the slot then processes it.
    ModelSelectorComponent selector (*app, Corvex::Slot::Effect2, 1);
    // With one model left by the search, the card in row 0 is certain to be the reverb.
    selector.getList().setSearchText ("reverb");
    ASSERT_EQ (selector.getList().getNumModels(), 1);
    // Passing nullptr as the existing component asks for a new one, which the caller then owns.
    std::unique_ptr<juce::Component> card (selector.getList().refreshComponentForCell (0, 1, false, nullptr));
    ASSERT_NE (card, nullptr);
    // The card is not inside a table that would lay it out, so it needs a size before it can be
    // clicked.
    card->setSize (100, 100);
    FerroxGuiTest::Mouse::click (*card);
    runMessageLoop (20);
    auto* module = app->getController().getModule (Corvex::Slot::Effect2);
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->getProcessor1()->getName().toJuceString(), "Digital Reverb");
    juce::AudioBuffer<float> buffer (2, app->getBlockSize());
    FerroxTest::fillSine (buffer, 440.0, app->getSampleRate(), 0.5f);
    juce::MidiBuffer midi;
    app->processBlock (buffer, midi);
    // Checks that the output has no NaN or infinity; it does not compare the sound with a
    // reference.
    EXPECT_TRUE (FerroxTest::allFinite (buffer));
}
TEST_F (EditorWindowTest, ANewWindowShowsTheCurrentValuesBeforeItsFirstRefresh)
{
    // A drag that comes before the first refresh must start from the values
    // heard, not from what the controls held before.
    auto app = FerroxTest::makeApplication (48000.0, 64, getModuleRegistrations());
    const SettleAtEnd settleAtEnd { *app };
    auto* module = app->getController().setModule (Model::ZaraZoraver, Corvex::Slot::Amplifier);
    ASSERT_NE (module, nullptr);
    auto* panel = dynamic_cast<CorvexModuleEditor*> (module->getPanel());
    ASSERT_NE (panel, nullptr);
    juce::Slider* knob = nullptr;
    // Takes the first slider that is bound to a parameter. A slider with a negative bound index
    // leaves knob null, so the search goes on.
    for (auto* child : panel->getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); knob == nullptr && slider != nullptr)
            knob = panel->getBoundIndex (slider) >= 0 ? slider : nullptr;
    ASSERT_NE (knob, nullptr);
    // Picks a value at least 0.375 away from the current one, so a knob that was not updated
    // cannot pass by chance.
    const float knobValue = knob->getValue() > 0.5 ? 0.125f : 0.875f;
    auto& parameters = app->getParameters();
    // The panel's bound index is shifted by 53 to reach the application's parameter. Parameter 192
    // is the one compared with the footer's output knob below.
    parameters[53 + panel->getBoundIndex (knob)]->setValueNotifyingHost (knobValue);
    parameters[192]->setValueNotifyingHost (0.25f);

    // The editor is made after the parameters change, and neither tick() nor the message loop is
    // run before the checks, so the values must already be in place by then.
    CorvexAudioApplicationEditor editor (*app);
    app->getController().setEditor (&editor);
    EXPECT_DOUBLE_EQ (editor.getFooter().getOutputKnob().getValue(), 0.25);
    EXPECT_FLOAT_EQ (static_cast<float> (knob->getValue()), knobValue);
    // Clears the controller's pointer while the editor still exists, because the local editor is
    // destroyed before the application.
    app->getController().setEditor (nullptr);
}
} // namespace
} // namespace EditorTest
