#include "framework/juce_ext/OutputFade.h"

#include <algorithm>
#include <chrono>

namespace Ferrox::juce_ext
{

namespace
{
/** Audio counts as stopped after this long without a block (plus a few blocks' time). */
constexpr std::int64_t stoppedAfterNanoseconds = 150'000'000;
/** The longest a change waits for the fade. */
constexpr std::int64_t longestWaitNanoseconds = 2'000'000'000;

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

    // No block runs: a change in progress may go on at once.
    const bool held = holds.load (std::memory_order_seq_cst) > 0;
    gain = held ? 0.0f : 1.0f;
    settleRemaining = 0;
    silent.store (held, std::memory_order_seq_cst);
}

void OutputFade::process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // An empty block (a host flushing parameters) moves no fade along: it
    // does not count as audio running either.
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;
    lastBlockDuration.store (static_cast<std::int64_t> (numSamples / sampleRate * 1e9), std::memory_order_relaxed);
    lastBlockTime.store (now(), std::memory_order_relaxed);
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    running.store (true, std::memory_order_relaxed);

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

bool OutputFade::isAudioRunning() const noexcept
{
    if (!running.load (std::memory_order_relaxed))
        return false;
    // The thread that processes the blocks cannot wait for itself.
    if (audioThread.load (std::memory_order_relaxed) == std::this_thread::get_id())
        return false;
    const std::int64_t age = now() - lastBlockTime.load (std::memory_order_relaxed);
    return age < stoppedAfterNanoseconds + 4 * lastBlockDuration.load (std::memory_order_relaxed);
}

bool OutputFade::waitForSilence() const
{
    const std::int64_t deadline = now() + longestWaitNanoseconds;
    for (;;)
    {
        if (silent.load (std::memory_order_seq_cst))
            return true;
        if (!isAudioRunning() || now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
}

//==============================================================================
OutputFade::ScopedSilence::ScopedSilence (OutputFade& fadeToHold) : fade (fadeToHold)
{
    fade.holds.fetch_add (1, std::memory_order_seq_cst);
    waited = fade.waitForSilence();
}

OutputFade::ScopedSilence::~ScopedSilence()
{
    fade.holds.fetch_sub (1, std::memory_order_seq_cst);
}

} // namespace Ferrox::juce_ext
