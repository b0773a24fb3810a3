#include "models/nightmare/DriftwoodPurpleNightmare.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Ferrox;

// Two control threads, one moving the lead and power-amp knobs (13 to 23),
// one swapping speaker loads and the channel, while the audio thread plays.
TEST (NightmareModelStress, KnobsAndLoadsMoveWhileProcessing)
{
    DriftwoodPurpleNightmare amp (String ("Driftwood Purple Nightmare"), 44100.0f);
    amp.setSampleRate (176400.0f);
    std::atomic<bool> running { true };

    std::thread knobs (
        [&]
        {
            for (int n = 0; running.load(); ++n)
                for (int p = 13; p <= 23; ++p)
                    amp.setParameterValue (p, static_cast<float> ((n + p) % 21) * 0.05f);
        });
    std::thread loads (
        [&]
        {
            for (int n = 0; running.load(); ++n)
            {
                amp.setSpeakerLoad (
                    SpeakerLoad::mix (SpeakerLoad::typical(), SpeakerLoad::transparent(), (n % 11) * 0.1));
                amp.setParameterValue (1, static_cast<float> ((n / 7) % 2));
                amp.setParameterValue (12, static_cast<float> ((n / 5) % 2));
                amp.setParameterValue (7 + n % 5, static_cast<float> (n % 9) / 8.0f);
            }
        });

    std::vector<double> block (64);
    double peak = 0.0;
    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < 64; ++i)
            block[static_cast<size_t> (i)] = 0.5 * std::sin (0.02 * (b * 64 + i));
        amp.processMono (block.data(), block.data(), 64);
        for (double y : block)
        {
            ASSERT_TRUE (std::isfinite (y));
            peak = std::max (peak, std::abs (y));
        }
    }
    running.store (false);
    knobs.join();
    loads.join();
    EXPECT_GT (peak, 0.0);
}
