/*
 * Drives a CorvexAudioProcessor with no application around it and checks where modules are routed,
 * how the section switches set bypass states, how the cabinet stages choose their branches and
 * what an empty chain plays. A Rig prepares the chain and fills its slots from the test
 * registrations. The chain is handed plain pointers while the Rig or the test owns the instances,
 * so a module has to leave the chain before its owner goes. Chain parameters are addressed by
 * index: 0, 1 and 3 switch the stompbox, amplifier and effect sections, 2 the cabinets, and 22
 * balances the two cabinet branches.
 */
#include "dsp/cabinet/CorvexCabinet.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "tests/app/AppTestSupport.h"

#include <semaphore>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;
namespace Model = Corvex::Model;

namespace
{
struct Rig
{
    Rig() : chain (&CorvexCabinetManager::getInstance(), 48000.0f)
    {
        // Prepared as the application prepares it.
        chain.setSampleRate (48000.0f);
        chain.setBlockSize (64);
        chain.renderCabinetsAhead (true);
    }

    // Empties all ten slots, filled or not, while the instances still exist, because members are
    // destroyed only after this body has run.
    ~Rig()
    {
        for (int slot = 0; slot < 10; ++slot)
            chain.removeModule (slot);
    }

    // Builds the first registered module of that model, under the name in its descriptor, and puts
    // it in the slot. The result is null when no registration matches; the tests use it unchecked,
    // so the models they ask for must be registered.
    CorvexModule::Instance* place (Model::Value model, int slot)
    {
        for (const auto& r : getTestRegistrations())
            if (r.model == model)
            {
                // The vector may move its unique_ptrs as it grows, but the instances stay where
                // they are, so pointers given to the chain earlier remain valid.
                instances.emplace_back (r.factory (String (Model::getDescriptor (model)->name.toRawUTF8())));
                chain.setModule (slot, instances.back().get());
                return instances.back().get();
            }
        return nullptr;
    }

    // Declared before chain and therefore destroyed after it, so the chain never outlives the
    // modules it points to.
    std::vector<std::unique_ptr<CorvexModule::Instance>> instances;
    CorvexAudioProcessor chain;
};

// Compares by address, so it tells apart the two processors of one instance, which share model and
// name.
bool inGraph (CorvexAudioProcessor::Graph& graph, int slot, const CorvexModule::Processor* processor)
{
    return graph.getProcessor (slot) == processor;
}

/** An amplifier that remembers the load it was given. */
class LoadRecorder : public TestAmpModel<10>
{
public:
    using TestAmpModel<10>::TestAmpModel;
    // Keeps only the latest load and does not pass it on to the base class.
    void setSpeakerLoad (const Ferrox::SpeakerLoad& load) override { received = load; }
    Ferrox::SpeakerLoad received;
};

/** A stompbox whose next bypass change, once armed, holds the thread making
    it until that thread is let go. */
class HeldOnBypass : public TestModel<4>
{
public:
    using TestModel<4>::TestModel;

    // Works for one bypass change only; a second hold needs another call.
    void arm() noexcept { armed.store (true); }

    // Both semaphores start at 0, so whoever acquires first waits for the other side to release.
    std::binary_semaphore held { 0 };
    std::binary_semaphore letGo { 0 };

protected:
    void bypassStateChanging (Ferrox::ProcessingState::Value, bool) override
    {
        // The exchange reads and clears the flag in one atomic step, so exactly one bypass change
        // stops here and later ones, from whichever thread, run through.
        if (!armed.exchange (false))
            return;
        held.release();
        // The caller stays inside its bypass change until the test releases letGo; without that
        // release, joining the thread would never return.
        letGo.acquire();
    }

private:
    std::atomic<bool> armed { false };
};
} // namespace

