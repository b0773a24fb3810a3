#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace Ferrox
{

/** A list of listener pointers that any thread may call through while one
    thread (the message thread) adds and removes listeners.

    Calling is wait-free and allocates nothing: the caller enters one of two
    reader generations, reads the published array and leaves. Adding or
    removing publishes a new array and then waits until every call that could
    still see the old one has left, so once remove() returns the removed
    listener is never called again and may be deleted. Writers must not run
    concurrently with each other. */
template <typename Listener> class ConcurrentListenerList
{
public:
    ConcurrentListenerList() = default;
    ~ConcurrentListenerList()
    {
        Items::destroy (published.load());
        Items::destroy (deferred);
    }

    ConcurrentListenerList (const ConcurrentListenerList&) = delete;
    ConcurrentListenerList& operator= (const ConcurrentListenerList&) = delete;

    /** Adds the listener at the end unless it is already there. */
    void add (Listener* listener)
    {
        const Items* old = published.load (std::memory_order_seq_cst);
        const int count = old != nullptr ? old->count : 0;
        for (int i = 0; i < count; ++i)
            if (old->items[i] == listener)
                return;

        Items* next = Items::create (count + 1);
        for (int i = 0; i < count; ++i)
            next->items[i] = old->items[i];
        next->items[count] = listener;
        replace (next);
    }

    /** Removes every occurrence of the listener; on return no caller is still
        inside a call to it (unless this thread itself is). */
    void remove (Listener* listener)
    {
        const Items* old = published.load (std::memory_order_seq_cst);
        if (old == nullptr)
            return;

        int kept = 0;
        for (int i = 0; i < old->count; ++i)
            kept += old->items[i] != listener ? 1 : 0;
        if (kept == old->count)
            return;

        Items* next = kept > 0 ? Items::create (kept) : nullptr;
        for (int i = 0, j = 0; i < old->count; ++i)
            if (old->items[i] != listener)
                next->items[j++] = old->items[i];
        replace (next);
    }

    int size() const noexcept
    {
        const Items* items = published.load (std::memory_order_seq_cst);
        return items != nullptr ? items->count : 0;
    }

    /** Calls f (listener) for every listener, in the order they were added.
        Lock-free; never waits for a writer. */
    template <typename Function> void call (Function&& f) const
    {
        // Enter the generation that is current after entering, so a writer
        // that flips away from it waits for this call.
        auto generation = currentGeneration.load (std::memory_order_seq_cst);
        for (;;)
        {
            readers[generation].fetch_add (1, std::memory_order_seq_cst);
            const auto now = currentGeneration.load (std::memory_order_seq_cst);
            if (now == generation)
                break;
            readers[generation].fetch_sub (1, std::memory_order_seq_cst);
            generation = now;
        }
        const ReadMark mark (this);

        if (const Items* items = published.load (std::memory_order_seq_cst))
            for (int i = 0; i < items->count; ++i)
                f (items->items[i]);

        readers[generation].fetch_sub (1, std::memory_order_seq_cst);
    }

private:
    struct Items
    {
        int count;
        Listener* items[1];

        static Items* create (int count)
        {
            const auto bytes
                = sizeof (Items) + sizeof (Listener*) * static_cast<std::size_t> (count > 1 ? count - 1 : 0);
            auto* items = reinterpret_cast<Items*> (new std::byte[bytes]);
            items->count = count;
            return items;
        }

        static void destroy (const Items* items) { delete[] reinterpret_cast<const std::byte*> (items); }
    };

    void replace (Items* next)
    {
        const Items* old = published.exchange (next, std::memory_order_seq_cst);
        if (ReadMark::isReading (this))
        {
            // Called from inside a call on this thread: the old array may still
            // be walked below us, so keep it until the next change.
            Items::destroy (deferred);
            deferred = old;
            return;
        }
        waitForReaders();
        Items::destroy (old);
        Items::destroy (deferred);
        deferred = nullptr;
    }

    void waitForReaders()
    {
        // Readers that entered before the flip may still hold the old array;
        // readers entering after it see only the new one.
        const auto old = currentGeneration.load (std::memory_order_seq_cst);
        currentGeneration.store (old ^ 1u, std::memory_order_seq_cst);
        while (readers[old].load (std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

    std::atomic<Items*> published { nullptr };
    const Items* deferred = nullptr;
    std::atomic<std::uint32_t> currentGeneration { 0 };
    mutable std::atomic<std::int32_t> readers[2] {};

    // The lists this thread is calling through, innermost last.
    struct ReadMark
    {
        explicit ReadMark (const void* list) noexcept
        {
            if (depth < maxDepth)
                stack[depth] = list;
            ++depth;
        }
        ~ReadMark() { --depth; }

        static bool isReading (const void* list) noexcept
        {
            for (int i = 0; i < depth && i < maxDepth; ++i)
                if (stack[i] == list)
                    return true;
            return depth > maxDepth; // too deep to tell: assume so
        }

        static constexpr int maxDepth = 16;
        static inline thread_local const void* stack[maxDepth] {};
        static inline thread_local int depth = 0;
    };
};

} // namespace Ferrox
