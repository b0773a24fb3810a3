#pragma once

#include "core/AbstractComparator.h"
#include "core/HeapBlock.h"
#include "core/Uncopyable.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Ferrox
{

/** True for element types whose objects may be moved to another address by
    copying their bytes (no self-pointers, no registration by address). Arrays
    of such types shift and grow with block moves; other types are moved
    element by element. Specialise it next to a type that qualifies. */
template <typename T> struct IsRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>>
{
};

template <typename T> struct IsRelocatable<T*> : std::true_type
{
};

namespace ArrayDetail
{
template <typename T> bool elementsEqual (const T& a, const T& b)
{
    static_assert (
        requires {
            {
                a == b
                } -> std::convertible_to<bool>;
        },
        "Array elements need an operator==");
    return a == b;
}
} // namespace ArrayDetail

/** A growable array of T with a virtual interface.

    Elements [0, size()) are live; storage beyond them is zero bytes. When
    more room is needed for m elements the capacity becomes m * 3 / 2 + 1.
    Only clear() gives storage back. No operation checks an index and
    nothing is locked: one thread at a time. */
template <typename T> class Array
{
public:
    using ElementType = T;

    Array() noexcept = default;

    /** An empty array with room for the given number of elements. */
    explicit Array (int initialCapacity) { setStorageCapacity (initialCapacity); }

    Array (const Array& other)
    {
        setStorageCapacity (other.getCapacity());
        for (int i = 0; i < other.count; ++i)
            new (slot (i)) T (other.data()[i]);
        count = other.count;
    }

    Array (Array&& other) noexcept : count (std::exchange (other.count, 0)), storage (std::move (other.storage)) { }

    Array& operator= (const Array& other)
    {
        if (this != &other)
        {
            clearAndReserve (other.count);
            for (int i = 0; i < other.count; ++i)
                new (slot (i)) T (other.data()[i]);
            count = other.count;
        }
        return *this;
    }

    Array& operator= (Array&& other) noexcept
    {
        if (this != &other)
        {
            destroyRange (0, count);
            count = std::exchange (other.count, 0);
            storage = std::move (other.storage);
        }
        return *this;
    }

    //==========================================================================
    /** Destroys the elements in index order, then frees the storage. */
    virtual ~Array() { destroyRange (0, count); }

    /** Same count and equal elements at every index. */
    virtual bool equals (const Array& other) const
    {
        if (count != other.count)
            return false;
        for (int i = 0; i < count; ++i)
            if (!ArrayDetail::elementsEqual (data()[i], other.data()[i]))
                return false;
        return true;
    }

    virtual bool set (int index, const T& value)
    {
        data()[index] = value;
        return true;
    }

    /** removeAllValues() for every element of the other array, in its order. */
    virtual void removeAll (const Array& other)
    {
        if (&other == this)
        {
            const Array copy (other);
            removeAll (copy);
            return;
        }
        for (int i = 0; i < other.count; ++i)
            removeAllValues (other.data()[i]);
    }

    /** Removes every element that equals no element of the other array. */
    virtual void retainAll (const Array& other)
    {
        if (&other == this)
        {
            const Array copy (other);
            retainAll (copy);
            return;
        }
        int i = 0;
        while (i < count)
        {
            if (other.contains (data()[i]))
            {
                ++i;
                continue;
            }
            // The element itself first: one that equals nothing (a null
            // string) would otherwise stay and be examined forever.
            const T value (remove (i));
            removeAllValues (value);
        }
    }

    /** Destroys every element and releases the storage. */
    virtual void clear()
    {
        destroyRange (0, count);
        count = 0;
        storage.setCapacity (0);
    }

    /** Replaces every element by the default value; count and storage stay. */
    virtual void resetAll()
    {
        for (int i = 0; i < count; ++i)
        {
            data()[i].~T();
            new (slot (i)) T();
        }
    }

    virtual bool insert (int index, const T& value)
    {
        insertAt (index, value);
        return true;
    }

    virtual bool addFirst (const T& value)
    {
        insertAt (0, value);
        return true;
    }

    virtual bool addLast (const T& value)
    {
        insertAt (count, value);
        return true;
    }

    /** Inserts copies of all the other array's elements at index. */
    virtual bool insertAll (int index, const Array& other)
    {
        if (&other == this)
        {
            const Array copy (other);
            return insertAll (index, copy);
        }
        const int n = other.count;
        ensureRoom (count + n);
        openGap (index, n);
        for (int i = 0; i < n; ++i)
            new (slot (index + i)) T (other.data()[i]);
        count += n;
        return true;
    }

    /** Takes the element out, closes the gap and returns the element. */
    virtual T remove (int index)
    {
        T removed (std::move (data()[index]));
        data()[index].~T();
        closeGap (index + 1, 1);
        return removed;
    }

    /** Removes [first, last) or, with includeLast, [first, last]. */
    virtual void removeRange (int first, int last, std::uint8_t includeLast)
    {
        const int end = includeLast ? last + 1 : last;
        if (end <= first)
            return;
        destroyRange (first, end);
        closeGap (end, end - first);
    }

    /** Shrinks (destroying the elements beyond) or grows (default values). */
    virtual void resize (int newCount)
    {
        if (newCount < count)
        {
            destroyRange (newCount, count);
            zeroRange (newCount, count);
            count = newCount;
            return;
        }
        ensureRoom (newCount);
        for (int i = count; i < newCount; ++i)
            new (slot (i)) T();
        count = newCount;
    }

    /** Removes the first element equal to the value. */
    virtual bool removeValue (const T& value)
    {
        const int index = indexOf (value);
        if (index < 0)
            return false;
        remove (index);
        return true;
    }

    /** Removes the last element equal to the value. */
    virtual bool removeLastValue (const T& value)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            if (ArrayDetail::elementsEqual (data()[i], value))
            {
                remove (i);
                return true;
            }
        }
        return false;
    }

    /** Removes every element equal to the value. */
    virtual bool removeAllValues (const T& value)
    {
        const T copy (value); // the value may be one of the elements
        bool removedAny = false;
        for (int index = indexOf (copy); index >= 0; index = indexOf (copy))
        {
            remove (index);
            removedAny = true;
        }
        return removedAny;
    }

    virtual T removeFirst() { return remove (0); }
    virtual T removeLast() { return remove (count - 1); }

    /** Appends through addLast(), so a set applies its duplicate rule. */
    virtual bool add (const T& value) { return addLast (value); }

    virtual bool addIfAbsent (const T& value)
    {
        if (contains (value))
            return false;
        return add (value);
    }

    /** Appends copies of the other's elements; true when there were any. */
    virtual bool addAll (const Array& other)
    {
        if (&other == this)
        {
            const Array copy (other);
            return addAll (copy);
        }
        const int n = other.count;
        ensureRoom (count + n);
        for (int i = 0; i < n; ++i)
            new (slot (count + i)) T (other.data()[i]);
        count += n;
        return n > 0;
    }

    /** Moves one element to another index; the elements between shift by
        one place towards the vacated index. */
    virtual void move (int from, int to)
    {
        if (from == to)
            return;
        auto* d = data();
        if (from < to)
            std::rotate (d + from, d + from + 1, d + to + 1);
        else
            std::rotate (d + to, d + from, d + from + 1);
    }

    virtual void swap (int first, int second)
    {
        if (first == second)
            return;
        using std::swap;
        swap (data()[first], data()[second]);
    }

    virtual std::int32_t countOf (const T& value) const
    {
        std::int32_t n = 0;
        for (int i = 0; i < count; ++i)
            if (ArrayDetail::elementsEqual (data()[i], value))
                ++n;
        return n;
    }

    //==========================================================================
    /** Destroys every element, makes room for the capacity, count 0. */
    void clearAndReserve (int capacity)
    {
        destroyRange (0, count);
        zeroRange (0, count);
        count = 0;
        ensureRoom (capacity);
    }

    /** Quicksort of the inclusive range [first, last]; not stable. */
    void sort (const AbstractComparator<T>& comparator, int first, int last, bool ascending)
    {
        if (first == last)
            return;

        const T pivot (data()[(first + last) >> 1]);
        const int sign = ascending ? 1 : -1;
        int lo = first;
        int hi = last;
        while (lo <= hi)
        {
            while (sign * comparator.compare (data()[lo], pivot) < 0)
                ++lo;
            while (sign * comparator.compare (data()[hi], pivot) > 0)
                --hi;
            if (hi < lo)
                break;
            swap (lo, hi);
            ++lo;
            --hi;
        }
        if (first < hi)
            sort (comparator, first, hi, ascending);
        if (lo < last)
            sort (comparator, lo, last, ascending);
    }

    /** Index of the first element equal to the value, -1 when none. */
    int indexOf (const T& value) const
    {
        for (int i = 0; i < count; ++i)
            if (ArrayDetail::elementsEqual (data()[i], value))
                return i;
        return -1;
    }

    bool contains (const T& value) const { return indexOf (value) >= 0; }

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    int getCapacity() const noexcept { return static_cast<int> (storage.getCapacity()); }

    T& operator[] (int index) noexcept { return data()[index]; }
    const T& operator[] (int index) const noexcept { return data()[index]; }

    T* getData() noexcept { return data(); }
    const T* getData() const noexcept { return data(); }

    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + count; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + count; }

