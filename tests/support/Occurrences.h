#pragma once

#include <string>

namespace FerroxTest
{

/** How often part occurs in text, overlapping occurrences included. */
inline int occurrences (const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}

} // namespace FerroxTest
