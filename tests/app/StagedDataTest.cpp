// The application over the data the build stages: the generated resource
// archives and cabinets, as the run command and an installation provide them.
#include "app/CorvexAudioApplication.h"
#include "app/CorvexModuleRegistry.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "models/common/ModelCatalogue.h"
#include "tests/app/StagedDataEnvironment.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <thread>

using Ferrox::String;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new FerroxTest::StagedDataEnvironment);
} // namespace

TEST (StagedData, EveryModelIsInstalledAndTheDefaultCabinetsLoad)
{
    for (int m = 0; m < Corvex::Model::numModels; ++m)
        EXPECT_TRUE (Corvex::Model::getDescriptor (m)->installed) << m;

    auto& manager = CorvexCabinetManager::getInstance();
    for (const char* name : { "4x12 Cali Rect V30 TL - Dyn 57", "4x12 Cali Rect V30 TL - Dyn 201" })
    {
        const int index = manager.getCabinetIndex (String (name));
        ASSERT_GE (index, 0) << name;
        EXPECT_TRUE (manager.loadCabinet (index).wasOk()) << name;
        EXPECT_NE (&manager.getCabinet (index), &CorvexCabinet::getTransparentCabinet()) << name;
    }
}

TEST (StagedData, TheDefaultProgramFillsItsSlotsWithTheRealModels)
{
    CorvexAudioApplication app;
    app.setPlayConfigDetails (2, 2, 48000.0, 64);
    app.prepareToPlay (48000.0, 64);
    auto& controller = app.getController();
    for (int slot : { 0, 1, 2, 4, 6, 7, 8 })
        EXPECT_NE (controller.getModule (slot), nullptr) << slot;
    EXPECT_EQ (controller.getModule (4)->getModel(), Corvex::Model::DriftwoodPurpleNightmare);
}

namespace
{
/** A generated cabinet of another speaker than the default program's. */
const char* const otherSpeaker = "4x12 Brit G12M TL - Dyn 57";

double rmsDb (const float* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return 10.0 * std::log10 (sum / static_cast<double> (n));
}

/** Lets the cabinets take and render what was set, and the rest of the chain
    settle, on silence. */
void settleOnSilence (CorvexAudioApplication& app, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 100; ++i)
    {
        buffer.clear();
        app.processBlock (buffer, midi);
        if (i < 4)
            Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
    }
}

/** The left output of the signal on the left input, in blocks. */
std::vector<float> playThrough (CorvexAudioApplication& app, const std::vector<float>& in, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out (in.size());
    for (std::size_t done = 0; done < in.size(); done += static_cast<std::size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockSize), in.size() - done));
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, in.data() + done, n);
        app.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + static_cast<long> (done));
    }
    return out;
}
} // namespace

TEST (StagedData, AnInstanceBuiltFromAPrebuildPlaysBitForBitAsOneBuiltWithout)
{
    // As built here; from a prebuild; and from a prebuild with a chain made
    // on another thread, as the plug-in's factory makes the first one's.
    const auto guitar = FerroxTest::pluckedGuitar (48000.0);
    std::vector<float> outputs[3];
    for (int prebuilt = 0; prebuilt < 3; ++prebuilt)
    {
        std::unique_ptr<CorvexAudioProcessor> chain;
        if (prebuilt == 2)
            std::thread ([&chain] { chain = CorvexAudioApplication::makeChain(); }).join();
        auto app = prebuilt == 0 ? std::make_unique<CorvexAudioApplication>()
                                 : std::make_unique<CorvexAudioApplication> (
                                     CorvexAudioApplication::prebuildDefaultModules(), std::move (chain));
        // Offline, as a render: responses are rendered before the block that
        // plays them, not whenever the renderer gets to them.
        app->setNonRealtime (true);
        app->setPlayConfigDetails (2, 2, 48000.0, 64);
        app->prepareToPlay (48000.0, 64);
        // Every module of the program switched on (its first parameter).
        for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        {
            const auto mapping = CorvexController::getSlotMapping (slot);
            if (mapping.numParameters > 0 && app->getController().getModule (slot) != nullptr)
                app->getParameters()[mapping.firstHostParameter]->setValueNotifyingHost (1.0f);
        }
        settleOnSilence (*app, 64);
        outputs[prebuilt] = playThrough (*app, guitar, 64);
    }
    EXPECT_GT (rmsDb (outputs[0].data(), outputs[0].size()), -40.0);
    for (int prebuilt = 1; prebuilt < 3; ++prebuilt)
    {
        SCOPED_TRACE (prebuilt);
        ASSERT_EQ (outputs[0].size(), outputs[prebuilt].size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < outputs[0].size(); ++i)
            differing += outputs[0][i] != outputs[prebuilt][i] ? 1 : 0;
        EXPECT_EQ (differing, 0u);
    }
}

