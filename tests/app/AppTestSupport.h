#pragma once

#include "app/CorvexAudioApplication.h"
#include "app/CorvexModuleFactory.h"
#include "app/CorvexModuleRegistry.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "tests/app/TestModels.h"
#include "tests/support/TemporaryFolder.h"
#include "ui/editor/CorvexModuleEditor.h"

#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <span>
#include <vector>

namespace FerroxTest
{

/** A test model for each of the nine models: mono models for the stompbox
    slots, amplifier-shaped ones for the amplifier slot, and for effects a
    stereo pair as processor 2. */
inline std::span<const CorvexModuleRegistration> getTestRegistrations()
{
    using namespace Corvex::Model;
    static const CorvexModuleRegistration registrations[] = {
        { DadiDaR7, &makeModuleInstance<DadiDaR7, CorvexModuleEditor, TestModel<9>> },
        { DizivoriDozuzeror, &makeModuleInstance<DizivoriDozuzeror, CorvexModuleEditor, TestModel<4>> },
        { ZivOroraVereva, &makeModuleInstance<ZivOroraVereva, CorvexModuleEditor, TestModel<4>> },
        { ZudodEdovez, &makeModuleInstance<ZudodEdovez, CorvexModuleEditor, TestAmpModel<26>> },
        { DriftwoodPurpleNightmare,
            &makeModuleInstance<DriftwoodPurpleNightmare, CorvexModuleEditor, TestAmpModel<25>> },
        { ZaraZoraver, &makeModuleInstance<ZaraZoraver, CorvexModuleEditor, TestAmpModel<10>> },
        { GraphicEq,
            &makeModuleInstance<GraphicEq, CorvexModuleEditor, TestModel<14>, CorvexStereoPair<TestModel<14>>> },
        { DigitalDelay,
            &makeModuleInstance<DigitalDelay, CorvexModuleEditor, TestModel<14>, CorvexStereoPair<TestModel<14>>> },
        { DigitalReverb,
            &makeModuleInstance<DigitalReverb, CorvexModuleEditor, TestModel<15>, CorvexStereoPair<TestModel<15>>> },
    };
    return registrations;
}

/** Special folders in a temporary folder, the models' resource archives
    (when asked for) and JUCE's message thread, for the whole test program. */
class AppEnvironment : public ::testing::Environment
{
public:
    explicit AppEnvironment (bool withArchives) : archives (withArchives) { }

