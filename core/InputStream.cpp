/*
 * Builds text, line and block reading and a UTF-8 check on the virtual read, position and length
 * calls that a concrete stream supplies. The readers share no state but the stream's position,
 * which they leave after what they consumed; the UTF-8 check puts it back. String reading and that
 * check gather short reads in one helper loop, while the block reader loops on its own and grows
 * its target as it goes.
 */
#include "core/InputStream.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Ferrox
{
namespace
{
/** Reads up to numBytes with as many read calls as the 32-bit count needs. */
std::int64_t readFully (InputStream& stream, std::uint8_t* buffer, std::int64_t numBytes)
{
    std::int64_t done = 0;
    while (done < numBytes)
    {
        const auto step = static_cast<std::int32_t> (std::min<std::int64_t> (numBytes - done, INT_MAX));
        const auto got = stream.read (buffer + done, step);
        // Zero ends the loop as an error does; otherwise a stream that has run dry would keep it
        // spinning.
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}
} // namespace

bool InputStream::isExhausted()
{
    return getPosition() >= getTotalLength();
}

String InputStream::readString (std::int64_t numBytes)
{
    if (numBytes <= 0)
        return String ("");

    // The extra zeroed byte terminates the text even when all numBytes arrive, and the zero fill
    // does so after a short read.
    std::vector<std::uint8_t> bytes (static_cast<std::size_t> (numBytes) + 1, 0);
    readFully (*this, bytes.data(), numBytes);
    return String (reinterpret_cast<const char*> (bytes.data()));
}

String InputStream::readNextLine()
{
    std::vector<char> line;
    line.reserve (64);
    for (;;)
    {
        char byte = 0;
        if (read (&byte, 1) <= 0 || byte == 0 || byte == '\n')
            break;

        if (byte == '\r')
        {
            // A lone carriage return also ends a line, so the byte after it is read ahead and,
            // unless it is a line feed, given back: "a\rb" yields "a", then "b".
            const auto afterReturn = getPosition();
            char next = 0;
            if (read (&next, 1) > 0 && next != '\n')
                setPosition (afterReturn);
            break;
        }
        line.push_back (byte);
    }
    return String (line.data(), 0, static_cast<std::int64_t> (line.size()));
}

String InputStream::readEntireStreamAsString()
{
    return readString (getTotalLength() - getPosition());
}

bool InputStream::readIntoMemoryBlock (HeapBlock<std::uint8_t>& block, std::int32_t chunkSize)
{
    if (chunkSize <= 0)
        return false;

    while (!isExhausted())
    {
        const auto remaining = getTotalLength() - getPosition();
        const auto amount = std::min<std::int64_t> (remaining, chunkSize);
        // The capacity doubles as the count of bytes held, so new data lands right behind the old.
        const auto oldSize = block.getCapacity();
        if (!block.setCapacity (oldSize + amount))
            return false;

        const auto got = read (block.getData() + oldSize, static_cast<std::int32_t> (amount));
        // Trims the unread tail, which would otherwise count as content. A short but non-empty
        // read carries on with the next round.
        if (got < amount)
            block.setCapacity (oldSize + std::max<std::int32_t> (got, 0));
        if (got <= 0)
            return false;
    }
    return true;
}

bool InputStream::isUTF8Text()
{
    const auto start = getPosition();
    // A position beyond the end would give a negative size; it counts as nothing left, which
    // passes as well-formed.
    const auto remaining = std::max<std::int64_t> (getTotalLength() - start, 0);
    std::vector<std::uint8_t> bytes (static_cast<std::size_t> (remaining));
    const auto got = readFully (*this, bytes.data(), remaining);
    setPosition (start);
    return isWellFormedUTF8 (bytes.data(), got);
}

bool InputStream::isWellFormedUTF8 (const std::uint8_t* data, std::int64_t numBytes)
{
    std::int64_t i = 0;
    while (i < numBytes)
    {
        const std::uint8_t lead = data[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Encoded surrogates and longer forms than needed pass: the JSON
        // reader itself stores a \uD83D escape as such a sequence.
        int trailing;
        if (lead >= 0xc0 && lead <= 0xdf)
            trailing = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            trailing = 2;
        else if (lead >= 0xf0 && lead <= 0xf7)
            trailing = 3;
        else
            return false;

        // The sequence needs trailing + 1 bytes; this keeps the loop below inside the data when
        // the text is cut mid-character.
        if (numBytes - i <= trailing)
            return false;
        // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for one, two or three
        // trailing bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
        std::uint32_t codePoint = lead & (0x3fu >> trailing);
        for (int k = 1; k <= trailing; ++k)
        {
            if ((data[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (data[i + k] & 0x3fu);
        }
        // Leads up to 0xf7 can encode as far as 0x1fffff; F4 90 80 80, for one, gives 0x110000 and
        // fails here.
        if (codePoint > 0x10ffff)
            return false;
        i += trailing + 1;
    }
    return true;
}

} // namespace Ferrox
