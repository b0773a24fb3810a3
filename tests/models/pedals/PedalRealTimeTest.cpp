/*
 * Drives a rig of each model from pedalModels() in blocks of 64 samples while moveKnobs changes
 * its settings, and watches what processing does meanwhile. The first test moves and processes on
 * one thread and counts the allocations made during the process calls. The second moves from
 * another thread, with no lock between it and the processing loop, and asks only for finite
 * output.
 */
#include "tests/models/pedals/PedalModels.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace FerroxTest;

namespace
{
constexpr int blockSize = 64;

/** Moves every parameter of the model, the tempo and "Status" on a schedule. */
void moveKnobs (PedalRig& rig, int step)
{
    const int count = rig.numParameters();
    // One parameter moves per step, in turn: with 5 parameters, step 7 sets parameter 2 to 0.5 +
    // 0.5 sin (2.59), about 0.76.
    const int index = step % count;
    const float value = 0.5f + 0.5f * static_cast<float> (std::sin (0.37 * step));
    rig.setParameter (index, value);
    // Comes after the write above, so at step 0, where index is 0 as well, the 0.5 just written
    // gives way to 0. Steps 0 and 194 write 0, steps 97 and 291 write 1.
    if (step % 97 == 0)
        rig.setParameter (0, step % 194 == 0 ? 0.0f : 1.0f); // Status, with or without a tail
    rig.top->setTempo (60.0f + static_cast<float> (step % 120));
}
} // namespace

TEST (PedalRealTime, TenSecondsOfMovingKnobsAllocateNothingWhileProcessing)
{
    for (const auto& model : pedalModels())
    {
        auto rig = makeRig (model, 44100.0f, blockSize);
        std::vector<double> left (blockSize), right (blockSize);
        std::int64_t allocations = 0;
        const int blocks = 10 * 44100 / blockSize;
        for (int b = 0; b < blocks; ++b)
        {
            if (b % 8 == 0)
                moveKnobs (rig, b / 8);
            for (int i = 0; i < blockSize; ++i)
                left[i] = right[i] = 0.3 * std::sin (0.05 * (b * blockSize + i));
            // Opened after the knob move and the input fill, so that neither is counted.
            ScopedAllocationCounter counter;
            rig.process (left.data(), right.data(), blockSize);
            allocations += counter.getNumAllocations();
        }
        EXPECT_EQ (allocations, 0) << model.name;
    }
}

// Parameters, tempo and switches change on another thread while blocks run.
TEST (PedalStress, SweepsAndSwitchesWhileProcessing)
{
    for (const auto& model : pedalModels())
    {
        auto rig = makeRig (model, 48000.0f, blockSize);
        std::atomic<bool> running { true };
        std::thread changer (
            [&]
            {
                for (int step = 0; running.load(); ++step)
                {
                    moveKnobs (rig, step);
                    if (step % 5 == 0)
                        rig.top->setBypassState (
                            step % 10 == 0 ? Ferrox::ProcessingState::Bypassed : Ferrox::ProcessingState::Active,
                            false);
                    std::this_thread::yield();
                }
            });
        std::vector<double> left (blockSize), right (blockSize);
        bool finite = true;
        for (int b = 0; b < 3000; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                left[i] = right[i] = 0.3 * std::sin (0.05 * (b * blockSize + i));
            rig.process (left.data(), right.data(), blockSize);
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
        }
        running.store (false);
        // The thread uses rig and running by reference, so it must end before they leave scope.
        changer.join();
        EXPECT_TRUE (finite) << model.name;
    }
}
