#include "core/ConsoleOutputStream.h"

#include <iostream>

namespace Ferrox
{
namespace
{
bool good()
{
    return std::cout.good();
}

template <typename T> bool put (T value)
{
    std::cout << value;
    return good();
}
} // namespace

bool ConsoleOutputStream::write (const char* text)
{
    if (text != nullptr)
        std::cout << text;
    return good();
}

bool ConsoleOutputStream::write (char16_t character)
{
    char bytes[4];
    const bool surrogate = character >= 0xd800 && character <= 0xdfff;
    const int length = String::encode (surrogate ? U'?' : static_cast<char32_t> (character), bytes);
    std::cout.write (bytes, length);
    return good();
}

bool ConsoleOutputStream::write (char character)
{
    std::cout.put (character);
    return good();
}

bool ConsoleOutputStream::write (unsigned char character)
{
    std::cout.put (static_cast<char> (character));
    return good();
}

bool ConsoleOutputStream::write (double value)
{
    return put (value);
}
bool ConsoleOutputStream::write (float value)
{
    return put (value);
}
bool ConsoleOutputStream::write (std::uint64_t value)
{
    return put (value);
}
bool ConsoleOutputStream::write (std::int64_t value)
{
    return put (value);
}
bool ConsoleOutputStream::write (std::uint32_t value)
{
    return put (value);
}
bool ConsoleOutputStream::write (std::int32_t value)
{
    return put (value);
}
bool ConsoleOutputStream::write (std::uint16_t value)
{
    return put (value);
}
bool ConsoleOutputStream::write (std::int16_t value)
{
    return put (value);
}
bool ConsoleOutputStream::write (bool value)
{
    return put (value ? 1 : 0);
}

bool ConsoleOutputStream::writeString (const String& text)
{
    if (!text.isNull())
        std::cout.write (text.toCString(), static_cast<std::streamsize> (text.getNumBytes()));
    return good();
}

bool ConsoleOutputStream::write (const void* data, std::int64_t numBytes)
{
    if (data != nullptr && numBytes > 0)
        std::cout.write (static_cast<const char*> (data), static_cast<std::streamsize> (numBytes));
    return good();
}

void ConsoleOutputStream::flush()
{
    std::cout.flush();
}

ConsoleOutputStream& ConsoleOutputStream::operator<< (const String& text)
{
    writeString (text);
    return *this;
}

#define FERROX_CONSOLE_INSERTION(Type)                                                                                 \
    ConsoleOutputStream& ConsoleOutputStream::operator<< (Type value)                                                  \
    {                                                                                                                  \
        write (value);                                                                                                 \
        return *this;                                                                                                  \
    }

FERROX_CONSOLE_INSERTION (const char*)
FERROX_CONSOLE_INSERTION (char16_t)
FERROX_CONSOLE_INSERTION (char)
FERROX_CONSOLE_INSERTION (unsigned char)
FERROX_CONSOLE_INSERTION (double)
FERROX_CONSOLE_INSERTION (float)
FERROX_CONSOLE_INSERTION (std::uint64_t)
FERROX_CONSOLE_INSERTION (std::int64_t)
FERROX_CONSOLE_INSERTION (std::uint32_t)
FERROX_CONSOLE_INSERTION (std::int32_t)
FERROX_CONSOLE_INSERTION (std::uint16_t)
FERROX_CONSOLE_INSERTION (std::int16_t)
FERROX_CONSOLE_INSERTION (bool)

#undef FERROX_CONSOLE_INSERTION

} // namespace Ferrox
