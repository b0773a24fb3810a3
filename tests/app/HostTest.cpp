// The application used the way real hosts use it.
#include "core/Singleton.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "programs/MidiLearnHandler.h"
#include "tests/app/AppTestSupport.h"

#include <atomic>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
/** Plays blocks of a sine, stereo; the largest magnitude of the last half,
    or infinity when anything was not finite. */
double play (CorvexAudioApplication& app, int numBlocks, int blockSize, double rate)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Carried from block to block, so the sine has no jump at a block's edge that could raise the
    // measured peak.
    double phase = 0.0;
    double peak = 0.0;
    for (int b = 0; b < numBlocks; ++b)
    {
        fillSine (buffer, 330.0, rate, 0.2f, 2, &phase);
        app.processBlock (buffer, midi);
        // One NaN or infinite sample ends the run, and the infinity returned then fails the
        // callers' isfinite checks.
        if (!allFinite (buffer))
            return INFINITY;
        // The first half only lets the chain get going: of 4 blocks, blocks 2 and 3 are measured.
        if (b >= numBlocks / 2)
            for (int c = 0; c < 2; ++c)
                peak = std::max (peak, static_cast<double> (buffer.getMagnitude (c, 0, blockSize)));
    }
    return peak;
}

// The saved state as text, so that two states can be compared and a value in them replaced. The
// string's length leaves out the terminating zero, which the tests add again when they restore it.
std::string stateOf (CorvexAudioApplication& app)
{
    juce::MemoryBlock state;
    app.getStateInformation (state);
    return state.toString().toStdString();
}
} // namespace

TEST (Host, RatesAndBlockSizes)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 17, 64, 511, 4096 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (blockSize));
            auto app = makeApplication (rate, blockSize);
            app->setMetadataValue (String ("Routing"), Variant (String ("Stereo")));
            settle (*app);
            // About 50 ms of sound, but at least 4 blocks: at 48 kHz, 64-sample blocks give 2400 /
            // 64 = 37, while at 44.1 kHz 4096-sample blocks would give 0 and so get 4.
            const int blocks = std::max (4, static_cast<int> (0.05 * rate / blockSize));
            const double peak = play (*app, blocks, blockSize, rate);
            EXPECT_TRUE (std::isfinite (peak));
            EXPECT_GT (peak, 0.01);
            // Blocks larger than announced.
            EXPECT_TRUE (std::isfinite (play (*app, 4, blockSize * 3 + 5, rate)));
        }
}

TEST (Host, StateRestoresIntoAFreshInstanceAndTwice)
{
    auto first = makeApplication();
    // From here to the removed module, one change of each kind that a state must carry: host
    // parameters, program metadata, session metadata and an emptied slot.
    first->getParameters()[192]->setValueNotifyingHost (0.3f);
    first->getParameters()[60]->setValueNotifyingHost (0.9f);
    first->setMetadataValue (String ("Routing"), Variant (String ("Mono/Stereo")));
    first->setSessionMetadataValue (String ("InputLevel"), Variant (0.25));
    first->getController().removeModule (6);
    const std::string state = stateOf (*first);

    auto second = makeApplication();
    // The second round restores over an instance that already holds this state, which must change
    // nothing: saved again, it must give the same text, character for character.
    for (int round = 0; round < 2; ++round)
    {
        // The size counts the terminating zero, which std::string keeps right behind its
        // characters.
        second->setStateInformation (state.data(), static_cast<int> (state.size() + 1));
        EXPECT_EQ (stateOf (*second), state) << round;
        EXPECT_FLOAT_EQ (second->getParameters()[192]->getValue(), 0.3f);
        EXPECT_EQ (second->getRoutingMode(), CorvexAudioApplication::monoToStereo);
        // Compared with the first instance's gain, so the test needs no knowledge of how the level
        // 0.25 becomes a gain.
        EXPECT_FLOAT_EQ (second->getInputGain(), first->getInputGain());
        EXPECT_EQ (second->getController().getModule (6), nullptr);
        // The slot next to the emptied one must still be filled: an empty slot 6 alone would also
        // be found if the restore had built no modules.
        EXPECT_NE (second->getController().getModule (7), nullptr);
        // Host parameter 60, set to 0.9 above, is parameter 7 of the first processor in slot 4.
        // Reading it there shows that the value reached the module and not just the host's list.
        EXPECT_FLOAT_EQ (second->getController().getModule (4)->getProcessor1()->getParameterValue (7), 0.9f);
    }
}