// The factor brings the inner rate to at least 176400 Hz: 22050 times 8 and 44100 times 4 both
// give 176400, while 48000 times 4 gives 192000.
TEST (Chain, OversamplingFactorFollowsTheRate)
{
    struct Case
    {
        float rate;
        int factor;
    };
    for (const Case c : { Case { 22050.0f, 8 }, Case { 32000.0f, 8 }, Case { 44100.0f, 4 }, Case { 48000.0f, 4 },
             Case { 88200.0f, 2 }, Case { 96000.0f, 2 }, Case { 176400.0f, 1 }, Case { 192000.0f, 1 } })
    {
        EXPECT_EQ (CorvexAudioProcessor::oversamplingFactorFor (c.rate), c.factor) << c.rate;
        // A new Rig starts at 48000 Hz, so every case with a factor other than 4 shows that
        // setSampleRate really changes it.
        Rig rig;
        rig.chain.setSampleRate (c.rate);
        EXPECT_EQ (rig.chain.getOversamplingFactor(), c.factor) << c.rate;
    }
}

TEST (Chain, RoutingFollowsTheOversampledModels)
{
    Rig rig;
    auto* first = rig.place (Model::DadiDaR7, 0);
    auto* fourth = rig.place (Model::DizivoriDozuzeror, 3);
    auto* amp = rig.place (Model::ZaraZoraver, 4);
    auto* effect = rig.place (Model::DigitalDelay, 7);
    auto& chain = rig.chain;

    // Every stompbox in front of the first oversampled model, slot 4 included.
    EXPECT_TRUE (inGraph (chain.getStompboxGraph (0), 0, first->getProcessor1()));
    // Graph 0 takes the first processor of each instance and graph 1 the second.
    EXPECT_TRUE (inGraph (chain.getStompboxGraph (1), 0, first->getProcessor2()));
    EXPECT_TRUE (inGraph (chain.getStompboxGraph (0), 3, fourth->getProcessor1()));
    EXPECT_TRUE (inGraph (chain.getAmplifierGraph (0), 4, amp->getProcessor1()));
    EXPECT_TRUE (inGraph (chain.getAmplifierGraph (1), 4, amp->getProcessor2()));
    EXPECT_TRUE (inGraph (chain.getMonoEffectsGraph(), 7, effect->getProcessor1()));
    EXPECT_TRUE (inGraph (chain.getMonoToStereoEffectsGraph(), 7, effect->getProcessor2()));
    // The second processor of an effect sits in two graphs at once, mono to stereo and stereo, as
    // one and the same object.
    EXPECT_TRUE (inGraph (chain.getStereoEffectsGraph(), 7, effect->getProcessor2()));
    // The boundary is the lowest slot holding an oversampled model, here the amplifier in slot 4;
    // the slots below it run at the plain rate.
    EXPECT_EQ (chain.getOversampledBoundary(), 4);

    // An oversampled model in slot 1 takes slots 1 to 4 into the oversampler.
    auto* overdrive = rig.place (Model::ZivOroraVereva, 1);
    EXPECT_EQ (chain.getOversampledBoundary(), 1);
    EXPECT_TRUE (inGraph (chain.getStompboxGraph (0), 0, first->getProcessor1()));
    EXPECT_TRUE (inGraph (chain.getAmplifierGraph (0), 1, overdrive->getProcessor1()));
    // Slot 3 moves over although its own model needs no oversampling, since it now lies behind the
    // boundary at slot 1.
    EXPECT_TRUE (inGraph (chain.getAmplifierGraph (0), 3, fourth->getProcessor1()));
    // The processor is moved, not added: left in both graphs it would run twice per block.
    EXPECT_EQ (chain.getStompboxGraph (0).getProcessor (3), nullptr);
    // The processor must be told its new rate, 4 times 48000, or 192000 Hz, when it changes
    // graphs.
    EXPECT_FLOAT_EQ (fourth->getProcessor1()->getSampleRate(), 4.0f * 48000.0f);

    // With slot 1 empty the amplifier sets the boundary again, so slot 3 returns to the stompbox
    // graph and to 48000 Hz.
    chain.removeModule (1);
    EXPECT_TRUE (inGraph (chain.getStompboxGraph (1), 3, fourth->getProcessor2()));
    EXPECT_EQ (chain.getAmplifierGraph (1).getProcessor (3), nullptr);
    EXPECT_FLOAT_EQ (fourth->getProcessor2()->getSampleRate(), 48000.0f);
}

