#pragma once

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** Changes recorded from any thread, the audio thread included, and applied by
    one thread at a time without anyone waiting: the thread that finds no one
    applying applies every change recorded so far (its own and the others'),
    one set of change bits per call of its routine; a thread that finds
    another applying leaves its change to it. A thread applies for a few
    rounds at most, so that requests flooding in from other threads never
    hold it (the audio thread above all): what arrives after its last round
    waits for the next request, and the audio thread takes it with flush at
    each block. */
class CoalescedChanges
{
public:
    template <typename Apply> void request (std::uint32_t changes, Apply&& apply) noexcept
    {
        // Sequentially consistent throughout: a change recorded while another
        // thread applies is either taken by that thread or seen pending once
        // it lets go.
        pending.fetch_or (changes);
        for (int round = 0; round < maxRounds && pending.load() != 0 && !applying.exchange (true); ++round)
        {
            if (const auto work = pending.exchange (0); work != 0)
                apply (work);
            applying.store (false);
        }
    }

    /** Applies what is waiting, as a request of no change does. */
    template <typename Apply> void flush (Apply&& apply) noexcept { request (0, apply); }

private:
    static constexpr int maxRounds = 4;

    std::atomic<std::uint32_t> pending { 0 };
    std::atomic<bool> applying { false };
};

} // namespace Ferrox
