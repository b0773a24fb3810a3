#pragma once

#include <cstdint>

namespace Ferrox::CaseTable
{

/** One upper-case code point and its lower-case form. */
struct Pair
{
    char32_t upper;
    char32_t lower;
};

/** A run of pairs taken from one Unicode block. */
struct Group
{
    const char* name;
    int first;
    int count;
};

constexpr int numGroups = 12;
constexpr int numPairs = 669;

/** Generated (core/CaseTable.cpp); pairs ascend by upper-case code point. */
extern const Group groups[numGroups];
extern const Pair pairs[numPairs];

/** The lower-case form of a code point; itself when the table has none. */
inline char32_t toLower (char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < pairs[0].upper || c > pairs[numPairs - 1].upper)
        return c;

    int lo = 0;
    int hi = numPairs - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) >> 1;
        if (pairs[mid].upper < c)
            lo = mid + 1;
        else if (pairs[mid].upper > c)
            hi = mid - 1;
        else
            return pairs[mid].lower;
    }
    return c;
}

} // namespace Ferrox::CaseTable
