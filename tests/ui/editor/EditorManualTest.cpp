/*
 * Holds the user manual to the running program. The first and last tests press the manual button
 * with openDocument replaced, so no viewer starts, and watch which file is asked for or which
 * message box appears. The tests between search the manual's source for wording built from live
 * values: menu items, MIDI action names, the result of swap clicks, gains in decibels. A change in
 * the program therefore fails here until the manual's wording matches again.
 */
#include "dsp/utilities/OutputCeiling.h"
#include "programs/MidiBinding.h"
#include "programs/MidiLearnHandler.h"
#include "programs/PluginProperties.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/ScriptedPrompter.h"
#include "ui/editor/FooterComponent.h"
#include "ui/editor/MidiSettingsComponent.h"
#include "ui/editor/SlotViews.h"

using namespace EditorTest;

TEST_F (EditorWindowTest, TheManualButtonOpensTheDocumentsCopyElseTheInstalledOne)
{
    const juce::File installed (juce::String (std::getenv ("FERROX_COMMON_APPLICATION_DATA_DIR"))
        + "/Varro/Mirelle/Oskel Varden/Manual/Varro Mirelle - Oskel Varden - User Manual.pdf");
    const juce::File documents (juce::String (std::getenv ("FERROX_DOCUMENTS_DIR"))
        + "/Varro/Mirelle/Oskel Varden/Manual/Varro Mirelle - Oskel Varden - User Manual.pdf");
    // The build stages the manual with the data.
    ASSERT_TRUE (installed.existsAsFile());
    EXPECT_TRUE (installed.loadFileAsString().startsWith ("%PDF-"));
    // deleteFile also succeeds when there is no such file, so the first click is sure to find only
    // the installed copy.
    ASSERT_TRUE (documents.deleteFile());

    auto app = makeApplication();
    FerroxTest::ScriptedPrompter prompter;
    juce::Array<juce::File> opened;
    CorvexAudioApplicationEditor::Environment environment;
    environment.openDocument = [&] (const juce::File& file, std::function<void (bool)> outcome)
    {
        opened.add (file);
        outcome (file.existsAsFile());
    };
    // The editor's surroundings hold a bare pointer to the prompter and a reference to the list;
    // both are declared before the editor, so they outlive it.
    environment.prompter = &prompter;
    auto editor = openEditor (*app, environment);

    editor->buttonClicked (&editor->getUserManualButton());
    ASSERT_TRUE (documents.getParentDirectory().createDirectory());
    ASSERT_TRUE (documents.replaceWithText ("%PDF-1.4 the user's own copy"));
    editor->buttonClicked (&editor->getUserManualButton());

    // The order counts: the first click came with no documents copy, the second after one was
    // written, so the choice has to be made at each click and not kept from the first.
    EXPECT_EQ (opened, (juce::Array<juce::File> { installed, documents }));
    EXPECT_EQ (prompter.numOpenMessages(), 0);
    ASSERT_TRUE (documents.deleteFile());
}

namespace
{
/** The texts of a menu: its items, section headers and submenus, and theirs. */
void collectItems (const juce::PopupMenu& menu, juce::StringArray& texts)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.text.isEmpty())
            continue;
        // A text already listed is not added again, yet its submenu is still walked, since two
        // items may share a text over different contents.
        texts.addIfNotAlreadyThere (item.text);
        if (item.subMenu != nullptr)
            collectItems (*item.subMenu, texts);
    }
}
} // namespace

TEST_F (EditorWindowTest, TheManualNamesTheMenuItemsAndMidiActionsTheWindowOffersAndNoOthers)
{
    const auto manual = juce::File (FERROX_USER_MANUAL_SOURCE).loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty());
    auto app = makeApplication (true);
    auto editor = openEditor (*app);

    // Every item of the preset menu and of TUNER's menu, by its own text.
    juce::StringArray items;
    editor->updatePresetSelector (false);
    collectItems (*editor->getPresetSelector().getRootMenu(), items);
    auto& footer = editor->getFooter();
    collectItems (footer.getViewButton (FooterComponent::tunerButton).getConfigurationMenu(), items);
    // The presets and banks are the user's own.
    items.removeString ("01 Driftwood Unschuldig");
    items.removeString ("Default");
    // Guards the loop below, which would pass on an empty list: these items must have been
    // collected before the manual is searched for each one.
    for (const char* item : { "Rename", "Revert", "Save", "New Bank...", "Copy", "Paste", "New Preset", "Sign In...",
             "MIDI Learn - Global", "Toggle Mini Tuner" })
        EXPECT_TRUE (items.contains (item)) << item;
    for (const auto& item : items)
        EXPECT_TRUE (manual.contains (item)) << "the manual does not name the menu item " << item;

    // The MIDI actions: those of the table and the one the preset name learns.
    juce::StringArray offered;
    footer.getMidiSettingsView().showGlobalBindings();
    for (const auto& entry : footer.getMidiSettingsView().getSpecialTable().getEntries())
        offered.add (entry.name.toJuceString());
    offered.add (
        Ferrox::MidiLearnHandler::getSpecialActionName (Ferrox::MidiBinding::presetUserSelected).toJuceString());
    EXPECT_EQ (offered.size(), 5) << offered.joinIntoString (", ");
    // Walks the ids as one unbroken run, both ends included. The comparison fails both ways: on an
    // action the window offers and the manual leaves out, and on one the manual names and the
    // window lacks.
    for (std::int32_t id = Ferrox::MidiBinding::presetNext; id <= Ferrox::MidiBinding::tapTempo; ++id)
    {
        const auto name = Ferrox::MidiLearnHandler::getSpecialActionName (id).toJuceString();
        EXPECT_EQ (manual.contains (name), offered.contains (name)) << name;
    }
}

