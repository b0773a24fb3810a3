// The standalone program's entry point: JUCE's application main on our shell.
#include "standalone/StandalonePluginWrapper.h"

START_JUCE_APPLICATION (Ferrox::juce_ext::StandalonePluginWrapper)
