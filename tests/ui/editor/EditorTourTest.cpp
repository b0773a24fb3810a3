// Every view, selector, pop-up and dialog of the window over the product's
// own models, at the three sizes of the resize button, for a person to look
// at: written as tour-<width>-<name>.png into the screenshot folder.
#include "app/CorvexModuleRegistry.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/cabinet/CabinetComponent.h"
#include "ui/editor/FooterComponent.h"
#include "ui/editor/MidiSettingsComponent.h"
#include "ui/editor/SlotViews.h"

using Ferrox::String;
using Ferrox::Variant;

namespace EditorTest
{
namespace
{
// One application and one editor serve the three widths, so each pass has to leave the editor
// without an open selector, pop-up or dialog before the next begins. Apart from the count at the
// end, the only check is that a saved picture is as wide as the component it shows; the rest is
// left to the eye.
TEST_F (EditorWindowTest, ATourOfEveryViewAndDialogAtEachSize)
{
    auto app = FerroxTest::makeApplication (48000.0, 256, getModuleRegistrations());
    auto editor = openEditor (*app);
    int pictures = 0;
    for (const int width : { 800, 1200, 1600 })
    {
        // Integer arithmetic is exact for these widths: 800 gives 450, 1200 gives 675 and 1600
        // gives 900.
        const int height = width * 9 / 16;
        FerroxGuiTest::DesktopWindow window (*editor, width, height);
        auto& footer = editor->getFooter();
        // Refreshes the editor and lets the message loop run before the picture is taken, so that
        // work posted by the last click is in it. Without a component the whole editor is shot.
        const auto shoot = [&] (const juce::String& name, juce::Component* c = nullptr)
        {
            editor->tick (true);
            runMessageLoop (25);
            auto& shown = c != nullptr ? *c : static_cast<juce::Component&> (*editor);
            const auto image = FerroxGuiTest::saveScreenshot (shown, "tour-" + juce::String (width) + "-" + name, 1.0f);
            EXPECT_EQ (image.getWidth(), shown.getWidth()) << name;
            ++pictures;
        };

        const char* const views[] = { "stompboxes", "amplifier", "cabinet", "effects" };
        for (int v = 0; v < 4; ++v)
        {
            editor->setView (v);
            shoot (views[v]);
        }
        auto& cabinet = dynamic_cast<CabinetComponent&> (editor->getView (CorvexAudioApplicationEditor::cabinet));
        editor->setView (CorvexAudioApplicationEditor::cabinet);
        cabinet.getStage (1).externalSourceSwitch.triggerClick();
        shoot ("cabinet-external");
        // Takes back the click on the external switch, so the next width starts from the same
        // cabinet source.
        editor->getUndoButton().triggerClick();

        // View 2, the cabinet, is left out because neither branch below fits it.
        for (const int v : { 0, 1, 3 })
        {
            editor->setView (v);
            ModelSelectorComponent* selector = nullptr;
            // The stompbox and effects views are columns. For the amplifier this pointer cast
            // gives null and the other branch runs, where the cast by reference would throw on a
            // view of another type.
            if (auto* columns = dynamic_cast<ModuleColumnsComponent*> (&editor->getView (v)))
            {
                columns->getSelectButton (0).triggerClick();
                selector = &columns->getModelSelector();
            }
            else
            {
                auto& amp = dynamic_cast<AmplifierComponent&> (editor->getView (v));
                amp.getSelectButton().triggerClick();
                selector = &amp.getModelSelector();
            }
            shoot (juce::String ("selector-") + views[v]);
            selector->close();
        }

        editor->setView (CorvexAudioApplicationEditor::amplifier);
        // Hides the pop-up again after its picture, so it does not lie over the next one.
        const auto popup = [&] (juce::Component& c, const juce::String& name)
        {
            c.setVisible (true);
            shoot (name);
            c.setVisible (false);
            runMessageLoop (20);
        };
        popup (footer.getTunerView(), "tuner");
        footer.toggleMiniTuner();
        shoot ("mini-tuner");
        footer.toggleMiniTuner();
        popup (footer.getInputLevelView(), "input-level");
        footer.getMidiSettingsView().showGlobalBindings();
        popup (footer.getMidiSettingsView(), "midi-global");
        footer.getMidiSettingsView().showPresetBindings();
        popup (footer.getMidiSettingsView(), "midi-preset");
        popup (editor->getUpdatedVersionView(), "version");

        // Parameter 192 is the output level. The learn window is shot on its own, and the picture
        // is skipped if there is none.
        app->requestMidiLearn (1, 192, 0.0f, 1.0f, Variant(), false, nullptr);
        editor->tick (true);
        runMessageLoop (60);
        if (auto* learn = footer.getMidiLearnWindow())
            shoot ("midi-learn", learn);
        app->cancelMidiLearn();
        editor->tick (true);

        // The bank and preset dialogs and the message boxes, in the window.
        editor->getPresetController().addPreset();
        shoot ("dialog-new-preset");
        editor->getDialog()->exitModalState (0);
        editor->getPresetController().addBank();
        editor->getDialog()->getTextEditor ("BankName")->setText ("");
        // Confirming the dialog with an empty bank name is what brings up the message box for the
        // next picture.
        editor->getDialog()->exitModalState (1);
        runMessageLoop (40);
        shoot ("dialog-error");
        if (auto* error = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            error->exitModalState (0);
        runMessageLoop (40);
        // The bank dialog can still be there once the error is dismissed; it is ended too, or it
        // would stay over the next width's pictures.
        if (auto* retry = editor->getDialog())
            retry->exitModalState (0);
        runMessageLoop (40);
    }
    EXPECT_GT (pictures, 0);
}
} // namespace
} // namespace EditorTest