TEST (StagedData, TheDefaultProgramPlaysAGuitarAtAUsableLevel)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    struct Case
    {
        const char* name;
        std::vector<float> di;
    };
    const Case cases[]
        = { { "single notes", FerroxTest::pluckedGuitar (rate) }, { "chords", FerroxTest::strummedChords (rate) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CorvexAudioApplication app;
        app.setPlayConfigDetails (2, 2, rate, block);
        app.prepareToPlay (rate, block);
        // The default cabinets fade in once their responses are rendered.
        settleOnSilence (app, block);

        const double inputRms = rmsDb (c.di.data(), c.di.size());
        ASSERT_LT (inputRms, -18.0);
        const auto out = playThrough (app, c.di, block);
        const double outputRms = rmsDb (out.data(), out.size());
        float peak = 0.0f;
        for (const float v : out)
            peak = std::max (peak, std::fabs (v));
        EXPECT_GE (outputRms - inputRms, -6.0) << "input " << inputRms << ", output " << outputRms << " dBFS RMS";
        EXPECT_LE (outputRms - inputRms, 12.0) << "input " << inputRms << ", output " << outputRms << " dBFS RMS";
        EXPECT_LE (peak, 1.0f) << 20.0 * std::log10 (peak) << " dBFS";
    }
}

TEST (StagedData, SwitchingACabinetInOrOutAtItsDefaultLevelKeepsTheGuitarBand)
{
    // Each generated cabinet on either side, alone (the balance at that
    // side), at the level the editor shows as 0 dB: the cabinet section
    // switched in and out through the host's parameters.
    auto& manager = CorvexCabinetManager::getInstance();
    ASSERT_EQ (manager.getNumCabinets(), 4);
    constexpr int block = 512;
    for (const double rate : { 44100.0, 48000.0 })
    {
        CorvexAudioApplication app;
        app.setPlayConfigDetails (2, 2, rate, block);
        app.prepareToPlay (rate, block);
        for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
            app.getController().removeModule (slot);
        auto& parameters = app.getParameters();
        parameters[0]->setValueNotifyingHost (0.0f); // the gate off
        const auto noise = FerroxTest::guitarBandPinkNoise (static_cast<int> (rate), rate);
        const auto settled = static_cast<std::size_t> (rate / 4);
        const auto bandRms = [&]
        {
            settleOnSilence (app, block);
            const auto out = playThrough (app, noise, block);
            return rmsDb (out.data() + settled, out.size() - settled);
        };

        for (int c = 0; c < manager.getNumCabinets(); ++c)
            for (int side = 0; side < 2; ++side)
            {
                const auto& name = manager.getReference (c).name;
                SCOPED_TRACE (
                    testing::Message() << name.toStdString() << " as cabinet " << side + 1 << " at " << rate << " Hz");
                ASSERT_TRUE (
                    app.setMetadataValue (String (side == 0 ? "Cab1Model" : "Cab2Model"), Ferrox::Variant (name))
                        .wasOk());
                parameters[191]->setValueNotifyingHost (static_cast<float> (side)); // "Cabs Balance"
                ASSERT_EQ (parameters[side == 0 ? 181 : 190]->getValue(), 0.5f);    // "Cab1/2 Level"
                parameters[3]->setValueNotifyingHost (1.0f);                        // "Cabinet Status"
                const double in = bandRms();
                parameters[3]->setValueNotifyingHost (0.0f);
                const double out = bandRms();
                EXPECT_LE (std::fabs (in - out), 3.0) << "switching the cabinet in changes " << in - out << " dB";
            }
    }
}

