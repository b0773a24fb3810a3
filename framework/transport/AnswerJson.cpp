/*
 * Screens JSON text in one pass over its bytes before JUCE's reader sees it, tracking the open
 * quote, the nesting depth and runs of digits. The depth check can run alone, while parsing adds
 * the number rules and a UTF-8 conversion. Once a value is read, the integer conversions clamp it
 * before narrowing.
 */
#include "framework/transport/AnswerJson.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace AnswerJson
{
namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/** The checks of the text outside strings. Strings open with a double or a
    single quote, as in JUCE's reader; a backslash hides the next byte. */
bool passesChecks (std::string_view text, bool checkNumbers)
{
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        switch (c)
        {
        case '"':
        case '\'':
            quote = c;
            break;
        case '[':
        case '{':
            // 512 open levels pass and the 513th fails.
            if (++depth > maximumDepth)
                return false;
            break;
        case ']':
        case '}':
            // A stray closing bracket leaves the depth at zero, so it gives no extra room to later
            // openings; bad syntax is left to the reader.
            if (depth > 0)
                --depth;
            break;
        case '-':
            if (checkNumbers)
            {
                // JUCE takes whatever follows the sign as the first digit.
                auto next = i + 1;
                while (next < text.size() && isSpace (text[next]))
                    ++next;
                // The minus in 1e-5 passes here, as the digits after it are measured as an
                // exponent below.
                const bool inExponent = i > 0 && (text[i - 1] == 'e' || text[i - 1] == 'E');
                if (!inExponent && (next == text.size() || !isDigit (text[next])))
                    return false;
            }
            break;
        default:
            if (checkNumbers && isDigit (c) && (i == 0 || !isDigit (text[i - 1])))
            {
                auto end = i;
                while (end < text.size() && isDigit (text[end]))
                    ++end;
                // An exponent: after "e" or "E", with or without a sign.
                auto before = i;
                // For 1e+12 the run starts at index 3; stepping back over the plus finds the e, so
                // the limit is 9 digits, not 18.
                if (before > 0 && (text[before - 1] == '+' || text[before - 1] == '-'))
                    --before;
                const bool exponent = before > 0 && (text[before - 1] == 'e' || text[before - 1] == 'E');
                if (end - i > (exponent ? 9u : 18u))
                    return false;
                // The loop's own increment then lands just past the run.
                i = end - 1;
            }
            break;
        }
    }
    return true;
}

/** A double as the integer type, its range's nearest end beyond it. */
template <typename Integer> Integer saturated (double d)
{
    // NaN fails both comparisons below and would reach the cast.
    if (std::isnan (d))
        return 0;
    if (d <= (double) std::numeric_limits<Integer>::min())
        return std::numeric_limits<Integer>::min();
    // As a double, the 64-bit maximum rounds up to 2^63, which the cast could not hold, so
    // equality must saturate too.
    if (d >= (double) std::numeric_limits<Integer>::max())
        return std::numeric_limits<Integer>::max();
    return (Integer) d;
}
} // namespace

bool isWithinDepth (std::string_view text)
{
    return passesChecks (text, false);
}

bool parse (const void* bytes, std::size_t size, juce::var& result)
{
    result = juce::var();
    juce::String text;
    const std::string_view view (static_cast<const char*> (bytes), size);
    if (size == 0 || !Ferrox::Utf8::toJuceString (view, text) || !passesChecks (view, true))
        return false;
    // A local takes the outcome, so result stays void when parsing fails.
    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return false;
    result = parsed;
    return true;
}

int toInt (const juce::var& value)
{
    if (value.isDouble())
        return saturated<int> ((double) value);
    // 3000000000 becomes 2147483647 rather than wrapping to a negative number.
    if (value.isInt64())
        return (int) std::clamp<juce::int64> (
            (juce::int64) value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return (int) value;
}

juce::int64 toInt64 (const juce::var& value)
{
    return value.isDouble() ? saturated<juce::int64> ((double) value) : (juce::int64) value;
}

} // namespace AnswerJson
