// What failed away from any dialog, said by the window in an alert of its
// own: once when it opens for what happened before, once when it happens
// while the window is open.
#include "programs/MidiBinding.h"
#include "programs/MidiLearnHandler.h"
#include "programs/PluginProperties.h"
#include "programs/ProgramBankPersistenceManager.h"
#include "tests/support/FileContent.h"
#include "tests/ui/editor/EditorTestSupport.h"

#include <string>
#include <vector>

using namespace EditorTest;
using Ferrox::MidiBinding;

namespace
{
/** The messages of the modal alert windows, oldest first (an alert window
    describes itself as its title, a full stop and its message). */
std::vector<std::string> openAlerts()
{
    std::vector<std::string> texts;
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents() - 1; i >= 0; --i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            texts.push_back (alert->getDescription().toStdString());
    return texts;
}

void dismissAlerts()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents() - 1; i >= 0; --i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            alert->exitModalState (0);
    runMessageLoop (60);
}

void learnGlobally (CorvexAudioApplication& app, std::int32_t target, int controller)
{
    app.requestMidiLearn (MidiBinding::globalScope, target, 0.0f, 1.0f, {}, false, nullptr);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 127), 0);
    app.processBlock (buffer, midi);
    // As the application's timer completes it.
    app.getMidiLearnHandler()->handlePendingLearn();
}

std::vector<std::string> loadMenuBanks (CorvexAudioApplicationEditor& editor)
{
    editor.updatePresetSelector (false);
    std::vector<std::string> banks;
    for (juce::PopupMenu::MenuItemIterator it (*editor.getPresetSelector().getRootMenu()); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text != "Current preset"
            && it.getItem().text != "Current bank")
            banks.push_back (it.getItem().text.toStdString());
    return banks;
}
} // namespace

TEST_F (EditorWindowTest, ABankFileThatCannotBeReadIsSaidOnceWhenTheWindowOpens)
{
    // Mine.bank as the product writes it, and a Default.bank cut short.
    std::string mine;
    {
        auto writer = makeApplication();
        Ferrox::ProgramBank bank (writer->getProgramBankAggregator().getCurrentBank());
        bank.setName (Ferrox::String ("Mine"));
        ASSERT_TRUE (Ferrox::JSONProgramBankPersistenceManager()
                         .saveInFolder (Ferrox::File (Ferrox::String (banksFolder().string())), bank)
                         .wasOk());
        mine = FerroxTest::readFile (banksFolder() / "Mine.bank");
    }
    ASSERT_GT (mine.size(), 3000u);
    const auto damaged = banksFolder() / "Default.bank";
    FerroxTest::writeFile (damaged, mine.substr (0, 3000));

    auto app = makeApplication();
    auto editor = openEditor (*app);
    auto window = std::make_unique<FerroxGuiTest::DesktopWindow> (*editor, 1200, 675);
    runMessageLoop (200);

    const auto alerts = openAlerts();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0],
        "Error. The bank file \"" + damaged.string()
            + "\" cannot be read (Expected ':' char.): its presets are not in the preset menu, and the file is left "
              "as it is.");
    dismissAlerts();
    runMessageLoop (200);
    EXPECT_TRUE (openAlerts().empty()) << "said once";
    EXPECT_EQ (loadMenuBanks (*editor), std::vector<std::string> { "Mine" });
    EXPECT_EQ (FerroxTest::readFile (damaged), mine.substr (0, 3000));

    // Another window on the same instance has nothing more to say.
    window.reset();
    editor.reset();
    auto again = openEditor (*app);
    FerroxGuiTest::DesktopWindow secondWindow (*again, 1200, 675);
    runMessageLoop (200);
    EXPECT_TRUE (openAlerts().empty());

    // The alert of a new instance at each size of the window, pictured.
    for (const int width : { 800, 1200, 1600 })
    {
        auto other = makeApplication();
        auto shown = openEditor (*other);
        FerroxGuiTest::DesktopWindow sized (*shown, width, width * 9 / 16);
        runMessageLoop (200);
        EXPECT_EQ (openAlerts().size(), 1u) << width;
        FerroxGuiTest::saveScreenshot (*shown, "notice-unreadable-bank-" + juce::String (width), 1.0f);
        dismissAlerts();
    }
}

TEST_F (EditorWindowTest, AGlobalBindingsSaveThatFailsWhileTheWindowIsOpenIsSaidOnce)
{
    const auto file = PluginProperties::getInstance().getGlobalMidiBindingsFile().getFullPathName().toStdString();
    std::filesystem::remove_all (file);
    auto app = makeApplication();
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    runMessageLoop (100);
    ASSERT_TRUE (openAlerts().empty());

    // A folder in the file's place: no save can replace it.
    std::filesystem::create_directories (file);
    learnGlobally (*app, MidiBinding::presetNext, 64);
    learnGlobally (*app, MidiBinding::presetPrevious, 65);
    runMessageLoop (200);
    EXPECT_EQ (openAlerts(),
        std::vector<std::string> {
            "Error. The global MIDI bindings could not be saved, so they are lost when the program "
            "ends.\nError writing file: "
            + file + " (Is a directory)" });
    dismissAlerts();
    std::filesystem::remove (file);
}
