#include "core/String.h"

#include "core/CaseTable.h"
#include "core/platform/ClassicLocale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>

namespace Ferrox
{

namespace
{
inline bool isContinuation (char c) noexcept
{
    return (static_cast<unsigned char> (c) & 0xC0) == 0x80;
}

inline int encodedSize (char32_t c) noexcept
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    if (c <= 0x10FFFF)
        return 4;
    return 3; // U+FFFD
}

char* allocateBuffer (std::int64_t numBytes)
{
    auto* buffer = static_cast<char*> (std::malloc (static_cast<std::size_t> (numBytes) + 1));
    if (buffer == nullptr)
        throw std::bad_alloc();
    buffer[numBytes] = 0;
    return buffer;
}

// The end of the run of ASCII bytes that starts at p.
inline const char* skipASCII (const char* p, const char* end) noexcept
{
    while (end - p >= 8)
    {
        std::uint64_t word;
        std::memcpy (&word, p, sizeof (word));
        if ((word & 0x8080808080808080ull) != 0)
            break;
        p += 8;
    }
    while (p < end && static_cast<unsigned char> (*p) < 0x80)
        ++p;
    return p;
}

// Code points of [p, end), a text without NUL bytes followed by a NUL.
std::int64_t countCodePoints (const char* p, const char* end) noexcept
{
    std::int64_t n = 0;
    while (p < end)
    {
        const char* run = skipASCII (p, end);
        n += run - p;
        p = run;
        if (p < end)
        {
            p += String::sequenceLength (p);
            ++n;
        }
    }
    return n;
}

template <typename Value> String formatNumber (Value value, const char* format)
{
    const locale_t previous = uselocale (Platform::classicLocale());
    char small[64];
    const int size = std::snprintf (small, sizeof (small), format, value);
    String result;
    if (size < 0)
        result = String ("");
    else if (size < static_cast<int> (sizeof (small)))
        result = String (small);
    else
    {
        std::string big (static_cast<std::size_t> (size) + 1, '\0');
        std::snprintf (big.data(), big.size(), format, value);
        result = String (big.c_str());
    }
    uselocale (previous);
    return result;
}

} // namespace

//==============================================================================
template <int Unused>
CharPointer<Unused>::CharPointer (char* ownedBuffer, std::int64_t bytes, std::int64_t codePoints) noexcept
    : buffer (ownedBuffer), numBytes (bytes), numCodePoints (codePoints)
{
}

template <int Unused> CharPointer<Unused>::~CharPointer()
{
    freeBuffer();
}

template <int Unused> void CharPointer<Unused>::onLastRelease()
{
    freeBuffer();
}

template <int Unused> void CharPointer<Unused>::freeBuffer() noexcept
{
    std::free (buffer);
    buffer = nullptr;
}

template <int Unused> const char* CharPointer<Unused>::pointerAt (std::int32_t n) const noexcept
{
    return pointerAt (static_cast<std::int64_t> (n));
}

template <int Unused> const char* CharPointer<Unused>::pointerAt (std::int64_t n) const noexcept
{
    const char* p = buffer;
    if (n >= numCodePoints)
        return buffer + numBytes;
    const char* const end = buffer + numBytes;
    while (n > 0)
    {
        if (n >= 8 && end - p >= 8)
        {
            std::uint64_t word;
            std::memcpy (&word, p, sizeof (word));
            if ((word & 0x8080808080808080ull) == 0)
            {
                p += 8;
                n -= 8;
                continue;
            }
        }
        p += String::sequenceLength (p);
        --n;
    }
    return p;
}

template <int Unused>
std::int64_t CharPointer<Unused>::indexOf (const CharPointer& other, std::int64_t start) const noexcept
{
    if (start < 0)
        start = 0;
    const std::int64_t n = numCodePoints;
    const std::int64_t m = other.numCodePoints;
    if (start >= n || m > n || m == 0)
        return -1;

    const char first = other.buffer[0];
    const auto otherBytes = static_cast<std::size_t> (other.numBytes);
    const char* p = pointerAt (start);

    if (!isContinuation (first))
    {
        // Every occurrence of such a byte starts a code point.
        const char* const end = buffer + numBytes;
        for (std::int64_t a = start;;)
        {
            const auto* q = static_cast<const char*> (std::memchr (p, first, static_cast<std::size_t> (end - p)));
            if (q == nullptr)
                return -1;
            a += countCodePoints (p, q);
            if (n - a < m)
                return -1;
            if (std::strncmp (q, other.buffer, otherBytes) == 0)
                return a;
            p = q + String::sequenceLength (q);
            ++a;
        }
    }

    for (std::int64_t a = start; *p != 0; ++a)
    {
        if (*p == first)
        {
            if (n - a < m)
                return -1;
            if (std::strncmp (p, other.buffer, otherBytes) == 0)
                return a;
        }
        p += String::sequenceLength (p);
    }
    return -1;
}

