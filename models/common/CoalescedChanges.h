#pragma once

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** Changes recorded from any thread, the audio thread included, and applied by
    one thread at a time without anyone waiting: the thread that finds no one
    applying applies every change recorded so far (its own and the others'),
    one set of change bits per call of its routine; a thread that finds
    another applying leaves its change to it. */
class CoalescedChanges
{
public:
    template <typename Apply> void request (std::uint32_t changes, Apply&& apply) noexcept
    {
        // Sequentially consistent throughout: a change recorded while another
        // thread applies is either taken by that thread or seen pending once
        // it lets go.
        pending.fetch_or (changes);
        while (pending.load() != 0 && !applying.exchange (true))
        {
            for (std::uint32_t work = pending.exchange (0); work != 0; work = pending.exchange (0))
                apply (work);
            applying.store (false);
        }
    }

private:
    std::atomic<std::uint32_t> pending { 0 };
    std::atomic<bool> applying { false };
};

} // namespace Ferrox
