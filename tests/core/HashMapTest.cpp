/*
 * Tests the hash map's bucket placement, growth, hooks and copying, then the insertion-ordered
 * map, the linked list and the aligned float array. The helpers chain() and elements() copy a
 * bucket or a list into a vector, so that one comparison checks both content and order. Several
 * tests pin the inner layout, such as bucket numbers, growth points and chain order; a change to
 * hashing or rehashing can therefore fail here even though every lookup still works.
 */
#include "core/HashMap.h"

#include "core/AlignedArray.h"
#include "core/LinkedHashMap.h"
#include "core/LinkedList.h"
#include "core/Variant.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Ferrox::HashMap;
using Ferrox::LinkedHashMap;
using Ferrox::LinkedList;
using Ferrox::String;

namespace
{
// Counts the hooks a derived map sees.
struct HookedMap : HashMap<String, int>
{
    int added = 0, updated = 0, removed = 0, accessed = 0;
    void entryAdded (Entry*) override { ++added; }
    void entryUpdated (Entry*) override { ++updated; }
    void entryRemoved (Entry*) override { ++removed; }
    void entryAccessed (Entry*) override { ++accessed; }
};

template <typename Map> std::vector<int> chain (const Map& map, int bucket)
{
    std::vector<int> keys;
    for (auto* e = map.getBucket (bucket); e != nullptr; e = e->next)
        keys.push_back (e->key);
    return keys;
}

template <typename T> std::vector<T> elements (const LinkedList<T>& list)
{
    return std::vector<T> (list.begin(), list.end());
}
} // namespace

TEST (HashMap, BucketIndexMixesTheRemainder)
{
    EXPECT_EQ ((HashMap<String, int>::indexFor (String ("abc").hashCode(), 16)), 2);

    // A negative string code still lands in range and is found again.
    const String negative ("\xFF\xFF\xFF");
    // Guards the test itself: with a code of zero or more, the range checks below would no longer
    // cover the negative case.
    ASSERT_LT (negative.hashCode(), 0);
    HashMap<String, int> map;
    for (int n : { 16, 32, 1 << 20 })
    {
        const int index = HashMap<String, int>::indexFor (negative.hashCode(), n);
        EXPECT_GE (index, 0);
        EXPECT_LT (index, n);
    }
    map.set (negative, 5);
    EXPECT_TRUE (map.containsKey (negative));
    EXPECT_EQ (map.get (negative), 5);
}

TEST (HashMap, GrowsWhenTheThresholdIsReached)
{
    HashMap<int, int> map;
    // Twelve entries still fit 16 buckets. The set that finds the threshold already reached
    // doubles the table, so the 13th key brings 32 buckets with a threshold of 24, and the 25th
    // brings 64.
    for (int k = 0; k < 12; ++k)
        map.set (k, k);
    EXPECT_EQ (map.getNumBuckets(), 16);
    map.set (12, 12);
    EXPECT_EQ (map.getNumBuckets(), 32);
    EXPECT_EQ (map.getThreshold(), 24);
    for (int k = 13; k < 24; ++k)
        map.set (k, k);
    EXPECT_EQ (map.getNumBuckets(), 32);
    map.set (24, 24);
    EXPECT_EQ (map.getNumBuckets(), 64);
    // Both rehashes moved entries between buckets, so each key is looked up again.
    for (int k = 0; k < 25; ++k)
        ASSERT_EQ (map.get (k), k);
    for (int k = 0; k < 25; ++k)
        map.remove (k);
    EXPECT_EQ (map.getNumBuckets(), 64); // never shrinks
    EXPECT_TRUE (map.isEmpty());
}

TEST (HashMap, HooksFollowAddUpdateAndRemove)
{
    HookedMap map;
    map.set ("a", 1);
    map.set ("b", 2);
    // Setting an existing key counts as an update and not as an addition, so the size stays at 2.
    map.set ("a", 3);
    EXPECT_EQ (map.size(), 2);
    EXPECT_EQ (map.added, 2);
    EXPECT_EQ (map.updated, 1);
    EXPECT_EQ (map.get ("a"), 3);
    EXPECT_EQ (map.accessed, 1);
    // Looking for a key does not count as an access; only get() has raised that counter.
    EXPECT_TRUE (map.containsKey ("b"));
    EXPECT_EQ (map.accessed, 1);

    EXPECT_FALSE (map.remove ("missing"));
    EXPECT_EQ (map.removed, 0);
    EXPECT_TRUE (map.remove ("a"));
    EXPECT_EQ (map.removed, 1);
    EXPECT_EQ (map.size(), 1);
    EXPECT_FALSE (map.containsKey ("a"));
    EXPECT_FALSE (map.containsKey (String()));
}