TEST (Host, RestoredStateDropsValuesThatAreRefused)
{
    auto app = makeApplication();
    std::string state = stateOf (*app);
    // Matched as the state writes it, spaces included. If the layout or the default changes, the
    // assertion below stops the test; without it, replace() would throw on npos.
    const std::string from = "\"CabsLinkHPF\" : true";
    const auto at = state.find (from);
    ASSERT_NE (at, std::string::npos);
    // Text where a boolean belongs: the document still parses, so it is the value itself that must
    // be refused.
    state.replace (at, from.size(), "\"CabsLinkHPF\" : \"sometimes\"");
    const std::string irFrom = "\"Cab2IRPath\" : null";
    const auto irAt = state.find (irFrom);
    ASSERT_NE (irAt, std::string::npos);
    // A path that exists and can be opened but is no impulse response: reading /dev/zero never
    // comes to an end.
    state.replace (irAt, irFrom.size(), "\"Cab2IRPath\" : \"/dev/zero\"");

    auto second = makeApplication();
    second->setStateInformation (state.data(), static_cast<int> (state.size() + 1));
    // Each refused value is the template's again, in the stored program too.
    EXPECT_TRUE (second->getMetadataValue (String ("CabsLinkHPF")).isBool());
    EXPECT_TRUE (second->getMetadataValue (String ("Cab2IRPath")).isNull());
    const auto* stored = second->getCurrentProgramIfAny();
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->getMetadataValue (String ("CabsLinkHPF")).isBool());
    EXPECT_TRUE (stored->getMetadataValue (String ("Cab2IRPath")).isNull());
}

TEST (Host, ReleaseThenPrepareAgainAndBypass)
{
    auto app = makeApplication (48000.0, 256);
    EXPECT_GT (play (*app, 40, 256, 48000.0), 0.01);
    app->releaseResources();
    // Both the rate and the block size differ from the first preparation, so anything still sized
    // or tuned for 48 kHz and 256 samples would show in what is played next.
    app->prepareToPlay (96000.0, 128);
    settle (*app);
    EXPECT_GT (play (*app, 80, 128, 96000.0), 0.01);

    // Bypassed: the input, late by the latency the host was told of.
    const int latency = app->getLatencySamples();
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    fillSine (buffer, 440.0, 96000.0, 0.3f, 2);
    // A copy with samples of its own: the bypassed call writes its output over the block it is
    // given, and the comparison needs the input unchanged.
    juce::AudioBuffer<float> input (buffer);
    for (int round = 0; round < 2; ++round)
    {
        juce::AudioBuffer<float> block (input);
        app->processBlockBypassed (block, midi);
        // Only the second block is compared, and only from the latency on, since the samples
        // before that come from the block before. With a latency of 40, samples 40 to 127 must
        // equal input samples 0 to 87 exactly.
        if (round == 1)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = latency; i < 128; ++i)
                    ASSERT_EQ (block.getSample (c, i), input.getSample (c, i - latency)) << c << " " << i;
        }
    }

    // With the input switched off the host's buffer holds no input (here
    // what it played last): bypassed, that is silence.
    auto layout = app->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (app->setBusesLayout (layout));
    juce::AudioBuffer<float> stale (input);
    app->processBlockBypassed (stale, midi);
    // Without a channel argument, the magnitude covers all channels of the buffer.
    EXPECT_EQ (stale.getMagnitude (0, 128), 0.0f);
}

TEST (Host, TenInstancesShareTheProcessWideObjects)
{
    const auto* cabinets = &CorvexCabinetManager::getInstance();
    const auto* properties = &PluginProperties::getInstance();
    // Each round's application is destroyed before the next is built, so the shared objects must
    // keep their addresses while no application lives.
    for (int round = 0; round < 10; ++round)
    {
        auto app = makeApplication();
        EXPECT_TRUE (std::isfinite (play (*app, 8, 64, 48000.0)));
        EXPECT_EQ (&CorvexCabinetManager::getInstance(), cabinets);
        EXPECT_EQ (&PluginProperties::getInstance(), properties);
        // Components wait for an editor.
        for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        {
            if (auto* module = app->getController().getModule (slot))
            {
                EXPECT_FALSE (module->hasPanel()) << "slot " << slot;
            }
        }
    }
}

