#include "framework/juce_ext/OutputFade.h"

#include <algorithm>
#include <chrono>

namespace Ferrox::juce_ext
{

namespace
{
/** Audio counts as stopped after two block periods without a block, and at least this long. */
constexpr std::int64_t shortestStopNanoseconds = 5'000'000;
/** The longest a change waits, even for a block in progress. */
constexpr std::int64_t longestWaitNanoseconds = 2'000'000'000;

/** The innermost ScopedSilence of the thread. */
thread_local const OutputFade::ScopedSilence* innermostSilence = nullptr;

int samplesFor (double milliseconds, double sampleRate) noexcept
{
    return std::max (1, static_cast<int> (std::lround (milliseconds * 0.001 * sampleRate)));
}
} // namespace

std::int64_t OutputFade::now() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void OutputFade::prepare (double newSampleRate) noexcept
{
    if (!(newSampleRate > 0.0))
        return;
    sampleRate = newSampleRate;
    fadeOutSamples = samplesFor (fadeOutMilliseconds, sampleRate);
    settleSamples = samplesFor (settleMilliseconds, sampleRate);
    fadeInSamples = samplesFor (fadeInMilliseconds, sampleRate);

    // No block runs: a change in progress may go on at once. Prepared
    // afresh, the output starts at unity.
    const bool held = holds.load (std::memory_order_seq_cst) > 0;
    gain = held ? 0.0f : 1.0f;
    settleRemaining = 0;
    cut.store (false, std::memory_order_seq_cst);
    silent.store (held, std::memory_order_seq_cst);
}

void OutputFade::blockStarted() noexcept
{
    inBlock.store (true, std::memory_order_relaxed);
}

void OutputFade::process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // An empty block (a host flushing parameters) moves no fade along: it
    // does not count as audio running either.
    inBlock.store (false, std::memory_order_relaxed);
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;
    lastBlockDuration.store (static_cast<std::int64_t> (numSamples / sampleRate * 1e9), std::memory_order_relaxed);
    lastBlockTime.store (now(), std::memory_order_relaxed);
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    running.store (true, std::memory_order_relaxed);

    // A change went on without the fade-out: from silence, as after one.
    if (cut.load (std::memory_order_relaxed) && cut.exchange (false, std::memory_order_seq_cst))
    {
        gain = 0.0f;
        settleRemaining = 0;
        silent.store (true, std::memory_order_seq_cst);
    }

    bool held = holds.load (std::memory_order_seq_cst) > 0;
    if (!held && gain == 1.0f)
        return;

    if (!held && silent.load (std::memory_order_relaxed))
    {
        // Leaving silence: said first, then the holds looked at again, so a
        // change that began meanwhile either sees it or is seen here.
        silent.store (false, std::memory_order_seq_cst);
        if (holds.load (std::memory_order_seq_cst) > 0)
        {
            silent.store (true, std::memory_order_seq_cst);
            held = true;
        }
        else
            settleRemaining = settleSamples;
    }

    numChannels = std::min (numChannels, buffer.getNumChannels());
    float endGain = gain;
    int endSettle = settleRemaining;
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = buffer.getWritePointer (c);
        float g = gain;
        int settle = settleRemaining;
        if (held)
        {
            const float step = 1.0f / static_cast<float> (fadeOutSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                g = std::max (0.0f, g - step);
                samples[i] = g > 0.0f ? samples[i] * g : 0.0f;
            }
            settle = 0;
        }
        else
        {
            const float step = 1.0f / static_cast<float> (fadeInSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                if (settle > 0)
                {
                    --settle;
                    samples[i] = 0.0f;
                    continue;
                }
                g = std::min (1.0f, g + step);
                samples[i] *= g;
            }
        }
        endGain = g;
        endSettle = settle;
    }

    // Without output channels the gain still moves with the block.
    if (numChannels <= 0)
    {
        if (held)
            endGain = std::max (0.0f, gain - static_cast<float> (numSamples) / static_cast<float> (fadeOutSamples));
        else
        {
            const int fading = std::max (0, numSamples - settleRemaining);
            endSettle = std::max (0, settleRemaining - numSamples);
            endGain = std::min (1.0f, gain + static_cast<float> (fading) / static_cast<float> (fadeInSamples));
        }
    }

    gain = endGain;
    settleRemaining = endSettle;
    if (held && gain == 0.0f)
        silent.store (true, std::memory_order_seq_cst);
}

void OutputFade::blockBypassed() noexcept
{
    inBlock.store (false, std::memory_order_relaxed);
    lastBlockTime.store (now(), std::memory_order_relaxed);
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    running.store (true, std::memory_order_relaxed);
    if (holds.load (std::memory_order_seq_cst) > 0)
    {
        gain = 0.0f;
        settleRemaining = 0;
        silent.store (true, std::memory_order_seq_cst);
    }
}

void OutputFade::processingStopped() noexcept
{
    running.store (false, std::memory_order_relaxed);
}

bool OutputFade::isPlayingOnAnotherThread() const noexcept
{
    // The thread that processes the blocks cannot wait for itself.
    return running.load (std::memory_order_relaxed)
        && audioThread.load (std::memory_order_relaxed) != std::this_thread::get_id();
}

bool OutputFade::isAudioRunning (std::int64_t at) const noexcept
{
    if (!isPlayingOnAnotherThread())
        return false;
    if (inBlock.load (std::memory_order_relaxed))
        return true;
    const std::int64_t age = at - lastBlockTime.load (std::memory_order_relaxed);
    return age < std::max (shortestStopNanoseconds, 2 * lastBlockDuration.load (std::memory_order_relaxed));
}

bool OutputFade::waitForSilence() const
{
    const std::int64_t start = now();
    const std::int64_t fadeOutNanoseconds = static_cast<std::int64_t> (fadeOutMilliseconds * 1e6);
    for (;;)
    {
        if (silent.load (std::memory_order_seq_cst))
            return true;
        const std::int64_t at = now();
        if (!isAudioRunning (at) || at - start > longestWaitNanoseconds)
            return false;
        // The fade-out takes at most its length and the block period; a
        // block still in progress then is waited for.
        const std::int64_t period = lastBlockDuration.load (std::memory_order_relaxed);
        if (at - start > fadeOutNanoseconds + period && !inBlock.load (std::memory_order_relaxed))
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (250));
    }
}

//==============================================================================
OutputFade::ScopedSilence::ScopedSilence (OutputFade& fadeToHold) : fade (fadeToHold), outer (innermostSilence)
{
    fade.holds.fetch_add (1, std::memory_order_seq_cst);
    innermostSilence = this;
    for (const auto* s = outer; s != nullptr; s = s->outer)
        if (&s->fade == &fade)
        {
            // Inside a change that has waited (or could not) already.
            waited = s->waited;
            return;
        }
    waited = fade.waitForSilence();
    // Audio that plays goes on after the change without its fade-out: the
    // next block starts silent.
    if (!waited && fade.isPlayingOnAnotherThread())
        fade.cut.store (true, std::memory_order_seq_cst);
}

OutputFade::ScopedSilence::~ScopedSilence()
{
    innermostSilence = outer;
    fade.holds.fetch_sub (1, std::memory_order_seq_cst);
}

} // namespace Ferrox::juce_ext
