// How long a host that has loaded none of the plug-in's dependencies takes
// to load the built plug-in's library (with everything it needs, and its
// static initialisers): once per fresh process, which links no JUCE and no
// network library. FERROX_BENCH_VST3 names another bundle in place of this
// build's. The counters give the slowest and the fastest load in
// milliseconds.
#include "bench/support/ChildProcess.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>

#ifndef FERROX_VST3_BUNDLE
#error "the benchmark needs the path of the built plug-in"
#endif

namespace
{
std::string libraryPath()
{
    const char* other = std::getenv ("FERROX_BENCH_VST3");
    const std::filesystem::path bundle = other != nullptr ? other : FERROX_VST3_BUNDLE;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (bundle / "Contents"))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            return entry.path().string();
    return {};
}

void firstLoad (benchmark::State& state)
{
    const auto path = libraryPath();
    double slowest = 0.0, fastest = 1e9;
    for (auto _ : state)
    {
        const double seconds = FerroxBench::inChildProcess (
            [&path]
            {
                const auto start = std::chrono::steady_clock::now();
                void* library = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
                const auto end = std::chrono::steady_clock::now();
                return library != nullptr ? std::chrono::duration<double> (end - start).count() : -1.0;
            });
        if (seconds < 0.0)
        {
            state.SkipWithError ("the library did not load");
            return;
        }
        slowest = std::max (slowest, seconds);
        fastest = std::min (fastest, seconds);
        state.SetIterationTime (seconds);
    }
    state.counters["max_ms"] = slowest * 1e3;
    state.counters["min_ms"] = fastest * 1e3;
}
BENCHMARK (firstLoad)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
