#pragma once

#include "core/HeapBlock.h"
#include "core/String.h"
#include "core/Uncopyable.h"

#include <cstdint>

namespace Ferrox
{

/** A growing NUL-terminated UTF-8 buffer that yields a String.

    Starts with 128 zeroed bytes; when an append does not fit, the capacity
    becomes the first of 2c - 2, 4c - 4, 8c - 8, ... that holds the text,
    with its lowest bit set (128 -> 255 -> 509 -> 1017 ...). */
class StringBuilder : private Uncopyable
{
public:
    StringBuilder();
    virtual ~StringBuilder();

    /** Appends the bytes of the text from the byte offset on. */
    StringBuilder& append (const String& text, std::int64_t byteOffset = 0);
    StringBuilder& append (const char* text, std::int64_t byteOffset = 0);

    /** Appends n line feeds. */
    StringBuilder& appendNewLines (int n);

    String toString() const;

    std::int64_t getCapacity() const noexcept { return block.getCapacity(); }
    std::int64_t getNumBytes() const noexcept { return count; }

private:
    void appendBytes (const char* bytes, std::int64_t n);
    void makeRoom (std::int64_t n);

    HeapBlock<char> block;
    std::int64_t count = 0;
};

} // namespace Ferrox