template <int Unused> std::int64_t CharPointer<Unused>::lastIndexOf (const CharPointer& other) const noexcept
{
    const std::int64_t n = numCodePoints;
    const std::int64_t m = other.numCodePoints;
    if (n == 0 || m > n || m == 0)
        return -1;

    int firstSize = 0;
    const char32_t first = String::decode (other.buffer, firstSize);
    const auto otherBytes = static_cast<std::size_t> (other.numBytes);
    std::int64_t last = -1;
    const char* p = buffer;
    for (std::int64_t a = 0; *p != 0; ++a)
    {
        int size = 0;
        if (String::decode (p, size) == first && n - a >= m && std::strncmp (p, other.buffer, otherBytes) == 0)
            last = a;
        p += size;
    }
    return last;
}

template <int Unused> char32_t CharPointer<Unused>::codePointAt (std::int64_t index) const noexcept
{
    int size = 0;
    return String::decode (pointerAt (index), size);
}

template <int Unused> bool CharPointer<Unused>::equals (const CharPointer& other) const noexcept
{
    return numBytes == other.numBytes
        && (buffer == other.buffer || std::memcmp (buffer, other.buffer, static_cast<std::size_t> (numBytes)) == 0);
}

template class CharPointer<0>;

//==============================================================================
char32_t String::decode (const char* p, int& numBytes) noexcept
{
    const auto lead = static_cast<unsigned char> (*p);
    const int trailing = announcedTrailingBytes (lead);
    numBytes = sequenceLength (p);

    if (trailing == 0)
        return lead < 0x80 ? lead : 0xFFFD; // a stray continuation byte
    if (trailing > 3 || numBytes != trailing + 1)
        return 0xFFFD; // 5- and 6-byte leads, cut-short sequences

    static constexpr unsigned char leadMask[] = { 0, 0x1F, 0x0F, 0x07 };
    char32_t c = lead & leadMask[trailing];
    for (int i = 1; i <= trailing; ++i)
        c = (c << 6) | (static_cast<unsigned char> (p[i]) & 0x3F);

    // An overlong form (C0 A2 for a quote, C0 80 for NUL) never stands for
    // its code point.
    if (c == 0 || c > 0x10FFFF || encodedSize (c) != numBytes)
        return 0xFFFD;
    return c;
}

