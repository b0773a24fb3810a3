#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace FerroxTest
{

using Rgb = std::array<std::uint8_t, 3>;

inline std::vector<Rgb> redAndBlue()
{
    std::vector<Rgb> colours (2);
    colours[0] = Rgb { 255, 0, 0 };
    colours[1] = Rgb { 0, 0, 255 };
    return colours;
}

/** A GIF of one image, built byte by byte for the decoders' tests. Its
    pixels are colour indexes, row by row as shown; each is written as a
    literal LZW code (the table grows but is never referred to), in the
    order of the interlace passes when interlaced. */
struct GifPicture
{
    int width = 16, height = 16;
    /** R, G, B; padded to a power of two entries (2 at least). */
    std::vector<Rgb> colours = redAndBlue();
    /** The colours go with the image (a local table) instead of the
        screen, and the global table given here stands in front of it. */
    bool localTable = false;
    std::vector<Rgb> globalColours;
    /** A graphic control extension with this transparent index. */
    int transparent = -1;
    bool interlaced = false;
    /** width * height indexes; all 0 when empty. */
    std::vector<std::uint8_t> indexes;
    /** The LZW minimum code size byte as written; 0: the true one. */
    int codeSizeByte = 0;
    /** Codes written in place of the pixels' (the clear code first and the
        end code last are the caller's), packed at the widths a decoder
        reads them at. */
    std::vector<int> codes;
};

namespace GifDetail
{
inline std::string littleEndian16 (int v)
{
    return std::string { static_cast<char> (v & 255), static_cast<char> ((v >> 8) & 255) };
}

/** The table's size bits (1 for 2 entries ... 8 for 256) and its bytes. */
inline int tableBits (const std::vector<Rgb>& colours)
{
    int bits = 1;
    while ((1u << bits) < colours.size() && bits < 8)
        ++bits;
    return bits;
}

inline std::string tableBytes (const std::vector<Rgb>& colours)
{
    std::string out;
    const auto entries = 1u << tableBits (colours);
    for (std::size_t i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c)
            out += static_cast<char> (i < colours.size() ? colours[i][(std::size_t) c] : 0);
    return out;
}
} // namespace GifDetail

inline std::string gifBytes (const GifPicture& picture)
{
    using namespace GifDetail;
    const auto& imageColours = picture.colours;
    const auto* screenColours = picture.localTable ? &picture.globalColours : &picture.colours;
    const bool hasGlobal = !screenColours->empty();
    std::string out = "GIF89a" + littleEndian16 (picture.width) + littleEndian16 (picture.height);
    out += static_cast<char> (hasGlobal ? 0x80 | (tableBits (*screenColours) - 1) : 0);
    out += std::string ("\0\0", 2);
    if (hasGlobal)
        out += tableBytes (*screenColours);
    if (picture.transparent >= 0)
        out += std::string ("!\xF9\x04\x01\0\0", 6) + static_cast<char> (picture.transparent) + std::string (1, '\0');
    out += "," + littleEndian16 (0) + littleEndian16 (0) + littleEndian16 (picture.width)
        + littleEndian16 (picture.height);
    const int bits = tableBits (imageColours);
    out += static_cast<char> ((picture.localTable ? 0x80 | (bits - 1) : 0) | (picture.interlaced ? 0x40 : 0));
    if (picture.localTable)
        out += tableBytes (imageColours);

    const int codeSize = std::max (2, bits);
    out += static_cast<char> (picture.codeSizeByte > 0 ? picture.codeSizeByte : codeSize);

    const int clear = 1 << codeSize, end = clear + 1;
    std::vector<int> codes = picture.codes;
    if (codes.empty())
    {
        std::vector<int> rows;
        if (picture.interlaced)
        {
            for (const auto& [first, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
                for (int y = first; y < picture.height; y += step)
                    rows.push_back (y);
        }
        else
            for (int y = 0; y < picture.height; ++y)
                rows.push_back (y);
        int sinceClear = 0;
        for (const int y : rows)
            for (int x = 0; x < picture.width; ++x)
            {
                if (sinceClear++ % 2000 == 0)
                    codes.push_back (clear);
                const auto at = (std::size_t) y * (std::size_t) picture.width + (std::size_t) x;
                codes.push_back (picture.indexes.empty() ? 0 : picture.indexes[at]);
            }
        codes.push_back (end);
    }

    // Packed from the lowest bit up; the width grows once the next free
    // code passes what the width holds, and a clear code starts it afresh.
    std::string packed;
    std::uint32_t bitsHeld = 0;
    int count = 0, width = codeSize + 1, running = clear + 2;
    for (const int code : codes)
    {
        bitsHeld |= (std::uint32_t) code << count;
        for (count += width; count >= 8; count -= 8, bitsHeld >>= 8)
            packed += static_cast<char> (bitsHeld & 255);
        if (code == clear)
        {
            width = codeSize + 1;
            running = clear + 2;
        }
        else if (running < 4097 && ++running > (1 << width) && width < 12)
            ++width;
    }
    if (count > 0)
        packed += static_cast<char> (bitsHeld & 255);
    for (std::size_t i = 0; i < packed.size(); i += 255)
    {
        const auto block = packed.substr (i, 255);
        out += static_cast<char> (block.size()) + block;
    }
    return out + std::string ("\0;", 2);
}

/** The GIFs of outside shapes that once ended the process: a valid 16 x 16
    picture whose code size byte lies beyond the LZW table, and codes that
    make two table entries each other's prefix. */
struct CraftedGif
{
    std::string name, bytes;
};

inline std::vector<CraftedGif> craftedGifs()
{
    std::vector<CraftedGif> crafted;
    for (const int codeSize : { 13, 14, 16, 20, 24, 30 })
    {
        GifPicture picture;
        picture.codeSizeByte = codeSize;
        crafted.push_back ({ "code-size-" + std::to_string (codeSize), gifBytes (picture) });
    }
    GifPicture loop;
    loop.colours.resize (256, Rgb {});
    loop.codes = { 256, 0, 260, 259, 0, 259, 257 };
    crafted.push_back ({ "prefix-loop", gifBytes (loop) });
    // The first code after the clear names no entry of the table.
    GifPicture unknown;
    unknown.colours.resize (256, Rgb {});
    unknown.codes = { 256, 300, 257 };
    crafted.push_back ({ "first-code-past-the-table", gifBytes (unknown) });
    return crafted;
}

} // namespace FerroxTest
