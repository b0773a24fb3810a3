#pragma once

#include "core/HeapBlock.h"
#include "online/services/reports/PluginProcReport.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/** The records on their way from the audio threads to the insert thread: one
    ring of fixed room for the whole handler, allocated once, however many
    producers come and go. Producers file through slots: a slot may hold at
    most shareOfOneSlot records in the ring, so a producer that filled its
    share (while the database stalled, say) leaves room to the others, and a
    slot comes back once its producer has gone. Slot 0 is shared by the
    threads that file without a slot of their own and by producers made
    while every other slot is taken.

    push is lock-free and allocation-free and may run on several threads at
    once; pop runs on one consumer thread at a time. */
class ReportRing
{
public:
    /** Records the ring holds; a power of two. */
    static constexpr std::size_t capacity = 4096;
    static constexpr std::size_t shareOfOneSlot = 1024;
    static constexpr int numSlots = 64;
    static constexpr int sharedSlot = 0;

    ReportRing();

    ReportRing (const ReportRing&) = delete;
    ReportRing& operator= (const ReportRing&) = delete;

    /** A slot for a new producer (sharedSlot when none is free); any thread
        but the audio threads. */
    int claimSlot() noexcept;
    /** The producer of the slot has gone; its records stay for the consumer. */
    void releaseSlot (int slot) noexcept;

    /** Copies the record in; false when the slot's share or the ring is full. */
    bool push (int slot, const PluginProcReport& report) noexcept;
    /** Takes the oldest record; false when there is none ready. */
    bool pop (PluginProcReport& report) noexcept;

    /** Gives the cells their memory now (else the first lap of pushes
        does), without changing them; any thread but the audio threads. */
    void commitMemory() noexcept;

    /** Records in the ring (exact while nobody pushes or pops). */
    std::size_t size() const noexcept;

private:
    /** Lives in zeroed pages that take no memory until first written: the
        sequence is kept less the cell's index, so a zero is a cell's start. */
    struct Cell
    {
        std::size_t sequenceLessIndex;
        int slot;
        PluginProcReport report;
    };

    struct Slot
    {
        std::atomic<std::size_t> queued { 0 };
        std::atomic<bool> taken { false };
    };

    static constexpr std::size_t mask = capacity - 1;
    static_assert ((capacity & mask) == 0, "the ring's room must be a power of two");

    std::size_t loadSequence (std::size_t index, std::memory_order order) const noexcept;
    void storeSequence (std::size_t index, std::size_t sequence, std::memory_order order) noexcept;

    const Ferrox::HeapBlock<Cell, Ferrox::ZeroPageAllocator> cells;
    std::array<Slot, numSlots> slots;
    alignas (64) std::atomic<std::size_t> enqueuePosition { 0 };
    alignas (64) std::atomic<std::size_t> dequeuePosition { 0 };
};
