#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace FerroxTest
{
/** Runs task (0) to task (count - 1), each on a thread of its own, all
    starting together, and waits for them to end. */
template <typename Task> void onThreadsAtOnce (int count, Task task)
{
    std::atomic<int> waiting { count };
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back (
            [&waiting, &task, i]
            {
                waiting.fetch_sub (1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                task (i);
            });
    for (auto& t : threads)
        t.join();
}
} // namespace FerroxTest
