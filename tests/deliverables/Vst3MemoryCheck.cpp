// What the plug-in costs a host in resident memory:
//   ferrox_vst3_memory_check [instances] [effects]
// loads the built VST3 plug-in through JUCE's VST3 hosting, makes one
// instance and plays it, then more playing instances (four in all unless
// told), then deletes every one of them, and prints the resident size at
// each step with what it added or gave back, then makes one instance again.
// Each instance plays the default program for 2 s, or with "effects" every
// effect slot of it switched on for 30 s (the delay and the reverb fill their
// memories). The exit status says whether the figures meet their targets:
// loading and one playing instance add at most 60 MB, each further playing
// instance at most 10 MB, and the instance made after deleting every one adds
// at most 2 MB (it takes what they left to the heap, which is the host's to
// keep or hand back).
#include "Vst3Playing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef FERROX_VST3_BUNDLE
#error "the check needs the path of the built plug-in"
#endif

namespace
{
/** The process's resident size in MB. */
double residentMB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/** Plays seconds of a sine; false when the output is not finite. */
bool play (juce::AudioPluginInstance& plugin, double seconds)
{
    return std::isfinite (playSine (plugin, seconds));
}

/** Lets the message thread run what the plug-in posted to it. */
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
}

/** A new instance, set up to play at 48 kHz in blocks of 512; null (and a
    line on stderr) when there is none. */
std::unique_ptr<juce::AudioPluginInstance> makePlayingInstance (
    juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no instance: %s\n", error.toRawUTF8());
        return nullptr;
    }
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    return plugin;
}

/** Switches on the four effect slots ("EFX1 P1" to "EFX4 P1", their "Status"). */
void switchEffectsOn (juce::AudioPluginInstance& plugin)
{
    for (auto* parameter : plugin.getParameters())
        for (int slot = 1; slot <= 4; ++slot)
            if (parameter->getName (100) == "EFX" + juce::String (slot) + " P1")
                parameter->setValueNotifyingHost (1.0f);
}
} // namespace

int main (int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi (argv[1]) : 4;
    const bool effects = argc > 2 && std::string (argv[2]) == "effects";
    if (count < 2 || (argc > 2 && !effects))
    {
        std::fprintf (stderr, "usage: ferrox_vst3_memory_check [instances, at least 2] [effects]\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    settle();
    const double base = residentMB();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, FERROX_VST3_BUNDLE);
    if (found.size() != 1)
    {
        std::fprintf (stderr, "the bundle holds %d plug-ins\n", found.size());
        return 1;
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<double> after;
    for (int i = 0; i < count; ++i)
    {
        auto plugin = makePlayingInstance (format, *found[0]);
        if (plugin == nullptr)
            return 1;
        if (effects)
            switchEffectsOn (*plugin);
        if (!play (*plugin, effects ? 30.0 : 2.0))
        {
            std::fprintf (stderr, "the output of instance %d was not finite\n", i + 1);
            return 1;
        }
        settle();
        instances.push_back (std::move (plugin));
        after.push_back (residentMB());
    }
    // Every instance plays on, as in a host's session.
    for (auto& plugin : instances)
        play (*plugin, 0.5);
    const double peak = std::max (after.back(), residentMB());
    if (std::getenv ("DUMP_SMAPS"))
        std::system (("awk '/^[0-9a-f]+-/{name=$6} /^Rss:/{rss[name]+=$2} END{for(n in rss) if (rss[n]>500) print "
                      "rss[n], n}' /proc/"
            + std::to_string (getpid()) + "/smaps | sort -rn | head -25")
                         .c_str());

    for (auto& plugin : instances)
        plugin->releaseResources();
    instances.clear();
    settle();
    const double end = residentMB();
    {
        auto again = makePlayingInstance (format, *found[0]);
        if (again == nullptr)
            return 1;
        play (*again, 2.0);
        settle();
    }
    const double again = residentMB() - end;

    const double first = after.front() - base;
    double further = 0.0;
    std::printf ("%s\n", effects ? "every effect slot on, 30 s each" : "the default program, 2 s each");
    std::printf ("resident before loading the bundle: %.1f MB\n", base);
    std::printf ("loading the bundle and one playing instance: +%.1f MB\n", first);
    for (int i = 1; i < count; ++i)
    {
        const double added = after[static_cast<std::size_t> (i)] - after[static_cast<std::size_t> (i) - 1];
        further = std::max (further, added);
        std::printf ("playing instance %d: +%.1f MB\n", i + 1, added);
    }
    const double added = peak - base;
    const double returned = peak - end;
    std::printf ("all %d instances: +%.1f MB; deleting them returned %.1f MB (%.0f %%)\n", count, added, returned,
        added > 0.0 ? 100.0 * returned / added : 0.0);
    std::printf ("one instance made again: +%.1f MB\n", again);
    std::fflush (stdout);

    bool ok = true;
    const auto check = [&ok] (bool holds, const char* what)
    {
        if (!holds)
        {
            std::fprintf (stderr, "over the limit: %s\n", what);
            ok = false;
        }
    };
    check (first <= 60.0, "loading and one instance add at most 60 MB");
    check (further <= 10.0, "each further instance adds at most 10 MB");
    check (again <= 2.0, "an instance made after deleting every one adds at most 2 MB");
    return ok ? 0 : 1;
}
