#include "models/common/CoalescedChanges.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

using Ferrox::CoalescedChanges;

TEST (CoalescedChanges, AloneEachRequestIsAppliedAtOnceInOneCall)
{
    CoalescedChanges changes;
    std::uint32_t applied = 0;
    int calls = 0;
    const auto apply = [&] (std::uint32_t work)
    {
        applied |= work;
        ++calls;
    };
    changes.request (0b101, apply);
    EXPECT_EQ (applied, 0b101u);
    EXPECT_EQ (calls, 1);
    changes.flush (apply);
    EXPECT_EQ (calls, 1);
}

TEST (CoalescedChangesStress, AFloodFromAnotherThreadHoldsNoRequesterAndAFlushTakesWhatIsLeft)
{
    CoalescedChanges changes;
    std::atomic<std::uint32_t> applied { 0 };
    std::atomic<int> calls { 0 };
    const auto apply = [&] (std::uint32_t work)
    {
        applied.fetch_or (work);
        calls.fetch_add (1);
        // Slower than a request: the other thread refills before each round.
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    };
    std::atomic<bool> flooding { true };
    std::thread flood (
        [&]
        {
            while (flooding.load())
                changes.request (1u, apply);
        });
    for (int block = 0; block < 200; ++block)
    {
        // Returns after a few rounds however fast the flood comes.
        changes.request (2u, apply);
        changes.flush (apply);
    }
    flooding.store (false);
    flood.join();
    applied.store (0);
    changes.flush (apply);
    changes.request (4u, apply);
    EXPECT_EQ (applied.load() & 4u, 4u);
    // Nothing waits once the flood is over and the audio side has flushed.
    const int before = calls.load();
    changes.flush (apply);
    EXPECT_EQ (calls.load(), before);
}
