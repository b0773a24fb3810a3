#pragma once

#include "tests/support/ui/GuiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ControlsTest
{
/** JUCE, the look-and-feel and a frame-coded skin for the whole program. */
inline ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::frameCoded));

/** A processor that does nothing, for editors and pop-ups. */
class NullProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "null"; }
    void prepareToPlay (double, int) override { }
    void releaseResources() override { }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock&) override { }
    void setStateInformation (const void*, int) override { }
};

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
