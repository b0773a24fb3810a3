#pragma once

#include "core/JSON.h"
#include "programs/Program.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>

namespace FerroxFuzz
{

/** A template program like the application's: parameters (one not stored)
    and metadata keys, a module slot among them. */
inline Ferrox::Program makeTemplateProgram()
{
    using namespace Ferrox;
    Program program (String ("Default"), 4);
    const char* names[] = { "Noise Gate Threshold", "Gain", "Output Level", "Internal" };
    for (int i = 0; i < 4; ++i)
        program.addParameter (i, String (names[i]), 0.5f, ParameterRange());
    program.addParameterFlags (3, ParameterFlags::notStored);
    program.addMetadata (String ("Routing"), Variant ("Mono"));
    program.addMetadata (String ("MIDI Bindings"), Variant());
    program.addMetadata (String ("Stompbox 1"), Variant());
    return program;
}

/** Every value of the program is a finite normalised value. */
inline void checkNormalised (const Ferrox::Program& program)
{
    for (int i = 0; i < program.getNumParameters(); ++i)
    {
        const float value = program.getParameterValue (i);
        FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }
}

inline Ferrox::Variant parseOrNull (const std::uint8_t* data, std::size_t size)
{
    Ferrox::Variant value;
    if (Ferrox::JSON::parse (Ferrox::String (textOf (data, size)), value).failed())
        return Ferrox::Variant();
    return value;
}

/** The value as text, members sorted (see canonicalText). */
inline std::string textOf (const Ferrox::Variant& value)
{
    return canonicalText (value).toStdString();
}

} // namespace FerroxFuzz
