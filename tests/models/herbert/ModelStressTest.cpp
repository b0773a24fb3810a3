/*
 * Drives one amplifier from three threads at once and requires every output sample to be finite. A
 * shared atomic flag keeps the two control threads looping until the audio loop has run its 400
 * blocks.
 */
#include "models/herbert/DiezelHerbert.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Ferrox;
using Amp = DiezelHerbert;

// Two control threads, one moving every knob and switch (channels and modes
// included), one swapping speaker loads and moving the presence, while the audio thread
// processes and moves knobs itself.
TEST (HerbertModelStress, KnobsAndLoadsMoveWhileProcessing)
{
    Amp amp (String ("Zudod-Edovez"), 44100.0f);
    amp.setSampleRate (176400.0f);
    amp.setBlockSize (64);
    std::atomic<bool> running { true };

    std::thread knobs (
        [&]
        {
            // Starts at the channel selector, so the status switch stays put. Each parameter steps
            // through 0 to 1 in twentieths.
            for (int n = 0; running.load(); ++n)
                for (int p = Amp::channel; p < Amp::numParameters; ++p)
                    amp.setParameterValue (p, static_cast<float> ((n + p) % 21) * 0.05f);
        });
    std::thread loads (
        [&]
        {
            for (int n = 0; running.load(); ++n)
            {
                // The mix runs from 0 to 1 in steps of 0.1.
                amp.setSpeakerLoad (
                    SpeakerLoad::mix (SpeakerLoad::typical(), SpeakerLoad::transparent(), (n % 11) * 0.1));
                amp.setParameterValue (Amp::presence, static_cast<float> (n % 3) * 0.5f);
            }
        });

    std::vector<double> block (64);
    double peak = 0.0;
    for (int b = 0; b < 400; ++b)
    {
        // Counting samples across blocks keeps the sine continuous from one block to the next.
        for (int i = 0; i < 64; ++i)
            block[static_cast<size_t> (i)] = 0.5 * std::sin (0.02 * (b * 64 + i));
        amp.setParameterValue (Amp::ch3Gain, static_cast<float> (b % 10) * 0.1f);
        amp.processMono (block.data(), block.data(), 64);
        for (double y : block)
        {
            ASSERT_TRUE (std::isfinite (y));
            peak = std::max (peak, std::abs (y));
        }
    }
    running.store (false);
    // Both threads use amp and running by reference, so they must end before those go out of
    // scope.
    knobs.join();
    loads.join();
    EXPECT_GT (peak, 0.0);
}
