// Apart from Utf8.cpp, so that programs which never call these need not
// link the JUCE modules.
#include "core/Utf8.h"

#include <juce_core/juce_core.h>
#include <limits>

namespace Ferrox::Utf8
{

bool toJuceString (const void* bytes, std::size_t size, juce::String& out)
{
    const auto* text = static_cast<const char*> (bytes);
    if (size > (std::size_t) std::numeric_limits<int>::max() || (size > 0 && !isValid (text, size)))
        return false;
    out = size == 0 ? juce::String() : juce::String::fromUTF8 (text, (int) size);
    return true;
}

juce::String toJuceStringRepaired (std::string_view text)
{
    juce::String out;
    if (!toJuceString (text, out))
        toJuceString (repaired (text), out);
    return out;
}

} // namespace Ferrox::Utf8
