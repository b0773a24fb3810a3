#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

namespace Ferrox
{

/** Hash codes of map keys: strings by String::hashCode(), 32-bit integers by
    their absolute value, bytes by themselves, pointers by their address. */
struct DefaultHashGenerator
{
    static std::int64_t hash (const String& key) noexcept { return key.hashCode(); }

    static std::int64_t hash (std::int32_t key) noexcept
    {
        // INT_MIN has no absolute value in 32 bits: it hashes to 0.
        if (key == std::numeric_limits<std::int32_t>::min())
            return 0;
        return key < 0 ? -key : key;
    }

    static std::int64_t hash (std::uint8_t key) noexcept { return key; }

    template <typename T> static std::int64_t hash (T* key) noexcept
    {
        return static_cast<std::int64_t> (reinterpret_cast<std::intptr_t> (key));
    }
};

/** A chained hash map: a power-of-two bucket array (16 at first) of singly
    linked chains, grown to twice the buckets when an insertion finds the
    size at the threshold (buckets x 0.75). Never shrinks.

    The virtual operations are hooks that a derived map overrides to keep
    its own structures in step. Nothing is locked: one thread at a time. */
template <typename K, typename V, typename HashGenerator = DefaultHashGenerator> class HashMap
{
public:
    struct Entry
    {
        K key;
        V value;
        Entry* next = nullptr;
        void* link = nullptr; // for a derived map's own bookkeeping
    };

    HashMap() { buckets.setSize (initialBuckets); }

    /** A copy with the same buckets and the same chain order. */
    HashMap (const HashMap& other) : loadFactor (other.loadFactor), threshold (other.threshold)
    {
        copyEntriesFrom (other);
    }

    HashMap& operator= (const HashMap& other)
    {
        if (this != &other)
        {
            clear();
            loadFactor = other.loadFactor;
            threshold = other.threshold;
            copyEntriesFrom (other);
        }
        return *this;
    }

    /** Destroys every entry, bucket by bucket. */
    virtual ~HashMap() { deleteEntries(); }

    //==========================================================================
    /** Replaces the value of an existing key, else adds an entry. */
    void set (const K& key, const V& value)
    {
        const int index = indexFor (HashGenerator::hash (key), numBuckets());
        for (Entry* e = buckets[index]; e != nullptr; e = e->next)
        {
            if (e->key == key)
            {
                e->value = value;
                entryUpdated (e);
                return;
            }
        }
        addEntry (key, value, index);
    }

    /** Links a new entry in front of the bucket's chain. */
    void addEntry (const K& key, const V& value, int bucketIndex)
    {
        auto* e = new Entry { key, value, buckets[bucketIndex], nullptr };
        buckets[bucketIndex] = e;
        entryAdded (e);
        if (count++ >= threshold)
            rehash (2 * numBuckets());
    }

    bool containsKey (const K& key) const { return findEntry (key) != nullptr; }

    /** The value of a key that is present (test containsKey() first; an
        absent key answers a scratch default value). */
    V& get (const K& key)
    {
        Entry* e = findEntry (key);
        if (e == nullptr)
            return missingValue();
        entryAccessed (e);
        return e->value;
    }

    const V& get (const K& key) const
    {
        const Entry* e = findEntry (key);
        return e != nullptr ? e->value : missingValue();
    }

    /** Removes the key's entry; false when the key is absent. */
    bool remove (const K& key)
    {
        const int index = indexFor (HashGenerator::hash (key), numBuckets());
        Entry* previous = nullptr;
        for (Entry* e = buckets[index]; e != nullptr; previous = e, e = e->next)
        {
            if (e->key == key)
            {
                if (previous != nullptr)
                    previous->next = e->next;
                else
                    buckets[index] = e->next;
                --count;
                entryRemoved (e);
                delete e;
                return true;
            }
        }
        return false;
    }

    /** Removes every entry; the bucket count stays. */
    void clear()
    {
        for (int b = 0; b < numBuckets(); ++b)
        {
            while (Entry* e = buckets[b])
            {
                buckets[b] = e->next;
                --count;
                entryRemoved (e);
                delete e;
            }
        }
    }

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    int getNumBuckets() const noexcept { return numBuckets(); }
    int getThreshold() const noexcept { return threshold; }

    /** Head of a bucket's chain (null when empty); chains follow Entry::next. */
    Entry* getBucket (int index) const noexcept { return buckets[index]; }

    /** Bucket index of a hash code for n (a power of two) buckets. */
    static int indexFor (std::int64_t hashCode, int n) noexcept
    {
        const auto m = static_cast<std::int32_t> (hashCode % n);
        const std::int32_t x = m ^ (m >> 12) ^ (m >> 20);
        return (x ^ (x >> 7) ^ (x >> 4)) & (n - 1);
    }

    //==========================================================================
    /** Visits the entries bucket by bucket, each chain from its head. */
    template <typename EntryType> class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = EntryType*;
        using reference = EntryType&;

        Iterator (const HashMap* m, int b, EntryType* e) noexcept : map (m), bucket (b), entry (e) { skipEmpty(); }
        reference operator*() const noexcept { return *entry; }
        pointer operator->() const noexcept { return entry; }
        Iterator& operator++() noexcept
        {
            entry = entry->next;
            if (entry == nullptr)
                ++bucket;
            skipEmpty();
            return *this;
        }
        bool operator== (const Iterator& other) const noexcept { return entry == other.entry; }
        bool operator!= (const Iterator& other) const noexcept { return entry != other.entry; }

    private:
        void skipEmpty() noexcept
        {
            while (entry == nullptr && map != nullptr && bucket < map->numBuckets())
            {
                entry = map->buckets[bucket];
                if (entry == nullptr)
                    ++bucket;
            }
        }

        const HashMap* map;
        int bucket;
        EntryType* entry;
    };

