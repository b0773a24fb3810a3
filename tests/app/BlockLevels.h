#pragma once

#include "app/CorvexAudioApplication.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace FerroxTest
{

/** Blocks of blockSize samples of a sine at amplitude (0: silence) on both
    channels through app, the phase carried on from the last call; each
    block's output level in dB on each channel. */
inline std::array<std::vector<double>, 2> playToneBlocks (CorvexAudioApplication& app, int blocks, int blockSize,
    float amplitude, double frequency, double rate, double& phase)
{
    std::array<std::vector<double>, 2> levels;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = amplitude * static_cast<float> (std::sin (phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            phase += 2.0 * std::numbers::pi * frequency / rate;
        }
        app.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
        {
            double sum = 0.0;
            for (int i = 0; i < blockSize; ++i)
                sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
            levels[static_cast<std::size_t> (channel)].push_back (10.0 * std::log10 (sum / blockSize + 1e-30));
        }
    }
    return levels;
}

} // namespace FerroxTest