TEST (StagedData, CabsBalanceOnTheAudioThreadActsAtTheNextBlockWithNoMessageLoop)
{
    // Cabinets of two speakers; the host automates the balance on its audio
    // thread and nothing runs the message loop.
    constexpr int block = 512;
    CorvexAudioApplication app;
    app.setPlayConfigDetails (2, 2, 48000.0, block);
    app.prepareToPlay (48000.0, block);
    ASSERT_TRUE (app.setMetadataValue (String ("Cab2Model"), Ferrox::Variant (String (otherSpeaker))).wasOk());
    auto& chain = app.getChain();
    ASSERT_NE (chain.getCabinetLoad (0), chain.getCabinetLoad (1));
    settleOnSilence (app, block);

    const float balances[] = { 0.25f, 1.0f, 0.0f, 0.5f };
    std::vector<Ferrox::SpeakerLoad> loads;
    std::vector<float> gains;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (const float balance : balances)
            {
                app.getParameters()[191]->setValueNotifyingHost (balance);
                buffer.clear();
                app.processBlock (buffer, midi);
                loads.push_back (chain.getAmplifierLoad());
                gains.push_back (chain.getCabinetStage (0).getGain (1));
            }
        });
    audio.join();
    for (std::size_t i = 0; i < std::size (balances); ++i)
    {
        EXPECT_EQ (gains[i], balances[i]) << i;
        EXPECT_EQ (loads[i], Ferrox::SpeakerLoad::mix (chain.getCabinetLoad (0), chain.getCabinetLoad (1), balances[i]))
            << "balance " << balances[i];
    }
}

namespace
{
/** One offline render of the DI through the default program, with the same
    cabinet automation on the host's audio thread, while the message loop
    runs. */
std::vector<float> renderOffline (const std::vector<float>& di)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    CorvexAudioApplication app;
    app.setNonRealtime (true);
    app.setPlayConfigDetails (2, 2, rate, block);
    app.prepareToPlay (rate, block);
    // Another speaker in cabinet 2: the balance moves the amplifier's load.
    app.setMetadataValue (String ("Cab2Model"), Ferrox::Variant (String (otherSpeaker)));

    struct Change
    {
        int block;
        int parameter;
        float value;
    };
    const Change changes[] = {
        { 20, 181, 0.8f },  // Cab1 Level
        { 40, 173, 0.8f },  // Cab1 Mic X Position
        { 41, 175, 0.5f },  // Cab1 Mic Z Position
        { 60, 178, 0.3f },  // Cab1 HPF
        { 90, 176, 1.0f },  // Cab1 Mic Angle
        { 90, 174, 0.2f },  // Cab1 Mic Y Position
        { 120, 179, 0.5f }, // Cab1 LPF
        { 150, 173, 0.2f },
        { 151, 177, 0.7f }, // Cab1 Resonance
        { 170, 191, 0.5f },
        { 200, 191, 1.0f }, // Cabs Balance
        { 240, 191, 0.3f },
    };

    std::vector<float> out (di.size());
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (std::size_t start = 0, index = 0; start < di.size(); start += block, ++index)
            {
                for (const auto& change : changes)
                    if (change.block == static_cast<int> (index))
                        app.getParameters()[change.parameter]->setValueNotifyingHost (change.value);
                const int n = static_cast<int> (std::min<std::size_t> (block, di.size() - start));
                buffer.setSize (2, n, false, false, true);
                buffer.clear();
                buffer.copyFrom (0, 0, di.data() + start, n);
                app.processBlock (buffer, midi);
                std::copy (
                    buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + static_cast<long> (start));
            }
            done.store (true);
        });
    while (!done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    audio.join();
    return out;
}
} // namespace

TEST (StagedData, OfflineRendersOfTheSameCabinetAutomationAreIdentical)
{
    const auto di = FerroxTest::pluckedGuitar (48000.0);
    const auto first = renderOffline (di);
    const auto second = renderOffline (di);
    std::size_t differing = 0;
    while (differing < first.size() && first[differing] == second[differing])
        ++differing;
    EXPECT_EQ (differing, first.size()) << "the renders part at sample " << differing;
}
