#include "dsp/cabinet/Azimut4.h"
#include "dsp/cabinet/CorvexCabinet.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "dsp/cabinet/Zenit.h"
#include "framework/SpecializedAudioProcessorSplitterMerger.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/dsp/cabinet/CabinetTestGrids.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>

using Ferrox::Azimut4;

namespace
{
using Stage = Ferrox::SpecializedAudioProcessorSplitterMerger<float>;

/** A splitter/merger with the processor as its first branch. */
std::unique_ptr<Stage> stageOf (Ferrox::AudioProcessor& processor)
{
    auto stage = std::make_unique<Stage> (processor.getSampleRate());
    stage->setBlockSize (128);
    stage->setProcessor (0, &processor);
    return stage;
}

/** Processes blocks on its own thread until told to stop; answers whether
    every sample stayed finite. Through a stage, the processor is left out by
    turns: the stage's balance moves from end to end every eight blocks, so
    that the processor is skipped, then reset when it comes back. */
template <typename Processor> bool processUntil (Processor& processor, std::atomic<bool>& done, Stage* stage = nullptr)
{
    Ferrox::AudioProcessor& played = stage != nullptr ? static_cast<Ferrox::AudioProcessor&> (*stage) : processor;
    std::vector<float> in (128, 0.25f), out (128);
    bool finite = true;
    for (int block = 0; !done.load (std::memory_order_acquire); ++block)
    {
        if (stage != nullptr && block % 8 == 0)
            stage->setGains (block % 16 == 0 ? 1.0f : 0.0f, block % 16 == 0 ? 0.0f : 1.0f);
        played.dispatchMode0Float (in.data(), out.data(), 128);
        for (const float v : out)
            finite = finite && std::isfinite (v);
    }
    return finite;
}
} // namespace

class CabinetStressLeftOut : public ::testing::TestWithParam<bool>
{
};

TEST_P (CabinetStressLeftOut, LoadingCabinetsAndMovingTheMicrophoneWhileAudioRuns)
{
    FerroxTest::RadialTestGrid a, b (0.3f, 1.0f, 512, 44100.0f);
    Azimut4 azimut (&a.handler, 48000.0f);
    azimut.setBlockSize (128);

    const auto stage = stageOf (azimut);
    std::atomic<bool> done { false };
    bool finite = false;
    std::thread audio ([&] { finite = processUntil (azimut, done, GetParam() ? stage.get() : nullptr); });

    std::mt19937 random (7);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    for (int i = 0; i < 1000; ++i)
    {
        azimut.setIRHandler (i % 2 == 0 ? &b.handler : &a.handler);
        azimut.setParameterValue (Azimut4::xParameter, position (random));
        azimut.setParameterValue (Azimut4::yParameter, position (random));
        azimut.setParameterValue (Azimut4::zParameter, position (random));
        azimut.setParameterValue (Azimut4::delayParameter, position (random));
        azimut.setParameterValue (Azimut4::peak1GainParameter, position (random));
        // As a program applied while audio runs: the responses made here.
        if (i % 50 == 0)
            azimut.renderAhead (i % 100 == 0);
    }
    done.store (true, std::memory_order_release);
    audio.join();
    EXPECT_TRUE (finite);
}

TEST (CabinetStress, SwitchingOnLateReflectionsWhileAudioRunsBuildsTheirKernelOnce)
{
    // Each fresh cabinet builds its kernel on the renderer's thread while the
    // audio thread already runs and asks whether it is there.
    for (int round = 0; round < 20; ++round)
    {
        Azimut4 azimut (CorvexCabinet::getTransparentCabinet().getIRHandler(), 48000.0f);
        azimut.setBlockSize (128);
        std::atomic<bool> done { false };
        bool finite = false;
        std::thread audio ([&] { finite = processUntil (azimut, done); });
        for (int i = 0; i < 50; ++i)
            azimut.setParameterValue (Azimut4::lateReflectionsParameter, i % 2 == 0 ? 1.0f : 0.0f);
        azimut.setParameterValue (Azimut4::lateReflectionsParameter, 1.0f);
        Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
        done.store (true, std::memory_order_release);
        audio.join();
        EXPECT_TRUE (finite);
        EXPECT_TRUE (azimut.getCore (0).getLateReflections().getConvolver().isBuilt());
    }
}

TEST_P (CabinetStressLeftOut, LoadingImpulseResponseFilesWhileAudioRuns)
{
    FerroxTest::TemporaryFolder folder;
    std::vector<float> first (300, 0.0f), second (900, 0.0f);
    first[0] = 1.0f;
    second[10] = -1.0f;
    second[400] = 0.5f;
    const auto pathA = (folder.getPath() / "a.wav").string();
    const auto pathB = (folder.getPath() / "b.wav").string();
    FerroxTest::writeFile (pathA, FerroxTest::floatWav (first, 48000));
    FerroxTest::writeFile (pathB, FerroxTest::floatWav (second, 44100));

    Ferrox::Zenit<float, 1, 1> zenit ("Convolver1L", 48000.0f);
    zenit.setBlockSize (128);
    const auto stage = stageOf (zenit);
    std::atomic<bool> done { false };
    bool finite = false;
    std::thread audio ([&] { finite = processUntil (zenit, done, GetParam() ? stage.get() : nullptr); });

    for (int i = 0; i < 1000; ++i)
    {
        zenit.setMetadataValue ("IRPath0", Ferrox::Variant ((i % 2 == 0 ? pathA : pathB).c_str()));
        zenit.setParameterValue (Ferrox::Zenit<float, 1, 1>::delayParameter, (float) (i % 10) / 10.0f);
        zenit.setParameterValue (Ferrox::Zenit<float, 1, 1>::highPassParameter, (float) (i % 7) / 7.0f);
        if (i % 100 == 0)
            zenit.setParameterValue (Ferrox::Zenit<float, 1, 1>::consolidateParameter, (float) ((i / 100) % 2));
    }
    done.store (true, std::memory_order_release);
    audio.join();
    EXPECT_TRUE (finite);
}

