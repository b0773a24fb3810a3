/*
 * Carries records from several pushing threads to one popping thread without locks. A push
 * reserves a place in its slot's count, claims a position by compare-and-swap, copies the record
 * and then publishes the cell through its sequence. A pop copies the record out, gives the place
 * back to the slot and frees the cell for the next lap. Releasing a slot clears only its flag, so
 * records still waiting go on counting against whoever claims it next.
 */
#include "online/services/reports/ReportRing.h"

#include <type_traits>

// A bounded multi-producer queue: each cell's sequence tells whose turn it
// is: its position (free for the producer that claims that position),
// position + 1 (filled, for the consumer), position + capacity (free again,
// a lap later).

static_assert (std::is_trivially_copyable_v<PluginProcReport>, "records live in raw zeroed storage");

ReportRing::ReportRing() : cells ((std::int64_t) capacity)
{
    // Zeroed: every cell is free for the producer of its position.
    slots[sharedSlot].taken.store (true, std::memory_order_relaxed);
}

std::size_t ReportRing::loadSequence (std::size_t index, std::memory_order order) const noexcept
{
    return std::atomic_ref<std::size_t> (cells[(std::int64_t) index].sequenceLessIndex).load (order) + index;
}

void ReportRing::storeSequence (std::size_t index, std::size_t sequence, std::memory_order order) noexcept
{
    // Cell 5 starts as stored 0, read as 5; a push at position 5 stores 1, read as 6, and its pop
    // stores 4096, read as 4101.
    std::atomic_ref<std::size_t> (cells[(std::int64_t) index].sequenceLessIndex).store (sequence - index, order);
}

int ReportRing::claimSlot() noexcept
{
    // A slot whose records have all been taken first, then any free one.
    for (const bool emptyOnly : { true, false })
        for (int i = 1; i < numSlots; ++i)
        {
            auto& slot = slots[(std::size_t) i];
            if (slot.taken.load (std::memory_order_relaxed)
                || (emptyOnly && slot.queued.load (std::memory_order_acquire) != 0))
                continue;
            bool expected = false;
            // The checks above are only a hint; the exchange decides between two threads after the
            // same slot.
            if (slot.taken.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
                return i;
        }
    return sharedSlot;
}

void ReportRing::releaseSlot (int slot) noexcept
{
    // The shared slot may have several users at once, so one of them leaving must not free it.
    if (slot != sharedSlot && slot > 0 && slot < numSlots)
        slots[(std::size_t) slot].taken.store (false, std::memory_order_release);
}

bool ReportRing::push (int slotIndex, const PluginProcReport& report) noexcept
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        slotIndex = sharedSlot;
    auto& slot = slots[(std::size_t) slotIndex];
    // Counting before checking keeps concurrent pushes within the share: the 1024th record sees
    // 1023 and passes, the next sees 1024 and takes its count back.
    if (slot.queued.fetch_add (1, std::memory_order_relaxed) >= shareOfOneSlot)
    {
        slot.queued.fetch_sub (1, std::memory_order_relaxed);
        return false;
    }

    auto position = enqueuePosition.load (std::memory_order_relaxed);
    for (;;)
    {
        const auto sequence = loadSequence (position & mask, std::memory_order_acquire);
        // At position 4096 with cell 0 still unread, the sequence is 1 and the lag -4095. A
        // positive lag means another producer took this position first.
        const auto lag = (std::ptrdiff_t) (sequence - position);
        if (lag == 0)
        {
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (lag < 0)
        {
            // A lap behind: the ring is full.
            slot.queued.fetch_sub (1, std::memory_order_relaxed);
            return false;
        }
        else
            position = enqueuePosition.load (std::memory_order_relaxed);
    }
    auto& cell = cells[(std::int64_t) (position & mask)];
    cell.report = report;
    cell.slot = slotIndex;
    storeSequence (position & mask, position + 1, std::memory_order_release);
    return true;
}

bool ReportRing::pop (PluginProcReport& report) noexcept
{
    const auto position = dequeuePosition.load (std::memory_order_relaxed);
    // A cell claimed but not yet published stops the pop here even if later cells are filled,
    // which keeps the order of positions.
    if (loadSequence (position & mask, std::memory_order_acquire) != position + 1)
        return false;
    const auto& cell = cells[(std::int64_t) (position & mask)];
    report = cell.report;
    slots[(std::size_t) cell.slot].queued.fetch_sub (1, std::memory_order_release);
    // Must come after both reads of the cell: from here on a producer may overwrite it.
    storeSequence (position & mask, position + capacity, std::memory_order_release);
    dequeuePosition.store (position + 1, std::memory_order_relaxed);
    return true;
}

void ReportRing::commitMemory() noexcept
{
    Ferrox::ZeroPageAllocator::commit (cells.getData(), capacity * sizeof (Cell));
}

std::size_t ReportRing::size() const noexcept
{
    const auto out = dequeuePosition.load (std::memory_order_relaxed);
    const auto in = enqueuePosition.load (std::memory_order_relaxed);
    return in > out ? in - out : 0;
}
