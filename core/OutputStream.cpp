#include "core/OutputStream.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace Ferrox
{
namespace
{
template <typename T> bool writeBytesOf (OutputStream& stream, T value)
{
    static_assert (std::endian::native == std::endian::little);
    return stream.write (static_cast<const void*> (&value), static_cast<std::int64_t> (sizeof (T)));
}

String format64 (const char* format, auto value)
{
    char text[32];
    const int length = std::snprintf (text, sizeof (text), format, value);
    return String (text, 0, length);
}
} // namespace

OutputStream::OutputStream() = default;

OutputStream::~OutputStream() = default;

bool OutputStream::write (const char* text)
{
    if (text == nullptr)
        return true;
    return write (static_cast<const void*> (text), static_cast<std::int64_t> (std::strlen (text)));
}

bool OutputStream::write (char16_t character)
{
    return writeBytesOf (*this, character);
}
bool OutputStream::write (char character)
{
    return writeBytesOf (*this, character);
}
bool OutputStream::write (unsigned char character)
{
    return writeBytesOf (*this, character);
}
bool OutputStream::write (double value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (float value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (std::uint64_t value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (std::int64_t value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (std::uint32_t value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (std::int32_t value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (std::uint16_t value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (std::int16_t value)
{
    return writeBytesOf (*this, value);
}
bool OutputStream::write (bool value)
{
    return writeBytesOf (*this, value);
}

bool OutputStream::writeString (const String& text)
{
    return writeText (text, false, false);
}

bool OutputStream::writeText (const String& text, bool asUTF16, bool writeByteOrderMark)
{
    if (text.isNull())
        return true;

    const char* const bytes = text.toCString();
    const std::int64_t numBytes = text.getNumBytes();

    if (!asUTF16)
    {
        // Runs between lone line feeds go out in one write each.
        std::int64_t runStart = 0;
        for (std::int64_t i = 0; i < numBytes; ++i)
        {
            if (bytes[i] != '\n' || (i > 0 && bytes[i - 1] == '\r'))
                continue;
            if (i > runStart && !write (bytes + runStart, i - runStart))
                return false;
            if (!write ("\r\n", 2))
                return false;
            runStart = i + 1;
        }
        return numBytes <= runStart || write (bytes + runStart, numBytes - runStart);
    }

    if (writeByteOrderMark && !write ("\xff\xfe", 2))
        return false;

    char32_t previous = 0;
    for (std::int64_t i = 0; i < numBytes;)
    {
        int length = 1;
        const char32_t codePoint = String::decode (bytes + i, length);
        i += length;

        if (codePoint == U'\n' && previous != U'\r' && !write (static_cast<char16_t> (13)))
            return false;

        if (codePoint >= 0x10000)
        {
            const char32_t v = codePoint - 0x10000;
            if (!write (static_cast<char16_t> (0xd800 + (v >> 10)))
                || !write (static_cast<char16_t> (0xdc00 + (v & 0x3ff))))
                return false;
        }
        else if (!write (static_cast<char16_t> (codePoint)))
            return false;

        previous = codePoint;
    }
    return true;
}

void OutputStream::flush() { }

std::int64_t OutputStream::getPosition()
{
    return 0;
}

bool OutputStream::setPosition (std::int64_t)
{
    return true;
}

void OutputStream::close()
{
    flush();
}

OutputStream& OutputStream::operator<< (const String& text)
{
    writeString (text);
    return *this;
}

OutputStream& OutputStream::operator<< (const char* text)
{
    writeString (String (text));
    return *this;
}

OutputStream& OutputStream::operator<< (char16_t character)
{
    writeString (String (static_cast<std::int32_t> (character), "%i"));
    return *this;
}

OutputStream& OutputStream::operator<< (char character)
{
    writeString (String (character));
    return *this;
}

OutputStream& OutputStream::operator<< (unsigned char character)
{
    writeString (String (static_cast<char> (character)));
    return *this;
}

OutputStream& OutputStream::operator<< (double value)
{
    writeString (String (value, "%f"));
    return *this;
}

OutputStream& OutputStream::operator<< (float value)
{
    writeString (String (value, "%f"));
    return *this;
}

OutputStream& OutputStream::operator<< (std::uint64_t value)
{
    writeString (format64 ("%llu", static_cast<unsigned long long> (value)));
    return *this;
}

OutputStream& OutputStream::operator<< (std::int64_t value)
{
    writeString (format64 ("%lld", static_cast<long long> (value)));
    return *this;
}

OutputStream& OutputStream::operator<< (std::uint32_t value)
{
    writeString (String (value, "%u"));
    return *this;
}

OutputStream& OutputStream::operator<< (std::int32_t value)
{
    writeString (String (value, "%i"));
    return *this;
}

OutputStream& OutputStream::operator<< (std::uint16_t value)
{
    writeString (String (static_cast<std::uint32_t> (value), "%u"));
    return *this;
}

OutputStream& OutputStream::operator<< (std::int16_t value)
{
    writeString (String (static_cast<std::int32_t> (value), "%i"));
    return *this;
}

OutputStream& OutputStream::operator<< (bool value)
{
    writeString (String (value, true));
    return *this;
}

} // namespace Ferrox
