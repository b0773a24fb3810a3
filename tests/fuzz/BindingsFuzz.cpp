// The bindings reader, in both scopes: every binding it keeps has a MIDI
// number in range, its map's kind and scope, a known target and finite
// bounds (normalised unless it is a tap binding), and the bindings it read
// write out and read back the same.
#include "programs/MidiLearnHandler.h"
#include "tests/fuzz/FuzzPrograms.h"
#include "tests/support/FileContent.h"

#include <algorithm>

using namespace Ferrox;
using namespace FerroxFuzz;

namespace
{
// Each handler is built on first use and lives until the process ends, so its state carries over
// from one input to the next. They have separate binding files; handler 0 reads the fuzzed
// document, handler 1 reads back what handler 0 wrote.
MidiLearnHandler& handler (int which)
{
    static MidiLearnHandler first (makeTemplateProgram(),
        String ((scratchFolder() / "GlobalMidiBindings.zvmb").string()), String ("MIDI Bindings"));
    static MidiLearnHandler second (
        makeTemplateProgram(), String ((scratchFolder() / "Other.zvmb").string()), String ("MIDI Bindings"));
    return which == 0 ? first : second;
}

// Walks both maps of one scope, where a key is a MIDI number and its value holds the bindings for
// that number. numParameters must match the template the handler was built with: with four
// parameters, targets 0 to 3 pass, and anything else has to be a special target.
void checkBindings (MidiLearnHandler& h, int scope, int numParameters)
{
    for (const int kind : { MidiBinding::controlChange, MidiBinding::programChange })
        for (const auto& entry : h.getBindingMap (scope, kind))
            for (const auto& b : entry.value)
            {
                // Comparing with the map's own scope, kind and key catches a binding that is sound
                // in itself but filed in the wrong place.
                FUZZ_CHECK (b.scope == scope && b.kind == kind && b.number == entry.key && b.number <= 127);
                FUZZ_CHECK ((b.target >= 0 && b.target < numParameters) || b.isSpecial());
                // Checked apart from the range because tap bindings skip the next test, and
                // infinite or NaN bounds must not pass there either.
                FUZZ_CHECK (std::isfinite (b.minimum) && std::isfinite (b.maximum));
                if (!b.tap)
                    FUZZ_CHECK (b.minimum >= 0.0f && b.minimum <= 1.0f && b.maximum >= 0.0f && b.maximum <= 1.0f);
            }
}

/** The document's entries, sorted: the maps' order is not part of it. */
std::string canonical (MidiLearnHandler& h, bool presetScope)
{
    Variant document (Variant::Type::Object);
    h.writeBindings (document, presetScope);
    std::string text;
    for (const char* kind : { "CC", "PC" })
    {
        std::vector<std::string> entries;
        for (const auto& entry : getMember (document, String (kind)).getArrayPayload())
            entries.push_back (textOf (entry));
        // textOf leaves array order alone, so the entries are sorted here. The kind written ahead
        // of each group keeps a CC entry from matching the same text under PC.
        std::sort (entries.begin(), entries.end());
        text += kind;
        for (const auto& e : entries)
            text += "\n" + e;
        text += "\n";
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As the audio thread does after every block, so that replaced tables are freed.
    handler (0).audioBlockFinished();
    handler (1).audioBlockFinished();

    const Variant document = parseOrNull (data, size);
    const int numParameters = makeTemplateProgram().getNumParameters();
    for (const bool presetScope : { true, false })
    {
        const int scope = presetScope ? MidiBinding::presetScope : MidiBinding::globalScope;
        // A refusal in one scope moves on to the other instead of ending the input, as the same
        // document may be accepted there.
        if (handler (0).readBindings (document, presetScope).failed())
            continue;
        checkBindings (handler (0), scope, numParameters);

        Variant written (Variant::Type::Object);
        handler (0).writeBindings (written, presetScope);
        // A scope without bindings writes a document that is refused.
        if (handler (1).readBindings (written, presetScope).wasOk())
            FUZZ_CHECK (canonical (handler (1), presetScope) == canonical (handler (0), presetScope));
        else
            FUZZ_CHECK (getMember (written, String ("CC")).isNull() && getMember (written, String ("PC")).isNull());
    }
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    MidiLearnHandler& h = handler (0);
    const auto learn
        = [&h] (int scope, int target, int kind, int number, float minimum, float maximum, const Variant& data)
    {
        // The binding starts without a MIDI source (noKind, -1); the message given to
        // completeLearning supplies it, for example controller 7 for target 1 with bounds 0.25 to
        // 0.75. The three calls finish one learn before the next begins.
        h.startLearning (MidiBinding (scope, target, MidiBinding::noKind, -1, minimum, maximum, data, false), nullptr);
        MidiMessageDescriptor message;
        message.kind = kind;
        message.number = static_cast<std::uint8_t> (number);
        h.completeLearning (message, true);
        h.handlePendingLearn();
    };
    // Data for the preset-selecting binding, naming a bank and a preset; the other bindings carry
    // a null Variant.
    Variant selected (Variant::Type::Object);
    setMember (selected, "Bank", Variant ("Factory"));
    setMember (selected, "Preset", Variant ("Lead"));
    learn (MidiBinding::globalScope, 1, MidiBinding::controlChange, 7, 0.25f, 0.75f, Variant());
    learn (MidiBinding::globalScope, 2, MidiBinding::controlChange, 23, 0.0f, 1.0f, Variant());
    learn (
        MidiBinding::globalScope, MidiBinding::presetUserSelected, MidiBinding::programChange, 4, 0.0f, 1.0f, selected);
    learn (MidiBinding::globalScope, MidiBinding::tapTempo, MidiBinding::programChange, 5, 100.0f, 2000.0f, Variant());
    const auto file = scratchFolder() / "exported.zvmb";
    // Only global bindings are exported, which is why every learn above uses the global scope. The
    // seed is the exported file's exact content.
    h.exportGlobalBindings (File (String (file.string())));
    seeds.add ("global.zvmb", FerroxTest::readFile (file));

    // Written by hand to hold bounds the checks rule out: 1e39 is beyond the float range, and -7.5
    // lies below 0 with a minimum above its maximum. The first entry is a tap binding, so its
    // bounds need only be finite; the second must end up within 0 to 1 if it is kept.
    seeds.add ("fault-bounds.zvmb",
        std::string ("{ \"CC\" : [ { \"14\" : \"Tap Tempo\", \"Min\" : -1e39, \"Max\" : 1e39, \"Tap\" : true }, "
                     "{ \"15\" : \"Gain\", \"Min\" : 1e39, \"Max\" : -7.5 } ] }"));
}