// A switch counts as on from 0.5 upwards: 0.49 bypasses the section and 0.5 makes it active.
TEST (Chain, SectionSwitchesSetTheModuleStates)
{
    Rig rig;
    auto* first = rig.place (Model::DadiDaR7, 0);
    auto* amp = rig.place (Model::ZaraZoraver, 4);
    auto* effect = rig.place (Model::DigitalReverb, 8);
    struct Case
    {
        int parameter;
        CorvexModule::Instance* instance;
    };
    for (const Case c : { Case { 0, first }, Case { 1, amp }, Case { 3, effect } })
    {
        rig.chain.setParameterValue (c.parameter, 0.49f);
        EXPECT_EQ (c.instance->getProcessor2()->getBypassState(), Ferrox::ProcessingState::Bypassed);
        rig.chain.setParameterValue (c.parameter, 0.5f);
        EXPECT_EQ (c.instance->getProcessor1()->getBypassState(), Ferrox::ProcessingState::Active);
    }
    // The cabinet section has no module instance, so its state is read from the two cabinet
    // stages.
    rig.chain.setParameterValue (2, 0.0f);
    EXPECT_EQ (rig.chain.getCabinetStage (0).getBypassState(), Ferrox::ProcessingState::Bypassed);
    rig.chain.setParameterValue (2, 1.0f);
    EXPECT_EQ (rig.chain.getCabinetStage (1).getBypassState(), Ferrox::ProcessingState::Active);
}

// One thread changes a section switch while another is setting the modules'
// states from the switches as they were: the last switch values decide.
TEST (Chain, ASwitchTurnedWhileTheSectionsAreBeingSetDecidesTheirStates)
{
    Rig rig;
    // Declared after the rig and so destroyed before it, which is why the test takes it out of the
    // chain itself at the end.
    auto stompbox = std::make_unique<CorvexModule::Instance> (Model::DadiDaR7, nullptr,
        std::make_unique<HeldOnBypass> (String ("Dadi Da R7"), 44100.0f),
        std::make_unique<HeldOnBypass> (String ("Dadi Da R7"), 44100.0f));
    rig.chain.setModule (0, stompbox.get());
    auto* amp = rig.place (Model::ZaraZoraver, 4);
    // The amplifier starts switched off, so that the held thread can have seen a value that is out
    // of date when it goes on.
    rig.chain.setParameterValue (1, 0.0f);
    ASSERT_EQ (amp->getProcessor1()->getBypassState(), Ferrox::ProcessingState::Bypassed);

    // The stompbox section goes off on one thread, which is held on its way
    // through the modules; the amplifier section comes back on meanwhile.
    auto& held = *static_cast<HeldOnBypass*> (stompbox->getProcessor1());
    held.arm();
    std::thread stomps ([&rig] { rig.chain.setParameterValue (0, 0.0f); });
    // Returns once the other thread is inside the bypass change, which places the next switch
    // change in the middle of its pass.
    held.held.acquire();
    // This call has to return while the other thread is held. If it waited for that pass to
    // finish, both threads would hang, as letGo is released only afterwards.
    rig.chain.setParameterValue (1, 1.0f);
    held.letGo.release();
    stomps.join();

    EXPECT_EQ (stompbox->getProcessor2()->getBypassState(), Ferrox::ProcessingState::Bypassed);
    EXPECT_EQ (amp->getProcessor1()->getBypassState(), Ferrox::ProcessingState::Active);
    EXPECT_EQ (amp->getProcessor2()->getBypassState(), Ferrox::ProcessingState::Active);
    rig.chain.removeModule (0);
}