protected:
    T* data() const noexcept { return storage.getData(); }
    void* slot (int index) const noexcept { return static_cast<void*> (storage.getData() + index); }

    /** Growth rule: room for m elements. */
    void ensureRoom (int m)
    {
        if (m <= getCapacity())
            return;
        setStorageCapacity (static_cast<int> (static_cast<std::int64_t> (m) * 3 / 2 + 1));
    }

    void insertAt (int index, const T& value)
    {
        // An element of this array moves when the storage grows or the gap opens.
        if (isInStorage (&value))
        {
            const T copy (value);
            insertAt (index, copy);
            return;
        }
        ensureRoom (count + 1);
        openGap (index, 1);
        new (slot (index)) T (value);
        ++count;
    }

    /** Moves [index, count) up by n; the gap is left as raw storage. */
    void openGap (int index, int n)
    {
        if (n <= 0 || index >= count)
            return;
        if constexpr (IsRelocatable<T>::value)
        {
            std::memmove (slot (index + n), slot (index), static_cast<std::size_t> (count - index) * sizeof (T));
        }
        else
        {
            for (int i = count - 1; i >= index; --i)
            {
                new (slot (i + n)) T (std::move (data()[i]));
                data()[i].~T();
            }
        }
    }

    /** Moves the live elements [from, count) down by n over destroyed slots,
        zeroes the vacated tail and lowers the count by n. */
    void closeGap (int from, int n)
    {
        if constexpr (IsRelocatable<T>::value)
        {
            if (from < count)
                std::memmove (slot (from - n), slot (from), static_cast<std::size_t> (count - from) * sizeof (T));
        }
        else
        {
            for (int i = from; i < count; ++i)
            {
                new (slot (i - n)) T (std::move (data()[i]));
                data()[i].~T();
            }
        }
        zeroRange (count - n, count);
        count -= n;
    }

    void destroyRange (int first, int end)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = first; i < end; ++i)
                data()[i].~T();
    }

    void zeroRange (int first, int end)
    {
        if (end > first)
            std::memset (slot (first), 0, static_cast<std::size_t> (end - first) * sizeof (T));
    }

    bool isInStorage (const T* p) const noexcept
    {
        const T* first = data();
        return first != nullptr && std::less_equal<const T*>() (first, p) && std::less<const T*>() (p, first + count);
    }

    void setStorageCapacity (std::int64_t capacity)
    {
        if constexpr (IsRelocatable<T>::value)
        {
            if (!storage.setCapacity (capacity))
                throw std::bad_alloc();
        }
        else
        {
            HeapBlock<T> grown;
            if (!grown.setCapacity (capacity))
                throw std::bad_alloc();
            for (int i = 0; i < count; ++i)
            {
                new (static_cast<void*> (grown.getData() + i)) T (std::move (data()[i]));
                data()[i].~T();
            }
            storage.swapWith (grown);
        }
    }

    std::int32_t count = 0;
    HeapBlock<T> storage;
};

