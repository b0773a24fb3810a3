/*
 * Measures turning a large variant tree into JSON text and parsing that text back. Both benchmarks
 * share one tree and one text, built on first use and kept for the process, so repeated runs work
 * on identical data. The text comes from the writer itself, so a change in its output also changes
 * what the reader is given.
 */
#include "core/JSON.h"

#include <benchmark/benchmark.h>
#include <string>

using Ferrox::String;
using Ferrox::Variant;

namespace
{
// A bank-like document of about 1 MB: programs with names, 193 parameters,
// metadata and MIDI bindings.
Variant makeDocument()
{
    Variant programs (Variant::Type::Array);
    for (int p = 0; p < 400; ++p)
    {
        Variant program (Variant::Type::Object);
        // The quotes and the newline need escaping in JSON, as do the backslashes in the cabinet
        // paths below.
        Ferrox::setMember (program, "Name", String (p, "Preset %i \"Lead\"\n"));
        Ferrox::setMember (program, "Author", "Somebody");
        Ferrox::setMember (program, "Version", 1220);
        Variant parameters (Variant::Type::Array);
        // Values run from 0.0 to 0.999 and then repeat: program 1 starts at 193 / 1000.0 = 0.193,
        // and program 5 reaches 1000 at i = 35, which gives 0.0.
        for (int i = 0; i < 193; ++i)
            parameters.getArrayPayload().add (Variant (((p * 193 + i) % 1000) / 1000.0));
        Ferrox::setMember (program, "Parameters", parameters);
        Variant metadata (Variant::Type::Object);
        for (int k = 0; k < 12; ++k)
            Ferrox::setMember (metadata, String (k, "Key%i"), String (k, "C:\\Cabinets\\Cab %i.zip"));
        Ferrox::setMember (metadata, "Routing", "Mono/Stereo");
        Ferrox::setMember (metadata, "Locked", true);
        Ferrox::setMember (program, "Metadata", metadata);
        programs.getArrayPayload().add (program);
    }
    Variant bank (Variant::Type::Object);
    Ferrox::setMember (bank, "Name", "Benchmark bank");
    Ferrox::setMember (bank, "Programs", programs);
    return bank;
}

const Variant& document()
{
    static const Variant doc = makeDocument();
    return doc;
}

const String& documentText()
{
    static const String text = Ferrox::JSON::toString (document());
    return text;
}
} // namespace

static void JSONWrite (benchmark::State& state)
{
    const Variant& doc = document();
    for (auto _ : state)
    {
        String text = Ferrox::JSON::toString (doc);
        benchmark::DoNotOptimize (text);
    }
    // Asked for after the loop, so a first call that has to build the text stays out of the
    // measured time.
    state.SetBytesProcessed (state.iterations() * documentText().getNumBytes());
    state.counters["document_bytes"] = static_cast<double> (documentText().getNumBytes());
}
BENCHMARK (JSONWrite)->Unit (benchmark::kMillisecond);

static void JSONRead (benchmark::State& state)
{
    const String& text = documentText();
    for (auto _ : state)
    {
        // Declared inside the loop, so each parse starts from a new variant, and destroying the
        // parsed tree counts in the time.
        Variant out;
        auto result = Ferrox::JSON::parse (text, out);
        benchmark::DoNotOptimize (result);
        benchmark::DoNotOptimize (out);
    }
    state.SetBytesProcessed (state.iterations() * text.getNumBytes());
}
BENCHMARK (JSONRead)->Unit (benchmark::kMillisecond);
