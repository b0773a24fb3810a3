#include "core/JSON.h"

#include "core/StringBuilder.h"
#include "core/StringTokenizer.h"
#include "core/platform/ClassicLocale.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Ferrox::JSON
{

namespace
{
inline bool isSpace (char c) noexcept
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
inline bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** Empties the value being read and answers the reader's failure. */
Result failure (Variant& out, const char* message)
{
    out = Variant();
    return Result::failure (message);
}

// Where formatted input of a double in the classic locale stops reading
// [first, end): a sign, digits with one decimal point, then an exponent
// letter (after at least one digit) with an optional sign and digits.
const char* numberInputStop (const char* first, const char* end) noexcept
{
    const char* p = first;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    bool decimalPoint = false, exponent = false, mantissa = false;
    while (p < end)
    {
        const char c = *p;
        if (c == '.' && !decimalPoint && !exponent)
        {
            decimalPoint = true;
        }
        else if ((c == 'e' || c == 'E') && !exponent && mantissa)
        {
            exponent = true;
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            continue;
        }
        else if (isDigit (c))
        {
            mantissa = true;
        }
        else
        {
            break;
        }
        ++p;
    }
    return p;
}

/** Reads one root object or array. Nested containers are kept on a stack of
    frames on the heap, not on the call stack, so a document at the nesting
    limit reads on a small thread stack. */
class Reader
{
public:
    explicit Reader (const char* text) noexcept : p (text) { }

    Result readRoot (Variant& out)
    {
        skipSpace();
        if (*p == 0)
        {
            out = Variant();
            return Result::success();
        }
        if (*p == '{' || *p == '[')
        {
            const bool object = *p == '{';
            ++p;
            return readContainers (out, object);
        }
        return Result::failure ("Not a valid JSON root.");
    }

private:
    /** An object or array being filled. */
    struct Frame
    {
        Frame (Variant& target, bool isObject) : container (&target), object (isObject) { }

        Variant* container;
        bool object;
        /** The member whose value is being read again (a repeated name), or
            -1 while a new member or element is read. */
        int replacing = -1;
        /** Where a repeated name's value is read before it replaces the
            first one's. */
        Variant replacement;
        /** Names seen so far, for large objects; the views point into the
            members' immutable name buffers. */
        std::unordered_map<std::string_view, int> index;
    };

    void skipSpace() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    // Consumes the next byte, unless it is the end of the text.
    char takeByte() noexcept
    {
        const char c = *p;
        if (c != 0)
            ++p;
        return c;
    }

    enum class Step
    {
        nextItem,  // the top frame reads its next member or element, or its end
        afterItem, // the top frame's last item is complete
        closed,    // the top frame's container is complete
        failed,    // the top frame's container failed (the result says why)
        itemFailed // the top frame's current item failed
    };

    /** The root container and everything in it. */
    Result readContainers (Variant& root, bool object)
    {
        // A deque keeps every frame where it is while frames are pushed and
        // popped, so pointers to a frame's replacement value stay valid.
        std::deque<Frame> frames;
        Result result;
        Step step = open (frames, root, object, result);

        for (;;)
        {
            switch (step)
            {
            case Step::nextItem:
                step = frames.back().object ? nextMember (frames, result) : nextElement (frames, result);
                break;
            case Step::afterItem:
                step
                    = frames.back().object ? afterMember (frames.back(), result) : afterElement (frames.back(), result);
                break;
            case Step::closed:
                frames.pop_back();
                if (frames.empty())
                    return Result::success();
                step = Step::afterItem;
                break;
            case Step::failed:
                frames.pop_back();
                [[fallthrough]];
            case Step::itemFailed:
                // Each enclosing container drops the item that was being read
                // and keeps the ones completed before it.
                while (!frames.empty())
                {
                    Frame& f = frames.back();
                    if (!f.object)
                        f.container->getArrayPayload().removeLast();
                    else if (f.replacing < 0)
                        f.container->getObjectPayload().removeLast();
                    frames.pop_back();
                }
                return result;
            }
        }
    }

    /** Starts reading a container just after its bracket into target. */
    Step open (std::deque<Frame>& frames, Variant& target, bool object, Result& result)
    {
        if (static_cast<int> (frames.size()) >= maximumNestingDepth)
        {
            result = failure (target, "Nesting deeper than 512 levels.");
            return Step::itemFailed;
        }
        target = object ? Variant (Variant::Type::Object) : Variant (Variant::Type::Array);
        frames.emplace_back (target, object);
        return Step::nextItem;
    }

    /** The failure of the top frame's own reading: its container becomes null. */
    static Step fail (Frame& f, const char* message, Result& result)
    {
        result = failure (*f.container, message);
        return Step::failed;
    }

    Step nextMember (std::deque<Frame>& frames, Result& result)
    {
        Frame& f = frames.back();
        auto& members = f.container->getObjectPayload();
        constexpr int indexFrom = 16;

        skipSpace();
        if (*p == 0)
            return fail (f, "Unexpected end-of-input in object declaration", result);
        if (*p == '}')
        {
            ++p;
            return Step::closed;
        }
        if (*p != '"')
            return fail (f, "Expected object member declaration.", result);

        const char* nameStart = ++p;
        while (*p != 0 && *p != '"')
            ++p;
        if (*p == 0)
            return fail (f, "Expected terminating \" char.", result);
        if (p == nameStart)
            return fail (f, "Expected object member declaration.", result);
        // Names and strings are kept as well-formed UTF-8 (what is not
        // becomes U+FFFD), so that the writer's text reads back the same.
        const String name = String::fromUTF8 (nameStart, p - nameStart);
        ++p;

        skipSpace();
        while (*p != 0 && *p != ':')
            ++p;
        if (*p == 0)
            return fail (f, "Expected ':' char.", result);
        ++p;

        int existing = -1;
        if (members.size() >= indexFrom)
        {
            if (f.index.empty())
                for (int i = 0; i < members.size(); ++i)
                    f.index.emplace (std::string_view (members[i].name.toCString(),
                                         static_cast<std::size_t> (members[i].name.getNumBytes())),
                        i);
            const auto found
                = f.index.find (std::string_view (name.toCString(), static_cast<std::size_t> (name.getNumBytes())));
            existing = found != f.index.end() ? found->second : -1;
        }
        else
        {
            for (int i = 0; i < members.size() && existing < 0; ++i)
                if (members[i].name == name)
                    existing = i;
        }

        f.replacing = existing;
        if (existing >= 0)
        {
            f.replacement = Variant();
            return readValue (frames, f.replacement, result);
        }
        members.add (NamedVariant (name, Variant()));
        return readValue (frames, members[members.size() - 1].value, result);
    }

    Step afterMember (Frame& f, Result& result)
    {
        auto& members = f.container->getObjectPayload();
        if (f.replacing >= 0)
        {
            members[f.replacing].value = std::move (f.replacement);
            f.replacement = Variant();
        }
        else if (!f.index.empty())
        {
            const String& name = members[members.size() - 1].name;
            f.index.emplace (
                std::string_view (name.toCString(), static_cast<std::size_t> (name.getNumBytes())), members.size() - 1);
        }
        f.replacing = -1;

        skipSpace();
        const char c = takeByte();
        if (c == ',')
            return Step::nextItem;
        if (c == '}')
            return Step::closed;
        return fail (f, "Expected object member declaration.", result);
    }

    Step nextElement (std::deque<Frame>& frames, Result& result)
    {
        Frame& f = frames.back();
        auto& elements = f.container->getArrayPayload();

        skipSpace();
        if (*p == 0)
            return fail (f, "Unexpected end-of-input in object declaration.", result);
        if (*p == ']')
        {
            ++p;
            return Step::closed;
        }
        elements.add (Variant());
        return readValue (frames, elements[elements.size() - 1], result);
    }

    Step afterElement (Frame& f, Result& result)
    {
        skipSpace();
        const char c = takeByte();
        if (c == ',')
            return Step::nextItem;
        if (c == ']')
            return Step::closed;
        return fail (f, "Expected end of array character ']'.", result);
    }

    /** Reads a scalar into out, or opens the container that starts here. */
    Step readValue (std::deque<Frame>& frames, Variant& out, Result& result)
    {
        skipSpace();
        switch (*p)
        {
        case '"':
            ++p;
            result = readString (out);
            break;
        case '+':
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            result = readNumber (out);
            break;
        case '[':
            ++p;
            return open (frames, out, false, result);
        case '{':
            ++p;
            return open (frames, out, true, result);
        case 'f':
            out = Variant (false);
            if (std::strncmp (p + 1, "alse", 4) == 0)
                p += 5;
            return Step::afterItem;
        case 'n':
            out = Variant();
            if (std::strncmp (p + 1, "ull", 3) == 0)
                p += 4;
            return Step::afterItem;
        case 't':
            out = Variant (true);
            if (std::strncmp (p + 1, "rue", 3) == 0)
                p += 4;
            return Step::afterItem;
        default:
            result = failure (out, "Unexpected value.");
            return Step::itemFailed;
        }
        return result.failed() ? Step::itemFailed : Step::afterItem;
    }

    Result readString (Variant& out)
    {
        const char* start = p;
        bool escaped = false;
        bool waiting = false;
        for (;;)
        {
            const char c = *p;
            if (c == 0)
            {
                return failure (out, "Expected end of string character '\"'.");
            }
            if (waiting)
            {
                if (c == 'u')
                {
                    if (p[1] == 0 || p[2] == 0 || p[3] == 0 || p[4] == 0)
                    {
                        return failure (out, "Invalid unicode escaping sequence.");
                    }
                }
                else if (c != '"' && c != '\\')
                {
                    return failure (out, "Invalid character escaping sequence.");
                }
                waiting = false;
            }
            else if (c == '\\')
            {
                waiting = true;
                escaped = true;
            }
            else if (c == '"')
            {
                const String text = String::fromUTF8 (start, p - start);
                ++p;
                out = Variant (escaped ? unescape (text) : text);
                return Result::success();
            }
            p += String::sequenceLength (p);
        }
    }

    Result readNumber (Variant& out)
    {
        const char* start = p;
        while (*p != 0 && !isSpace (*p) && *p != ',' && *p != '}' && *p != ']')
            ++p;
        const char* end = p;

        // The byte at end ends any number, so strtod stops there too.
        bool valid = numberInputStop (start, end) == end;
        double real = 0.0;
        if (valid)
        {
            // from_chars rounds as strtod does; strtod decides the rest
            // (underflow reads as a tiny value or zero, overflow fails).
            const char* first = *start == '+' ? start + 1 : start;
            const auto fast = std::from_chars (first, end, real);
            if (fast.ec != std::errc() || fast.ptr != end || first == end || *first == '+')
            {
                char* stop = nullptr;
                real = strtod_l (start, &stop, Platform::classicLocale());
                valid = stop == end && std::isfinite (real);
            }
        }
        if (!valid)
        {
            return failure (out, ("Number format not valid: " + std::string (start, end)).c_str());
        }

        const std::string_view token (start, static_cast<std::size_t> (end - start));
        if (token.find_first_of (".eE") != std::string_view::npos)
        {
            out = Variant (real);
            return Result::success();
        }

        // An integer token that does not fit in 32 bits reads as a double.
        const char* digits = *start == '+' ? start + 1 : start;
        long long integer = 0;
        const auto parsed = std::from_chars (digits, end, integer);
        if (parsed.ec == std::errc() && parsed.ptr == end && integer >= std::numeric_limits<std::int32_t>::min()
            && integer <= std::numeric_limits<std::int32_t>::max())
            out = Variant (static_cast<std::int32_t> (integer));
        else
            out = Variant (real);
        return Result::success();
    }

    static bool isHexDigit (char32_t c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    static String decodeUnicodeEscapes (String token)
    {
        static const String marker ("\\u");
        for (;;)
        {
            const std::int64_t at = token.indexOf (marker, 0);
            if (at < 0 || token.length() - at < 6)
                return token;
            char32_t value = 0;
            for (int i = 2; i < 6; ++i)
            {
                const char32_t c = token.characterAt (at + i);
                if (!isHexDigit (c))
                    return token;
                value = value * 16 + static_cast<char32_t> (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            }
            char encoded[5] = {};
            if (value != 0)
                String::encode (value, encoded);
            token = token.replaceAll (token.substring (at, at + 6), String (encoded, 0, std::strlen (encoded)));
        }
    }

    static String unescape (const String& raw)
    {
        static const String backslashU ("\\u");
        String text = raw;
        if (text.contains (backslashU))
        {
            // Split at escaped backslashes so that one is never taken as the
            // start of a Unicode escape.
            StringTokenizer tokens (text, String ("\\\\"), true);
            StringBuilder joined;
            while (tokens.hasMoreTokens())
                joined.append (decodeUnicodeEscapes (tokens.nextToken()));
            text = joined.toString();
        }
        static const String escapedQuote ("\\\""), quote ("\""), escapedBackslash ("\\\\"), backslash ("\\"),
            escapedReturn ("\\r"), carriageReturn ("\r"), escapedNewLine ("\\n"), lineFeed ("\n");
        return text.replaceAll (escapedQuote, quote)
            .replaceAll (escapedBackslash, backslash)
            .replaceAll (escapedReturn, carriageReturn)
            .replaceAll (escapedNewLine, lineFeed);
    }

    const char* p;
};

//==============================================================================
class Writer
{
public:
    void write (const Variant& value)
    {
        switch (value.getType())
        {
        case Variant::Type::Bool:
            if (value.getBool())
                put ("true");
            else
                put ("false");
            break;
        case Variant::Type::Int:
        {
            char digits[16];
            const auto result = std::to_chars (digits, digits + sizeof (digits), value.getInt());
            out.append (digits, result.ptr);
            break;
        }
        case Variant::Type::Double:
            writeDouble (value.getDouble());
            break;
        case Variant::Type::String:
            if (value.getStringPayload().isNull())
                put ("null");
            else
            {
                out += '"';
                writeEscaped (value.getStringPayload());
                out += '"';
            }
            break;
        case Variant::Type::Object:
        {
            put ("{ ");
            bool first = true;
            for (const auto& member : value.getObjectPayload())
            {
                if (member.name.isNullOrEmpty())
                    continue;
                if (!first)
                    put (", ");
                first = false;
                out += '"';
                out.append (member.name.toCString(), static_cast<std::size_t> (member.name.getNumBytes()));
                put ("\" : ");
                write (member.value);
            }
            put (" }");
            break;
        }
        case Variant::Type::Array:
        {
            put ("[ ");
            bool first = true;
            for (const auto& element : value.getArrayPayload())
            {
                if (!first)
                    put (", ");
                first = false;
                write (element);
            }
            put (" ]");
            break;
        }
        default:
            put ("null");
            break;
        }
    }

    std::string out;

private:
    template <std::size_t N> void put (const char (&literal)[N]) { out.append (literal, N - 1); }

    // Six decimals as printf's "%f" in the classic locale; zero, and any
    // value that is not finite, as "0".
    void writeDouble (double v)
    {
        if (v == 0.0 || !std::isfinite (v))
        {
            out += '0';
            return;
        }
        char digits[400];
        const auto result = std::to_chars (digits, digits + sizeof (digits), v, std::chars_format::fixed, 6);
        out.append (digits, result.ptr);
    }

    // Line feed and carriage return as two backslashes and n or r,
    // a backslash doubled, a quote after a backslash.
    void writeEscaped (const String& text)
    {
        const char* run = text.toCString();
        const char* p = run;
        for (; *p != 0; ++p)
        {
            const char* replacement = nullptr;
            switch (*p)
            {
            case '\n':
                replacement = "\\\\n";
                break;
            case '\r':
                replacement = "\\\\r";
                break;
            case '\\':
                replacement = "\\\\";
                break;
            case '"':
                replacement = "\\\"";
                break;
            default:
                continue;
            }
            out.append (run, p);
            out.append (replacement);
            run = p + 1;
        }
        out.append (run, p);
    }
};
} // namespace

Result parse (const String& text, Variant& out)
{
    if (text.isNull())
    {
        out = Variant();
        return Result::success();
    }
    Reader reader (text.toCString());
    return reader.readRoot (out);
}

String toString (const Variant& value)
{
    // The text is assembled in a per-thread buffer that keeps its capacity,
    // so that large documents do not pay for growing it every time.
    thread_local Writer writer;
    writer.out.clear();
    writer.write (value);
    const String text (writer.out.c_str());
    constexpr std::size_t keptCapacity = 1 << 22;
    if (writer.out.capacity() > keptCapacity)
        std::string().swap (writer.out);
    return text;
}

} // namespace Ferrox::JSON
