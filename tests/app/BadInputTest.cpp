// Input samples no real signal has (not finite, or far beyond full scale)
// through the whole application with each amplifier of the build: the sound
// comes back at once and at its own level. Runs in the staged-data program
// (its environment stages the resource archives the real models need).
#include "app/CorvexAudioApplication.h"
#include "app/CorvexModuleRegistry.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "framework/ProcessorDispatch.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr int warmUp = 24064;
constexpr int badStart = warmUp + 12032;

struct BadInput
{
    const char* name;
    float value;
    int length;
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

const BadInput badInputs[] = {
    { "OneNaN", nan, 1 },
    { "OnePlusInfinity", inf, 1 },
    { "OneMinusInfinity", -inf, 1 },
    { "BurstAt3e38", 3e38f, 24000 },
    { "BurstAt1e15", 1e15f, 24000 },
};

std::vector<Corvex::Model::Value> amplifiers()
{
    std::vector<Corvex::Model::Value> models;
    for (const auto& registration : getModuleRegistrations())
        if (getModuleKind (registration.model) == CorvexModule::amplifier)
            models.push_back (registration.model);
    return models;
}

/** The application on the default program with the amplifier in its slot,
    prepared and with its cabinets rendered. */
std::unique_ptr<CorvexAudioApplication> makeRig (Corvex::Model::Value amplifier)
{
    auto app = std::make_unique<CorvexAudioApplication>();
    app->setPlayConfigDetails (2, 2, rate, blockSize);
    app->prepareToPlay (rate, blockSize);
    EXPECT_NE (app->getController().setModule (amplifier, Corvex::Slot::Amplifier), nullptr);
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    silence.clear();
    app->processBlock (silence, midi);
    Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
    return app;
}

/** A 220 Hz tone at 0.1 through the application, block by block, from
    sample `from` of the tone on, with the bad value in place of its samples
    from start on; the left output. */
std::vector<float> play (CorvexAudioApplication& app, int total, float bad, int start, int length, int from = 0)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const int t = from + done + i;
            float x = 0.1f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * t / rate));
            if (t >= start && t < start + length)
                x = bad;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        app.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    out.resize (static_cast<std::size_t> (total));
    return out;
}

double rmsDb (const std::vector<float>& x, int first, int count)
{
    double sum = 0.0;
    for (int i = first; i < first + count; ++i)
        sum += static_cast<double> (x[static_cast<std::size_t> (i)]) * x[static_cast<std::size_t> (i)];
    return 10.0 * std::log10 (sum / count + 1e-30);
}
} // namespace

TEST (BadInput, TheToneComesBackAtItsCleanLevelWithEveryAmplifier)
{
    int longest = 0;
    for (const auto& input : badInputs)
        longest = std::max (longest, input.length);
    // 0.1 s after the bad samples, for 0.1 s.
    const int delay = 4800;
    const int window = 4800;
    const int total = badStart + longest + delay + window;

    for (const auto amplifier : amplifiers())
    {
        auto clean = makeRig (amplifier);
        const auto reference = play (*clean, total, 0.0f, total, 0);
        for (const auto& input : badInputs)
        {
            auto app = makeRig (amplifier);
            const auto out = play (*app, total, input.value, badStart, input.length);
            const int first = badStart + input.length + delay;
            const double cleanLevel = rmsDb (reference, first, window);
            const double level = rmsDb (out, first, window);
            EXPECT_GT (cleanLevel, -40.0) << amplifier;
            EXPECT_NEAR (level, cleanLevel, 1.0) << input.name << " with amplifier " << amplifier;
            bool finite = true;
            for (const float v : out)
                finite = finite && std::isfinite (v);
            EXPECT_TRUE (finite) << input.name << " with amplifier " << amplifier;
        }
    }
}

namespace
{
/** Leaves a NaN in a stage's state, as a stage gone bad would: a sample that
    is not finite handed to it directly, past the input stage. */
void poisonRisingStage (CorvexAudioApplication& app)
{
    double in = std::numeric_limits<double>::quiet_NaN(), out[2];
    for (int channel = 0; channel < 2; ++channel)
        app.getChain().getOversampler().getUpsampler (0).upsample (channel, &in, out, 1);
}

void poisonStompbox (CorvexAudioApplication& app)
{
    double in = std::numeric_limits<double>::quiet_NaN(), out;
    auto* instance = app.getController().getModule (Corvex::Slot::Stompbox1);
    ASSERT_NE (instance, nullptr);
    for (auto* processor : { instance->getProcessor1(), instance->getProcessor2() })
        Ferrox::ProcessorDispatch::run<double> (*processor, Ferrox::ChannelMode::Mono, &in, nullptr, &out, nullptr, 1);
}
} // namespace

TEST (BadInput, AStageStateGoneBadBehindAFiniteOutputIsFoundAndReset)
{
    // An equaliser in front of the amplifier, switched on: its filters keep
    // what they are given, and the amplifier's input guard hides it.
    const struct
    {
        const char* name;
        void (*poison) (CorvexAudioApplication&);
    } stages[] = { { "OversamplerRisingStage", &poisonRisingStage }, { "Stompbox", &poisonStompbox } };

    const int total = badStart + 9600;
    for (const auto& stage : stages)
    {
        std::vector<float> outputs[2];
        for (int run = 0; run < 2; ++run)
        {
            auto app = makeRig (Corvex::Model::DriftwoodPurpleNightmare);
            auto* eq = app->getController().setModule (Corvex::Model::DadiDaR7, Corvex::Slot::Stompbox1);
            ASSERT_NE (eq, nullptr);
            for (auto* processor : { eq->getProcessor1(), eq->getProcessor2() })
                processor->setParameterValue (0, 1.0f);
            app->getParameters()[1]->setValueNotifyingHost (1.0f);
            // Up to the poisoning, then on.
            outputs[run] = play (*app, badStart, 0.0f, 0, 0);
            if (run == 1)
                stage.poison (*app);
            auto rest = play (*app, total - badStart, 0.0f, 0, 0, badStart);
            outputs[run].insert (outputs[run].end(), rest.begin(), rest.end());
        }
        // Two blocks on, for 0.1 s.
        const int first = badStart + 2 * blockSize;
        EXPECT_NEAR (rmsDb (outputs[1], first, 4800), rmsDb (outputs[0], first, 4800), 1.0) << stage.name;
    }
}