TEST (Chain, CabinetsBalanceAndLoads)
{
    Rig rig;
    auto& chain = rig.chain;
    const auto& stage = chain.getCabinetStage (0);

    // At 0 only branch 0 runs, at 1 only branch 1, and at 0.5 both run, with a gain of 0.5 on the
    // first.
    chain.setParameterValue (22, 0.0f);
    EXPECT_TRUE (stage.isRunningOneBranch());
    EXPECT_EQ (stage.getActiveBranch(), 0);
    chain.setParameterValue (22, 1.0f);
    EXPECT_EQ (stage.getActiveBranch(), 1);
    chain.setParameterValue (22, 0.5f);
    EXPECT_FALSE (stage.isRunningOneBranch());
    EXPECT_FLOAT_EQ (stage.getGain (0), 0.5f);

    // A cabinet the manager does not have: the transparent load.
    ASSERT_TRUE (chain.setMetadataValue (String ("Cab1Model"), Variant (String ("Nope"))).wasOk());
    EXPECT_EQ (chain.getCabinetLoad (0), Ferrox::SpeakerLoad::transparent());

    LoadRecorder* recorder = nullptr;
    auto instance = std::make_unique<CorvexModule::Instance> (Model::ZaraZoraver,
        &CorvexModule::Instance::buildPanel<CorvexModuleEditor>,
        std::make_unique<LoadRecorder> (String ("Zara Zoraver"), 44100.0f),
        std::make_unique<LoadRecorder> (String ("Zara Zoraver"), 44100.0f));
    recorder = static_cast<LoadRecorder*> (instance->getProcessor2());
    // Leaves only branch 0 running, the one whose cabinet is unknown, before the amplifier goes in
    // and is given its load.
    chain.setParameterValue (22, 0.0f);
    chain.setModule (4, instance.get());
    EXPECT_EQ (recorder->received, Ferrox::SpeakerLoad::transparent());
    EXPECT_DOUBLE_EQ (recorder->received.R1, 4.0);
    chain.removeModule (4);
}

TEST (Chain, CabinetTypesSwitchTheBranches)
{
    Rig rig;
    auto& chain = rig.chain;
    // An external cabinet runs through a convolver, an internal one through a microphone
    // processor. Both are indexed by cabinet first and stage second.
    ASSERT_TRUE (chain.setMetadataValue (String ("Cab2Type"), Variant (String ("Cab1TypeExternal"))).wasOk());
    EXPECT_EQ (chain.getCabinetStage (0).getProcessor (1), &chain.getConvolver (1, 0));
    EXPECT_EQ (chain.getCabinetStage (1).getProcessor (1), &chain.getConvolver (1, 1));
    // This value leaves the convolver in place; the internal type takes hold only with the
    // Cab1Type spelling below, even for the second cabinet.
    chain.setMetadataValue (String ("Cab2Type"), Variant (String ("Cab2TypeInternal")));
    EXPECT_EQ (chain.getCabinetStage (0).getProcessor (1), &chain.getConvolver (1, 0));
    chain.setMetadataValue (String ("Cab2Type"), Variant (String ("Cab1TypeInternal")));
    EXPECT_EQ (chain.getCabinetStage (0).getProcessor (1), &chain.getMicrophoneProcessor (1, 0));

    // Cabinet controls reach both microphones and, where they have it, both convolvers.
    chain.setParameterValue (12, 0.25f);
    EXPECT_FLOAT_EQ (chain.getMicrophoneProcessor (0, 1).getParameterValue (Ferrox::Azimut4::levelParameter), 0.25f);
    EXPECT_FLOAT_EQ (
        chain.getConvolver (0, 1).getParameterValue (CorvexAudioProcessor::Convolver::inputLevelParameter), 0.25f);
    EXPECT_FLOAT_EQ (
        chain.getMicrophoneProcessor (0, 0).getParameterRange (Ferrox::Azimut4::levelParameter).minimum, -36.0f);
}

TEST (Chain, EmptyChainPassesItsInputThrough)
{
    Rig rig;
    // Only the first cabinet branch is heard, so the measured level does not depend on the second.
    rig.chain.setParameterValue (22, 0.0f);
    rig.chain.setParameterValue (12, 1.0f); // cabinet 1 at 0 dB
    std::vector<double> samples (64);
    double peak = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        // Counting samples over all blocks keeps the sine continuous: block 1 goes on at sample
        // 64. Restarting at each block would add steps to the signal.
        for (int i = 0; i < 64; ++i)
            samples[(std::size_t) i] = 0.5 * std::sin (2.0 * 3.141592653589793 * 440.0 * (b * 64 + i) / 48000.0);
        rig.chain.processMono (samples.data(), samples.data(), 64);
        for (const double x : samples)
            peak = std::max (peak, std::abs (x));
    }
    // The peak is taken over all 6400 samples, so an overshoot above 0.52 in a single block fails
    // as well as a lost level.
    EXPECT_NEAR (peak, 0.5, 0.02);
}
