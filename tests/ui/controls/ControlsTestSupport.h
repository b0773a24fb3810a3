#pragma once

#include "tests/support/ui/GuiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ControlsTest
{
/** JUCE, the look-and-feel and a frame-coded skin for the whole program. */
inline ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::frameCoded));

using NullProcessor = FerroxGuiTest::NullProcessor;

/** The frame a component shows at a point (its centre by default). */
inline int frameShown (juce::Component& c, juce::Point<int> at)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
    return FerroxGuiTest::frameOf (image.getPixelAt (at.x, at.y));
}

inline int frameShown (juce::Component& c)
{
    return frameShown (c, c.getLocalBounds().getCentre());
}
} // namespace ControlsTest
