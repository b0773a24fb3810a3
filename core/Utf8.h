#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace juce
{
class String;
}

/** UTF-8 text from outside (files, answers of web services, archives):
    checked before any decoder sizes a buffer by it. */
namespace Ferrox::Utf8
{

/** True when the bytes are well-formed UTF-8 (RFC 3629: shortest forms only,
    no surrogates, nothing above U+10FFFF) and hold no NUL byte. */
bool isValid (const char* bytes, std::size_t size) noexcept;
inline bool isValid (std::string_view text) noexcept
{
    return isValid (text.data(), text.size());
}

/** The text with every ill-formed sequence (and every NUL byte) replaced by
    U+FFFD; well-formed text comes back unchanged. */
std::string repaired (std::string_view text);

/** The bytes as a juce::String when isValid() holds for them; false, with
    out left as it was, otherwise. */
bool toJuceString (const void* bytes, std::size_t size, juce::String& out);
inline bool toJuceString (std::string_view text, juce::String& out)
{
    return toJuceString (text.data(), text.size(), out);
}

/** The text as a juce::String, repaired first when it is not valid: for
    texts that are shown, never for texts that are matched or stored. */
juce::String toJuceStringRepaired (std::string_view text);

} // namespace Ferrox::Utf8
