/*
 * Checks a family of dynamic arrays: plain arrays, sets that refuse duplicates, pointer arrays,
 * and containers that delete the objects they drop. Helpers copy the contents into standard
 * vectors, so that a whole sequence is compared at once. Deletions are observed through a type
 * that logs its id in one list shared by the whole process, so a test clears that list before the
 * steps it wants to observe. Capacity, return values and the order of deletion are part of what is
 * checked.
 */
#include "core/Array.h"

#include "core/String.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using Ferrox::Array;
using Ferrox::OwnedPointersArray;
using Ferrox::OwnedPointersSet;
using Ferrox::PointersArray;
using Ferrox::Set;
using Ferrox::String;

namespace
{
// The destructor logs the id, which makes both the fact and the order of a deletion visible.
struct Tracked
{
    explicit Tracked (int i) : id (i) { }
    ~Tracked() { deleted().push_back (id); }
    static std::vector<int>& deleted()
    {
        static std::vector<int> ids;
        return ids;
    }
    int id;
};

template <typename T> std::vector<T> toVector (const Array<T>& a)
{
    return std::vector<T> (a.begin(), a.end());
}

// Marks null strings, so that they cannot be confused with empty ones in a comparison.
std::vector<std::string> texts (const Array<String>& a)
{
    std::vector<std::string> out;
    for (const auto& s : a)
        out.push_back (s.isNull() ? "<null>" : s.toStdString());
    return out;
}

struct IntComparator : Ferrox::AbstractComparator<int>
{
    // Compares instead of subtracting, since a - b can overflow for distant values.
    std::int32_t compare (const int& a, const int& b) const override { return a < b ? -1 : (a > b ? 1 : 0); }
    bool equals (const int& a, const int& b) const override { return a == b; }
};

// Both methods ignore case, so that two strings that compare as 0 are also equal.
struct IgnoreCaseComparator : Ferrox::AbstractComparator<String>
{
    std::int32_t compare (const String& a, const String& b) const override { return a.compareIgnoreCase (b); }
    bool equals (const String& a, const String& b) const override { return a.equalsIgnoreCase (b); }
};
} // namespace

TEST (Array, GrowsByHalfPlusOne)
{
    Array<int> a;
    std::vector<int> capacities;
    for (int i = 0; i < 200; ++i)
    {
        const int before = a.getCapacity();
        a.add (i);
        if (a.getCapacity() != before)
            capacities.push_back (a.getCapacity());
    }
    // When n elements no longer fit, the new capacity is n + n / 2 + 1 with whole division: 1
    // gives 2, 3 gives 3 + 1 + 1 = 5, and 6 gives 6 + 3 + 1 = 10.
    EXPECT_EQ (capacities, (std::vector<int> { 2, 5, 10, 17, 28, 44, 68, 104, 158, 239 }));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (a[i], i);
}

TEST (Array, ClearReleasesStorageButRemovalsKeepIt)
{
    Array<String> a;
    a.add ("x");
    EXPECT_EQ (a.getCapacity(), 2);
    a.clear();
    EXPECT_EQ (a.getCapacity(), 0);
    EXPECT_EQ (a.getData(), nullptr);

    for (int i = 0; i < 10; ++i)
        a.add (String (i, "%i"));
    const int capacity = a.getCapacity();
    // Removing elements one at a time keeps the storage, so adding ten again needs no growth.
    while (!a.isEmpty())
        a.removeFirst();
    EXPECT_EQ (a.getCapacity(), capacity);
    for (int i = 0; i < 10; ++i)
        a.add (String (i, "%i"));
    EXPECT_EQ (a.getCapacity(), capacity);
}

TEST (Array, RemovalsByIndexRangeAndValue)
{
    Array<int> a;
    for (int v : { 0, 1, 2, 3, 4 })
        a.add (v);

    // The flag says whether the end index belongs to the range. From 2 to 2 is therefore empty
    // without it, and removes one element with it.
    a.removeRange (2, 2, false);
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 1, 2, 3, 4 }));
    a.removeRange (2, 2, true);
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 1, 3, 4 }));
    a.removeRange (0, 2, false);
    EXPECT_EQ (toVector (a), (std::vector<int> { 3, 4 }));

    Array<int> b;
    for (int v : { 7, 1, 7, 2, 7 })
        b.add (v);
    EXPECT_EQ (b.remove (1), 1);
    // The array is now 7, 7, 2, 7. This call takes the first 7 and removeLastValue below takes the
    // one at the end.
    EXPECT_TRUE (b.removeValue (7));
    EXPECT_EQ (toVector (b), (std::vector<int> { 7, 2, 7 }));
    EXPECT_TRUE (b.removeLastValue (7));
    EXPECT_EQ (toVector (b), (std::vector<int> { 7, 2 }));
    EXPECT_FALSE (b.removeValue (9));

    Array<int> c;
    c.add (5);
    c.add (6);
    EXPECT_TRUE (c.removeLastValue (5)); // only at index 0
    EXPECT_EQ (toVector (c), (std::vector<int> { 6 }));

    Array<int> d;
    for (int v : { 1, 2, 1, 3, 1 })
        d.add (v);
    EXPECT_EQ (d.countOf (1), 3);
    EXPECT_TRUE (d.removeAllValues (1));
    EXPECT_FALSE (d.removeAllValues (1));
    EXPECT_EQ (toVector (d), (std::vector<int> { 2, 3 }));
}

