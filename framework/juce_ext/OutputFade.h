#pragma once

#include <atomic>
#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <thread>

namespace Ferrox::juce_ext
{

/** Fades the host output out before a change that would cut the sound over
    at once (a program change), keeps it silent while the change is made and
    while the new sound settles, and fades it in again.

    The thread that makes the change holds a ScopedSilence around it: its
    constructor returns once the audio thread has faded out, so the old
    sound is never cut. It waits once per change (a ScopedSilence inside
    another on the same thread does not wait again), and while blocks run no
    longer than the fade-out plus one block period (and a block then in
    progress). It goes on at once when no audio runs: processing stopped, no
    block for two block periods and at least 5 ms (a host that holds a lock
    its audio thread waits on), or the calling thread being the one that
    processes the blocks. When blocks played on another thread, a change that
    could not wait for their fade-out is followed by a block that starts
    silent and fades in. The audio thread applies the gain at the end of
    every block; it allocates nothing and takes no lock. */
class OutputFade
{
public:
    static constexpr double fadeOutMilliseconds = 10.0;
    static constexpr double settleMilliseconds = 20.0;
    static constexpr double fadeInMilliseconds = 20.0;

    /** While no block runs. */
    void prepare (double sampleRate) noexcept;

    /** Audio thread, as a block starts. */
    void blockStarted() noexcept;
    /** Audio thread, after every block: the gain on the first numChannels. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    /** Audio thread: a block the host had processed bypassed, which no
        change can be heard in; a change waiting for silence may go on. */
    void blockBypassed() noexcept;
    /** The host stopped processing (released its resources, reset). */
    void processingStopped() noexcept;

    /** The output is silent while it lives; see the class. */
    class ScopedSilence
    {
    public:
        explicit ScopedSilence (OutputFade& fade);
        ~ScopedSilence();

        ScopedSilence (const ScopedSilence&) = delete;
        ScopedSilence& operator= (const ScopedSilence&) = delete;

        /** True when the constructor (or that of the one it is inside) saw
            the audio thread fade out. */
        bool hasWaited() const noexcept { return waited; }

    private:
        OutputFade& fade;
        /** The ScopedSilence this one lives inside on this thread, if any. */
        const ScopedSilence* outer;
        bool waited = false;
    };

private:
    static std::int64_t now() noexcept;
    bool isPlayingOnAnotherThread() const noexcept;
    bool isAudioRunning (std::int64_t at) const noexcept;
    bool waitForSilence() const;

    // The audio thread's own state.
    double sampleRate = 44100.0;
    float gain = 1.0f;
    int settleRemaining = 0;
    int fadeOutSamples = 441;
    int settleSamples = 1323;
    int fadeInSamples = 882;

    // Shared with the threads that make changes.
    std::atomic<int> holds { 0 };
    std::atomic<bool> silent { false };
    std::atomic<bool> cut { false };
    std::atomic<bool> running { false };
    std::atomic<bool> inBlock { false };
    std::atomic<std::int64_t> lastBlockTime { 0 };
    std::atomic<std::int64_t> lastBlockDuration { 0 };
    std::atomic<std::thread::id> audioThread {};
};

} // namespace Ferrox::juce_ext