    void SetUp() override
    {
        folder = std::make_unique<TemporaryFolder>();
        folder->overrideSpecialFolders();
        if (archives)
        {
            const auto resources = std::filesystem::path (std::getenv ("FERROX_COMMON_APPLICATION_DATA_DIR"))
                / "Varro/Mirelle/Oskel Varden/Resources";
            std::filesystem::create_directories (resources);
            // Names from fresh descriptors: the cached ones decide once whether they are installed.
            for (int m = 0; m < Corvex::Model::numModels; ++m)
                std::ofstream (
                    resources / (Corvex::Model::makeDescriptor (m, Ferrox::File())->name.toStdString() + ".rsc"))
                    << "rsc";
        }
        // No display: an X server another program runs may go away mid-test,
        // and X ends every client whose connection breaks.
        ::setenv ("DISPLAY", ":65535", 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        folder.reset();
    }

    static std::filesystem::path getBanksFolder()
    {
        return std::filesystem::path (std::getenv ("FERROX_DOCUMENTS_DIR")) / "Varro/Mirelle/Oskel Varden/Banks";
    }

private:
    bool archives;
    std::unique_ptr<TemporaryFolder> folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

/** Counts the application's events by type, on any thread. */
class EventRecorder : public Ferrox::MessageListener
{
public:
    explicit EventRecorder (CorvexAudioApplication& appToWatch) : app (appToWatch)
    {
        static_cast<Ferrox::MessageBroadcaster&> (app).addListener (this);
    }
    ~EventRecorder() override { static_cast<Ferrox::MessageBroadcaster&> (app).removeListener (this); }

    void handleMessage (Ferrox::MessageBroadcaster*, const Ferrox::MessageBroadcaster::Message& message) override
    {
        EXPECT_EQ (message.source, CorvexAudioApplication::messageSource);
        if (message.type >= 0 && message.type < 8)
            counts[static_cast<std::size_t> (message.type)].fetch_add (1);
        if (message.type == CorvexAudioApplication::moduleParameterEvent && message.payload != nullptr)
            lastIndex = static_cast<const CorvexAudioApplication::ModuleParameterChange*> (message.payload)->index;
    }

    int count (int type) const { return counts[static_cast<std::size_t> (type)].load(); }

    std::array<std::atomic<int>, 8> counts {};
    std::atomic<int> lastIndex { -1 };

private:
    CorvexAudioApplication& app;
};

/** Delivers what is posted to the message thread. */
inline void pumpMessages (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Lets the message loop run until the condition holds, for at most 10 s:
    what the audio thread posts is taken on a timer, which a busy machine
    may hold back. */
template <typename Condition> bool pumpMessagesUntil (Condition condition)
{
    for (int waited = 0; !condition() && waited < 10000; waited += 5)
        pumpMessages (5);
    return condition();
}

/** Lets the cabinets' background renderer catch up with a preparation:
    one silent block asks, then the renderer is waited for. */
inline void settle (CorvexAudioApplication& app)
{
    juce::AudioBuffer<float> silence (2, std::max (1, app.getBlockSize()));
    silence.clear();
    juce::MidiBuffer midi;
    app.processBlock (silence, midi);
    Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
}

/** An application over the test models, prepared like a host prepares it. */
inline std::unique_ptr<CorvexAudioApplication> makeApplication (double rate = 48000.0, int blockSize = 64,
    std::span<const CorvexModuleRegistration> registrations = getTestRegistrations())
{
    auto app = std::make_unique<CorvexAudioApplication> (registrations);
    app->setPlayConfigDetails (2, 2, rate, blockSize);
    app->prepareToPlay (rate, blockSize);
    settle (*app);
    return app;
}

/** Every slot but the cabinet's filled with the registered models: stompbox
    models in slots 0 to 3, an amplifier in slot 4, effects in slots 6 to 9,
    each kind in turn from the round's place in its list. False when a kind
    has no model or a slot refused its model. */
inline bool fillEverySlot (CorvexAudioApplication& app, int round = 0,
    std::span<const CorvexModuleRegistration> registrations = getModuleRegistrations())
{
    std::vector<Corvex::Model::Value> stompboxes, amplifiers, effects;
    for (const auto& registration : registrations)
    {
        const auto kind = getModuleKind (registration.model);
        auto& list = kind == CorvexModule::amplifier ? amplifiers : kind == CorvexModule::effect ? effects : stompboxes;
        list.push_back (registration.model);
    }
    if (stompboxes.empty() || amplifiers.empty() || effects.empty())
        return false;
    const auto pick = [round] (const std::vector<Corvex::Model::Value>& models, int k)
    { return models[static_cast<std::size_t> (round + k) % models.size()]; };
    auto& controller = app.getController();
    int refused = controller.setModule (pick (amplifiers, 0), 4) == nullptr ? 1 : 0;
    for (int k = 0; k < 4; ++k)
    {
        refused += controller.setModule (pick (stompboxes, k), k) == nullptr ? 1 : 0;
        refused += controller.setModule (pick (effects, k), 6 + k) == nullptr ? 1 : 0;
    }
    return refused == 0;
}

/** A sine into the first channels of the buffer. */
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double rate, float amplitude,
    int channels = 1, double* phase = nullptr)
{
    double p = phase != nullptr ? *phase : 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float x = amplitude * static_cast<float> (std::sin (p));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, c < channels ? x : 0.0f);
        p += 2.0 * 3.141592653589793 * frequency / rate;
    }
    if (phase != nullptr)
        *phase = p;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int first = 0)
{
    double sum = 0.0;
    for (int i = first; i < buffer.getNumSamples(); ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return std::sqrt (sum / std::max (1, buffer.getNumSamples() - first));
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

} // namespace FerroxTest
