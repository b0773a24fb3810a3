/*
 * Measures three costs of the string class: growing a text through a builder, joining temporaries
 * with the plus operator, and copying an existing string. Each result is created inside the timing
 * loop, so its destruction is timed too.
 */
#include "core/String.h"
#include "core/StringBuilder.h"

#include <benchmark/benchmark.h>
#include <vector>

using Ferrox::String;

// Assembling a long text from short pieces.
static void StringBuilderAppend (benchmark::State& state)
{
    const auto pieces = static_cast<int> (state.range (0));
    const String piece ("\"Parameter\" : 0.500000, ");
    for (auto _ : state)
    {
        // A new builder per iteration, so growing from empty is part of the cost.
        Ferrox::StringBuilder builder;
        for (int i = 0; i < pieces; ++i)
            builder.append (piece);
        String text = builder.toString();
        benchmark::DoNotOptimize (text);
    }
    state.SetBytesProcessed (state.iterations() * pieces * piece.getNumBytes());
    state.SetItemsProcessed (state.iterations() * pieces);
}
BENCHMARK (StringBuilderAppend)->Arg (100)->Arg (10000);

// Building strings from literals and numbers and joining them.
static void StringConcatenate (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Joined left to right, so the three joins produce two intermediate strings before the
        // final text.
        String text = String ("Preset ") + String (42, "%i") + " / " + String (0.75, "%f");
        benchmark::DoNotOptimize (text);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (StringConcatenate);

// Copies share the holder: one atomic increment and one decrement.
static void StringCopy (benchmark::State& state)
{
    // Outlives the loop, so destroying a copy does not release the last reference to the text.
    const String source ("a shared text that is never copied byte by byte");
    for (auto _ : state)
    {
        String copy (source);
        benchmark::DoNotOptimize (copy);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (StringCopy);
