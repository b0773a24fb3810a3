// The audio callback in steady state allocates nothing, with tempo changes,
// MIDI control and program changes, special actions and routing changes
// flowing.
#include "core/JSON.h"
#include "programs/MidiLearnHandler.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new AppEnvironment (true));

Variant binding (int number, const String& target)
{
    Variant entry (Variant::Type::Object);
    Ferrox::setMember (entry, String (number, "%d"), Variant (target));
    Ferrox::setMember (entry, String ("Min"), Variant (0.0));
    Ferrox::setMember (entry, String ("Max"), Variant (1.0));
    Ferrox::setMember (entry, String ("Data"), Variant());
    Ferrox::setMember (entry, String ("Tap"), Variant (false));
    return entry;
}

struct ChangingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        return info;
    }
    std::atomic<double> bpm { 100.0 };
};
} // namespace

class CallbackAllocation : public ::testing::TestWithParam<bool>
{
};

// With the test models, and with the models of the build where they exist.
TEST_P (CallbackAllocation, TenThousandBlocksWithMidiTempoAndActions)
{
    auto app = GetParam() ? makeApplication (48000.0, 64, getModuleRegistrations()) : makeApplication (48000.0, 64);
    ASSERT_TRUE (app->setMetadataValue (String ("Routing"), Variant (String ("Stereo"))).wasOk());

    Variant cc (Variant::Type::Array), pc (Variant::Type::Array);
    cc.getArrayPayload().add (binding (7, String ("Output Level")));
    cc.getArrayPayload().add (binding (22, String ("AMP P8")));
    cc.getArrayPayload().add (binding (23, String ("EFX2 P3")));
    // Cabinet controls act on the audio thread: filters and levels at once,
    // microphone moves through the renderer.
    cc.getArrayPayload().add (binding (24, String ("Cab1 Level")));
    cc.getArrayPayload().add (binding (25, String ("Cab1 HPF")));
    cc.getArrayPayload().add (binding (26, String ("Cab1 Mic X Position")));
    cc.getArrayPayload().add (binding (27, String ("Cab2 Mic Z Position")));
    // From end to end: the cabinet left out takes its changes unheard and
    // starts afresh when it comes back.
    cc.getArrayPayload().add (binding (28, String ("Cabs Balance")));
    cc.getArrayPayload().add (
        binding (20, Ferrox::MidiLearnHandler::getSpecialActionName (Ferrox::MidiBinding::tunerShowHide)));
    cc.getArrayPayload().add (
        binding (21, Ferrox::MidiLearnHandler::getSpecialActionName (Ferrox::MidiBinding::tapTempo)));
    pc.getArrayPayload().add (binding (3, String ("Stomps Status")));
    Variant document (Variant::Type::Object);
    Ferrox::setMember (document, String ("CC"), cc);
    Ferrox::setMember (document, String ("PC"), pc);
    ASSERT_TRUE (app->getMidiLearnHandler()->readPresetBindings (document).wasOk());

    ChangingPlayHead playHead;
    app->setPlayHead (&playHead);

    // Every block's MIDI, made before the audio thread starts.
    constexpr int numBlocks = 10000;
    std::vector<juce::MidiBuffer> midi (16);
    for (int k = 0; k < 16; ++k)
    {
        midi[(std::size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 7, 40 + k), 0);
        midi[(std::size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 22, 8 * k), 10);
        midi[(std::size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 23, 127 - 8 * k), 20);
        midi[(std::size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 24 + k % 4, 8 * k), 25);
        if (k % 4 == 0)
            midi[(std::size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 28, k % 8 == 0 ? 0 : 127), 26);
        if (k % 4 == 0)
            midi[(std::size_t) k].addEvent (juce::MidiMessage::programChange (1, 3), 30);
        if (k == 5)
            midi[(std::size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 40);
        if (k == 9)
            midi[(std::size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 50);
    }

    std::atomic<bool> done { false };
    std::int64_t allocations = -1;
    bool finite = true;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer scratch;
            scratch.ensureSize (4096);
            double phase = 0.0;
            // Warm up: the first blocks may size what grows once.
            for (int b = 0; b < 200; ++b)
            {
                fillSine (buffer, 220.0, 48000.0, 0.2f, 2, &phase);
                scratch = midi[(std::size_t) (b % 16)];
                app->processBlock (buffer, scratch);
            }
            ScopedAllocationCounter counter;
            for (int b = 0; b < numBlocks; ++b)
            {
                if (b % 1000 == 0)
                    playHead.bpm.store (100.0 + b / 1000);
                fillSine (buffer, 220.0, 48000.0, 0.2f, 2, &phase);
                // Same size as before: the copy reuses the buffer's storage.
                scratch.clear();
                for (const auto m : midi[(std::size_t) (b % 16)])
                    scratch.addEvent (m.data, m.numBytes, m.samplePosition);
                app->processBlock (buffer, scratch);
                finite = finite && allFinite (buffer);
            }
            allocations = counter.getNumAllocations();
            done.store (true);
        });

    // The message thread carries out what the audio thread posts, and
    // changes the routing: what each routing starts again starts afresh.
    // Every other "Stereo" lasts beyond the right-hand path's warm-up, so
    // that it is heard and its effects start.
    const char* const routings[] = { "Mono", "Mono/Stereo", "Stereo" };
    for (int turn = 0; !done.load(); ++turn)
    {
        app->setMetadataValue (String ("Routing"), Variant (String (routings[turn % 3])));
        pumpMessages (turn % 6 == 2 ? 40 : 5);
    }
    audio.join();
    pumpMessagesUntil ([&] { return app->getChain().getTempo() == 109.0f; });

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
    EXPECT_FLOAT_EQ (app->getChain().getTempo(), 109.0f);
    app->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Models, CallbackAllocation, ::testing::Values (false, true),
    [] (const auto& info) { return std::string (info.param ? "Registered" : "TestModels"); });
