/*
 * Times a presence test followed by a read, on a map with string keys and on one with integer
 * keys. The maps are filled before the timing loop, and the keys looked up are ones that were
 * stored, so the figures describe hits, not misses.
 */
#include "core/HashMap.h"
#include "core/Variant.h"

#include <benchmark/benchmark.h>
#include <vector>

using Ferrox::String;

// Presence test and read of string keys, as metadata lookups do.
static void HashMapStringLookup (benchmark::State& state)
{
    const auto size = static_cast<int> (state.range (0));
    Ferrox::HashMap<String, Ferrox::Variant> map;
    std::vector<String> keys;
    for (int i = 0; i < size; ++i)
    {
        keys.push_back (String (i, "Metadata Key %i"));
        map.set (keys.back(), Ferrox::Variant (i));
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        const String& key = keys[next];
        // Wraps by comparison, keeping a division out of the timed loop: with 16 keys, next runs 0
        // to 15, then returns to 0.
        next = next + 1 == keys.size() ? 0 : next + 1;
        if (map.containsKey (key))
            benchmark::DoNotOptimize (map.get (key).getInt());
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (HashMapStringLookup)->Arg (16)->Arg (1000);

static void HashMapIntLookup (benchmark::State& state)
{
    const auto size = static_cast<int> (state.range (0));
    Ferrox::HashMap<int, int> map;
    // Keys are spaced by 7: a size of 193 stores 0, 7, up to 1344.
    for (int i = 0; i < size; ++i)
        map.set (i * 7, i);
    int next = 0;
    for (auto _ : state)
    {
        const int key = next * 7;
        next = next + 1 == size ? 0 : next + 1;
        if (map.containsKey (key))
            benchmark::DoNotOptimize (map.get (key));
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (HashMapIntLookup)->Arg (193)->Arg (10000);