TEST (Array, VacatedSlotsComeBackAsDefaultValues)
{
    Array<String> a;
    for (const char* s : { "a", "b", "c", "d" })
        a.add (s);
    a.removeLast();
    a.remove (0);
    // Growing brings back slots that held strings before the removals. They must read as null, not
    // as leftovers.
    a.resize (5);
    EXPECT_EQ (texts (a), (std::vector<std::string> { "b", "c", "<null>", "<null>", "<null>" }));

    PointersArray<int> p;
    int x = 0, y = 0;
    p.add (&x);
    p.add (&y);
    p.removeLast();
    // Slot 1 held &y until removeLast, so a stale pointer would show here.
    p.setSize (3);
    EXPECT_EQ (p[0], &x);
    EXPECT_EQ (p[1], nullptr);
    EXPECT_EQ (p[2], nullptr);

    // Resets the elements to default values but keeps the size, unlike clear.
    a.resetAll();
    EXPECT_EQ (a.size(), 5);
    EXPECT_TRUE (a[0].isNull());
}

TEST (Array, InsertMoveSwapAndBulkOperations)
{
    Array<int> a;
    a.add (1);
    a.addFirst (0);
    a.addLast (3);
    a.insert (2, 2);
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 1, 2, 3 }));

    Array<int> other;
    other.add (8);
    other.add (9);
    a.insertAll (1, other);
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 8, 9, 1, 2, 3 }));
    EXPECT_TRUE (a.addAll (other));
    // The result tells whether anything was added, so an empty source gives false.
    EXPECT_FALSE (a.addAll (Array<int>()));
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 8, 9, 1, 2, 3, 8, 9 }));

    // The target is the index in the finished array: 8 leaves index 1, the elements 9, 1 and 2
    // move down, and 8 ends at index 4.
    a.move (1, 4);
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 9, 1, 2, 8, 3, 8, 9 }));
    a.move (5, 0);
    EXPECT_EQ (toVector (a), (std::vector<int> { 3, 0, 9, 1, 2, 8, 8, 9 }));
    a.swap (0, 7);
    EXPECT_EQ (a[0], 9);
    EXPECT_EQ (a[7], 3);

    // Removes every occurrence of 8 and 9, not one for each element of the argument.
    a.removeAll (other);
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 1, 2, 3 }));
    Array<int> keep;
    keep.add (2);
    keep.add (0);
    // Only membership counts: the result keeps its own order 0, 2 although the argument lists 2
    // first.
    a.retainAll (keep);
    EXPECT_EQ (toVector (a), (std::vector<int> { 0, 2 }));
    a.retainAll (Array<int>());
    EXPECT_TRUE (a.isEmpty());
    EXPECT_TRUE (Array<int>().equals (Array<int>()));
}

TEST (Array, ElementsOfTheArrayItselfAreSafeArguments)
{
    Array<String> a;
    a.add ("first");
    for (int i = 0; i < 40; ++i)
        a.add (a[0]); // the argument lives in storage that grows
    EXPECT_EQ (a.size(), 41);
    EXPECT_EQ (a.countOf ("first"), 41);

    Array<String> b;
    b.add ("x");
    b.add ("y");
    b.add ("z");
    b.insert (0, b[1]); // room enough: only the gap moves the argument
    // After the insertion the array is y, x, y, z, so index 3 is the z that must arrive at the
    // front.
    b.addFirst (b[3]);
    EXPECT_EQ (texts (b), (std::vector<std::string> { "z", "y", "x", "y", "z" }));

    // Source and target are the same array, so the 41 elements must be read correctly while it
    // grows to 82.
    a.insertAll (0, a);
    EXPECT_EQ (a.size(), 82);
    // The value to look for is itself one of the elements being removed, so it must stay readable
    // until the last comparison.
    EXPECT_TRUE (a.removeAllValues (a[5]));
    EXPECT_TRUE (a.isEmpty());
}

TEST (Array, RetainAllRemovesElementsThatEqualNothing)
{
    Array<String> a;
    a.add ("a");
    a.add (String());
    a.add ("b");
    Array<String> keep;
    keep.add ("a");
    // A null string does not equal even another null string, so no argument could retain it.
    a.retainAll (keep);
    EXPECT_EQ (texts (a), (std::vector<std::string> { "a" }));
}