int String::encode (char32_t c, char* out) noexcept
{
    if (c < 0x80)
    {
        out[0] = static_cast<char> (c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = static_cast<char> (0xC0 | (c >> 6));
        out[1] = static_cast<char> (0x80 | (c & 0x3F));
        return 2;
    }
    if (c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x10000)
    {
        out[0] = static_cast<char> (0xE0 | (c >> 12));
        out[1] = static_cast<char> (0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char> (0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char> (0xF0 | (c >> 18));
    out[1] = static_cast<char> (0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char> (0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char> (0x80 | (c & 0x3F));
    return 4;
}

//==============================================================================
String String::adopt (Holder* newHolder) noexcept
{
    String s;
    s.holder = newHolder;
    s.length_ = newHolder->getNumCodePoints();
    newHolder->incReferenceCount();
    return s;
}

String String::fromOwnedBuffer (char* buffer, std::int64_t numBytes)
{
    return adopt (new Holder (buffer, numBytes, countCodePoints (buffer, buffer + numBytes)));
}

String String::fromUTF8 (const char* utf8)
{
    return fromUTF8 (utf8, static_cast<std::int64_t> (std::strlen (utf8)));
}

String String::fromUTF8 (const char* utf8, std::int64_t numBytes)
{
    // First pass: is the text kept byte for byte, and how long is it encoded?
    const char* const end = utf8 + numBytes;
    std::int64_t encodedBytes = 0;
    std::int64_t codePoints = 0;
    bool verbatim = true;
    for (const char* p = utf8; p < end;)
    {
        const char* run = skipASCII (p, end);
        encodedBytes += run - p;
        codePoints += run - p;
        p = run;
        if (p == end)
            break;
        int size = 0;
        char32_t c = decode (p, size);
        if (size > end - p) // cut short by the end of the range
        {
            size = static_cast<int> (end - p);
            c = 0xFFFD;
        }
        const int encoded = encodedSize (c);
        if (encoded != size || (c == 0xFFFD && !(size == 3 && std::memcmp (p, "\xEF\xBF\xBD", 3) == 0)))
            verbatim = false;
        encodedBytes += encoded;
        ++codePoints;
        p += size;
    }

    char* buffer = allocateBuffer (encodedBytes);
    if (verbatim)
    {
        std::memcpy (buffer, utf8, static_cast<std::size_t> (encodedBytes));
    }
    else
    {
        char* out = buffer;
        for (const char* p = utf8; p < end;)
        {
            int size = 0;
            char32_t c = decode (p, size);
            if (size > end - p)
            {
                size = static_cast<int> (end - p);
                c = 0xFFFD;
            }
            out += encode (c, out);
            p += size;
        }
    }
    return adopt (new Holder (buffer, encodedBytes, codePoints));
}

String::String (const String& other) noexcept : holder (other.holder), length_ (other.length_)
{
    if (holder != nullptr)
        holder->incReferenceCount();
}

String::String (String&& other) noexcept
    : holder (std::exchange (other.holder, nullptr)), length_ (std::exchange (other.length_, 0))
{
}

String& String::operator= (const String& other) noexcept
{
    if (other.holder != nullptr)
        other.holder->incReferenceCount();
    Holder* old = holder;
    holder = other.holder;
    length_ = other.length_;
    if (old != nullptr)
        old->release();
    return *this;
}

String& String::operator= (String&& other) noexcept
{
    if (this != &other)
    {
        Holder* old = holder;
        holder = std::exchange (other.holder, nullptr);
        length_ = std::exchange (other.length_, 0);
        if (old != nullptr)
            old->release();
    }
    return *this;
}

String::~String()
{
    if (holder != nullptr)
        holder->release();
}

String::String (const char* utf8)
{
    if (utf8 == nullptr)
        return;
    *this = fromUTF8 (utf8);
}

String::String (const std::string& utf8) : String (utf8.c_str()) { }

String::String (const char16_t* utf16)
{
    if (utf16 == nullptr)
        return;

    std::string utf8;
    char encoded[4];
    for (const char16_t* p = utf16; *p != 0; ++p)
    {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD;
        }
        utf8.append (encoded, static_cast<std::size_t> (encode (c, encoded)));
    }
    *this = fromUTF8 (utf8.c_str(), static_cast<std::int64_t> (utf8.size()));
}

String::String (const char* buffer, std::int64_t first, std::int64_t end)
{
    const std::int64_t n = end > first ? end - first : 0;
    char* copy = allocateBuffer (n);
    if (n > 0)
        std::memcpy (copy, buffer + first, static_cast<std::size_t> (n));
    // The text ends at the first NUL, should the range hold one.
    *this = fromOwnedBuffer (copy, static_cast<std::int64_t> (std::strlen (copy)));
}

String::String (char character)
{
    char encoded[5] = {};
    encode (static_cast<unsigned char> (character), encoded);
    *this = String (encoded);
}

String::String (std::int32_t value, const char* format) : String (formatNumber (value, format)) { }

String::String (std::uint32_t value, const char* format) : String (formatNumber (value, format)) { }

String::String (double value, const char* format) : String (value == 0.0 ? String ("0") : formatNumber (value, format))
{
}

String::String (float value, const char* format) : String (static_cast<double> (value), format) { }

String::String (bool value, bool asWord) : String (asWord ? (value ? "true" : "false") : (value ? "1" : "0")) { }

//==============================================================================
char32_t String::characterAt (std::int64_t index) const noexcept
{
    return holder != nullptr ? holder->codePointAt (index) : 0;
}

std::int32_t String::hashCode() const noexcept
{
    std::uint32_t h = 0;
    if (holder != nullptr)
        for (const char* p = holder->getBuffer(); *p != 0; ++p)
            h = h * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*p)));
    return static_cast<std::int32_t> (h);
}

bool String::operator== (const String& other) const noexcept
{
    if (holder == nullptr || other.holder == nullptr)
        return false;
    return holder == other.holder || holder->equals (*other.holder);
}

namespace
{
int sign (int value) noexcept
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}
} // namespace

int String::compare (const String& other, std::int64_t start) const noexcept
{
    const char* a = holder != nullptr ? holder->pointerAt (start) : "";
    const char* b = other.holder != nullptr ? other.holder->getBuffer() : "";
    return sign (std::strcmp (a, b));
}

int String::compareIgnoreCase (const String& other) const
{
    return toLowerCase().compare (other.toLowerCase(), 0);
}

bool String::equalsIgnoreCase (const String& other) const
{
    if (holder == nullptr || other.holder == nullptr)
        return false;
    return toLowerCase() == other.toLowerCase();
}

bool String::startsWith (const String& other, std::int64_t start) const noexcept
{
    if (holder == nullptr || other.holder == nullptr)
        return false;
    return std::strncmp (holder->pointerAt (start), other.toCString(), static_cast<std::size_t> (other.getNumBytes()))
        == 0;
}

bool String::startsWithChar (char32_t character) const noexcept
{
    if (holder == nullptr)
        return false;
    char encoded[4];
    const int size = encode (character, encoded);
    return std::strncmp (holder->getBuffer(), encoded, static_cast<std::size_t> (size)) == 0;
}

bool String::endsWith (const String& other) const noexcept
{
    if (holder == nullptr || other.holder == nullptr || other.length_ > length_)
        return false;
    if (other.length_ == 0)
        return true;
    return std::strcmp (holder->pointerAt (length_ - other.length_), other.toCString()) == 0;
}

bool String::endsWithChar (char32_t character) const noexcept
{
    if (holder == nullptr || length_ == 0)
        return false;
    char encoded[5] = {};
    encode (character, encoded);
    return std::strcmp (holder->pointerAt (length_ - 1), encoded) == 0;
}

std::int64_t String::indexOf (const String& other, std::int64_t start) const noexcept
{
    if (holder == nullptr || other.holder == nullptr)
        return -1;
    return holder->indexOf (*other.holder, start);
}

bool String::containsChar (char32_t character, std::int64_t start) const
{
    char encoded[5] = {};
    encode (character, encoded);
    return indexOf (String (encoded), start) >= 0;
}

//==============================================================================
String String::concatenate (const String& other) const
{
    if (other.length_ < 1 || other.holder == nullptr)
        return *this;
    if (holder == nullptr)
        return other;

    const std::int64_t a = getNumBytes();
    const std::int64_t b = other.getNumBytes();
    char* buffer = allocateBuffer (a + b);
    std::memcpy (buffer, toCString(), static_cast<std::size_t> (a));
    std::memcpy (buffer + a, other.toCString(), static_cast<std::size_t> (b));
    return fromOwnedBuffer (buffer, a + b);
}

String String::operator+ (const String& other) const
{
    if (other.holder == nullptr)
        return concatenate (String ("<null>"));
    return concatenate (other);
}

String String::operator+ (const char* utf8) const
{
    return concatenate (String (utf8));
}

String String::operator+ (const char16_t* utf16) const
{
    return concatenate (String (utf16));
}

String String::substring (std::int64_t start, std::int64_t end) const
{
    if (holder == nullptr)
        return {};
    start = std::clamp<std::int64_t> (start, 0, length_);
    end = std::clamp<std::int64_t> (end, start, length_);
    const char* first = holder->pointerAt (start);
    const char* last = first;
    for (std::int64_t n = end - start; n > 0 && *last != 0; --n)
        last += sequenceLength (last);
    return String (first, 0, last - first);
}

String String::upToFirstOccurrenceOf (const String& other, bool include) const
{
    const std::int64_t index = indexOf (other, 0);
    if (index < 0)
        return *this;
    return substring (0, index + (include ? other.length_ : 0));
}

String String::trim (char32_t character) const
{
    if (holder == nullptr || length_ == 0)
        return *this;

    char encoded[4];
    const auto size = static_cast<std::size_t> (encode (character, encoded));
    const char* first = holder->getBuffer();
    const char* end = first + holder->getNumBytes (0);

    while (first < end && static_cast<std::size_t> (end - first) >= size && std::memcmp (first, encoded, size) == 0)
        first += size;
    while (end > first && static_cast<std::size_t> (end - first) >= size && std::memcmp (end - size, encoded, size) == 0
        && (size == 1 || sequenceLength (end - size) == static_cast<int> (size)))
        end -= size;

    if (first == holder->getBuffer() && end == holder->getBuffer() + holder->getNumBytes (0))
        return *this;
    return String (first, 0, end - first);
}

String String::replace (char oldCharacter, char newCharacter) const
{
    if (holder == nullptr || oldCharacter == newCharacter || std::strchr (toCString(), oldCharacter) == nullptr
        || oldCharacter == 0)
        return *this;

    const std::int64_t n = getNumBytes();
    char* buffer = allocateBuffer (n);
    const char* source = toCString();
    for (std::int64_t i = 0; i < n; ++i)
        buffer[i] = source[i] == oldCharacter ? newCharacter : source[i];
    buffer[n] = 0;
    return fromOwnedBuffer (buffer, static_cast<std::int64_t> (std::strlen (buffer)));
}

String String::replaceAll (const String& search, const String& replacement) const
{
    if (holder == nullptr || search.holder == nullptr || replacement.holder == nullptr || search == replacement)
        return *this;
    const std::int64_t first = indexOf (search, 0);
    if (first < 0)
        return *this;

    const auto searchBytes = static_cast<std::size_t> (search.getNumBytes());
    const auto replacementBytes = static_cast<std::size_t> (replacement.getNumBytes());
    const char* searchText = search.toCString();

    std::string out;
    out.reserve (static_cast<std::size_t> (getNumBytes()) + replacementBytes);
    const char* p = holder->pointerAt (first);
    out.append (toCString(), static_cast<std::size_t> (p - toCString()));
    while (*p != 0)
    {
        if (*p == searchText[0] && std::strncmp (p, searchText, searchBytes) == 0)
        {
            out.append (replacement.toCString(), replacementBytes);
            p += searchBytes;
        }
        else
        {
            const int size = sequenceLength (p);
            out.append (p, static_cast<std::size_t> (size));
            p += size;
        }
    }
    return String (out.data(), 0, static_cast<std::int64_t> (out.size()));
}

String String::toLowerCase() const
{
    if (holder == nullptr)
        return *this;

    bool unchanged = true;
    std::int64_t encodedBytes = 0;
    for (const char* p = toCString(); *p != 0;)
    {
        int size = 0;
        const char32_t c = decode (p, size);
        const char32_t lower = CaseTable::toLower (c);
        const int encoded = encodedSize (lower);
        if (lower != c || encoded != size || c == 0xFFFD)
            unchanged = false;
        encodedBytes += encoded;
        p += size;
    }
    if (unchanged)
        return *this;

    char* buffer = allocateBuffer (encodedBytes);
    char* out = buffer;
    for (const char* p = toCString(); *p != 0;)
    {
        int size = 0;
        out += encode (CaseTable::toLower (decode (p, size)), out);
        p += size;
    }
    return fromOwnedBuffer (buffer, encodedBytes);
}

//==============================================================================
std::string String::toStdString() const
{
    if (holder == nullptr)
        return {};
    return std::string (toCString(), static_cast<std::size_t> (getNumBytes()));
}

std::u16string String::toUTF16() const
{
    std::u16string out;
    if (holder == nullptr)
        return out;
    for (const char* p = toCString(); *p != 0;)
    {
        int size = 0;
        const char32_t c = decode (p, size);
        p += size;
        if (c < 0x10000)
        {
            out.push_back (static_cast<char16_t> (c));
        }
        else
        {
            out.push_back (static_cast<char16_t> (0xD800 + ((c - 0x10000) >> 10)));
            out.push_back (static_cast<char16_t> (0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

namespace
{
template <typename Value> Value extract (const String& text)
{
    Value value {};
    if (text.isNull())
        return value;
    std::istringstream in (text.toStdString());
    in.imbue (std::locale::classic());
    in >> value;
    return value;
}
} // namespace

int String::getIntValue() const
{
    return extract<int> (*this);
}

double String::getDoubleValue() const
{
    return extract<double> (*this);
}

} // namespace Ferrox