namespace
{
/** The application with a tap clock the test sets. */
class TappedApplication : public CorvexAudioApplication
{
public:
    using CorvexAudioApplication::CorvexAudioApplication;
    // In milliseconds. It moves only when the test adds to it, so the tap intervals are exact
    // however slowly the machine runs.
    std::atomic<std::int64_t> now { 100000 };

protected:
    std::int64_t getTapTime() const override { return now.load(); }
};
} // namespace

TEST (Host, TapTempoAndPresetTempoInTheStandalone)
{
    // JUCE's processor constructor reads this setting, so it must be made before the application
    // is built. It is put back right after, or later instances on this thread would take
    // themselves for standalone ones too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto app = std::make_unique<TappedApplication> (getTestRegistrations());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_TRUE (app->isStandalone());
    auto& playHead = Ferrox::juce_ext::AudioApplication::StandaloneBasicAudioPlayHead::getInstance();
    EXPECT_EQ (app->getPlayHead(), &playHead);
    app->setPlayConfigDetails (2, 2, 48000.0, 64);
    app->prepareToPlay (48000.0, 64);

    ASSERT_TRUE (app->setMetadataValue (String ("Preset BPM"), Variant (1000)).wasOk());
    EXPECT_EQ (app->getMetadataValue (String ("Preset BPM")), Variant (1000));
    // The metadata keeps the 1000 it was given, while the play head stops at 960.
    EXPECT_DOUBLE_EQ (playHead.getBpm(), 960.0);

    // Taps from a controller bound to "Tap Tempo", 500 ms apart: 120 BPM from the third on.
    Variant entry (Variant::Type::Object);
    // The member's name is the controller number: the taps below are sent as controller 30.
    Ferrox::setMember (
        entry, String ("30"), Variant (Ferrox::MidiLearnHandler::getSpecialActionName (Ferrox::MidiBinding::tapTempo)));
    Ferrox::setMember (entry, String ("Min"), Variant (0.0));
    Ferrox::setMember (entry, String ("Max"), Variant (1.0));
    Variant cc (Variant::Type::Array);
    cc.getArrayPayload().add (entry);
    Variant document (Variant::Type::Object);
    Ferrox::setMember (document, String ("CC"), cc);
    ASSERT_TRUE (app->getMidiLearnHandler()->readPresetBindings (document).wasOk());

    juce::AudioBuffer<float> buffer (2, 64);
    // The taps fall at 100000, 100500 and 101000 on the test's clock. The first two must leave the
    // preset's 1000 alone; the third gives 60000 / 500 = 120 BPM.
    for (int i = 0; i < 3; ++i)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 127), 0);
        app->processBlock (buffer, midi);
        if (i < 2)
        {
            // Delivers whatever the tap may have posted, so that a tempo set too early would be
            // seen by the check below.
            pumpMessages();
            EXPECT_EQ (app->getMetadataValue (String ("Preset BPM")), Variant (1000)) << i;
        }
        app->now.fetch_add (500);
    }
    // The new tempo reaches the metadata through the message loop, so it is waited for. The result
    // can be ignored because the next line checks the same condition.
    pumpMessagesUntil ([&] { return app->getMetadataValue (String ("Preset BPM")) == Variant (120.0); });
    EXPECT_EQ (app->getMetadataValue (String ("Preset BPM")), Variant (120.0));
    EXPECT_DOUBLE_EQ (playHead.getBpm(), 120.0);
    playHead.setBpm (120.0);
}