// Played all the time, and left out by turns as "Cabs Balance" at either end does.
INSTANTIATE_TEST_SUITE_P (CabinetStress, CabinetStressLeftOut, ::testing::Values (false, true),
    [] (const auto& info) { return std::string (info.param ? "LeftOutByTurns" : "PlayedThroughout"); });

// A program's cabinets read side by side (the archives on threads of their
// own, all at once or started ahead and loaded later) end as reading them one
// after the other does: same states, statuses, responses and loads; unknown
// and repeated names and loaded or failed cabinets are left alone.
TEST (CabinetStress, LoadingAProgramsCabinetsSideBySideEndsAsLoadingThemInTurn)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    const std::pair<const char*, int> good[] = { { "Eight", 8 }, { "Sixteen", 16 }, { "Twelve", 12 } };
    for (const auto& [name, length] : good)
        FerroxTest::writeFile (p / (std::string (name) + ".zvk"), FerroxTest::completeGridArchive (length).build());
    FerroxTest::ZipBuilder corrupt;
    corrupt.addStored ("Config.json", FerroxTest::bytesOf ("[]"));
    FerroxTest::writeFile (p / "Bad.zvk", corrupt.build());
    FerroxTest::writeFile (p / "Gone.zvk", FerroxTest::completeGridArchive().build());

    const Ferrox::File cabinets (p.string().c_str());
    CorvexCabinetManager together (cabinets, "zvk"), ahead (cabinets, "zvk"), inTurn (cabinets, "zvk");
    std::filesystem::remove (p / "Gone.zvk");

    // Twelve is loaded first; the rest at once, or started ahead and loaded
    // in turn (Sixteen twice ahead, Eight while its reading runs).
    const Ferrox::String names[] = { "Eight", "Bad", "Sixteen", "Nothing", "Gone", "Eight", "Twelve" };
    together.loadCabinet (together.getCabinetIndex ("Twelve"));
    together.loadCabinets (names, 7);
    ahead.loadCabinet (ahead.getCabinetIndex ("Twelve"));
    ahead.readAhead (names, 7);
    ahead.readAhead (names + 2, 1);
    EXPECT_EQ (ahead.getReference (ahead.getCabinetIndex ("Sixteen")).loadState, CorvexCabinetManager::notLoaded);
    for (const auto& name : names)
        ahead.loadCabinet (ahead.getCabinetIndex (name));
    ahead.readAhead (names, 7); // all loaded or failed: nothing to read
    for (const auto& name : names)
        inTurn.loadCabinet (inTurn.getCabinetIndex (name));

    for (auto* manager : { &together, &ahead })
    {
        ASSERT_EQ (manager->getNumCabinets(), inTurn.getNumCabinets());
        for (int i = 0; i < manager->getNumCabinets(); ++i)
        {
            SCOPED_TRACE (manager->getReference (i).name.toCString());
            ASSERT_EQ (manager->getReference (i).loadState, inTurn.getReference (i).loadState);
            if (manager->getReference (i).loadState != CorvexCabinetManager::loaded)
            {
                EXPECT_EQ (&manager->getCabinet (i), &CorvexCabinet::getTransparentCabinet());
                continue;
            }
            const auto& a = manager->getCabinet (i);
            const auto& b = inTurn.getCabinet (i);
            EXPECT_EQ (a.getStatus().getMessage(), b.getStatus().getMessage());
            for (int v = 0; v < Ferrox::SpeakerLoad::numValues; ++v)
                EXPECT_EQ (a.getSpeakerLoad()[v], b.getSpeakerLoad()[v]);
            const auto* ha = a.getIRHandler();
            const auto* hb = b.getIRHandler();
            ASSERT_TRUE (ha != nullptr && hb != nullptr && ha->isPlayable());
            for (int r = 0; r < 2; ++r)
                for (int an = 0; an < 2; ++an)
                    for (int d = 0; d < 2; ++d)
                        for (int w = 0; w < 2; ++w)
                        {
                            const float* x = ha->getImpulseResponse (r, an, d, w);
                            const float* y = hb->getImpulseResponse (r, an, d, w);
                            ASSERT_TRUE (x != nullptr && y != nullptr);
                            EXPECT_TRUE (std::equal (x, x + ha->getIRLength(), y));
                        }
        }
        EXPECT_EQ (
            manager->getReference (manager->getCabinetIndex ("Bad")).loadState, CorvexCabinetManager::invalidContent);
        EXPECT_EQ (
            manager->getReference (manager->getCabinetIndex ("Gone")).loadState, CorvexCabinetManager::unreadable);
    }
}

// A manager that goes with readings still running waits for them.
TEST (CabinetStress, AManagerGoingWithReadingsAheadWaitsForThem)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    const Ferrox::String names[] = { "A", "B", "C", "D" };
    for (const auto& name : names)
        FerroxTest::writeFile (
            p / (std::string (name.toCString()) + ".zvk"), FerroxTest::completeGridArchive (64).build());
    const Ferrox::File cabinets (p.string().c_str());
    for (int round = 0; round < 8; ++round)
    {
        CorvexCabinetManager manager (cabinets, "zvk");
        manager.readAhead (names, 4);
        if (round % 2 == 1)
            manager.loadCabinet (manager.getCabinetIndex (names[round % 4]));
    }
}