TEST (Array, CopiesAreDeepAndKeepCapacity)
{
    Array<String> a (16);
    a.add ("x");
    Array<String> b (a);
    // The copy takes over the reserved capacity of 16, not just room for its one element.
    EXPECT_EQ (b.getCapacity(), 16);
    b.set (0, "y");
    EXPECT_EQ (texts (a), (std::vector<std::string> { "x" }));

    Array<String> c;
    c = b;
    EXPECT_TRUE (c.equals (b));
    EXPECT_FALSE (c.equals (a));
}

TEST (Array, ElementsThatAreNotRelocatableAreMovedProperly)
{
    // Short std::strings point into themselves.
    Array<std::string> a;
    for (int i = 0; i < 50; ++i)
        a.addFirst (std::to_string (i));
    // These steps shift elements up, down and across a range. A bytewise move would leave a short
    // string pointing at its old place.
    a.insert (10, "inserted");
    a.remove (3);
    a.removeRange (0, 2, true);
    a.move (0, 20);
    std::vector<std::string> expected;
    for (int i = 49; i >= 0; --i)
        expected.push_back (std::to_string (i));
    expected.insert (expected.begin() + 10, "inserted");
    expected.erase (expected.begin() + 3);
    // The inclusive range 0 to 2 covers three elements, so the erased range ends at 3.
    expected.erase (expected.begin(), expected.begin() + 3);
    // Moving index 0 to 20 shifts the elements 1 to 20 down by one, which is a left rotation of
    // the first 21.
    std::rotate (expected.begin(), expected.begin() + 1, expected.begin() + 21);
    EXPECT_EQ (toVector (a), expected);
}

TEST (Array, SortsInclusiveRangesBothWays)
{
    // The fixed seed makes each run sort the same data. With 500 values below 100 there must be
    // duplicates.
    std::mt19937 random (7);
    Array<int> a;
    std::vector<int> reference;
    for (int i = 0; i < 500; ++i)
    {
        const int v = static_cast<int> (random() % 100);
        a.add (v);
        reference.push_back (v);
    }
    IntComparator comparator;
    // The end index is included, hence size - 1.
    a.sort (comparator, 0, a.size() - 1, true);
    std::sort (reference.begin(), reference.end());
    EXPECT_EQ (toVector (a), reference);

    a.sort (comparator, 0, a.size() - 1, false);
    std::reverse (reference.begin(), reference.end());
    EXPECT_EQ (toVector (a), reference);

    Array<String> names;
    for (const char* s : { "b", "A", "c" })
        names.add (s);
    names.sort (IgnoreCaseComparator(), 0, 2, true);
    EXPECT_EQ (texts (names), (std::vector<std::string> { "A", "b", "c" }));
}

TEST (Set, RefusesDuplicates)
{
    Set<String> s;
    EXPECT_TRUE (s.add ("x"));
    EXPECT_FALSE (s.add ("x"));
    EXPECT_FALSE (s.addFirst ("x"));
    EXPECT_FALSE (s.insert (0, "x"));
    EXPECT_EQ (s.size(), 1);

    EXPECT_TRUE (s.add (String()));
    EXPECT_TRUE (s.add (String())); // a null string equals nothing
    EXPECT_EQ (s.size(), 3);

    // A set refuses set and insertAll even for values it does not hold yet, as "z" and "q" show.
    // Its content must stay as it was.
    EXPECT_FALSE (s.set (0, "z"));
    Array<String> more;
    more.add ("q");
    EXPECT_FALSE (s.insertAll (0, more));
    EXPECT_EQ (texts (s), (std::vector<std::string> { "x", "<null>", "<null>" }));

    Set<String> t;
    t.add ("y");
    Array<String> xy;
    xy.add ("x");
    xy.add ("y");
    // False means that at least one element was refused. The "x" is still added, and an empty
    // source gives true, the opposite of the plain array's result.
    EXPECT_FALSE (t.addAll (xy));
    EXPECT_EQ (texts (t), (std::vector<std::string> { "y", "x" }));
    EXPECT_TRUE (t.addAll (Array<String>()));

    Array<String> plain;
    plain.add ("a");
    EXPECT_FALSE (plain.addIfAbsent ("a"));
    EXPECT_TRUE (plain.addIfAbsent ("b"));
    EXPECT_EQ (plain.size(), 2);

    // Through the base interface the set still applies its rule.
    Array<String>& base = t;
    // The call must be dispatched virtually, or code that holds an Array reference could put
    // duplicates into a set.
    EXPECT_FALSE (base.add ("x"));
}

