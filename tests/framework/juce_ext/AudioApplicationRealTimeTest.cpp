/*
 * Checks that processing audio neither allocates nor frees memory. A separate thread runs 2000
 * rounds of silent blocks and blocks with controller and program changes, with preset and tap
 * actions added in every twentieth round, all under an allocation counter. The message thread then
 * dispatches what was left for it and checks the last controller value in the program.
 */
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <thread>

using namespace FerroxTest;

namespace
{
class ApplicationRealTimeTest : public ::testing::Test, public ApplicationFixture
{
};
} // namespace

TEST_F (ApplicationRealTimeTest, TheAudioPathAllocatesNothing)
{
    auto& app = *application;
    setGlobalBindings (app,
        "{ \"CC\" : [ { \"7\" : \"Level\", \"Min\" : 0.2, \"Max\" : 0.8 },"
        " { \"10\" : \"Mode\", \"Min\" : 100, \"Max\" : 1100, \"Tap\" : true },"
        " { \"20\" : \"Preset - Next\", \"Min\" : 0, \"Max\" : 1 } ],"
        " \"PC\" : [ { \"5\" : \"Switch\", \"Min\" : 0, \"Max\" : 1 } ] }");

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer silence;
    juce::MidiBuffer controllers;
    // The events are added before the counter exists, so the growth of these buffers is not
    // counted.
    controllers.addEvent (cc (7, 33), 0);
    controllers.addEvent (pc (5), 10);
    juce::MidiBuffer actions;
    actions.addEvent (cc (20, 127), 0);
    actions.addEvent (cc (10, 127), 1);

    // Starting at -1 keeps a reading that was not taken from passing for zero.
    std::int64_t allocations = -1, deallocations = -1;
    // On a thread of its own, as in a host: parameter changes take the
    // road of other threads.
    std::thread audio (
        [&]
        {
            ScopedAllocationCounter counter;
            for (int block = 0; block < 2000; ++block)
            {
                buffer.clear();
                app.processBlock (buffer, silence);
                app.processBlock (buffer, controllers);
                if (block % 20 == 0)
                    app.processBlock (buffer, actions);
            }
            allocations = counter.getNumAllocations();
            deallocations = counter.getNumDeallocations();
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);

    dispatch();
    // Controller value 33 gives 0.2 + 0.6 * 33 / 127, about 0.356.
    EXPECT_NEAR (programValue (app, 1), 0.2f + 0.6f * 33.0f / 127.0f, 1e-6f);
}
