// The editor opened and closed many times over the product's models, with
// each pop-up open when it closes: nothing stays on the desktop or modal,
// the panels are handed back to their modules, learning and the tuner's
// analysis end. Run in the sanitizer build, this is also the leak check.
#include "app/CorvexModuleRegistry.h"
#include "dsp/utilities/GuitarTuner.h"
#include "programs/MidiLearnHandler.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/FooterComponent.h"

#include <functional>
#include <vector>

namespace EditorTest
{
namespace
{
using Ferrox::Variant;

// The cast is to a reference, so an index that names another kind of view throws std::bad_cast at
// once and no null reaches the callers.
ModuleColumnsComponent& columnsView (CorvexAudioApplicationEditor& editor, int view)
{
    return dynamic_cast<ModuleColumnsComponent&> (editor.getView (view));
}

// One way of having something open when the editor closes. Nothing here closes what it opened:
// that is left to the editor's destruction.
struct Popup
{
    const char* name;
    /** Opens it in the shown editor; returns the component that must show. */
    std::function<juce::Component*(CorvexAudioApplication&, CorvexAudioApplicationEditor&)> open;
};

const std::vector<Popup>& popups()
{
    using Editor = CorvexAudioApplicationEditor;
    // Built once, on the first call, so the reference each round takes into it stays valid. The
    // sanitizer build's 30 rounds show these ten entries once per set of models; a longer table
    // needs more rounds to keep that.
    static const std::vector<Popup> table = {
        { "none", [] (auto&, Editor&) -> juce::Component* { return nullptr; } },
        { "amplifier model selector",
            [] (auto&, Editor& e) -> juce::Component*
            {
                e.setView (Editor::amplifier);
                auto& view = dynamic_cast<AmplifierComponent&> (e.getView (Editor::amplifier));
                // The button's own handler has to open the selector. The component returned exists
                // whether or not the click worked, hence the test's check that it is showing.
                FerroxGuiTest::Mouse::click (view.getSelectButton());
                return &view.getModelSelector();
            } },
        { "stompbox model selector",
            [] (auto&, Editor& e) -> juce::Component*
            {
                e.setView (Editor::stompboxes);
                auto& view = columnsView (e, Editor::stompboxes);
                FerroxGuiTest::Mouse::click (view.getSelectButton (1));
                return &view.getModelSelector();
            } },
        { "effects model selector",
            [] (auto&, Editor& e) -> juce::Component*
            {
                e.setView (Editor::effects);
                auto& view = columnsView (e, Editor::effects);
                FerroxGuiTest::Mouse::click (view.getSelectButton (2));
                return &view.getModelSelector();
            } },
        { "tuner",
            [] (auto&, Editor& e) -> juce::Component*
            {
                FerroxGuiTest::Mouse::click (e.getFooter().getViewButton (FooterComponent::tunerButton));
                return &e.getFooter().getTunerView();
            } },
        { "input level",
            [] (auto&, Editor& e) -> juce::Component*
            {
                FerroxGuiTest::Mouse::click (e.getFooter().getInputLevelButton());
                return &e.getFooter().getInputLevelView();
            } },
        { "MIDI settings, global bindings",
            [] (auto&, Editor& e) -> juce::Component*
            {
                FerroxGuiTest::Mouse::click (e.getFooter().getViewButton (FooterComponent::midiSettingsButton));
                e.getFooter().getMidiSettingsView().showGlobalBindings();
                return &e.getFooter().getMidiSettingsView();
            } },
        { "MIDI settings, preset bindings",
            [] (auto&, Editor& e) -> juce::Component*
            {
                FerroxGuiTest::Mouse::click (e.getFooter().getViewButton (FooterComponent::midiSettingsButton));
                e.getFooter().getMidiSettingsView().showPresetBindings();
                return &e.getFooter().getMidiSettingsView();
            } },
        { "version",
            [] (auto&, Editor& e) -> juce::Component*
            {
                e.buttonClicked (&e.getNewVersionButton());
                return &e.getUpdatedVersionView();
            } },
        { "MIDI learn alert",
            [] (CorvexAudioApplication& app, Editor& e) -> juce::Component*
            {
                app.requestMidiLearn (1, 192, 0.0f, 1.0f, Variant(), false, nullptr);
                // The tick is run by hand between the request and the lookup, because in unpainted
                // rounds the message loop does not run before the window is asked for.
                e.tick (true);
                return e.getFooter().getMidiLearnWindow();
            } },
    };
    return table;
}

TEST_F (EditorWindowTest, OpeningAndClosingAHundredTimesOverEveryPanelAndPopupLeavesNothing)
{
    // The AudioProcessor constructor reads this type, so it is set before the application is made
    // and put back right after; left set, it would mark the next processor too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto app = FerroxTest::makeApplication (48000.0, 64, getModuleRegistrations());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // The smallest window: the same components, the shortest paints.
    app->setSessionMetadataValue (Ferrox::String ("GUIScalingFactor"), Variant (0.5));
    // Taken before the first editor exists, so the count at the end is held to this figure and not
    // to zero.
    const int desktopComponents = juce::Desktop::getInstance().getNumComponents();

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // An editor takes a tenth of a second to build under the sanitizers: a
    // round per amplifier, every pop-up painted once.
    constexpr int times = 30;
#else
    constexpr int times = 100;
#endif
    // Rounded up, so that i / perRound stays within 0 to 2. For 100 rounds it is 34, with refills
    // at rounds 0, 34 and 68; for 30 it is 10. Rounding down would give 33, and round 99 would ask
    // for a fourth set.
    const int perRound = (times + 2) / 3;
    for (int i = 0; i < times; ++i)
    {
        if (i % perRound == 0)
        {
            ASSERT_TRUE (FerroxTest::fillEverySlot (*app, i / perRound));
        }
        const auto& popup = popups()[static_cast<std::size_t> (i) % popups().size()];
        SCOPED_TRACE (::testing::Message() << "round " << i << ", " << popup.name << " open");
        // The first round paints the window under each pop-up; the others
        // close it before it reaches the screen.
        const bool painted = i < static_cast<int> (popups().size());

        // createEditorIfNeeded hands back the active editor if there is one, so a fresh window
        // each round relies on the previous one being gone, as the checks below require. The
        // caller owns the result.
        std::unique_ptr<juce::AudioProcessorEditor> made (app->createEditorIfNeeded());
        auto* editor = dynamic_cast<CorvexAudioApplicationEditor*> (made.get());
        ASSERT_NE (editor, nullptr);
        made->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        made->setVisible (true);
        if (painted)
            runMessageLoop (5);
        juce::Component* shown = popup.open (*app, *editor);
        if (painted)
            runMessageLoop (5);
        if (shown != nullptr)
        {
            ASSERT_TRUE (shown->isShowing());
        }
        // Destroys the editor with the pop-up still open. The message loop then runs what was
        // deferred, so a late callback into the dead editor would be hit in this round.
        made.reset();
        runMessageLoop (5);

        ASSERT_EQ (app->getActiveEditor(), nullptr);
        ASSERT_EQ (app->getController().getEditor(), nullptr);
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        ASSERT_FALSE (app->getMidiLearnHandler()->isLearning());
        ASSERT_EQ (app->getTuner().getParameterValue (Ferrox::GuitarTuner::statusParameter), 0.0f);
        for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        {
            if (auto* module = app->getController().getModule (slot); module != nullptr)
            {
                // The modules stay with the controller from round to round. A panel that still has
                // a parent here would mean that some component of the closed editor survives.
                ASSERT_EQ (module->getPanel()->getParentComponent(), nullptr) << "slot " << slot;
            }
        }
    }
    runMessageLoop (30);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
}
} // namespace
} // namespace EditorTest