TEST (PointersArray, MoveCanFillAnEmptySlot)
{
    // Only the addresses are used, as distinct pointers; the values are not read.
    int A, B, C, D;
    auto make = [&]()
    {
        PointersArray<int> p;
        for (int* v : { &A, &B, static_cast<int*> (nullptr), &C, &D })
            p.add (v);
        return p;
    };
    auto contents = [] (const PointersArray<int>& p) { return std::vector<int*> (p.begin(), p.end()); };

    auto p = make();
    // With the flag, the shift stops at the null slot: B moves into it, C stays at index 3, and
    // index 4 becomes null. Without the flag, the null entry is shifted along with the others.
    p.move (4, 1, true);
    EXPECT_EQ (contents (p), (std::vector<int*> { &A, &D, &B, &C, nullptr }));
    p = make();
    p.move (4, 1, false);
    EXPECT_EQ (contents (p), (std::vector<int*> { &A, &D, &B, nullptr, &C }));
    p = make();
    // The same towards the end: C fills the null slot at index 2, B stays, and the vacated index 0
    // becomes null.
    p.move (0, 3, true);
    EXPECT_EQ (contents (p), (std::vector<int*> { nullptr, &B, &C, &A, &D }));
    p = make();
    p.move (0, 3, false);
    EXPECT_EQ (contents (p), (std::vector<int*> { &B, nullptr, &C, &A, &D }));

    // No null entry between the two positions: the plain move.
    p = make();
    auto q = make();
    p.move (3, 4, true);
    q.move (3, 4);
    EXPECT_EQ (contents (p), contents (q));
}

TEST (OwnedPointersArray, DeletesWhatItDrops)
{
    Tracked::deleted().clear();
    {
        OwnedPointersArray<Tracked> owned;
        for (int i = 0; i < 5; ++i)
            owned.add (new Tracked (i));
        owned.resize (2);
        EXPECT_EQ (owned.size(), 2);
        EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 2, 3, 4 }));

        Tracked::deleted().clear();
        Tracked* first = owned[0];
        // Setting the pointer that is already there reports no change and must not delete it, or
        // the slot would point to a dead object.
        EXPECT_FALSE (owned.set (0, first));
        EXPECT_TRUE (Tracked::deleted().empty());
        EXPECT_TRUE (owned.set (0, new Tracked (10)));
        EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 0 }));

        Tracked::deleted().clear();
        // Returns null because the object is deleted during the removal and there is nothing left
        // to hand out.
        EXPECT_EQ (owned.remove (1), nullptr);
        EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 1 }));

        owned.add (nullptr);
        owned.add (new Tracked (11));
        // The slots are now 10, null, 11, null. Destroying the array below logs just the two
        // objects.
        owned.setSize (4);
        EXPECT_EQ (owned.size(), 4);
        EXPECT_EQ (owned[3], nullptr);
        Tracked::deleted().clear();
    }
    EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 10, 11 }));

    Tracked::deleted().clear();
    OwnedPointersArray<Tracked> owned;
    owned.add (new Tracked (1));
    owned.add (new Tracked (2));
    const int capacity = owned.getCapacity();
    owned.clear();
    // Here clear deletes the objects but keeps the storage, while the plain array's clear releases
    // it.
    EXPECT_EQ (owned.getCapacity(), capacity);
    EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 1, 2 }));
}

TEST (OwnedPointersSet, OwnsAndRefusesIdenticalPointers)
{
    Tracked::deleted().clear();
    {
        OwnedPointersSet<Tracked> set;
        auto* a = new Tracked (1);
        EXPECT_TRUE (set.add (a));
        // A refused duplicate leaves the set holding the pointer once, so the object is deleted
        // once.
        EXPECT_FALSE (set.add (a));
        set.add (new Tracked (2));
        set.add (new Tracked (3));
        // Deletes the object, so the pointer must not be dereferenced afterwards.
        EXPECT_TRUE (set.removeValue (a));
        EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 1 }));
    }
    EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 1, 2, 3 }));
}

TEST (OwnedContainers, ResettingAndShrinkingDeleteWhatTheyDrop)
{
    Tracked::deleted().clear();
    OwnedPointersArray<Tracked> array;
    array.add (new Tracked (1));
    array.add (new Tracked (2));
    // Deletes both objects and leaves two null slots, so the size stays 2.
    array.resetAll();
    EXPECT_EQ (array.size(), 2);
    EXPECT_EQ (array[0], nullptr);
    EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 1, 2 }));

    Tracked::deleted().clear();
    {
        OwnedPointersSet<Tracked> set;
        for (int i = 0; i < 4; ++i)
            set.add (new Tracked (i));
        set.resize (1);
        EXPECT_EQ (set.size(), 1);
        EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 1, 2, 3 }));
        // The log was not cleared after the shrinking, so the id 0 of the remaining object is
        // appended to 1, 2, 3.
        set.resetAll();
        EXPECT_EQ (Tracked::deleted(), (std::vector<int> { 1, 2, 3, 0 }));
    }
}
