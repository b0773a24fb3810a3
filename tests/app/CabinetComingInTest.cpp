// A cabinet that comes back after blocks without it: "Cabs Balance" moved
// from the other end, or the cabinet section switched on. Through the
// application and its host parameters, with two identical cabinets
// (generated ones, or one impulse-response file on both sides), a steady
// tone and 64-sample blocks.
// Runs in the staged-data program (its environment stages the cabinets).
#include "app/CorvexAudioApplication.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
// One period per block: every block of the steady output has the same level.
constexpr double toneFrequency = rate / blockSize;
constexpr int balanceParameter = 191;     // "Cabs Balance"
constexpr int cabinetStatusParameter = 3; // "Cabinet Status"
const char* const cabinetName = "4x12 Cali Rect V30 TL - Dyn 57";

/** How the cabinet is left out and comes back. */
enum class Way
{
    balance, // "Cabs Balance" at the other end
    section  // "Cabinet Status" off
};

struct ComingIn
{
    Way way;
    int incoming;      // the cabinet that comes in: 0 or 1 (the balance's end)
    bool playedBefore; // it played before it stopped, or never since the instance was made
    bool offline;
    bool external; // an impulse-response file rather than a cabinet archive
};

std::ostream& operator<< (std::ostream& out, const ComingIn& c)
{
    const char* const ways[] = { "from the other end of the balance", "with the cabinet section" };
    return out << "cabinet " << c.incoming + 1 << (c.external ? " (a file) " : " ") << ways[static_cast<int> (c.way)]
               << (c.playedBefore ? ", played before" : ", never played")
               << (c.offline ? ", offline" : ", in real time");
}

/** A 50 ms room-like response: decaying noise. */
std::string writeImpulseResponse (const std::filesystem::path& folder)
{
    std::mt19937 rng (3);
    std::normal_distribution<float> noise;
    std::vector<float> ir (2400);
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = noise (rng) * std::exp (-static_cast<float> (i) / 300.0f);
    const auto bytes = FerroxTest::floatWav (ir, static_cast<int> (rate));
    const auto path = folder / "room.wav";
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (long) bytes.size());
    return path.string();
}

class Player
{
public:
    Player (bool offline, const std::string& impulseResponse)
    {
        app = std::make_unique<CorvexAudioApplication>();
        app->setNonRealtime (offline);
        app->setPlayConfigDetails (2, 2, rate, blockSize);
        for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
            app->getController().removeModule (slot);
        app->getParameters()[0]->setValueNotifyingHost (0.0f); // the gate off
        for (int cabinet = 1; cabinet <= 2; ++cabinet)
        {
            const auto key = [cabinet] (const char* what)
            { return Ferrox::String ("Cab") + Ferrox::String (cabinet, "%i") + what; };
            EXPECT_TRUE (app->setMetadataValue (key ("Model"), Ferrox::Variant (Ferrox::String (cabinetName))).wasOk());
            if (impulseResponse.empty())
                continue;
            EXPECT_TRUE (
                app->setMetadataValue (key ("IRPath"), Ferrox::Variant (Ferrox::String (impulseResponse))).wasOk());
            EXPECT_TRUE (
                app->setMetadataValue (key ("Type"), Ferrox::Variant (Ferrox::String ("Cab1TypeExternal"))).wasOk());
        }
    }

    void prepare() { app->prepareToPlay (rate, blockSize); }

    /** The cabinet in or out of the blocks that follow. */
    void setIn (const ComingIn& c, bool in)
    {
        const float incomingEnd = static_cast<float> (c.incoming);
        auto& parameters = app->getParameters();
        parameters[balanceParameter]->setValueNotifyingHost (
            c.way == Way::balance && !in ? 1.0f - incomingEnd : incomingEnd);
        parameters[cabinetStatusParameter]->setValueNotifyingHost (c.way == Way::section && !in ? 0.0f : 1.0f);
    }

