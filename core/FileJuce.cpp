// Kept apart from File.cpp so that only programs that hand Files to JUCE
// need the compiled JUCE modules.
#include "core/File.h"

#include <juce_core/juce_core.h>

namespace Ferrox
{

juce::File File::toJuceFile() const
{
    return juce::File (path.toJuceString());
}

} // namespace Ferrox
