// The program reader, into a template and free-standing: values stay
// normalised, and what it read writes out and reads back the same.
#include "programs/CorvexBackwardCompatibilityHandler.h"
#include "tests/fuzz/FuzzPrograms.h"

using namespace Ferrox;
using namespace FerroxFuzz;

namespace
{
// Both sides of each comparison below pass through here, so they are compared in the form the
// writer gives them.
Variant written (const Program& program)
{
    Variant value (Variant::Type::Object);
    program.writeToVariant (value);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const Variant json = parseOrNull (data, size);
    static CorvexBackwardCompatibilityHandler handler;

    Program program = makeTemplateProgram();
    // A refusal is a valid outcome for the template; the free-standing reader below still gets the
    // same input.
    if (program.readFromVariant (json, &handler).wasOk())
    {
        checkNormalised (program);
        // The upgrade may change values, so they are checked both before and after it.
        handler.upgradeProgram (program);
        checkNormalised (program);
        const Variant once = written (program);
        // A fresh template, so that a value the text fails to carry can't be hidden by one left in
        // the first program.
        Program again = makeTemplateProgram();
        // No handler this time: what was written after the upgrade has to read without help from
        // older forms.
        FUZZ_CHECK (again.readFromVariant (once, nullptr).wasOk());
        FUZZ_CHECK (textOf (written (again)) == textOf (once));
    }

    const Program free = Program::fromVariant (json);
    checkNormalised (free);
    const Variant once = written (free);
    // The input may hold things the reader drops or changes, so the first written text is compared
    // with the second, not with the input.
    FUZZ_CHECK (textOf (written (Program::fromVariant (once))) == textOf (once));
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    Program program = makeTemplateProgram();
    program.setName (String ("01 Lead"));
    program.setParameterValue (1, 0.75f);
    program.setParameterValue (2, 0.0f);
    program.setMetadataValue (String ("Routing"), Variant ("Stereo"));
    Variant module (Variant::Type::Object);
    // Written to an object of its own first, so that the metadata holds a whole program nested in
    // another.
    Program (String ("Overdrive"), 2, String ("Pedal")).writeToVariant (module);
    program.setMetadataValue (String ("Stompbox 1"), module);
    Variant bindings (Variant::Type::Object);
    JSON::parse (String ("{ \"CC\" : [ { \"7\" : \"Gain\", \"Min\" : 0, \"Max\" : 1.000000, \"Data\" : null, "
                         "\"Tap\" : false } ] }"),
        bindings);
    program.setMetadataValue (String ("MIDI Bindings"), bindings);
    program.setBank (String ("Factory"), 1220);
    seeds.add ("program.json", textOf (written (program)));
    seeds.add ("old-program.json", textOf (written (Program::copyAsNewProgramInBank (program, "Old", "Old", 300))));

    // Values out of range or beyond a float's range.
    seeds.add ("fault-values.json",
        std::string ("{ \"Name\" : \"X\", \"Parameters\" : [ { \"Gain\" : 1e39 }, "
                     "{ \"Output Level\" : -7.5 }, { \"Noise Gate Threshold\" : -1e39 } ] }"));
}
