#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Ferrox
{

/** Counts the audio blocks that one audio thread has finished. The audio
    thread calls blockFinished() after every block; the message thread uses
    the count to know when the audio thread can no longer hold an object that
    was unpublished earlier. */
class AudioBlockCounter
{
public:
    void blockFinished() noexcept { finished.fetch_add (1, std::memory_order_seq_cst); }
    std::uint64_t getNumFinished() const noexcept { return finished.load (std::memory_order_seq_cst); }

private:
    std::atomic<std::uint64_t> finished { 0 };
};

/** An immutable structure that the message thread replaces wholesale and the
    audio thread reads without a lock.

    The message thread publishes a new value through an atomic pointer and
    keeps the old one; an old value is freed (on the message thread, in
    reclaim() or publish()) only once the audio thread has finished a block
    since it was unpublished. The audio thread must finish a block
    (AudioBlockCounter::blockFinished) before it may see a pointer it read in
    an earlier block as freed, so it reads get() once per block at most. */
template <typename T> class AtomicSnapshot
{
public:
    explicit AtomicSnapshot (AudioBlockCounter& counterToUse, std::unique_ptr<T> initial = nullptr)
        : counter (counterToUse), current (initial.release())
    {
        retired.reserve (16);
    }

    ~AtomicSnapshot() { delete current.load (std::memory_order_acquire); }

    AtomicSnapshot (const AtomicSnapshot&) = delete;
    AtomicSnapshot& operator= (const AtomicSnapshot&) = delete;

    /** Audio thread (or any reader): the published value; may be null. */
    T* get() const noexcept { return current.load (std::memory_order_acquire); }

    /** Message thread: publishes a new value and retires the old one. */
    void publish (std::unique_ptr<T> next)
    {
        reclaim();
        auto* old = current.exchange (next.release(), std::memory_order_seq_cst);
        if (old != nullptr)
            retired.push_back ({ std::unique_ptr<T> (old), counter.getNumFinished() });
    }

    /** Message thread: frees the retired values the audio thread has moved past. */
    void reclaim()
    {
        const auto finished = counter.getNumFinished();
        std::erase_if (retired, [finished] (const Retired& r) { return finished > r.mark; });
    }

    /** Message thread, only while no audio thread can read: frees every retired value. */
    void reclaimAll() { retired.clear(); }

    std::size_t getNumRetired() const noexcept { return retired.size(); }

private:
    struct Retired
    {
        std::unique_ptr<T> value;
        std::uint64_t mark;
    };

    AudioBlockCounter& counter;
    std::atomic<T*> current;
    std::vector<Retired> retired;
};

} // namespace Ferrox
