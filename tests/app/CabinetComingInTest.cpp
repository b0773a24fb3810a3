// A cabinet that comes back after blocks without it: "Cabs Balance" moved
// from the other end, the cabinet section switched on, or the right-hand
// path started by the routing. Through the application, its host parameters
// and its "Routing" metadata as the editor sets it, with two identical
// cabinets (generated ones, or one impulse-response file on both sides), a
// steady tone and 64-sample blocks.
// Runs in the staged-data program (its environment stages the cabinets).
#include "app/CorvexAudioApplication.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "tests/app/BlockLevels.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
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
constexpr int cabinet1MicX = 173;         // "Cab1 Mic X Position"; Z two after it
constexpr int cabinet2MicX = 182;         // "Cab2 Mic X Position"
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
std::string writeImpulseResponse (
    const std::filesystem::path& folder, const char* name = "room.wav", unsigned seed = 3, float decay = 300.0f)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise;
    std::vector<float> ir (2400);
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = noise (rng) * std::exp (-static_cast<float> (i) / decay);
    const auto bytes = FerroxTest::floatWav (ir, static_cast<int> (rate));
    const auto path = folder / name;
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (long) bytes.size());
    return path.string();
}

class Player
{
public:
    /** Without modules and with the gate off, or with the default program's. */
    Player (bool offline, const std::string& impulseResponse, bool withModules = false)
    {
        app = std::make_unique<CorvexAudioApplication>();
        app->setNonRealtime (offline);
        app->setPlayConfigDetails (2, 2, rate, blockSize);
        if (!withModules)
        {
            for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
                app->getController().removeModule (slot);
            app->getParameters()[0]->setValueNotifyingHost (0.0f); // the gate off
        }
        for (int cabinet = 0; cabinet < 2; ++cabinet)
        {
            setCabinet (cabinet, "Model", cabinetName);
            if (impulseResponse.empty())
                continue;
            setCabinet (cabinet, "IRPath", impulseResponse);
            setCabinet (cabinet, "Type", "Cab1TypeExternal");
        }
    }

