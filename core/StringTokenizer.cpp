/*
 * Cuts a string into tokens by moving position, a code-point index, through text. Unless
 * delimiters are to be returned, the constructors strip them from both ends, which spares
 * nextToken an empty first token. Once the text is used up, nextToken gives a null string.
 * Splitting "a,,b" at a comma yields "a" and "b", or "a", ",", "," and "b" with delimiters
 * returned.
 */
#include "core/StringTokenizer.h"

namespace Ferrox
{

namespace
{
String stripDelimiters (String text, const String& delimiter)
{
    const std::int64_t n = delimiter.length();
    if (text.isNull() || delimiter.isNull() || n == 0)
        return text;
    while (text.length() >= n && text.startsWith (delimiter, 0))
        text = text.substring (n);
    while (text.length() >= n && text.endsWith (delimiter))
        text = text.substring (0, text.length() - n);
    return text;
}

String characterText (char32_t c)
{
    char encoded[5] = {};
    String::encode (c, encoded);
    return String (encoded);
}
} // namespace

StringTokenizer::StringTokenizer (const String& source, const String& delim, bool returnDelims)
    : text (returnDelims ? source : stripDelimiters (source, delim))
    , delimiter (delim)
    , delimiterLength (delim.length())
    , returnDelimiters (returnDelims)
{
}

StringTokenizer::StringTokenizer (const String& source, char32_t delim, bool returnDelims)
    : text (returnDelims || source.isNull() ? source : source.trim (delim))
    , delimiter (characterText (delim))
    , delimiterLength (1)
    , returnDelimiters (returnDelims)
{
}

String StringTokenizer::nextToken()
{
    const std::int64_t length = text.length();
    if (position >= length)
        return {};
    // An empty or null delimiter leaves nothing to split at, so the rest is one token.
    if (delimiterLength <= 0)
    {
        const String rest = text.substring (position);
        position = length;
        return rest;
    }

    const std::int64_t found = text.indexOf (delimiter, position);

    if (returnDelimiters)
    {
        const std::int64_t end = found < 0 ? length : found;
        if (end == position)
        {
            position += delimiterLength;
            return delimiter;
        }
        const String token = text.substring (position, end);
        // Stopping on the delimiter rather than after it makes the next call find end == position
        // and return the delimiter.
        position = end;
        return token;
    }

    if (found < 0)
    {
        const String token = text.substring (position);
        position = length;
        return token;
    }

    const String token = text.substring (position, found);
    position = found + delimiterLength;
    // Skipping the whole run keeps the next search from matching right at position, which would
    // yield an empty token.
    while (position < length && text.startsWith (delimiter, position))
        position += delimiterLength;
    return token;
}

} // namespace Ferrox
