#include "core/Utf8.h"

#include <cstdint>

namespace Ferrox::Utf8
{
namespace
{
/** The length of the well-formed sequence at p, or 0 when the bytes there
    do not start one (a NUL byte included). */
std::size_t wellFormedLength (const unsigned char* p, std::size_t available) noexcept
{
    const unsigned char lead = p[0];
    if (lead >= 0x01 && lead <= 0x7F)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    }
    else
        return 0;

    if (available < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

/** Bytes of the ill-formed stretch at p that one U+FFFD replaces: the lead
    and the continuation bytes that could still have belonged to it. */
std::size_t illFormedLength (const unsigned char* p, std::size_t available) noexcept
{
    std::size_t n = 1;
    const unsigned char lead = p[0];
    const std::size_t announced = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    while (n < announced && n < available && (p[n] & 0xC0) == 0x80)
        ++n;
    return n;
}
} // namespace

bool isValid (const char* bytes, std::size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    for (std::size_t i = 0; i < size;)
    {
        // Runs of ASCII go eight bytes at a time.
        while (size - i >= 8)
        {
            std::uint64_t word = 0;
            for (int k = 0; k < 8; ++k)
                word |= (std::uint64_t) p[i + (std::size_t) k] << (8 * k);
            const auto hasHighBit = (word & 0x8080808080808080ull) != 0;
            const auto hasZero = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
            if (hasHighBit || hasZero)
                break;
            i += 8;
        }
        if (i == size)
            break;
        const auto length = wellFormedLength (p + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string repaired (std::string_view text)
{
    if (isValid (text))
        return std::string (text);
    std::string out;
    out.reserve (text.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    for (std::size_t i = 0; i < text.size();)
    {
        if (const auto length = wellFormedLength (p + i, text.size() - i); length > 0)
        {
            out.append (text.data() + i, length);
            i += length;
        }
        else
        {
            out += "\xEF\xBF\xBD";
            i += illFormedLength (p + i, text.size() - i);
        }
    }
    return out;
}

} // namespace Ferrox::Utf8
