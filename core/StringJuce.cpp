// The conversions to and from juce::String live apart, so that programs
// which never call them need not link the JUCE modules.
#include "core/String.h"

#include <juce_core/juce_core.h>

namespace Ferrox
{

String::String (const juce::String& text) : String (text.toRawUTF8()) { }

juce::String String::toJuceString() const
{
    if (holder == nullptr)
        return {};
    return juce::String::fromUTF8 (toCString(), static_cast<int> (getNumBytes()));
}

} // namespace Ferrox