// The manual's example of the swap button is what the button does: a move
// of one slot's model, the models between closing up.
TEST_F (EditorWindowTest, TheManualsSwapExampleIsWhatTheSwapButtonsDo)
{
    const auto manual = juce::File (FERROX_USER_MANUAL_SOURCE).loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty());
    auto app = makeApplication();
    auto& controller = app->getController();
    const Corvex::Model::Value models[]
        = { Corvex::Model::DadiDaR7, Corvex::Model::DizivoriDozuzeror, Corvex::Model::ZivOroraVereva };
    StompboxesComponent view (*app, "StompboxesView");
    // Puts A, B and C back in the slots first, so each call starts from the same order and the
    // second does not build on the first one's result.
    const auto after = [&] (int first, int second)
    {
        for (int k = 0; k < 3; ++k)
            controller.setModule (models[k], k);
        view.refreshModuleEditors();
        // triggerClick only posts the click. Both are delivered, in this order, when the message
        // loop runs below; slots read before that would still show A, B, C.
        view.getSwapButton (first).triggerClick();
        view.getSwapButton (second).triggerClick();
        runMessageLoop (20);
        juce::StringArray letters;
        // Reads the slots in order. An empty slot adds no letter, so a lost model shortens the
        // text and the manual no longer matches.
        for (int k = 0; k < 3; ++k)
            for (int m = 0; m < 3; ++m)
                if (controller.getModule (k) != nullptr && controller.getModule (k)->getModel() == models[m])
                    letters.add (juce::String::charToString (static_cast<juce::juce_wchar> ('A' + m)));
        return letters.joinIntoString (", ");
    };
    // Button indices count from 0 and the manual's slots from 1, so (0, 2) is slots 1 then 3. A
    // plain exchange would read C, B, A in both orders; trying both tells it from a move.
    const auto example = "with A, B, C in the three slots, slots 1 then 3 give " + after (0, 2)
        + ", and slots 3 then 1 give " + after (2, 0);
    EXPECT_TRUE (manual.contains (example)) << example;
    FerroxTest::settle (*app);
}

TEST_F (EditorWindowTest, TheManualGivesTheInputStagesGainTheCeilingAndWhatInputIs)
{
    const auto manual = juce::File (FERROX_USER_MANUAL_SOURCE).loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty());
    // INPUT at 0 dB ("InputLevel" 0.5) and the ceiling, in whole dB.
    const auto inputStage = juce::roundToInt (20.0 * std::log10 (CorvexAudioApplication::inputGainFor (0.5)));
    EXPECT_TRUE (manual.contains ("The input stage adds " + juce::String (inputStage) + " dB to the level INPUT shows"))
        << inputStage;
    // The ceiling is a linear gain, turned into decibels and rounded: 2.0 would give 6.02 and be
    // looked up as +6.
    const auto ceiling = juce::roundToInt (20.0 * std::log10 (Ferrox::OutputCeiling::ceiling));
    EXPECT_TRUE (manual.contains ("louder than +" + juce::String (ceiling) + " dBFS")) << ceiling;

    // INPUT is the session's: no host parameter carries it.
    auto app = makeApplication();
    for (auto* parameter : app->getParameters())
        EXPECT_FALSE (parameter->getName (100).containsIgnoreCase ("input")) << parameter->getName (100);
    EXPECT_TRUE (manual.contains ("it is no host parameter, so a host can neither see nor automate it"));
}

TEST_F (EditorWindowTest, TheManualsMessageBoxShowsItsWholePathAtEachSize)
{
    const auto installed = PluginProperties::getInstance().getInstalledUserManualFile().toJuceFile();
    auto app = makeApplication();
    CorvexAudioApplicationEditor::Environment environment;
    // Reports failure whatever the file. No prompter is set either, so the message comes up as a
    // real modal AlertWindow that can be measured.
    environment.openDocument = [] (const juce::File&, std::function<void (bool)> outcome) { outcome (false); };
    auto editor = openEditor (*app, environment);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    for (const double scale : { 0.5, 0.75, 1.0 })
    {
        window.getWindow().setSize (juce::roundToInt (1600 * scale), juce::roundToInt (900 * scale));
        editor->setSize (juce::roundToInt (1600 * scale), juce::roundToInt (900 * scale));
        runMessageLoop (40);
        editor->buttonClicked (&editor->getUserManualButton());
        runMessageLoop (40);
        juce::AlertWindow* box = nullptr;
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                box = alert;
        ASSERT_NE (box, nullptr) << scale;
        EXPECT_TRUE (box->getDescription().contains (installed.getFullPathName())) << box->getDescription();
        // Whole in the window, which shows all of it.
        EXPECT_TRUE (editor->getScreenBounds().contains (box->getScreenBounds()))
            << scale << " " << box->getScreenBounds().toString();
        FerroxGuiTest::saveScreenshot (*editor, "manual-not-opened@" + juce::String (scale), 1.0f);
        // Closes the box and lets the loop finish it before the next size; otherwise the next pass
        // could find this one still modal and measure it against the resized window.
        box->exitModalState (0);
        runMessageLoop (40);
    }
}