    /** Cabinet 0 or 1's metadata, as the cabinet view sets it: "Model",
        "IRPath" or "Type". */
    void setCabinet (int cabinet, const char* what, const std::string& value)
    {
        const auto key = Ferrox::String ("Cab") + Ferrox::String (cabinet + 1, "%i") + what;
        EXPECT_TRUE (app->setMetadataValue (key, Ferrox::Variant (Ferrox::String (value.c_str()))).wasOk());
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

    /** The routing chosen in the editor's selector. */
    void setRouting (const char* routing)
    {
        EXPECT_TRUE (
            app->setMetadataValue (Ferrox::String ("Routing"), Ferrox::Variant (Ferrox::String (routing))).wasOk());
    }

    /** Blocks of the tone (or of silence), each block's level in dB on each channel. */
    std::array<std::vector<double>, 2> play (int blocks, float amplitude)
    {
        return FerroxTest::playToneBlocks (*app, blocks, blockSize, amplitude, toneFrequency, rate, phase);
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

    /** The response length of a cabinet on the left, in blocks. */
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

constexpr int second = static_cast<int> (rate / blockSize); // blocks in a second

/** A second of block levels after a path came in: none more than 1 dB above
    the level of its last half second, none more than 1 dB below it once the
    response (full blocks) has passed. */
void expectComesInAtItsLevel (const std::vector<double>& levels, int full)
{
    ASSERT_EQ (levels.size(), static_cast<std::size_t> (second));
    double settled = 0.0;
    for (int b = second / 2; b < second; ++b)
        settled += levels[static_cast<std::size_t> (b)];
    settled /= second - second / 2;
    ASSERT_GT (settled, -60.0);

    ASSERT_GT (full, 1);
    double highest = -HUGE_VAL, lowestOnceFull = HUGE_VAL;
    int highestBlock = 0, lowestBlock = 0;
    for (int b = 0; b < second; ++b)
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
} // namespace

TEST (CabinetComingIn, PlaysNothingItHeldAndStartsAtItsLevel)
{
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
        player.play (second / 2, 0.5f);
        player.setIn (c, false);
        player.play (second / 2, 0.0f);
        player.settle();

        // Back at a pickup's level: what it held would stand out.
        player.setIn (c, true);
        expectComesInAtItsLevel (player.play (second, 0.02f)[0], player.responseBlocks (c.incoming, c.external));
    }
}

namespace
{
/** The right-hand path (stompboxes, oversampler, cabinets, effects) started
    by a change to "Stereo". */
struct Rerouted
{
    const char* from;  // "Mono" or "Mono/Stereo"
    bool stereoBefore; // it played in "Stereo" before, or never since the instance was made
    bool moved;        // both microphones moved while it rested
    bool offline;
    bool external;
};

std::ostream& operator<< (std::ostream& out, const Rerouted& r)
{
    return out << (r.stereoBefore ? "\"Stereo\", then \"" : "\"") << r.from << "\" to \"Stereo\""
               << (r.external ? ", files" : ", cabinets") << (r.moved ? ", microphones moved" : "")
               << (r.offline ? ", offline" : ", in real time");
}
} // namespace

TEST (CabinetComingIn, TheRightHandPathStartedByTheRoutingPlaysNothingItHeldAndStartsAtItsLevel)
{
    constexpr int right = 1;
    const FerroxTest::TemporaryFolder folder;
    const std::string impulseResponse = writeImpulseResponse (folder.getPath());
    std::vector<Rerouted> cases;
    for (const bool external : { false, true })
        for (const bool offline : { false, true })
            for (const char* from : { "Mono", "Mono/Stereo" })
                for (const bool stereoBefore : { true, false })
                    for (const bool moved : { false, true })
                        if (!external || !moved)
                            cases.push_back ({ from, stereoBefore, moved, offline, external });

    for (const auto& r : cases)
    {
        SCOPED_TRACE (testing::Message() << r);
        Player player (r.offline, r.external ? impulseResponse : std::string());
        auto& parameters = player.app->getParameters();
        parameters[balanceParameter]->setValueNotifyingHost (0.5f); // both cabinets on both sides
        player.setRouting (r.stereoBefore ? "Stereo" : r.from);
        player.prepare();
        player.settle();
        // At half scale; the right-hand path stops, and half a second of silence passes.
        player.play (second / 2, 0.5f);
        player.setRouting (r.from);
        player.play (second / 4, 0.5f);
        if (r.moved)
            for (const int first : { cabinet1MicX, cabinet2MicX })
            {
                parameters[first]->setValueNotifyingHost (0.95f);    // X
                parameters[first + 2]->setValueNotifyingHost (0.9f); // Z
            }
        player.play (second / 2, 0.0f);
        player.settle();

        // Back at a pickup's level: what it held would stand out.
        player.setRouting ("Stereo");
        expectComesInAtItsLevel (player.play (second, 0.02f)[right], player.responseBlocks (0, r.external));
    }
}

namespace
{
const char* const routings[] = { "Mono", "Mono/Stereo", "Stereo" };

/** A change of routing, which may start parts of the path that rested. */
struct RoutingChange
{
    int from, to; // in routings
    bool offline;
};

std::ostream& operator<< (std::ostream& out, const RoutingChange& c)
{
    return out << "\"" << routings[c.from] << "\" to \"" << routings[c.to] << "\""
               << (c.offline ? ", offline" : ", in real time");
}
} // namespace

// Every part of the path that a routing starts again (gate 2; the right-hand
// stompboxes, amplifier, oversampler channel and cabinets; an effect's other
// processor) starts as a new instance would: after the path has fallen
// silent, the new routing plays silence too, of a tone that the gates hold
// back.
TEST (CabinetComingIn, NoPartThatTheRoutingStartsPlaysWhatItHeld)
{
    std::vector<RoutingChange> cases;
    for (const bool offline : { false, true })
        for (int from = 0; from < 3; ++from)
            for (int to = 0; to < 3; ++to)
                if (from != to)
                    cases.push_back ({ from, to, offline });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c);
        Player player (c.offline, std::string(), true);
        // The default program's amplifier and gate, its three stompboxes on
        // (the overdrive runs oversampled, the others in front), and its delay
        // on with one echo of the shortest time at full level.
        auto& parameters = player.app->getParameters();
        for (const auto& [index, value] : { std::pair { 5, 1.0f }, { 17, 1.0f }, { 29, 1.0f }, { 119, 1.0f },
                 { 120, 0.0f }, { 123, 0.0f }, { 125, 1.0f } })
            parameters[index]->setValueNotifyingHost (value);

        // What the new routing starts plays at half scale, then rests while
        // the old routing plays and falls silent.
        player.setRouting (routings[c.to]);
        player.prepare();
        player.settle();
        player.play (second / 2, 0.5f);
        player.setRouting (routings[c.from]);
        player.play (second / 2, 0.5f);
        player.play (second / 2, 0.0f);
        player.settle();

        // The gate's threshold is -60.5 dB, after the input gain of +6 dB.
        constexpr float belowTheGate = 2e-4f;
        player.setRouting (routings[c.to]);
        const auto levels = player.play (second / 4, belowTheGate);
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& l = levels[static_cast<std::size_t> (channel)];
            const auto loudest = std::max_element (l.begin(), l.end());
            EXPECT_LT (*loudest, -120.0) << "channel " << channel << ", block " << loudest - l.begin();
        }
    }
}

// A cabinet of the other type chosen while its side plays: a cabinet and a
// microphone position while a file plays, or a file while the cabinet plays.
// When the type switches back it comes in at its level, not through a fade
// from what it played before.
TEST (CabinetComingIn, ACabinetChosenWhileTheOtherTypePlaysComesInAtItsLevel)
{
    const FerroxTest::TemporaryFolder folder;
    const std::string room = writeImpulseResponse (folder.getPath());
    const std::string hall = writeImpulseResponse (folder.getPath(), "hall.wav", 11, 900.0f);
    for (const bool offline : { false, true })
        for (const bool toCabinet : { true, false })
        {
            SCOPED_TRACE (testing::Message()
                << (toCabinet ? "a cabinet" : "a file") << " chosen" << (offline ? ", offline" : ", in real time"));
            Player player (offline, room);
            const char* const playing = toCabinet ? "Cab1TypeInternal" : "Cab1TypeExternal";
            const char* const other = toCabinet ? "Cab1TypeExternal" : "Cab1TypeInternal";
            player.setCabinet (0, "Type", playing);
            player.prepare();
            player.settle();
            player.play (second / 2, 0.5f);
            player.setCabinet (0, "Type", other);
            player.play (second / 2, 0.5f);
            if (toCabinet)
            {
                player.setCabinet (0, "Model", "4x12 Brit G12M TL - Dyn 57");
                auto& parameters = player.app->getParameters();
                parameters[cabinet1MicX]->setValueNotifyingHost (0.95f);
                parameters[cabinet1MicX + 2]->setValueNotifyingHost (0.9f);
            }
            else
                player.setCabinet (0, "IRPath", hall);
            player.play (second / 2, 0.0f);
            player.settle();

            player.setCabinet (0, "Type", playing);
            expectComesInAtItsLevel (player.play (second, 0.02f)[0], player.responseBlocks (0, !toCabinet));
        }
}