    /** Blocks of the tone (or of silence), each block's level in dB. */
    std::vector<double> play (int blocks, float amplitude)
    {
        std::vector<double> levels;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = amplitude * static_cast<float> (std::sin (phase));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                phase += 2.0 * std::numbers::pi * toneFrequency / rate;
            }
            app->processBlock (buffer, midi);
            double sum = 0.0;
            for (int i = 0; i < blockSize; ++i)
                sum += static_cast<double> (buffer.getSample (0, i)) * buffer.getSample (0, i);
            levels.push_back (10.0 * std::log10 (sum / blockSize + 1e-30));
        }
        return levels;
    }

    /** Silent blocks while the cabinets' renderer catches up. */
    void settle()
    {
        for (int i = 0; i < 8; ++i)
        {
            play (1, 0.0f);
            Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
        }
    }

    /** The incoming cabinet's response length, in blocks. */
    int responseBlocks (int cabinet, bool external)
    {
        auto& chain = app->getChain();
        auto& microphone = chain.getMicrophoneProcessor (cabinet, 0);
        const int active = &microphone.getCrossfader().getActive() == &microphone.getCore (0) ? 0 : 1;
        const auto& convolver = external
            ? chain.getConvolver (cabinet, 0).getLiveChain().getChannel (0).getActiveConvolver()
            : microphone.getCore (active).getRadialProcessor().getInner().getActiveConvolver();
        return (convolver.getImpulseResponseLength() + blockSize - 1) / blockSize;
    }

    std::unique_ptr<CorvexAudioApplication> app;
    double phase = 0.0;
};
} // namespace

TEST (CabinetComingIn, PlaysNothingItHeldAndStartsAtItsLevel)
{
    const int seconds = static_cast<int> (rate / blockSize); // blocks in a second
    const FerroxTest::TemporaryFolder folder;
    const std::string impulseResponse = writeImpulseResponse (folder.getPath());
    std::vector<ComingIn> cases;
    for (const Way way : { Way::balance, Way::section })
        for (const bool external : { false, true })
            for (const bool offline : { false, true })
                for (const bool playedBefore : { true, false })
                    for (const int incoming : { 0, 1 })
                        if (way == Way::balance || incoming == 0)
                            cases.push_back ({ way, incoming, playedBefore, offline, external });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c);
        Player player (c.offline, c.external ? impulseResponse : std::string());
        // A cabinet that never played is out from the start.
        player.setIn (c, c.playedBefore);
        player.prepare();
        player.settle();
        // At half scale; it stops, and half a second of silence passes.
        player.play (seconds / 2, 0.5f);
        player.setIn (c, false);
        player.play (seconds / 2, 0.0f);
        player.settle();

        // Back at a pickup's level: what it held would stand out.
        player.setIn (c, true);
        const auto levels = player.play (seconds, 0.02f);
        double settled = 0.0;
        for (int b = seconds / 2; b < seconds; ++b)
            settled += levels[static_cast<std::size_t> (b)];
        settled /= seconds - seconds / 2;
        ASSERT_GT (settled, -60.0);

        const int full = player.responseBlocks (c.incoming, c.external);
        ASSERT_GT (full, 1);
        double highest = -HUGE_VAL, lowestOnceFull = HUGE_VAL;
        int highestBlock = 0, lowestBlock = 0;
        for (int b = 0; b < seconds; ++b)
        {
            const double relative = levels[static_cast<std::size_t> (b)] - settled;
            if (relative > highest)
                highest = relative, highestBlock = b;
            if (b >= full && relative < lowestOnceFull)
                lowestOnceFull = relative, lowestBlock = b;
        }
        EXPECT_LE (highest, 1.0) << "block " << highestBlock << " is " << highest << " dB above the settled level";
        EXPECT_GE (lowestOnceFull, -1.0) << "block " << lowestBlock << " is " << -lowestOnceFull
                                         << " dB below the settled level (its response lasts " << full << " blocks)";
    }
}
