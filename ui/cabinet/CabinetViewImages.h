#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** Where the cabinet view and its pads take their pictures by file name:
    the shared skin archive unless a test gives its own. */
using CabinetViewImages = std::function<juce::Image (const juce::String& fileName)>;

/** The skin's lookup (getCommonsImage). */
CabinetViewImages getSkinCabinetViewImages();
