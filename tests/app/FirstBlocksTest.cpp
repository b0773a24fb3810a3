// The first blocks of a new instance, and of a state restored before or
// after the host prepares it, against the same instance after 2 s of
// silence: the default program as shipped, a steady tone, 64-sample blocks,
// offline and in real time (the host plays at once, as a bounce started
// right after loading a session does; in real time the renderer's thread is
// held once the instance is built, so that what plays was made while the
// host prepared the instance or restored its state).
// Runs in the staged-data program (its environment stages the cabinets).
#include "app/CorvexAudioApplication.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "tests/app/BlockLevels.h"
#include "tests/dsp/cabinet/ServiceBlocker.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
// One period per block: every block of the steady output has the same level.
constexpr double toneFrequency = rate / blockSize;
constexpr int blocksPerSecond = static_cast<int> (rate / blockSize);

enum class Start
{
    newInstance,
    chosenBeforePreparing, // other cabinets chosen (no program applied)
    restoredBeforePreparing,
    restoredAfterPreparing
};

struct FirstBlocks
{
    Start start;
    bool offline;
};

std::ostream& operator<< (std::ostream& out, const FirstBlocks& c)
{
    const char* const starts[] = { "a new instance", "other cabinets chosen before preparing",
        "a state restored before preparing", "a state restored after preparing" };
    return out << starts[static_cast<int> (c.start)] << (c.offline ? ", offline" : ", in real time");
}

/** The level in dB of each block of a tone (or of silence). */
std::vector<double> play (CorvexAudioApplication& app, int blocks, float amplitude, double& phase)
{
    return FerroxTest::playToneBlocks (app, blocks, blockSize, amplitude, toneFrequency, rate, phase)[0];
}

/** Holds the cabinets' renderer while it lives (not while instances are
    built: their cabinets join the renderer). */
class HeldRenderer
{
public:
    HeldRenderer()
    {
        renderer.add (blocker);
        blocker.schedule (renderer);
    }
    ~HeldRenderer()
    {
        blocker.release.release();
        renderer.waitUntilIdle();
        renderer.remove (blocker);
    }

private:
    Ferrox::ImpulseResponseRenderer& renderer = Ferrox::ImpulseResponseRenderer::getShared();
    FerroxTest::ServiceBlocker blocker;
};

/** The state of an instance with the default program. */
juce::MemoryBlock defaultProgramState()
{
    CorvexAudioApplication app;
    juce::MemoryBlock state;
    app.getStateInformation (state);
    return state;
}

/** Other cabinets and microphone positions than the default program's, as
    an instance may hold before a session's state reaches it. */
void chooseOtherCabinets (CorvexAudioApplication& app)
{
    for (const auto& [key, model] : { std::pair { "Cab1Model", "4x12 Brit G12M TL - Dyn 57" },
             std::pair { "Cab2Model", "4x12 Gasoline V30 - Dyn 57" } })
        EXPECT_TRUE (app.setMetadataValue (Ferrox::String (key), Ferrox::Variant (Ferrox::String (model))).wasOk());
    auto& parameters = app.getParameters();
    parameters[173]->setValueNotifyingHost (0.9f); // "Cab1 Mic X Position"
    parameters[175]->setValueNotifyingHost (0.7f); // "Cab1 Mic Z Position"
}
} // namespace

TEST (FirstBlocks, ANewInstanceOrARestoredStatePlaysAtItsLevelFromTheFirstBlock)
{
    const juce::MemoryBlock state = defaultProgramState();
    constexpr float pickup = 0.02f;
    // Long enough for the slowest way in (a 200 ms fade once the responses are made).
    constexpr int measured = 3 * blocksPerSecond / 10;

    for (const bool offline : { true, false })
        for (const Start start : { Start::newInstance, Start::chosenBeforePreparing, Start::restoredBeforePreparing,
                 Start::restoredAfterPreparing })
        {
            const FirstBlocks c { start, offline };
            SCOPED_TRACE (testing::Message() << c);
            CorvexAudioApplication app;
            std::optional<HeldRenderer> held;
            if (!offline)
                held.emplace();
            app.setNonRealtime (offline);
            app.setPlayConfigDetails (2, 2, rate, blockSize);
            if (start != Start::newInstance)
                chooseOtherCabinets (app);
            if (start == Start::restoredBeforePreparing)
                app.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            app.prepareToPlay (rate, blockSize);
            if (start == Start::restoredAfterPreparing)
                app.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

            double phase = 0.0;
            const auto first = play (app, measured, pickup, phase);
            held.reset();
            play (app, 2 * blocksPerSecond, 0.0f, phase);
            const auto settled = play (app, measured, pickup, phase);

            ASSERT_GT (settled.back(), -60.0);
            double worst = 0.0;
            int worstBlock = 0;
            for (int b = 0; b < measured; ++b)
            {
                // Blocks that a distance delay keeps silent count as equal.
                constexpr double silent = -120.0;
                const double difference
                    = std::max (first[(std::size_t) b], silent) - std::max (settled[(std::size_t) b], silent);
                if (std::abs (difference) > std::abs (worst))
                    worst = difference, worstBlock = b;
            }
            EXPECT_LT (std::abs (worst), 0.1)
                << "block " << worstBlock << " is " << worst << " dB off its level after 2 s of silence";
        }
}