TEST (HashMap, IntegerKeysHashByTheirAbsoluteValue)
{
    HashMap<int, int> map;
    map.set (5, 1);
    map.set (-5, 2);
    // 5 and -5 land in the same bucket, so telling them apart is left to the comparison of the
    // keys themselves.
    EXPECT_EQ ((HashMap<int, int>::indexFor (Ferrox::DefaultHashGenerator::hash (5), 16)),
        (HashMap<int, int>::indexFor (Ferrox::DefaultHashGenerator::hash (-5), 16)));
    EXPECT_EQ (map.get (5), 1);
    EXPECT_EQ (map.get (-5), 2);

    // INT_MIN has no positive counterpart in an int, so its hash is pinned to 0; -INT_MAX is the
    // lowest key that can simply be negated.
    EXPECT_EQ (Ferrox::DefaultHashGenerator::hash (INT_MIN), 0);
    EXPECT_EQ (Ferrox::DefaultHashGenerator::hash (-INT_MAX), INT_MAX);
    map.set (INT_MIN, 3);
    map.set (INT_MAX, 4);
    EXPECT_EQ (map.get (INT_MIN), 3);
    EXPECT_EQ (map.get (INT_MAX), 4);

    HashMap<std::uint8_t, int> bytes;
    // 200 lies above the range of a signed byte, where the same bits would read as -56.
    bytes.set (200, 1);
    EXPECT_EQ (bytes.get (200), 1);

    int x = 0, y = 0;
    HashMap<const void*, int> pointers;
    pointers.set (&x, 1);
    pointers.set (&y, 2);
    EXPECT_EQ (pointers.get (&x), 1);
    EXPECT_EQ (pointers.get (&y), 2);
}

TEST (HashMap, RehashSwapsTheOrderOfASharedChain)
{
    // 0 and 32 share bucket 0 with 16 and with 32 buckets.
    HashMap<int, int> map;
    map.set (0, 0);
    map.set (32, 32);
    // A new entry goes to the front of its chain, so 32 stands before 0.
    EXPECT_EQ (chain (map, 0), (std::vector<int> { 32, 0 }));
    // Keys 1 to 10 bring the map to 12 entries, and setting 11 is what triggers the rehash. None
    // of them joins bucket 0, which leaves the shared chain to show the swap alone.
    for (int k = 1; k <= 11; ++k)
        map.set (k, k);
    ASSERT_EQ (map.getNumBuckets(), 32);
    EXPECT_EQ (chain (map, 0), (std::vector<int> { 0, 32 }));

    // A linked map re-links in insertion order instead.
    LinkedHashMap<int, int> linked;
    linked.set (0, 0);
    linked.set (32, 32);
    for (int k = 1; k <= 11; ++k)
        linked.set (k, k);
    ASSERT_EQ (linked.getNumBuckets(), 32);
    EXPECT_EQ (chain (linked, 0), (std::vector<int> { 32, 0 }));
}

TEST (HashMap, IteratesEveryEntryAndCopiesDeeply)
{
    HashMap<String, Ferrox::Variant> map;
    // Forty entries pass the growth points at 12 and 24, so the iteration and the copy work on a
    // table that has been rehashed.
    for (int i = 0; i < 40; ++i)
        map.set (String (i, "key%i"), Ferrox::Variant (i));
    int visited = 0;
    long long sum = 0;
    for (const auto& entry : map)
    {
        ++visited;
        sum += entry.value.getInt();
    }
    EXPECT_EQ (visited, 40);
    EXPECT_EQ (sum, 39 * 40 / 2);

    HashMap<String, Ferrox::Variant> copy (map);
    copy.set ("key3", Ferrox::Variant ("changed"));
    EXPECT_EQ (map.get ("key3").getInt(), 3);
    EXPECT_EQ (copy.size(), 40);
    // Compares keys bucket by bucket, which holds the copy to the same chain order as well as the
    // same content. The value changed above plays no part in it.
    for (int b = 0; b < map.getNumBuckets(); ++b)
    {
        std::vector<std::string> a, c;
        for (auto* e = map.getBucket (b); e != nullptr; e = e->next)
            a.push_back (e->key.toStdString());
        for (auto* e = copy.getBucket (b); e != nullptr; e = e->next)
            c.push_back (e->key.toStdString());
        EXPECT_EQ (a, c);
    }

    map.clear();
    EXPECT_EQ (map.size(), 0);
    EXPECT_EQ (map.begin(), map.end());
    EXPECT_EQ (copy.size(), 40);
}