//==============================================================================
/** An array that refuses duplicates; adding appends, so a set filled by
    adding iterates in the order of first addition. */
template <typename T> class Set : public Array<T>
{
public:
    using Array<T>::Array;

    /** Refused: it could create a duplicate. */
    bool set (int, const T&) override { return false; }

    bool insert (int index, const T& value) override
    {
        if (this->contains (value))
            return false;
        this->insertAt (index, value);
        return true;
    }

    bool addFirst (const T& value) override { return insert (0, value); }
    bool addLast (const T& value) override { return insert (this->count, value); }

    /** Refused. */
    bool insertAll (int, const Array<T>&) override { return false; }

    /** add() for each element; true only when every one was added. */
    bool addAll (const Array<T>& other) override
    {
        if (&other == this)
        {
            const Array<T> copy (other);
            return addAll (copy);
        }
        bool allAdded = true;
        for (int i = 0; i < other.size(); ++i)
            if (!this->add (other[i]))
                allAdded = false;
        return allAdded;
    }
};

//==============================================================================
/** An array of pointers that it does not own; null entries may serve as
    empty slots. */
template <typename T> class PointersArray : public Array<T*>
{
public:
    using Array<T*>::Array;
    using Array<T*>::move;

    /** As move (from, to); with useEmptySlot, a null entry between the two
        positions (the nearest to `to` first) absorbs the shift instead, and
        `from` becomes null. */
    virtual void move (int from, int to, std::uint8_t useEmptySlot)
    {
        if (from == to)
            return;
        auto* d = this->data();
        if (useEmptySlot)
        {
            int empty = -1;
            if (from > to)
            {
                for (int k = to; k < from; ++k)
                    if (d[k] == nullptr)
                    {
                        empty = k;
                        break;
                    }
            }
            else
            {
                for (int k = to; k > from; --k)
                    if (d[k] == nullptr)
                    {
                        empty = k;
                        break;
                    }
            }
            if (empty >= 0)
            {
                T* moved = d[from];
                if (from > to)
                    std::memmove (d + to + 1, d + to, static_cast<std::size_t> (empty - to) * sizeof (T*));
                else
                    std::memmove (d + empty, d + empty + 1, static_cast<std::size_t> (to - empty) * sizeof (T*));
                d[to] = moved;
                d[from] = nullptr;
                return;
            }
        }
        Array<T*>::move (from, to);
    }

    /** Sets the count; dropped entries get no call, new entries are null. */
    virtual void setSize (int newCount)
    {
        this->ensureRoom (newCount);
        if (newCount < this->count)
            this->zeroRange (newCount, this->count);
        for (int i = this->count; i < newCount; ++i)
            this->data()[i] = nullptr;
        this->count = newCount;
    }
};

