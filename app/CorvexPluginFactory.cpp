#include "app/CorvexAudioApplication.h"
#include "core/HeapPrefault.h"
#include "core/Logger.h"
#include "framework/juce_ext/MessageThreadLock.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace
{
/** What the factory gives a host when the product cannot be built (no
    memory or threads left): it passes its input through and hands back the
    state it was given, so that a session saved meanwhile loses nothing. */
class UnavailableAudioProcessor final : public juce::AudioProcessor
{
public:
    UnavailableAudioProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Varro Mirelle - Oskel Varden (out of memory)"; }
    void prepareToPlay (double, int) override { }
    void releaseResources() override { }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto input = layouts.getMainInputChannelSet();
        return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
            && (input == juce::AudioChannelSet::stereo() || input.isDisabled());
    }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        try
        {
            destData = state;
        }
        catch (const std::exception&)
        {
        }
    }
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        try
        {
            state.replaceAll (data, static_cast<std::size_t> (std::max (0, sizeInBytes)));
        }
        catch (const std::exception&)
        {
        }
    }

private:
    juce::MemoryBlock state;
};

/** What the host's thread allocates afresh to build the process's first
    instance, ours and the plug-in glue's together (measured: about 7 MB). */
constexpr std::size_t firstInstanceHeapBytes = 7680 * 1024;

/** Faults in the heap that the process's first instance grows, on a thread
    of its own; null for every later call. Its fence stays until the library
    unloads, so that the host's glue after the factory still finds its share
    faulted in. */
Ferrox::HeapPrefault* prefaultFirstInstanceHeap() noexcept
{
    static std::unique_ptr<Ferrox::HeapPrefault> prefault;
    static std::once_flag once;
    Ferrox::HeapPrefault* started = nullptr;
    try
    {
        std::call_once (once,
            [&started]
            {
                prefault = std::make_unique<Ferrox::HeapPrefault> (firstInstanceHeapBytes);
                started = prefault.get();
            });
    }
    catch (const std::exception&)
    {
        // Built without it.
    }
    return started;
}

/** Stops the prefault's thread as the factory returns. */
struct PrefaultStop
{
    Ferrox::HeapPrefault* prefault;
    ~PrefaultStop()
    {
        if (prefault != nullptr)
            prefault->stop();
    }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // A host may build the plug-in on another thread than the message
    // thread, whose timers would otherwise run into the half-built modules.
    // The default program's modules build meanwhile (while waiting for the
    // lock too), once the threads the chains share have started. The
    // message thread is kept awake for the lock, and the first instance's
    // heap is faulted in ahead.
    Ferrox::juce_ext::MessageThreadLock::keepMessageThreadResponsive();
    const PrefaultStop heapAhead { prefaultFirstInstanceHeap() };
    try
    {
        CorvexAudioApplication::startSharedThreads();
    }
    catch (const std::exception&)
    {
        // The chain starts them (or says why it cannot).
    }
    auto prebuild = CorvexAudioApplication::prebuildDefaultModules();
    // The process's first instance: no instance or editor uses the cabinets
    // yet, so their reading starts before the lock. An instance built
    // meanwhile on another thread waits until the reading has started. The
    // chain uses no shared state of the message thread and nothing sees it
    // until the instance is built: it is made while the message thread wakes
    // for the lock.
    static std::once_flag readingAhead; // never waited for under the lock
    bool firstInProcess = false;
    std::call_once (readingAhead,
        [&firstInProcess]
        {
            firstInProcess = true;
            try
            {
                // No thread of the factory starts after this.
                CorvexAudioApplication::loadArchiveLibraryAhead();
                CorvexAudioApplication::readDefaultCabinetsAhead();
            }
            catch (const std::exception&)
            {
                // The instance reads them (and says so when that fails again).
            }
        });
    std::unique_ptr<CorvexAudioProcessor> chain;
    try
    {
        chain = CorvexAudioApplication::makeChain();
    }
    catch (const std::exception&)
    {
        // The instance makes it (and says so when that fails again).
    }
    const Ferrox::juce_ext::MessageThreadLock lock;
    try
    {
        if (!firstInProcess)
            CorvexAudioApplication::readDefaultCabinetsAhead();
        auto* instance = new CorvexAudioApplication (std::move (prebuild), std::move (chain));
        // A host reads the instance's state next, under the lock.
        Ferrox::juce_ext::MessageThreadLock::keepMessageThreadResponsive();
        return instance;
    }
    catch (const std::exception&)
    {
        // No memory (or no thread) for the instance: the host gets one that
        // says so and passes the signal; null only when even that fails.
        Ferrox::logError ("Out of memory: ", Ferrox::String ("the instance"),
            " could not be built; it passes its input through until the plug-in is loaded again");
    }
    try
    {
        return new UnavailableAudioProcessor();
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}
