// How long creating an instance of the built VST3 plug-in holds the host's
// message thread, through JUCE's VST3 hosting: the first instance of a fresh
// process (which loads the library, each one measured in a process of its
// own) and later ones beside a live instance. "Created" is the creation
// alone; "Prepared" adds what a host does next on the same thread (the bus
// layout, prepareToPlay and one block). The counters give the slowest and the
// fastest creation in milliseconds. FERROX_BENCH_VST3 names another bundle
// (another build's) in place of this build's.
#include "bench/support/ChildProcess.h"
#include "bench/support/StagedEnvironment.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#ifndef FERROX_VST3_BUNDLE
#error "the benchmark needs the path of the built plug-in"
#endif

namespace
{
using Clock = std::chrono::steady_clock;

juce::String bundlePath()
{
    const char* other = std::getenv ("FERROX_BENCH_VST3");
    return other != nullptr ? juce::String (other) : juce::String (FERROX_VST3_BUNDLE);
}

/** The plug-in's description as a host's scan gives it and keeps it: scanned
    once, in a process of its own, so that this one has not loaded the
    library. */
const juce::PluginDescription& description()
{
    static const juce::PluginDescription scanned = []
    {
        juce::PluginDescription d;
        int fds[2];
        if (::pipe (fds) != 0)
            return d;
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close (fds[0]);
            const juce::ScopedJuceInitialiser_GUI juce;
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundlePath());
            if (found.size() == 1)
            {
                const auto text = found[0]->createXml()->toString();
                const auto length = static_cast<std::size_t> (text.getNumBytesAsUTF8());
                if (::write (fds[1], text.toRawUTF8(), length) != static_cast<ssize_t> (length))
                    ::_exit (1);
            }
            ::_exit (0);
        }
        ::close (fds[1]);
        juce::MemoryOutputStream text;
        char buffer[4096];
        for (ssize_t n; (n = ::read (fds[0], buffer, sizeof buffer)) > 0;)
            text.write (buffer, static_cast<std::size_t> (n));
        ::close (fds[0]);
        int status = 0;
        ::waitpid (child, &status, 0);
        if (const auto xml = juce::parseXML (text.toString()))
            d.loadFromXml (*xml);
        return d;
    }();
    return scanned;
}

/** Creates an instance (and, when prepared, sets it up and plays a block);
    the seconds it took, or -1 when there is no instance. */
double timedCreation (
    juce::VST3PluginFormat& format, bool prepared, std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    const auto start = Clock::now();
    juce::String error;
    instance = format.createInstanceFromDescription (description(), 48000.0, 512, error);
    if (instance == nullptr)
        return -1.0;
    if (prepared)
    {
        instance->setPlayConfigDetails (2, 2, 48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    }
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** A later creation (a function of its own, for profiles). */
[[gnu::noinline]] double timedLaterCreation (
    juce::VST3PluginFormat& format, bool prepared, std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    return timedCreation (format, prepared, instance);
}

struct Extremes
{
    double slowest = 0.0, fastest = 1e9;

    void add (double seconds)
    {
        slowest = std::max (slowest, seconds);
        fastest = std::min (fastest, seconds);
    }

    void report (benchmark::State& state) const
    {
        state.counters["max_ms"] = slowest * 1e3;
        state.counters["min_ms"] = fastest * 1e3;
    }
};

void firstInstance (benchmark::State& state, bool prepared)
{
    FerroxBench::stagedEnvironment (FERROX_STAGED_DATA_DIR);
    description();
    Extremes extremes;
    for (auto _ : state)
    {
        const double seconds = FerroxBench::inChildProcess (
            [prepared]
            {
                const juce::ScopedJuceInitialiser_GUI juce;
                juce::VST3PluginFormat format;
                std::unique_ptr<juce::AudioPluginInstance> instance;
                const double s = timedCreation (format, prepared, instance);
                instance.reset();
                return s;
            });
        if (seconds < 0.0)
        {
            state.SkipWithError ("no instance");
            return;
        }
        state.SetIterationTime (seconds);
        extremes.add (seconds);
    }
    extremes.report (state);
}

void laterInstance (benchmark::State& state, bool prepared)
{
    FerroxBench::stagedEnvironment (FERROX_STAGED_DATA_DIR);
    description();
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> first, later;
    if (timedCreation (format, true, first) < 0.0)
    {
        state.SkipWithError ("no instance");
        return;
    }
    Extremes extremes;
    for (auto _ : state)
    {
        const double seconds = timedLaterCreation (format, prepared, later);
        if (seconds < 0.0)
        {
            state.SkipWithError ("no instance");
            return;
        }
        state.SetIterationTime (seconds);
        extremes.add (seconds);
        state.PauseTiming();
        later.reset();
        // What the instance posted to the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        state.ResumeTiming();
    }
    extremes.report (state);
}
} // namespace

BENCHMARK_CAPTURE (firstInstance, Created, false)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK_CAPTURE (firstInstance, Prepared, true)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK_CAPTURE (laterInstance, Created, false)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK_CAPTURE (laterInstance, Prepared, true)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
