#pragma once

#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"

namespace Ferrox::JSON
{

/** An object that describes itself as a variant and reads itself back. */
class Convertible
{
public:
    virtual Variant writeToVariant() const = 0;
    virtual Result readFromVariant (const Variant& value) = 0;
    virtual ~Convertible() = default;
};

/** Containers nested deeper than this are refused by parse(). */
constexpr int maximumNestingDepth = 512;

/** The largest file that the readers of JSON documents (bank files, the
    global MIDI bindings file) load: far above any real document, and small
    enough that a hostile file cannot exhaust memory. */
constexpr std::int64_t maximumFileSize = 64 * 1024 * 1024;

/** Reads one root object or array; an empty (or all white-space) text reads
    as null. Text after the root is not examined. On failure the result
    carries the reader's message and out should not be used.

    The dialect: strings accept only the escapes \", \\ and \u plus four hex
    digits, and a stored \\n or \\r reads back as a line feed or carriage
    return; member names are taken byte for byte; anything between a name
    and its colon is skipped; trailing commas are accepted; a repeated name
    keeps its first place and its last value; a number may start with "+"
    and is an integer unless it holds ".", "e" or "E" (or does not fit in 32
    bits). Names and strings that are not well-formed UTF-8 are read with
    U+FFFD in place of each malformed or overlong sequence, so whatever is
    read is written back as text that reads as the same value. */
Result parse (const String& text, Variant& out);

/** The value on one line: "{ "a" : 1, "b" : true }", "[ 1, 2 ]"; doubles
    with six decimals ("0" for zero and for values that are not finite);
    line feeds, carriage returns, backslashes and quotes in strings escaped
    for parse(); a string without text is written null. Members without a
    name, which could not be read back, are left out. */
String toString (const Variant& value);

} // namespace Ferrox::JSON
