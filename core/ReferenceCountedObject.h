#pragma once

#include "core/Uncopyable.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** An object shared by several owners through an atomic reference count.

    A new object starts with count 0; the first owner takes it to 1. The owner
    whose release takes the count to 0 calls onLastRelease() and then deletes
    the object through its virtual destructor. */
template <typename Derived> class ReferenceCountedObject : private Uncopyable
{
public:
    virtual ~ReferenceCountedObject() = default;

    /** Called once, by the owner that drops the last reference, just before
        the object is deleted. */
    virtual void onLastRelease() { }

    void incReferenceCount() noexcept { referenceCount.fetch_add (1, std::memory_order_relaxed); }

    /** Drops one reference; deletes the object when it was the last one. */
    void release() noexcept
    {
        if (referenceCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
        {
            onLastRelease();
            delete this;
        }
    }

    std::int32_t getReferenceCount() const noexcept { return referenceCount.load (std::memory_order_relaxed); }

protected:
    ReferenceCountedObject() = default;

private:
    std::atomic<std::int32_t> referenceCount { 0 };
};

} // namespace Ferrox
