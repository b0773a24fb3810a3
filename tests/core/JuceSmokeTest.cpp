/*
 * Uses a few JUCE types and starts its GUI side, so that a broken link shows up.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
TEST (Juce, Links)
{
    juce::String s ("abc");
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    juce::MidiBuffer m;
    EXPECT_EQ (s.length(), 3);
    juce::ScopedJuceInitialiser_GUI init;
    juce::MessageManager::getInstance();
}
