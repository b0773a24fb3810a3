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
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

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
