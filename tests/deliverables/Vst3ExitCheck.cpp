// A host that never unloads its plug-ins, as many do:
//   ferrox_vst3_exit_check delete|exit-handler <signal folder>
// scans the built VST3 plug-in through JUCE's VST3 hosting and says
// "scanned"; once the file "create" is in the folder it makes an instance
// and plays, and once "go" is there too (the driver makes them, the second
// after the plug-in's online layer was heard from) it plays on and then,
// with "delete", deletes the instance and returns from main; with
// "exit-handler", returns from main and deletes the instance in an exit
// handler of its own, registered after the scan, before the instance was
// made. JUCE is never shut down, so the library is still loaded when the
// process ends and its own objects end with it. The driver checks the
// status the process really ends with.
#include "Vst3Playing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>

#ifndef FERROX_VST3_BUNDLE
#error "the check needs the path of the built plug-in"
#endif

namespace
{
std::unique_ptr<juce::AudioPluginInstance> leftForExit;

void deleteLeftInstance()
{
    leftForExit.reset();
}

/** Runs the message loop (and plays, once there is an instance) until the
    file exists; false after a minute without it. */
bool waitForFile (const juce::File& file, juce::AudioPluginInstance* plugin);

/** Plays seconds of a sine; false when the output is not finite. */
bool play (juce::AudioPluginInstance& plugin, double seconds)
{
    return std::isfinite (playSine (plugin, seconds));
}

bool waitForFile (const juce::File& file, juce::AudioPluginInstance* plugin)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (!file.existsAsFile())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            std::fprintf (stderr, "no %s after 60 s\n", file.getFileName().toRawUTF8());
            return false;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        if (plugin != nullptr)
            play (*plugin, 0.02);
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string way = argc == 3 ? argv[1] : "";
    if (way != "delete" && way != "exit-handler")
    {
        std::fprintf (stderr, "usage: ferrox_vst3_exit_check delete|exit-handler <signal folder>\n");
        return 2;
    }
    const juce::File signals (juce::String::fromUTF8 (argv[2]));

    // Never shut down: JUCE's module cache keeps the plug-in's library loaded.
    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, FERROX_VST3_BUNDLE);
    if (found.size() != 1)
    {
        std::fprintf (stderr, "the bundle holds %d plug-ins\n", found.size());
        return 1;
    }
    std::printf ("scanned\n");
    std::fflush (stdout);
    if (!waitForFile (signals.getChildFile ("create"), nullptr))
        return 1;

    // After the scan, so that it runs before the library's own statics end.
    if (way == "exit-handler")
        std::atexit (deleteLeftInstance);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no instance: %s\n", error.toRawUTF8());
        return 1;
    }
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 512);
    if (!play (*plugin, 2.0))
    {
        std::fprintf (stderr, "the output was not finite\n");
        return 1;
    }
    if (!waitForFile (signals.getChildFile ("go"), plugin.get()) || !play (*plugin, 1.0))
        return 1;
    plugin->releaseResources();

    if (way == "exit-handler")
        leftForExit = std::move (plugin);
    else
    {
        plugin.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
    std::printf ("returning\n");
    std::fflush (stdout);
    return 0;
}
