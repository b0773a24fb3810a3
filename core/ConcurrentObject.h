#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace Ferrox
{

/** Hands the newest value of a record from one writing thread to one reading
    thread without a lock (a triple buffer).

    The writer fills the spare record and publishes it; the reader takes the
    newest publication at the start of its next block and then reads the
    current record. Only the newest published value survives; nothing is
    queued. Neither side ever waits for the other, and a record is never
    written while the other side can read it.

    One writing thread and one reading thread at a time. T must be copy
    assignable; taking and publishing never allocate unless T's assignment
    does. */
template <typename T> class ConcurrentObject
{
public:
    explicit ConcurrentObject (const T& initial = T()) : records { initial, initial, initial } { }

    ConcurrentObject (const ConcurrentObject&) = delete;
    ConcurrentObject& operator= (const ConcurrentObject&) = delete;

    //==========================================================================
    // Writer side.

    /** The record that the next publish() hands over. Its content is whatever
        an earlier publication left there: fill every field before publishing. */
    T& getSpare() noexcept { return records[spareIndex]; }

    /** Publishes the spare record; the writer gets a new spare. */
    void publish() noexcept
    {
        const auto previous
            = middle.exchange (static_cast<std::uint8_t> (spareIndex | freshFlag), std::memory_order_acq_rel);
        spareIndex = previous & indexMask;
    }

    /** Copies the value into the spare record and publishes it. */
    void publish (const T& value)
    {
        getSpare() = value;
        publish();
    }

    //==========================================================================
    // Reader side.

    /** True when a publication is waiting to be taken. */
    bool hasPending() const noexcept { return (middle.load (std::memory_order_acquire) & freshFlag) != 0; }

    /** Adopts the newest publication, if any; true when the current record
        changed. */
    bool take() noexcept
    {
        if (!hasPending())
            return false;

        const auto previous = middle.exchange (currentIndex, std::memory_order_acq_rel);
        currentIndex = previous & indexMask;
        return true;
    }

    /** The record the reader uses (the last one taken, or the initial value). */
    T& getCurrent() noexcept { return records[currentIndex]; }
    const T& getCurrent() const noexcept { return records[currentIndex]; }

private:
    static constexpr std::uint8_t indexMask = 0x3;
    static constexpr std::uint8_t freshFlag = 0x4;

    T records[3];
    std::uint8_t currentIndex = 0;          // reader-owned
    std::uint8_t spareIndex = 1;            // writer-owned
    std::atomic<std::uint8_t> middle { 2 }; // shared: index | fresh flag
};

} // namespace Ferrox
