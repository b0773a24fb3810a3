// Draws the pictures of the user manual from the program's own screens: the
// standalone program's window on its default preset (its input unmuted, so
// that its header shows "I/O SETUP"), each view and pop-up,
// written as PNG files without alpha (which the PDF takes as they are). No display is needed (nor used): the window is
// drawn into images, as the editor tests' screenshots are.
//
//     ferrox_manual_pictures <staged data folder> <work folder> <pictures folder>
//
// The work folder stands in for the user's folders, so that nothing of the
// user who builds is read or written.
#include "app/CorvexAudioApplication.h"
#include "ui/cabinet/CabinetComponent.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"
#include "ui/editor/FooterComponent.h"
#include "ui/editor/InputLevelListenerComponent.h"
#include "ui/editor/MidiSettingsComponent.h"
#include "ui/editor/SlotViews.h"
#include "ui/editor/TunerViews.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
/** The size the pictures are drawn at: the window at three quarters. */
constexpr int pictureWidth = 1200;
constexpr int pictureHeight = 675;

/** Each folder the program reads or writes, below the work folder; the data
    from the staged folder. */
void setFolders (const juce::File& data, const juce::File& work)
{
    const std::pair<const char*, const char*> folders[] = {
        { "FERROX_HOME_DIR", "home" },
        { "FERROX_DOCUMENTS_DIR", "documents" },
        { "FERROX_DESKTOP_DIR", "desktop" },
        { "FERROX_MUSIC_DIR", "music" },
        { "FERROX_VIDEOS_DIR", "videos" },
        { "FERROX_PICTURES_DIR", "pictures" },
        { "FERROX_USER_APPLICATION_DATA_DIR", "settings" },
        { "FERROX_COMMON_DOCUMENTS_DIR", "common-documents" },
        { "FERROX_PROGRAMS_DIR", "programs" },
        { "FERROX_TEMP_DIR", "temp" },
    };
    for (const auto& [variable, name] : folders)
    {
        const auto folder = work.getChildFile (name);
        folder.createDirectory();
        setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
    }
    setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
    // Drawn into images only: no display, whatever the build runs under. An
    // empty DISPLAY would make JUCE try ":0.0"; this name no display has.
    setenv ("DISPLAY", ":none", 1);
    unsetenv ("WAYLAND_DISPLAY");
}

/** Runs every refresh of the component and of the editors in it, as their
    timers do while they are on screen. */
void refresh (juce::Component& c)
{
    if (auto* editor = dynamic_cast<Ferrox::juce_ext::AudioApplicationEditor*> (&c))
        editor->tick (true);
    for (auto* child : c.getChildren())
        if (child->isVisible())
            refresh (*child);
}

class Pictures
{
public:
    Pictures (juce::File folderToUse, CorvexAudioApplicationEditor& editorToUse)
        : folder (std::move (folderToUse)), editor (editorToUse)
    {
    }

    /** The window, or the part of it the component covers, as <name>.png. */
    bool take (const juce::String& name, juce::Component* part = nullptr)
    {
        for (int i = 0; i < 3; ++i)
        {
            refresh (editor);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        auto area = editor.getLocalBounds();
        if (part != nullptr)
            area = editor.getLocalArea (part, part->getLocalBounds()).expanded (12).getIntersection (area);
        const auto image = editor.createComponentSnapshot (area, true, 1.0f).convertedToFormat (juce::Image::RGB);
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::fprintf (stderr, "ferrox_manual_pictures: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return false;
        }
        return true;
    }

private:
    juce::File folder;
    CorvexAudioApplicationEditor& editor;
};

int drawPictures (const juce::File& folder)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    int failures = 0;
    {
        std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditorIfNeeded());
        auto* editor = dynamic_cast<CorvexAudioApplicationEditor*> (created.get());
        if (editor == nullptr)
        {
            std::fprintf (stderr, "ferrox_manual_pictures: the processor made no editor of its own\n");
            return 1;
        }
        editor->setSize (pictureWidth, pictureHeight);
        if (editor->getMissingResourcesLabel().isVisible())
        {
            std::fprintf (
                stderr, "ferrox_manual_pictures: %s\n", editor->getMissingResourcesLabel().getText().toRawUTF8());
            return 1;
        }
        // As the standalone program's window shows it once its input is
        // unmuted: its "I/O SETUP" button in the free space of the header.
        juce::TextButton ioSetupButton ("I/O SETUP");
        editor->addHostButton (ioSetupButton);
        const float s = static_cast<float> (editor->getWidth()) / CorvexAudioApplicationEditor::baseWidth;
        const auto area = CorvexAudioApplicationEditor::getHostButtonArea();
        const auto scaled = [s] (int v) { return juce::roundToInt (static_cast<float> (v) * s); };
        ioSetupButton.setBounds (
            scaled (area.getX()), scaled (area.getY()), scaled (area.getWidth()), scaled (area.getHeight()));
        Pictures pictures (folder, *editor);
        const auto take = [&] (const juce::String& name, juce::Component* part = nullptr)
        { failures += pictures.take (name, part) ? 0 : 1; };

        const char* const views[] = { "stompboxes", "amplifier", "cabinet", "effects" };
        for (int v = 0; v < 4; ++v)
        {
            editor->setView (v);
            take (juce::String ("view-") + views[v]);
        }

        // The model list of the first stompbox slot.
        editor->setView (CorvexAudioApplicationEditor::stompboxes);
        if (auto* columns = dynamic_cast<ModuleColumnsComponent*> (&editor->getView (0)))
        {
            columns->getSelectButton (0).triggerClick();
            take ("model-list");
            columns->getModelSelector().close();
        }

        editor->setView (CorvexAudioApplicationEditor::amplifier);
        auto& footer = editor->getFooter();
        const auto popUp = [&] (juce::Component& c, const juce::String& name)
        {
            c.setVisible (true);
            take (name, &c);
            c.setVisible (false);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        };
        popUp (footer.getTunerView(), "tuner");
        popUp (footer.getInputLevelView(), "input-level");
        footer.getMidiSettingsView().showGlobalBindings();
        popUp (footer.getMidiSettingsView(), "midi-settings");

        processor->editorBeingDeleted (editor);
    }
    processor->releaseResources();
    processor.reset();
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: ferrox_manual_pictures <staged data folder> <work folder> <pictures folder>\n");
        return 2;
    }
    const juce::File data (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File work (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    work.deleteRecursively();
    if (!work.createDirectory() || !folder.createDirectory())
    {
        std::fprintf (stderr, "ferrox_manual_pictures: cannot make the folders\n");
        return 1;
    }
    setFolders (data, work);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        result = drawPictures (folder);
    }
    work.deleteRecursively();
    return result;
}
