#pragma once

#include "core/Result.h"
#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

/** The byte and text output stream interface. Every typed write hands the
    value's bytes (little-endian, IEEE 754 for floating point) to the one raw
    write(data, numBytes); the "<<" operators write numbers as text. Streams
    never throw: writes answer a flag, and the status keeps the first
    failure's reason. */
class OutputStream
{
public:
    OutputStream();
    virtual ~OutputStream();

    OutputStream (const OutputStream&) = delete;
    OutputStream& operator= (const OutputStream&) = delete;

    /** The text's bytes up to its terminating zero. */
    virtual bool write (const char* text);
    virtual bool write (char16_t character);
    virtual bool write (char character);
    virtual bool write (unsigned char character);
    virtual bool write (double value);
    virtual bool write (float value);
    virtual bool write (std::uint64_t value);
    virtual bool write (std::int64_t value);
    virtual bool write (std::uint32_t value);
    virtual bool write (std::int32_t value);
    virtual bool write (std::uint16_t value);
    virtual bool write (std::int16_t value);
    virtual bool write (bool value);

    /** writeText (text, false, false). */
    virtual bool writeString (const String& text);

    /** The text as UTF-8, or as UTF-16 little-endian (optionally after the
        byte-order mark FF FE); a line feed not preceded by a carriage return
        is written as carriage return and line feed. False at the first
        failed write (what was written stays). */
    virtual bool writeText (const String& text, bool asUTF16, bool writeByteOrderMark);

    /** The raw write that every other write goes through. */
    virtual bool write (const void* data, std::int64_t numBytes) = 0;

    virtual void flush();
    virtual std::int64_t getPosition();
    virtual bool setPosition (std::int64_t newPosition);
    virtual void close();

    /** Text forms: strings through writeString; numbers in printf form ("%i",
        "%u", "%lld", "%llu", "%f"); characters 0..255 as UTF-8 code points;
        bools as "true" / "false". */
    virtual OutputStream& operator<< (const String& text);
    virtual OutputStream& operator<< (const char* text);
    virtual OutputStream& operator<< (char16_t character);
    virtual OutputStream& operator<< (char character);
    virtual OutputStream& operator<< (unsigned char character);
    virtual OutputStream& operator<< (double value);
    virtual OutputStream& operator<< (float value);
    virtual OutputStream& operator<< (std::uint64_t value);
    virtual OutputStream& operator<< (std::int64_t value);
    virtual OutputStream& operator<< (std::uint32_t value);
    virtual OutputStream& operator<< (std::int32_t value);
    virtual OutputStream& operator<< (std::uint16_t value);
    virtual OutputStream& operator<< (std::int16_t value);
    virtual OutputStream& operator<< (bool value);

    const Result& getStatus() const { return status; }

protected:
    Result status;
};

} // namespace Ferrox