    using iterator = Iterator<Entry>;
    using const_iterator = Iterator<const Entry>;

    iterator begin() noexcept { return iterator (this, 0, nullptr); }
    iterator end() noexcept { return iterator (nullptr, 0, nullptr); }
    const_iterator begin() const noexcept { return const_iterator (this, 0, nullptr); }
    const_iterator end() const noexcept { return const_iterator (nullptr, 0, nullptr); }

protected:
    static constexpr int initialBuckets = 16;
    static constexpr int maximumBuckets = 1 << 30;

    /** Called by get() with the entry it answers. */
    virtual void entryAccessed (Entry*) { }
    /** Called after a new entry has been linked into its bucket. */
    virtual void entryAdded (Entry*) { }
    /** Called after the value of an existing key has been replaced. */
    virtual void entryUpdated (Entry*) { }
    /** Called after an entry has been unlinked, before it is destroyed. */
    virtual void entryRemoved (Entry*) { }

    /** Rebuilds the table with the smallest power of two not below the
        requested count (at most 2^30); every entry, bucket by bucket and
        each chain from its head, goes in front of its new chain. */
    virtual void rehash (int requested)
    {
        PointersArray<Entry> fresh;
        fresh.setSize (bucketCountFor (requested));
        for (int b = 0; b < numBuckets(); ++b)
        {
            Entry* e = buckets[b];
            while (e != nullptr)
            {
                Entry* following = e->next;
                relink (fresh, e);
                e = following;
            }
        }
        adoptBuckets (fresh);
    }

    static int bucketCountFor (int requested) noexcept
    {
        if (requested > maximumBuckets)
            requested = maximumBuckets;
        int n = 1;
        while (n < requested)
            n <<= 1;
        return n;
    }

    /** Links an entry in front of its chain in another bucket array. */
    static void relink (PointersArray<Entry>& into, Entry* e) noexcept
    {
        const int index = indexFor (HashGenerator::hash (e->key), into.size());
        e->next = into[index];
        into[index] = e;
    }

    void adoptBuckets (PointersArray<Entry>& fresh)
    {
        std::swap (buckets, fresh);
        threshold = static_cast<int> (static_cast<float> (numBuckets()) * loadFactor);
    }

    int numBuckets() const noexcept { return buckets.size(); }

private:
    Entry* findEntry (const K& key) const
    {
        const int index = indexFor (HashGenerator::hash (key), numBuckets());
        for (Entry* e = buckets[index]; e != nullptr; e = e->next)
            if (e->key == key)
                return e;
        return nullptr;
    }

    static V& missingValue()
    {
        thread_local V scratch {};
        scratch = V {};
        return scratch;
    }

    void copyEntriesFrom (const HashMap& other)
    {
        buckets.setSize (other.numBuckets());
        for (int b = 0; b < other.numBuckets(); ++b)
        {
            Entry** tailLink = &buckets[b];
            for (const Entry* e = other.buckets[b]; e != nullptr; e = e->next)
            {
                *tailLink = new Entry { e->key, e->value, nullptr, nullptr };
                tailLink = &(*tailLink)->next;
            }
        }
        count = other.count;
    }

    void deleteEntries() noexcept
    {
        for (int b = 0; b < numBuckets(); ++b)
        {
            Entry* e = buckets[b];
            while (e != nullptr)
            {
                Entry* following = e->next;
                delete e;
                e = following;
            }
            buckets[b] = nullptr;
        }
        count = 0;
    }

    PointersArray<Entry> buckets;
    std::int32_t count = 0;
    float loadFactor = 0.75f;
    std::int32_t threshold = 12;
};

} // namespace Ferrox
