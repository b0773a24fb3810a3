#pragma once

#include <algorithm>
#include <cmath>
#include <juce_audio_processors/juce_audio_processors.h>

/** Plays seconds of a 220 Hz sine at 0.2, stereo, in blocks of 512 at 48 kHz;
    the largest output magnitude, or infinity when the output was not finite. */
inline double playSine (juce::AudioPluginInstance& plugin, double seconds)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    double peak = 0.0;
    const int blocks = static_cast<int> (seconds * 48000.0 / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = 0.2f * static_cast<float> (std::sin (phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
        }
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                peak = std::isfinite (y) ? std::max (peak, static_cast<double> (std::abs (y))) : INFINITY;
            }
    }
    return peak;
}
