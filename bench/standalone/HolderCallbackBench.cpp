// The standalone holder's device callback (input muting, the player) around
// a processor that does nothing: 48 kHz, 512-sample blocks, one input and one
// output channel, as the program opens the default device.
#include "bench/support/RealTimeFactor.h"
#include "standalone/StandalonePluginHolder.h"
#include "tests/standalone/StandaloneTestSupport.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <juce_events/juce_events.h>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

class EmptyProcessor : public FerroxTest::TestProcessor
{
public:
    using FerroxTest::TestProcessor::TestProcessor;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { }
};

void runHolderCallback (benchmark::State& state, bool muted)
{
    ::setenv ("DISPLAY", ":65535", 1); // no window system needed
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", muted);
    FerroxTest::ProcessorLog log;
    Ferrox::juce_ext::StandalonePluginHolder::Factories factories;
    factories.processor = [&log]
    { return std::make_unique<EmptyProcessor> (log, FerroxTest::TestProcessor::Layout {}, std::vector<char> {}); };
    factories.deviceTypes = FerroxTest::FakeAudioDeviceType::install ({ "Fake Device" }, { sampleRate }, { blockSize });
    Ferrox::juce_ext::StandalonePluginHolder holder (
        &settings, FerroxTest::programConfigurations(), juce::String(), std::move (factories));
    auto& device = *FerroxTest::getFakeDevice (holder.deviceManager);

    for (auto _ : state)
        device.runBlock (0.25f);
    FerroxBench::setRealTimeFactor (state, blockSize, sampleRate);
}
} // namespace

BENCHMARK_CAPTURE (runHolderCallback, muted, true);
BENCHMARK_CAPTURE (runHolderCallback, unmuted, false);
