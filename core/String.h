#pragma once

#include "core/Array.h"
#include "core/ReferenceCountedObject.h"

#include <cstdint>
#include <string>

namespace juce
{
class String;
}

namespace Ferrox
{

/** The shared holder of a string's text: an immutable, NUL-terminated UTF-8
    buffer with an atomic reference count. Only ever used with 0. */
template <int Unused> class CharPointer : public ReferenceCountedObject<CharPointer<Unused>>
{
public:
    /** Takes ownership of a malloc'd NUL-terminated buffer. */
    CharPointer (char* ownedBuffer, std::int64_t numBytes, std::int64_t numCodePoints) noexcept;
    ~CharPointer() override;

    /** Frees the buffer. */
    void onLastRelease() override;

    /** Address of the byte that starts code point n (n <= 0: the start; past
        the end: the terminating NUL). */
    const char* pointerAt (std::int32_t n) const noexcept;
    const char* pointerAt (std::int64_t n) const noexcept;

    bool sharesBufferWith (const CharPointer& other) const noexcept { return buffer == other.buffer; }

    /** Code-point index of the first occurrence of the other text at or after
        start; -1 when none (an empty text is never found). */
    std::int64_t indexOf (const CharPointer& other, std::int64_t start) const noexcept;

    /** Code-point index of the last occurrence of the other text, -1 when none. */
    std::int64_t lastIndexOf (const CharPointer& other) const noexcept;

    /** Number of code points minus one. */
    std::int64_t lastIndex() const noexcept { return numCodePoints - 1; }

    char32_t codePointAt (std::int64_t index) const noexcept;

    /** Byte length of the text plus extra (1 counts the terminator). */
    std::int64_t getNumBytes (std::uint8_t extra) const noexcept { return numBytes + extra; }

    void freeBuffer() noexcept;

    /** Same byte length and the same bytes. */
    bool equals (const CharPointer& other) const noexcept;

    const char* getBuffer() const noexcept { return buffer; }
    std::int64_t getNumCodePoints() const noexcept { return numCodePoints; }

private:
    char* buffer;
    std::int64_t numBytes;
    std::int64_t numCodePoints;
};

extern template class CharPointer<0>;

//==============================================================================
/** Immutable UTF-8 text shared through a reference-counted holder.

    Copying never copies bytes (one atomic increment); every operation that
    yields other text builds a new holder. Lengths and indices count code
    points; equality, ordering and hashing work on the bytes. A
    default-constructed string is null (no holder), which is distinct from
    the empty string and equals nothing, itself included.

    Numbers are formatted and parsed in the classic "C" locale whatever the
    process locale. */
class String
{
public:
    using Holder = CharPointer<0>;

    /** The null string. */
    String() noexcept = default;

    String (const String& other) noexcept;
    String (String&& other) noexcept;
    String& operator= (const String& other) noexcept;
    String& operator= (String&& other) noexcept;
    ~String();

    /** NUL-terminated UTF-8; well-formed text is kept byte for byte,
        malformed sequences become U+FFFD. */
    String (const char* utf8);
    String (const std::string& utf8);
    String (const juce::String& text);

    /** NUL-terminated UTF-16; a surrogate pair makes one code point, an
        unpaired surrogate becomes U+FFFD. */
    String (const char16_t* utf16);

    /** The bytes [first, end) of a buffer, unchanged. */
    String (const char* buffer, std::int64_t first, std::int64_t end);

    /** One character 0..255 as a code point. */
    explicit String (char character);

    /** printf text of a number ("%i", "%u", "%f", ...); a double or float
        equal to zero always gives "0". */
    String (std::int32_t value, const char* format);
    String (std::uint32_t value, const char* format);
    String (double value, const char* format);
    String (float value, const char* format);

    /** "true"/"false" as words, else "1"/"0". */
    String (bool value, bool asWord);

    //==========================================================================
    bool isNull() const noexcept { return holder == nullptr; }
    bool isZeroLength() const noexcept { return length_ <= 0; }
    bool isNullOrEmpty() const noexcept { return isNull() || isZeroLength(); }

    /** Number of code points. */
    std::int64_t length() const noexcept { return length_; }

    /** Byte length plus extra (1 counts the terminator). */
    std::int64_t getNumBytes (std::uint8_t extra = 0) const noexcept
    {
        return holder != nullptr ? holder->getNumBytes (extra) : 0;
    }

