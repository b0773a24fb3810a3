#include "app/CorvexAudioApplication.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvexAudioApplication();
}