TEST (LinkedHashMap, IteratesInInsertionOrder)
{
    LinkedHashMap<String, int> map;
    for (const char* key : { "x", "a", "m" })
        map.set (key, 0);
    auto keys = [&map]()
    {
        std::vector<std::string> out;
        for (const auto* e : map)
            out.push_back (e->key.toStdString());
        return out;
    };
    EXPECT_EQ (keys(), (std::vector<std::string> { "x", "a", "m" }));

    map.set ("a", 7); // keeps its place
    std::vector<std::string> expected { "x", "a", "m" };
    // Enough keys to make the table grow, which must not disturb the insertion order.
    for (int i = 0; i < 50; ++i)
    {
        map.set (String (i, "k%i"), i);
        expected.push_back ("k" + std::to_string (i));
    }
    EXPECT_GT (map.getNumBuckets(), 16);
    EXPECT_EQ (keys(), expected);
    // getEntry() goes by position in insertion order: "a" is still second and carries its updated
    // value.
    EXPECT_EQ (map.getEntry (1)->value, 7);

    map.remove ("a");
    expected.erase (expected.begin() + 1);
    EXPECT_EQ (keys(), expected);
    EXPECT_EQ (map.getOrder().size(), map.size());

    const LinkedHashMap<String, int> copy (map);
    std::vector<std::string> copied;
    for (const auto* e : copy)
        copied.push_back (e->key.toStdString());
    EXPECT_EQ (copied, expected);
}

TEST (LinkedList, LogicalOrderIsOldestFirst)
{
    LinkedList<char> list;
    for (char c : { 'p', 'q', 'r' })
        list.add (c);
    EXPECT_EQ (list.get (0), 'p');
    EXPECT_EQ (list.get (2), 'r');

    list.add ('s');
    // The second index is the place in the finished list: moving 0 to 3 turns p q r s into q r s
    // p, and moving 3 to 1 then puts p between q and r.
    list.move (0, 3);
    EXPECT_EQ (elements (list), (std::vector<char> { 'q', 'r', 's', 'p' }));
    list.move (3, 1);
    EXPECT_EQ (elements (list), (std::vector<char> { 'q', 'p', 'r', 's' }));
    list.move (2, 0);
    EXPECT_EQ (elements (list), (std::vector<char> { 'r', 'q', 'p', 's' }));

    // remove() takes a position, not a value. Further down, 2 goes before 0 so that the first
    // removal does not shift the second.
    list.remove (1);
    EXPECT_EQ (elements (list), (std::vector<char> { 'r', 'p', 's' }));
    list.remove (2);
    list.remove (0);
    EXPECT_EQ (elements (list), (std::vector<char> { 'p' }));

    LinkedList<char> copy (list);
    copy.add ('z');
    EXPECT_EQ (elements (copy), (std::vector<char> { 'p', 'z' }));
    EXPECT_EQ (list.size(), 1);
    list.clear();
    EXPECT_TRUE (list.isEmpty());
}

TEST (AlignedArray, ResizeKeepsTheSharedPrefixAndZeroFills)
{
    Ferrox::AlignedArray a;
    EXPECT_EQ (a.getData(), nullptr);
    a.resize (3);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a.getData()) % 16, 0u);
    a[0] = 1.0f;
    a[1] = 2.0f;
    a[2] = 3.0f;
    a.resize (6);
    EXPECT_EQ (a.size(), 6);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a.getData()) % 16, 0u);
    const float expected[] = { 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (a[i], expected[i]);
    // Shrinking to 2 drops the 3.0 at index 2; growing again must show zero there and not the old
    // value.
    a.resize (2);
    a.resize (4);
    EXPECT_EQ (a[1], 2.0f);
    EXPECT_EQ (a[2], 0.0f);

    const float* before = a.getData();
    a.resize (4);
    EXPECT_EQ (a.getData(), before); // unchanged count: nothing happens

    Ferrox::AlignedArray b (4);
    const float* storage = b.getData();
    b = a;
    EXPECT_EQ (b.getData(), storage); // equal counts copy in place
    EXPECT_EQ (b[1], 2.0f);
    // With differing counts the target takes over the source's size, here 4 in place of 9.
    Ferrox::AlignedArray c (9);
    c = a;
    EXPECT_EQ (c.size(), 4);
    EXPECT_EQ (c[0], 1.0f);

    a.resize (0);
    EXPECT_EQ (a.getData(), nullptr);
    EXPECT_EQ (a.size(), 0);
    // A negative count on an empty array leaves it without storage.
    a.resize (-3);
    EXPECT_EQ (a.getData(), nullptr);
}
