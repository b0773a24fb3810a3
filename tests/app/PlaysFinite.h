#pragma once

#include <cmath>
#include <juce_audio_processors/juce_audio_processors.h>

namespace FerroxTest
{
/** Plays seconds of a 220 Hz sine at 0.1, stereo in blocks of 512; whether
    every output is finite. */
inline bool playsFinite (juce::AudioProcessor& plugin, double rate, double seconds)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int block = 0; block < static_cast<int> (seconds * rate / 512); ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.1f * static_cast<float> (std::sin (0.03 * (block * 512 + i))));
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
    }
    return finite;
}
} // namespace FerroxTest
