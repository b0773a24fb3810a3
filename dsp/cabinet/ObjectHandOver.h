#pragma once

#include <atomic>
#include <memory>

namespace Ferrox
{

/** Hands whole objects (a prepared convolver, say) from writer threads to one
    audio thread, and takes the ones the audio thread is done with back so
    that a writer frees them: the audio thread never allocates or frees.

    A delivery replaces one the audio thread has not taken yet (the newest
    wins). The audio thread takes a delivery only while it can give an
    object back, so the objects in flight stay bounded. Writers may be
    several threads; every operation is one atomic exchange per slot. */
template <typename T, int ReturnSlots = 4> class ObjectHandOver
{
public:
    ObjectHandOver() = default;
    ~ObjectHandOver()
    {
        delete incoming.load (std::memory_order_acquire);
        reclaim();
    }

    ObjectHandOver (const ObjectHandOver&) = delete;
    ObjectHandOver& operator= (const ObjectHandOver&) = delete;

    //==========================================================================
    // Writer side.

    /** Frees the objects given back, then delivers the new one (freeing an
        untaken earlier delivery). */
    void deliver (std::unique_ptr<T> object)
    {
        reclaim();
        delete incoming.exchange (object.release(), std::memory_order_acq_rel);
    }

    /** Frees the objects the audio thread gave back. */
    void reclaim() noexcept
    {
        for (auto& slot : returned)
            delete slot.exchange (nullptr, std::memory_order_acq_rel);
    }

    //==========================================================================
    // Audio thread.

    bool hasDelivery() const noexcept { return incoming.load (std::memory_order_acquire) != nullptr; }

    /** True while an object can be given back. */
    bool canGiveBack() const noexcept
    {
        for (const auto& slot : returned)
            if (slot.load (std::memory_order_acquire) == nullptr)
                return true;
        return false;
    }

    /** The newest delivery, now owned by the caller; null when none. */
    T* take() noexcept { return incoming.exchange (nullptr, std::memory_order_acq_rel); }

    /** Hands an object back for a writer to free; false (the caller keeps it)
        when every return slot is full. */
    bool giveBack (T* object) noexcept
    {
        if (object == nullptr)
            return true;
        for (auto& slot : returned)
        {
            T* expected = nullptr;
            if (slot.compare_exchange_strong (expected, object, std::memory_order_acq_rel))
                return true;
        }
        return false;
    }

private:
    std::atomic<T*> incoming { nullptr };
    std::atomic<T*> returned[ReturnSlots] = {};
};

} // namespace Ferrox
