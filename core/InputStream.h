#pragma once

#include "core/HeapBlock.h"
#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

/** The byte input stream interface. The text and block readers are built on
    read, the position and the total length. */
class InputStream
{
public:
    virtual ~InputStream() = default;

    /** Reads up to numBytes at the position; answers the number read. */
    virtual std::int32_t read (void* buffer, std::int32_t numBytes) = 0;
    virtual std::int64_t getPosition() = 0;
    virtual bool setPosition (std::int64_t newPosition) = 0;

    /** The position is at or beyond the total length. */
    virtual bool isExhausted();
    virtual std::int64_t getTotalLength() = 0;

    /** numBytes bytes read at the position as text, which ends at the first
        zero byte (bytes that could not be read count as the end). */
    virtual String readString (std::int64_t numBytes);

    /** The next line without its line end: a line feed, a carriage return,
        both together, a zero byte or the end of the stream ends it. */
    virtual String readNextLine();

    /** Everything from the position to the end, as text. */
    virtual String readEntireStreamAsString();

    /** Appends the rest of the stream to the block, chunkSize (positive)
        bytes at a time. True when the stream ends exhausted; false when a
        read brought nothing before the end (the block then holds what was
        read). */
    virtual bool readIntoMemoryBlock (HeapBlock<std::uint8_t>& block, std::int32_t chunkSize);

    /** Whether the bytes from the position to the end are well-formed UTF-8;
        the position is put back. */
    virtual bool isUTF8Text();

    virtual void close() = 0;

    /** UTF-8 as the state check takes it: every lead byte followed by as
        many continuation bytes as it announces, code points up to
        U+10FFFF. */
    static bool isWellFormedUTF8 (const std::uint8_t* data, std::int64_t numBytes);
};

} // namespace Ferrox
