/*
 * Collects text as raw bytes in one growing block and decodes it once, when a String is asked for.
 * Both append overloads and appendNewLines go through appendBytes, which has makeRoom grow the
 * block before it copies and advances count.
 */
#include "core/StringBuilder.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Ferrox
{

StringBuilder::StringBuilder() : block (128) { }

StringBuilder::~StringBuilder() = default;

void StringBuilder::makeRoom (std::int64_t n)
{
    const std::int64_t needed = count + n;
    const std::int64_t capacity = block.getCapacity();
    if (needed < capacity)
        return;

    // k * (capacity - 1) is even, so setting its lowest bit adds one and needed stays below the
    // new capacity. From 128 bytes with needed = 254, k = 2 gives 254 and the block gets 255.
    std::int64_t k = 2;
    while (k * capacity - k < needed)
        k *= 2;
    if (!block.setCapacity ((k * capacity - k) | 1))
        throw std::bad_alloc();
}

void StringBuilder::appendBytes (const char* bytes, std::int64_t n)
{
    if (n <= 0)
        return;
    makeRoom (n);
    std::memcpy (block.getData() + count, bytes, static_cast<std::size_t> (n));
    count += n;
}

StringBuilder& StringBuilder::append (const String& text, std::int64_t byteOffset)
{
    if (!text.isNull() && byteOffset < text.getNumBytes())
        appendBytes (text.toCString() + byteOffset, text.getNumBytes() - byteOffset);
    return *this;
}

StringBuilder& StringBuilder::append (const char* text, std::int64_t byteOffset)
{
    if (text != nullptr)
    {
        const auto n = static_cast<std::int64_t> (std::strlen (text));
        if (byteOffset < n)
            appendBytes (text + byteOffset, n - byteOffset);
    }
    return *this;
}

StringBuilder& StringBuilder::appendNewLines (int n)
{
    for (int i = 0; i < n; ++i)
        appendBytes ("\n", 1);
    return *this;
}

String StringBuilder::toString() const
{
    // Decoding the whole range at once keeps a multi-byte character intact when two appends split
    // it.
    return String::fromUTF8 (block.getData(), count);
}

} // namespace Ferrox
