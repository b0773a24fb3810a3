#pragma once

#include <cstddef>
#include <juce_core/juce_core.h>
#include <string_view>

/** JSON text from outside (answers of the web services, token payloads,
    what the services stored) for JUCE's reader, which recurses once per
    level and does not check its numbers, and for any other reader of such
    text. */
namespace AnswerJson
{

/** Arrays and objects nested deeper than this make a text malformed. */
constexpr int maximumDepth = 512;

/** True when no array or object in the text (outside strings) lies deeper
    than maximumDepth. */
bool isWithinDepth (std::string_view text);

/** Reads an object or array with JUCE's reader once the text has passed the
    checks: valid UTF-8 without NUL bytes (Ferrox::Utf8::isValid), no deeper
    nesting than maximumDepth, no number whose integer digits or exponent
    JUCE's reader would overflow (more than 18 digits in a row, an exponent
    of more than 9 digits, a minus sign not followed by a digit). False, with
    result void, for a text that fails a check or does not parse. */
bool parse (const void* bytes, std::size_t size, juce::var& result);
inline bool parse (const juce::MemoryBlock& body, juce::var& result)
{
    return parse (body.getData(), body.getSize(), result);
}

/** The value as juce::var converts it to an integer, except that a number
    beyond the integer's range gives the nearest end of it and one that is
    not a number (NaN) gives 0, where JUCE's conversion is undefined. */
int toInt (const juce::var& value);
juce::int64 toInt64 (const juce::var& value);

} // namespace AnswerJson
