/*
 * Runs four threads that each keep 16 blocks of their own and resize or free them at random, 3000
 * rounds each. Before a block is touched its first and last elements are compared with the mark
 * written earlier, so a write from another thread's block shows up. Faults are added to one atomic
 * counter, which the main thread checks once all workers have joined.
 */
#include "core/HeapBlock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using namespace Ferrox;

// Threads build, resize and free zero-page blocks at once (as instances are
// built on several threads), each block marked with its owner's values.
TEST (ZeroPageAllocatorStress, ThreadsShareTheRegionsWithoutTouchingEachOthersBlocks)
{
    constexpr int threads = 4, rounds = 3000;
    std::atomic<int> faults { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [t, &faults]
            {
                // A fixed seed per thread repeats the same sequence of sizes in every run; only
                // the interleaving varies.
                std::mt19937 random (static_cast<unsigned> (t + 1));
                std::vector<HeapBlock<float, ZeroPageAllocator>> blocks (16);
                // Different for every block: thread 2 marks its block 5 with 2005.
                auto mark = [t] (std::size_t i) { return static_cast<float> (t * 1000 + static_cast<int> (i)); };
                auto check = [&] (std::size_t i)
                {
                    const auto& b = blocks[i];
                    if (b.getCapacity() > 0 && (b[0] != mark (i) || b[b.getCapacity() - 1] != mark (i)))
                        faults.fetch_add (1);
                };
                for (int r = 0; r < rounds; ++r)
                {
                    const auto i = static_cast<std::size_t> (random() % blocks.size());
                    check (i);
                    const std::int64_t size = 1024 * (1 + static_cast<std::int64_t> (random() % 80));
                    auto& b = blocks[i];
                    if (random() % 5 == 0)
                    {
                        b.setCapacity (0);
                        continue;
                    }
                    // Read before the resize, since the zero check below needs to know whether the
                    // block grew.
                    const auto old = b.getCapacity();
                    if (!b.setCapacity (size))
                    {
                        faults.fetch_add (1);
                        continue;
                    }
                    // Growth comes zeroed.
                    if (size > old && b[size - 1] != 0.0f)
                        faults.fetch_add (1);
                    // The last element moves with the size, so both ends are marked afresh for the
                    // next check.
                    b[0] = mark (i);
                    b[size - 1] = mark (i);
                }
                for (std::size_t i = 0; i < blocks.size(); ++i)
                    check (i);
            });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ (faults.load(), 0);
}
