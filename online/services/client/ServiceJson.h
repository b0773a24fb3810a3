#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

/** JSON texts of the web services.

    The writer lays values out as JUCE's writer does (two-space indents, one
    member or element a line, members in the order they were set) but keeps
    characters beyond ASCII as raw UTF-8 and writes only valid JSON: control
    characters as \u escapes, void, undefined and non-finite numbers as
    null. */
namespace ServiceJson
{

/** The value as JSON text: the multi-line layout, or everything on one line
    with ", " between items. */
juce::String write (const juce::var& value, bool allOnOneLine = false);

/** Parses an answer body: the body must be valid UTF-8 holding a JSON object
    or array (what the request core reads) within the limits of
    AnswerJson::parse; anything else leaves result void and answers false. */
bool parseBody (const juce::MemoryBlock& body, juce::var& result);

/** Writes the value out and parses the text with nlohmann-json (exceptions
    on, no comments). False, leaving result as it was, when the library
    refuses the text. */
bool toNlohmann (const juce::var& value, nlohmann::json& result);

/** The compact text of a nlohmann-json value (no spaces between tokens,
    members in their order, characters beyond ASCII as raw UTF-8). False when
    a string in it is not valid UTF-8. */
bool dumpCompact (const nlohmann::json& value, std::string& text);

} // namespace ServiceJson