TEST (Host, TempoFromThePlayHead)
{
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            // At 0 the position carries no tempo at all, as from a host that does not tell one.
            if (bpm > 0.0)
                info.setBpm (bpm);
            return info;
        }
        double bpm = 0.0;
    } playHead;

    auto app = makeApplication();
    app->setPlayHead (&playHead);
    EventRecorder events (*app);
    play (*app, 4, 64, 48000.0);
    pumpMessagesUntil ([&] { return events.count (CorvexAudioApplication::hostTempoEvent) >= 1; });
    // Even without a tempo from the host, the first blocks announce one, and it is 120. That is
    // why a host that then reports 120 brings no second event.
    EXPECT_EQ (events.count (CorvexAudioApplication::hostTempoEvent), 1);
    EXPECT_FLOAT_EQ (app->getChain().getTempo(), 120.0f);

    playHead.bpm = 120.0; // the same tempo: nothing new
    play (*app, 4, 64, 48000.0);
    // An event that must not come cannot be waited for, so the queue is just emptied before
    // counting.
    pumpMessages();
    EXPECT_EQ (events.count (CorvexAudioApplication::hostTempoEvent), 1);

    playHead.bpm = 121.0;
    play (*app, 4, 64, 48000.0);
    pumpMessagesUntil ([&] { return events.count (CorvexAudioApplication::hostTempoEvent) >= 2; });
    EXPECT_EQ (events.count (CorvexAudioApplication::hostTempoEvent), 2);
    EXPECT_FLOAT_EQ (app->getChain().getTempo(), 121.0f);
    app->setPlayHead (nullptr);
}

TEST (Host, CabinetAutomationOnTheAudioThreadActsAtTheNextBlockWithNoMessageLoop)
{
    // The host automates on its audio thread; nothing runs the message loop.
    auto app = makeApplication (48000.0, 256);
    auto& microphone = app->getChain().getMicrophoneProcessor (0, 0);
    auto& parameters = app->getParameters();
    // Written on the audio thread and read here only after join(), which orders the accesses, so
    // they need no atomics.
    double levelStep = 0.0, balanceStep = 0.0, highPassStep = 0.0;
    bool moved = false;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const auto block = [&]
            {
                // Half a period per block: every block has the same RMS.
                fillSine (buffer, 93.75, 48000.0, 0.2f, 2, &phase);
                app->processBlock (buffer, midi);
                return rms (buffer, 0);
            };
            for (int i = 0; i < 40; ++i)
                block();

            // The blocks before and after the change are neighbours, so the full 18 dB, a factor
            // of about 7.9, must be there in the very next block. A slow fade would miss the 0.1
            // dB tolerance.
            const double before = block();
            parameters[181]->setValueNotifyingHost (1.0f); // "Cab1 Level" -18 dB to 0 dB
            levelStep = 20.0 * std::log10 (block() / before);

            const double first = block();
            // "Cabs Balance" to cabinet 2, still at -18 dB: its filters start
            // from where they stopped and settle within a few blocks.
            parameters[191]->setValueNotifyingHost (1.0f);
            for (int i = 0; i < 8; ++i)
                block();
            balanceStep = 20.0 * std::log10 (block() / first);
            parameters[191]->setValueNotifyingHost (0.0f);

            block();
            const double open = block();
            parameters[178]->setValueNotifyingHost (1.0f); // "Cab1 HPF" 10 Hz to 400 Hz
            // Left out of the measurement, as the filter is still settling from its old cutoff.
            block();
            highPassStep = 20.0 * std::log10 (block() / open);

            parameters[173]->setValueNotifyingHost (1.0f); // "Cab1 Mic X Position" to the edge
            // The new position needs a newly rendered response and then a crossfade, which
            // advances only as blocks are played. The bound of 400 ends the loop if the move never
            // comes.
            for (int i = 0; i < 400 && !moved; ++i)
            {
                block();
                Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
                // Both conditions are needed: the crossfader is also at rest before the new
                // response arrives, when the old position is still active.
                moved = !microphone.getCrossfader().isFading()
                    && microphone.getCrossfader().getActive().getParameterValue (Ferrox::Azimut4::xParameter) == 1.0f;
            }
        });
    audio.join();

    EXPECT_NEAR (levelStep, 18.0, 0.1);
    EXPECT_NEAR (balanceStep, -18.0, 0.1);
    // The tone lies about two octaves below the 400 Hz cutoff, where a first-order filter would
    // take off only some 13 dB.
    EXPECT_LT (highPassStep, -20.0);
    EXPECT_TRUE (moved);
}
