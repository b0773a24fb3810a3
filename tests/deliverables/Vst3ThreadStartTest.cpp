// The built plug-in in a host whose thread starts fail on request (a user's
// or a container's limit of tasks): the nth thread start fails, alone or
// with every later one, for every n over loading the plug-in, building,
// preparing, playing and deleting an instance, the plug-in's own message
// thread included. Each case runs in a process of its own.
#include "Vst3Playing.h"
#include "tests/support/ThreadStartCases.h"

#include <cmath>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#ifndef FERROX_VST3_BUNDLE
#error "the test needs the path of the built plug-in"
#endif

// The plug-in's life in a host, run by the test below in processes of its own.
TEST (Vst3ThreadStartFailure, DISABLED_PluginLifeInAHostOfItsOwn)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    bool finite = false;
    const auto failure = FerroxTest::ThreadStartCases::armFromEnvironment();
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, FERROX_VST3_BUNDLE);
        ASSERT_EQ (found.size(), 1);
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_TRUE (plugin != nullptr) << error;
        plugin->enableAllBuses();
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        finite = std::isfinite (playSine (*plugin, 0.5));
        plugin->releaseResources();
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
    }
    FerroxTest::ThreadStartCases::report (failure, finite);
}

TEST (Vst3ThreadStartFailure, TheHostLivesOnWhenAThreadOfThePluginCannotStart)
{
    if (!FerroxTest::ScopedThreadStartFailure::failsThreadStarts())
        GTEST_SKIP() << "the sanitizer's runtime starts the threads";
    FerroxTest::ThreadStartCases::expectEveryFailedStartSurvived (
        "Vst3ThreadStartFailure.DISABLED_PluginLifeInAHostOfItsOwn");
}
