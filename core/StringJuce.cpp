// The conversions to and from juce::String live apart, so that programs
// which never call them need not link the JUCE modules.
#include "core/String.h"
#include "core/Utf8.h"

#include <juce_core/juce_core.h>

namespace Ferrox
{

String::String (const juce::String& text) : String (text.toRawUTF8()) { }

juce::String String::toJuceString() const
{
    if (holder == nullptr)
        return {};
    return Utf8::toJuceStringRepaired (std::string_view (toCString(), static_cast<std::size_t> (getNumBytes())));
}

} // namespace Ferrox
