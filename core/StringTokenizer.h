#pragma once

#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

/** Splits a string at a delimiter text.

    Without returned delimiters, leading and trailing delimiters are stripped
    first and runs of delimiters never yield empty tokens; with them, every
    delimiter comes back as a token of its own. */
class StringTokenizer
{
public:
    StringTokenizer (const String& text, const String& delimiter, bool returnDelimiters);
    StringTokenizer (const String& text, char32_t delimiter, bool returnDelimiters);

    bool hasMoreTokens() const noexcept { return position < text.length(); }

    String nextToken();

private:
    String text;
    String delimiter;
    std::int64_t delimiterLength = 0;
    std::int64_t position = 0;
    bool returnDelimiters = false;
};

} // namespace Ferrox
