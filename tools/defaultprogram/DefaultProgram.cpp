// Writes the default program as a C++ source holding its JSON text: the
// host parameters' values and the module programs of "01 Driftwood
// Unschuldig", written by the project's own JSON writer.
#include "app/CorvexHostParameters.h"
#include "core/JSON.h"
#include "core/String.h"
#include "core/Variant.h"
#include "programs/Program.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using Ferrox::Program;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
/** A run of equal values: { value, count }. */
using Run = std::pair<float, int>;

std::vector<float> expand (std::initializer_list<Run> runs)
{
    std::vector<float> values;
    for (const auto& [value, n] : runs)
        values.insert (values.end(), static_cast<std::size_t> (n), value);
    return values;
}

struct Named
{
    const char* name;
    float value;
};

Variant moduleProgram (const char* model, std::initializer_list<Named> parameters)
{
    Program program (String ("Default"), static_cast<int> (parameters.size()), String (model), String());
    int i = 0;
    for (const auto& p : parameters)
        program.addParameter (i++, String (p.name), p.value, Ferrox::ParameterRange());
    program.setBank (String(), 0);
    Variant object (Variant::Type::Object);
    program.writeToVariant (object);
    return object;
}

Program buildDefaultProgram()
{
    Program program = CorvexHostParameters::makeTemplateProgram();
    program.setName (String ("01 Driftwood Unschuldig"));
    program.setBank (String ("Default"), 1210);

    std::vector<float> values;
    auto append = [&values] (std::initializer_list<Run> runs)
    {
        const auto more = expand (runs);
        values.insert (values.end(), more.begin(), more.end());
    };
    append ({ { 0.327688f, 1 }, { 1.0f, 4 } });
    append ({ { 0.0f, 1 }, { 0.5f, 11 } });                               // SBX1
    append ({ { 0.0f, 1 }, { 0.5f, 11 } });                               // SBX2
    append ({ { 0.0f, 1 }, { 0.178625f, 1 }, { 0.5f, 2 }, { 0.0f, 8 } }); // SBX3
    append ({ { 0.0f, 12 } });                                            // SBX4
    append ({ { 1.0f, 2 }, { 0.0f, 1 }, { 0.5f, 3 }, { 1.0f, 1 }, { 0.5f, 11 }, { 0.0f, 1 }, { 0.251806f, 1 },
        { 0.506771f, 1 }, { 0.5f, 1 }, { 0.507049f, 1 }, { 0.476128f, 1 }, { 0.0f, 24 } }); // AMP
    append ({ { 0.0f, 1 }, { 0.5f, 10 }, { 0.0f, 2 }, { 0.5f, 1 }, { 0.0f, 4 } });          // EFX1
    append ({ { 0.0f, 1 }, { 0.5f, 2 }, { 0.0f, 1 }, { 0.5f, 1 }, { 1.0f, 1 }, { 0.5f, 1 }, { 0.0f, 2 }, { 1.0f, 2 },
        { 0.0f, 7 } }); // EFX2
    append ({ { 0.0f, 1 }, { 0.5f, 2 }, { 1.0f, 1 }, { 0.5f, 1 }, { 0.0f, 1 }, { 0.05f, 1 }, { 0.65f, 1 }, { 0.25f, 1 },
        { 0.5f, 1 }, { 0.0f, 1 }, { 0.5f, 1 }, { 0.0f, 1 }, { 1.0f, 1 }, { 0.0f, 4 } });            // EFX3
    append ({ { 0.0f, 18 } });                                                                      // EFX4
    append ({ { 0.5f, 2 }, { 0.0f, 3 }, { 0.000719f, 1 }, { 1.0f, 1 }, { 0.0f, 1 }, { 0.5f, 1 } }); // Cab1
    append ({ { 0.5f, 2 }, { 0.0f, 4 }, { 1.0f, 1 }, { 0.0f, 1 }, { 0.5f, 1 } });                   // Cab2
    append ({ { 0.0f, 1 }, { 0.5f, 1 } });

    if (static_cast<int> (values.size()) != CorvexHostParameters::count)
    {
        std::fprintf (
            stderr, "default program: %zu values for %d parameters\n", values.size(), CorvexHostParameters::count);
        std::exit (1);
    }
    for (int i = 0; i < CorvexHostParameters::count; ++i)
        program.setParameterValue (i, values[static_cast<std::size_t> (i)]);

    auto set = [&program] (const char* key, const Variant& value) { program.setMetadataValue (String (key), value); };
    set ("Stompbox 1",
        moduleProgram ("Dadi Da R7",
            { { "Status", 0.0f }, { "Gain 100", 0.5f }, { "Gain 200", 0.5f }, { "Gain 400", 0.5f },
                { "Gain 800", 0.5f }, { "Gain 1600", 0.5f }, { "Gain 3200", 0.5f }, { "Gain 6400", 0.5f },
                { "Level", 0.5f } }));
    set ("Stompbox 2",
        moduleProgram (
            "Dizivori Dozuzeror", { { "Status", 0.0f }, { "Bass", 0.5f }, { "Treble", 0.5f }, { "Volume", 0.5f } }));
    set ("Stompbox 3",
        moduleProgram ("Ziv Orora Vereva",
            { { "Status", 0.0f }, { "Overdrive", 0.178625f }, { "Tone", 0.5f }, { "Balance", 0.5f } }));
    set ("Amplifier",
        moduleProgram ("Driftwood Purple Nightmare",
            { { "Status", 1.0f }, { "Channel", 1.0f }, { "Boost Status", 0.0f }, { "Boost Gain", 0.5f },
                { "Boost Tone", 0.5f }, { "Boost Volume", 0.5f }, { "Clean Mode", 1.0f }, { "Clean Gain", 0.5f },
                { "Clean Bass", 0.5f }, { "Clean Mid", 0.5f }, { "Clean Treble", 0.5f }, { "Clean Volume", 0.5f },
                { "Parameter 12", 0.5f }, { "Lead Gain", 0.5f }, { "Lead Bass", 0.5f }, { "Lead Mid", 0.5f },
                { "Lead Treble", 0.5f }, { "Lead Volume", 0.5f }, { "Master Select", 0.0f }, { "Master 1", 0.251806f },
                { "Master 2", 0.506771f }, { "Sharp", 0.5f }, { "Rumble", 0.507049f }, { "SharpCap", 0.476128f } }));
    set ("Effect 1",
        moduleProgram ("Graphic Eq",
            { { "Status", 0.0f }, { "Gain 31.2", 0.5f }, { "Gain 62.5", 0.5f }, { "Gain 125", 0.5f },
                { "Gain 250", 0.5f }, { "Gain 500", 0.5f }, { "Gain 1000", 0.5f }, { "Gain 2000", 0.5f },
                { "Gain 4000", 0.5f }, { "Gain 8000", 0.5f }, { "Gain 16000", 0.5f }, { "Sub Lows", 0.0f },
                { "High Notch", 0.0f }, { "Level", 0.5f } }));
    set ("Effect 2",
        moduleProgram ("Digital Delay",
            { { "Status", 0.0f }, { "Delay Time", 0.5f }, { "Delay Tempo", 0.5f }, { "BPM Sync", 0.0f },
                { "Feedback", 0.5f }, { "Dry Level", 1.0f }, { "Wet Level", 0.5f }, { "Tail Spillover", 0.0f },
                { "HPF Frequency", 0.0f }, { "LPF Frequency", 1.0f }, { "Ping Pong", 1.0f },
                { "Modulation Rate", 0.0f }, { "Modulation Depth", 0.0f } }));
    set ("Effect 3",
        moduleProgram ("Digital Reverb",
            { { "Status", 0.0f }, { "Input Level", 0.5f }, { "Output Level", 0.5f }, { "Dry Level", 1.0f },
                { "Wet Level", 0.5f }, { "Pre Delay", 0.0f }, { "Time", 0.5f }, { "Modulation Depth", 0.0f },
                { "Modulation Rate", 0.5f }, { "HPF Frequency", 0.0f }, { "LPF Frequency", 1.0f },
                { "Tail Spillover", 0.0f } }));
    set ("Cab1Model", Variant (String ("4x12 Cali Rect V30 TL - Dyn 57")));
    set ("Cab2Model", Variant (String ("4x12 Cali Rect V30 TL - Dyn 201")));
    for (const char* key : { "CabsLinkDistance", "CabsLinkHPF", "CabsLinkLPF" })
        set (key, Variant (true));
    return program;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }

    Variant root (Variant::Type::Object);
    buildDefaultProgram().writeToVariant (root);
    const std::string text = Ferrox::JSON::toString (root).toStdString();

    std::ofstream out (argv[1], std::ios::binary);
    out << "// Generated by tools/defaultprogram; do not edit.\n"
        << "#include \"resources/DefaultProgram.h\"\n\n"
        << "namespace FerroxResources\n{\n\n"
        << "namespace\n{\nconst char text[] = {";
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (i % 16 == 0)
            out << "\n    ";
        out << static_cast<int> (static_cast<unsigned char> (text[i])) << ",";
    }
    out << "\n    0\n};\n} // namespace\n\n"
        << "const char* getDefaultProgramText() noexcept\n{\n    return text;\n}\n\n"
        << "int getDefaultProgramTextSize() noexcept\n{\n    return " << text.size() << ";\n}\n\n"
        << "} // namespace FerroxResources\n";
    return out.good() ? 0 : 1;
}