    /** The NUL-terminated UTF-8 bytes, or null for a null string. */
    const char* toCString() const noexcept { return holder != nullptr ? holder->getBuffer() : nullptr; }

    char32_t characterAt (std::int64_t index) const noexcept;

    /** h = h * 31 + byte over the bytes taken as signed, wrapping. */
    std::int32_t hashCode() const noexcept;

    //==========================================================================
    /** Byte equality; false when either side is null. */
    bool operator== (const String& other) const noexcept;

    /** strcmp of the text from the start code point with the other: -1, 0, 1. */
    int compare (const String& other, std::int64_t start = 0) const noexcept;
    int compareIgnoreCase (const String& other) const;
    bool equalsIgnoreCase (const String& other) const;

    bool startsWith (const String& other, std::int64_t start = 0) const noexcept;
    bool startsWithChar (char32_t character) const noexcept;
    bool endsWith (const String& other) const noexcept;
    bool endsWithChar (char32_t character) const noexcept;

    /** Code-point index of the first occurrence at or after start, -1 when
        none; the empty text is never found. */
    std::int64_t indexOf (const String& other, std::int64_t start = 0) const noexcept;
    bool contains (const String& other, std::int64_t start = 0) const noexcept { return indexOf (other, start) >= 0; }
    bool containsChar (char32_t character, std::int64_t start = 0) const;

    //==========================================================================
    /** This text followed by the other's; shared when the other is empty. */
    String concatenate (const String& other) const;

    /** A null right-hand string is appended as "<null>". */
    String operator+ (const String& other) const;
    String operator+ (const char* utf8) const;
    String operator+ (const char16_t* utf16) const;

    /** The code points [start, end). */
    String substring (std::int64_t start, std::int64_t end) const;
    String substring (std::int64_t start) const { return substring (start, length_); }

    /** The text before the first occurrence (plus the occurrence with
        include); the whole string when there is none. */
    String upToFirstOccurrenceOf (const String& other, bool include) const;

    /** Without leading and trailing occurrences of the code point. */
    String trim (char32_t character) const;

    /** Every byte equal to oldCharacter replaced by newCharacter. */
    String replace (char oldCharacter, char newCharacter) const;

    /** Every occurrence replaced, left to right; replaced text is never
        searched again. */
    String replaceAll (const String& search, const String& replacement) const;

    String toLowerCase() const;

    //==========================================================================
    std::string toStdString() const;
    /** Ill-formed sequences (which JUCE's decoder would size wrongly) come
        out as U+FFFD. */
    juce::String toJuceString() const;
    std::u16string toUTF16() const;

    /** Stream extraction of an int / a double in the classic locale; 0 when
        nothing parses. */
    int getIntValue() const;
    double getDoubleValue() const;

    //==========================================================================
    /** Bytes of one UTF-8 code point starting at p: the lead byte announces
        the count, but a walk never steps over a byte that is not a
        continuation byte (so never past the terminating NUL). */
    static int sequenceLength (const char* p) noexcept
    {
        const int trailing = announcedTrailingBytes (static_cast<unsigned char> (*p));
        int n = 1;
        while (n <= trailing && (static_cast<unsigned char> (p[n]) & 0xC0) == 0x80)
            ++n;
        return n;
    }

    /** Decodes the code point at p; numBytes receives sequenceLength (p).
        Malformed sequences decode to U+FFFD. */
    static char32_t decode (const char* p, int& numBytes) noexcept;

    /** Writes the UTF-8 encoding (1 to 4 bytes) and returns its size. */
    static int encode (char32_t codePoint, char* out) noexcept;

    /** The bytes decoded and encoded again: well-formed UTF-8 is kept byte
        for byte, every malformed or overlong sequence becomes U+FFFD. The
        bytes after the range are readable up to a NUL. */
    static String fromUTF8 (const char* utf8, std::int64_t numBytes);

private:
    friend class StringBuilder;

    /** Continuation bytes that a lead byte announces (0 for ASCII and for a
        continuation byte itself). */
    static constexpr int announcedTrailingBytes (unsigned char lead) noexcept
    {
        return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
    }

    static String adopt (Holder* newHolder) noexcept;
    static String fromUTF8 (const char* utf8);
    static String fromOwnedBuffer (char* buffer, std::int64_t numBytes);

    Holder* holder = nullptr;
    std::int64_t length_ = 0;
};

template <> struct IsRelocatable<String> : std::true_type
{
};

} // namespace Ferrox
