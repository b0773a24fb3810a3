#include "app/CorvexAudioApplication.h"
#include "framework/juce_ext/MessageThreadLock.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // A host may build the plug-in on another thread than the message
    // thread, whose timers would otherwise run into the half-built modules.
    const Ferrox::juce_ext::MessageThreadLock lock;
    return new CorvexAudioApplication();
}
