/*
 * Lays out the host's flat parameter list in two tables, one of fixed entries and one of numbered
 * module blocks, and builds the template program from them. getName and getDefault search the
 * tables by index, and makeTemplateProgram calls both for indices 0 to count - 1 before it adds
 * the metadata. The tables and count must agree: an index that neither table covers gets an empty
 * name and the value 0.
 */
#pragma once

#include "core/String.h"
#include "core/Variant.h"
#include "programs/Program.h"

#include <cstdio>
#include <string>

/** The 193 host parameters of the product, in index order: their names and
    the values the application registers before the default program is read. */
namespace CorvexHostParameters
{
// Must equal the 25 fixed entries plus the 168 indices of the module blocks.
constexpr int count = 193;

/** A run of module parameters: "<prefix><n>" for n = 1 to size. */
struct ModuleBlock
{
    const char* prefix;
    // Host index of the parameter numbered 1.
    int first;
    int size;
};

// The blocks are contiguous: each first is the previous first plus its size, as in 53 + 48 = 101.
// The last ends at 155 + 18 = 173, where the fixed entries resume, so a changed size moves
// everything after it.
constexpr ModuleBlock moduleBlocks[] = {
    { "SBX1 P", 5, 12 },
    { "SBX2 P", 17, 12 },
    { "SBX3 P", 29, 12 },
    { "SBX4 P", 41, 12 },
    { "AMP P", 53, 48 },
    { "EFX1 P", 101, 18 },
    { "EFX2 P", 119, 18 },
    { "EFX3 P", 137, 18 },
    { "EFX4 P", 155, 18 },
};

struct Fixed
{
    int index;
    const char* name;
    float value;
};

// Covers the indices on both sides of the module blocks, 0 to 4 and 173 to 192. The lookups
// compare the index field, not the position in the array.
constexpr Fixed fixedParameters[] = {
    { 0, "Noise Gate Threshold", 0.0f },
    { 1, "Stomps Status", 1.0f },
    { 2, "Amplifier Status", 1.0f },
    { 3, "Cabinet Status", 1.0f },
    { 4, "Effects Status", 1.0f },
    { 173, "Cab1 Mic X Position", 0.5f },
    { 174, "Cab1 Mic Y Position", 0.5f },
    { 175, "Cab1 Mic Z Position", 0.0f },
    { 176, "Cab1 Mic Angle", 0.0f },
    { 177, "Cab1 Resonance", 0.0f },
    { 178, "Cab1 HPF", 0.0f },
    { 179, "Cab1 LPF", 1.0f },
    { 180, "Cab1 Phase", 0.0f },
    { 181, "Cab1 Level", 0.5f },
    { 182, "Cab2 Mic X Position", 0.5f },
    { 183, "Cab2 Mic Y Position", 0.5f },
    { 184, "Cab2 Mic Z Position", 0.0f },
    { 185, "Cab2 Mic Angle", 0.0f },
    { 186, "Cab2 Resonance", 0.0f },
    { 187, "Cab2 HPF", 0.0f },
    { 188, "Cab2 LPF", 1.0f },
    { 189, "Cab2 Phase", 0.0f },
    { 190, "Cab2 Level", 0.5f },
    { 191, "Cabs Balance", 0.0f },
    { 192, "Output Level", 0.5f },
};

inline std::string getName (int index)
{
    for (const auto& f : fixedParameters)
        if (f.index == index)
            return f.name;
    for (const auto& block : moduleBlocks)
        if (index >= block.first && index < block.first + block.size)
        {
            char number[16];
            // Numbers count from 1 within the block: index 60 lies in the block that starts at 53,
            // so it gives 60 - 53 + 1 = 8 and the name "AMP P8".
            std::snprintf (number, sizeof (number), "%i", index - block.first + 1);
            return std::string (block.prefix) + number;
        }
    return {};
}

/** Module parameters start at 0. */
inline float getDefault (int index)
{
    for (const auto& f : fixedParameters)
        if (f.index == index)
            return f.value;
    return 0.0f;
}

/** The program metadata keys of the template program, in order. */
constexpr const char* metadataKeys[] = { "Stompbox 1", "Stompbox 2", "Stompbox 3", "Stompbox 4", "Amplifier", "Cabinet",
    "Effect 1", "Effect 2", "Effect 3", "Effect 4", "Cab1Model", "Cab2Model", "Cab1IRPath", "Cab2IRPath", "Cab1Type",
    "Cab2Type", "CabsLinkDistance", "CabsLinkHPF", "CabsLinkLPF", "Routing", "DriftwoodPurpleNightmareStyle",
    "Preset BPM", "MIDI Bindings" };

/** The template program: the host parameters with their names and values,
    then the metadata keys, each value current and saved. */
inline Ferrox::Program makeTemplateProgram()
{
    using Ferrox::String;
    using Ferrox::Variant;
    Ferrox::Program program (String ("Default"), count, String(), String());
    for (int i = 0; i < count; ++i)
        program.addParameter (i, String (getName (i).c_str()), getDefault (i), Ferrox::ParameterRange());
    // Enters the keys in their order with empty values first; a key with no later call below, such
    // as "Stompbox 1", is given nothing else.
    for (const char* key : metadataKeys)
        program.addMetadata (String (key), Variant());
    program.addMetadata (String ("Cab1Type"), Variant (String ("Cab1TypeInternal")));
    program.addMetadata (String ("Cab2Type"), Variant (String ("Cab1TypeInternal")));
    for (const char* key : { "CabsLinkDistance", "CabsLinkHPF", "CabsLinkLPF" })
        program.addMetadata (String (key), Variant (false));
    program.addMetadata (String ("Routing"), Variant (String ("Mono")));
    program.addMetadata (String ("DriftwoodPurpleNightmareStyle"), Variant (String ("Purple")));
    program.addMetadata (String ("Preset BPM"), Variant (120.0));
    return program;
}
} // namespace CorvexHostParameters
