// The application over the data the build stages: the generated resource
// archives and cabinets, as the run command and an installation provide them.
#include "app/CorvexAudioApplication.h"
#include "app/CorvexModuleRegistry.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "models/common/ModelCatalogue.h"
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
class StagedDataEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<FerroxTest::TemporaryFolder>();
        folder->overrideSpecialFolders();
        ::setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", FERROX_STAGED_DATA_DIR, 1);
        ::setenv ("DISPLAY", ":65535", 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        folder.reset();
    }

private:
    std::unique_ptr<FerroxTest::TemporaryFolder> folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new StagedDataEnvironment);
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
/** A plucked-guitar DI: four strings struck one second apart (Karplus-Strong),
    at -12 dBFS peak. */
std::vector<float> pluckedGuitar (double rate)
{
    const int second = static_cast<int> (rate);
    std::vector<double> x (static_cast<std::size_t> (4 * second), 0.0);
    int start = 0;
    for (const double hz : { 82.41, 110.0, 146.83, 196.0 })
    {
        const auto note = FerroxTest::pluckedString (hz, rate, second);
        for (int i = 0; i < second; ++i)
            x[static_cast<std::size_t> (start + i)] += note[static_cast<std::size_t> (i)];
        start += second;
    }
    double peak = 0.0;
    for (const double v : x)
        peak = std::max (peak, std::fabs (v));
    std::vector<float> di (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        di[i] = static_cast<float> (x[i] / peak * std::pow (10.0, -12.0 / 20.0));
    return di;
}

double rmsDb (const float* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return 10.0 * std::log10 (sum / static_cast<double> (n));
}
} // namespace

TEST (StagedData, TheDefaultProgramPlaysAGuitarAtAUsableLevel)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    CorvexAudioApplication app;
    app.setPlayConfigDetails (2, 2, rate, block);
    app.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The default cabinets fade in once their responses are rendered.
    for (int i = 0; i < 100; ++i)
    {
        buffer.clear();
        app.processBlock (buffer, midi);
        if (i == 0)
            Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
    }

    const auto di = pluckedGuitar (rate);
    const double inputRms = rmsDb (di.data(), di.size());
    ASSERT_NEAR (inputRms, -27.0, 1.5);
    std::vector<float> out (di.size());
    for (std::size_t done = 0; done < di.size(); done += block)
    {
        const int n = static_cast<int> (std::min<std::size_t> (block, di.size() - done));
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, di.data() + done, n);
        app.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + static_cast<long> (done));
    }

    const double outputRms = rmsDb (out.data(), out.size());
    float peak = 0.0f;
    for (const float v : out)
        peak = std::max (peak, std::fabs (v));
    EXPECT_GE (outputRms - inputRms, -6.0) << "output " << outputRms << " dBFS RMS";
    EXPECT_LE (outputRms - inputRms, 12.0) << "output " << outputRms << " dBFS RMS";
    EXPECT_LE (peak, 1.0f);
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

    struct Change
    {
        int block;
        int parameter;
        float value;
    };
    const Change changes[] = {
        { 20, 181, 0.8f },                      // Cab1 Level
        { 40, 173, 0.8f },                      // Cab1 Mic X Position
        { 41, 175, 0.5f },                      // Cab1 Mic Z Position
        { 60, 178, 0.3f },                      // Cab1 HPF
        { 90, 176, 1.0f },                      // Cab1 Mic Angle
        { 90, 174, 0.2f },                      // Cab1 Mic Y Position
        { 120, 179, 0.5f },                     // Cab1 LPF
        { 150, 173, 0.2f }, { 151, 177, 0.7f }, // Cab1 Resonance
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
    const auto di = pluckedGuitar (48000.0);
    const auto first = renderOffline (di);
    const auto second = renderOffline (di);
    std::size_t differing = 0;
    while (differing < first.size() && first[differing] == second[differing])
        ++differing;
    EXPECT_EQ (differing, first.size()) << "the renders part at sample " << differing;
}
