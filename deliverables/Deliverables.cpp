// The deliverables' JUCE wrappers call createPluginFilter, which app/ defines.
#include "app/CorvexAudioApplication.h"

namespace
{
// Keeps the factory in the link of every wrapper.
[[maybe_unused]] juce::AudioProcessor* (*const factory)() = &createPluginFilter;
} // namespace
