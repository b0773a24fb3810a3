// Where an installed plug-in takes its data from:
//   ferrox_vst3_data_check <bundle> <data folder>
// loads the VST3 bundle through JUCE's VST3 hosting, makes an instance,
// plays it and opens its editor (whose panels read the models' resource
// archives), then lists the files below the data folder that the process
// holds open. The exit status is 0 when it
// holds some, 1 when it holds none (the plug-in looked elsewhere).
#include "Vst3Playing.h"

#include <cstdio>
#include <filesystem>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: ferrox_vst3_data_check <bundle> <data folder>\n");
        return 2;
    }
    const std::string data = std::filesystem::canonical (argv[2]).string() + "/";

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, argv[1]);
    if (found.size() != 1)
    {
        std::fprintf (stderr, "the bundle holds %d plug-ins\n", found.size());
        return 2;
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no instance: %s\n", error.toRawUTF8());
        return 2;
    }
    plugin->prepareToPlay (48000.0, 512);
    playSine (*plugin, 0.5);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    int held = 0;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink (entry.path(), ignored).string();
        if (target.rfind (data, 0) == 0)
        {
            std::printf ("%s\n", target.c_str());
            ++held;
        }
    }
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
    return held > 0 ? 0 : 1;
}