template <typename T> using PointersSet = Set<T*>;

/** Deletion policy of the owning arrays: delete through the static type. */
struct ObjectAllocator
{
    template <typename T> static void destroy (T* object) { delete object; }
};

//==============================================================================
/** What the owning pointer containers share: replacing or removing an element
    deletes it. Base is the non-owning array or set it extends. */
template <typename T, typename Deleter, typename Base> class OwningPointerContainer : public Base, private Uncopyable
{
public:
    using Base::Base;

    /** Deletes the elements in index order. */
    ~OwningPointerContainer() override { deleteFrom (0); }

    /** Deletes every element; the storage stays allocated. */
    void clear() override { deleteFrom (0); }

    /** Stores the pointer and deletes the old element; false (and nothing
        deleted) when it is the pointer already there. */
    bool set (int index, T* const& object) override
    {
        T* old = this->data()[index];
        if (old == object)
            return false;
        this->data()[index] = object;
        destroy (old);
        return true;
    }

    /** Removes and deletes the element identical to each of the other's. */
    void removeAll (const Array<T*>& other) override
    {
        for (int i = 0; i < other.size(); ++i)
        {
            const int index = this->indexOf (other[i]);
            if (index >= 0)
                destroy (Base::remove (index));
        }
    }

    /** Removes and deletes every element not identical to one of the other's. */
    void retainAll (const Array<T*>& other) override
    {
        int i = 0;
        while (i < this->count)
        {
            if (other.contains (this->data()[i]))
                ++i;
            else
                destroy (Base::remove (i));
        }
    }

    /** Removes and deletes the element; returns null. */
    T* remove (int index) override
    {
        destroy (Base::remove (index));
        return nullptr;
    }

    /** Deletes every element and leaves a null in its place; the count stays. */
    void resetAll() override
    {
        for (int i = 0; i < this->count; ++i)
        {
            destroy (this->data()[i]);
            this->data()[i] = nullptr;
        }
    }

protected:
    static void destroy (T* object)
    {
        if (object != nullptr)
            Deleter::destroy (object);
    }

    /** Deletes the elements from index first on, in index order, and drops
        them from the count. */
    void deleteFrom (int first)
    {
        for (int i = first; i < this->count; ++i)
        {
            destroy (this->data()[i]);
            this->data()[i] = nullptr;
        }
        this->count = first;
    }
};

/** A pointer array that owns and deletes its non-null elements. */
template <typename T, typename Deleter = ObjectAllocator>
class OwnedPointersArray : public OwningPointerContainer<T, Deleter, PointersArray<T>>
{
    using Base = OwningPointerContainer<T, Deleter, PointersArray<T>>;

public:
    OwnedPointersArray() = default;
    explicit OwnedPointersArray (int initialCapacity) : Base (initialCapacity) { }

    /** Deletes the elements from newCount on; never grows. */
    void resize (int newCount) override
    {
        if (newCount < this->count)
            this->deleteFrom (newCount);
    }

    /** Takes ownership of all the other's elements; true. */
    bool addAll (const Array<T*>& other) override
    {
        const int n = other.size();
        for (int i = 0; i < n; ++i)
            this->add (other[i]);
        return true;
    }

    /** Shrinking deletes the dropped elements; growing adds null entries. */
    void setSize (int newCount) override
    {
        if (newCount < this->count)
            this->deleteFrom (newCount);
        else
            Base::setSize (newCount);
    }
};

//==============================================================================
/** A pointer set that owns and deletes its elements; duplicates are
    identical pointers. */
template <typename T, typename Deleter = ObjectAllocator>
class OwnedPointersSet : public OwningPointerContainer<T, Deleter, PointersSet<T>>
{
    using Base = OwningPointerContainer<T, Deleter, PointersSet<T>>;

public:
    OwnedPointersSet() = default;
    explicit OwnedPointersSet (int initialCapacity) : Base (initialCapacity) { }

    /** Shrinking deletes the dropped elements. */
    void resize (int newCount) override
    {
        if (newCount < this->count)
            this->deleteFrom (newCount);
        else
            Base::resize (newCount);
    }
};

} // namespace Ferrox
