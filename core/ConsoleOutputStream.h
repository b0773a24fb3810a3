#pragma once

#include "core/OutputStream.h"
#include "core/Singleton.h"
#include "core/Uncopyable.h"

namespace Ferrox
{

/** An output stream over the process's standard output (std::cout). Texts
    go out unchanged (no line-end conversion); numbers and bools use the
    standard stream's default formatting (0.5, 1e+06, 1 / 0); characters are
    written as their bytes. The writes answer whether std::cout is still
    good. One instance per process. */
class ConsoleOutputStream : public OutputStream, public Singleton<ConsoleOutputStream>, private Uncopyable
{
public:
    bool write (const char* text) override;
    /** A 16-bit character, UTF-8 encoded (standard output is a byte stream
        here; a lone surrogate is written as '?'). */
    bool write (char16_t character) override;
    bool write (char character) override;
    bool write (unsigned char character) override;
    bool write (double value) override;
    bool write (float value) override;
    bool write (std::uint64_t value) override;
    bool write (std::int64_t value) override;
    bool write (std::uint32_t value) override;
    bool write (std::int32_t value) override;
    bool write (std::uint16_t value) override;
    bool write (std::int16_t value) override;
    bool write (bool value) override;
    bool writeString (const String& text) override;
    bool write (const void* data, std::int64_t numBytes) override;
    void flush() override;

    ConsoleOutputStream& operator<< (const String& text) override;
    ConsoleOutputStream& operator<< (const char* text) override;
    ConsoleOutputStream& operator<< (char16_t character) override;
    ConsoleOutputStream& operator<< (char character) override;
    ConsoleOutputStream& operator<< (unsigned char character) override;
    ConsoleOutputStream& operator<< (double value) override;
    ConsoleOutputStream& operator<< (float value) override;
    ConsoleOutputStream& operator<< (std::uint64_t value) override;
    ConsoleOutputStream& operator<< (std::int64_t value) override;
    ConsoleOutputStream& operator<< (std::uint32_t value) override;
    ConsoleOutputStream& operator<< (std::int32_t value) override;
    ConsoleOutputStream& operator<< (std::uint16_t value) override;
    ConsoleOutputStream& operator<< (std::int16_t value) override;
    ConsoleOutputStream& operator<< (bool value) override;

private:
    friend class Singleton<ConsoleOutputStream>;
    ConsoleOutputStream() = default;
};

} // namespace Ferrox
