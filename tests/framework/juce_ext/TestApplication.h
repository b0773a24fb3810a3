/*
 * Gives tests a running audio application without a plugin host: makeApplication() builds a
 * TestApplication on the fixture's descriptor and template program, prepared for 48 kHz and blocks
 * of 64 samples. A test binds controllers with setPresetBindings() or setGlobalBindings(), sends
 * MIDI through process() and reads the outcome from the counters, programValue() or hostValue().
 * What the audio side posts to the message thread needs dispatch() or dispatchUntil() before it
 * can be checked. HostListener records nothing until a test adds it to an application.
 */
#pragma once

#include "core/ApplicationDescriptor.h"
#include "core/File.h"
#include "core/JSON.h"
#include "framework/juce_ext/AudioApplication.h"
#include "programs/MidiLearnHandler.h"
#include "programs/Program.h"
#include "tests/support/TemporaryFolder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <string>
#include <vector>

namespace FerroxTest
{

/** A small application on the framework: it hands MIDI to the learn handler
    or the bindings, counts its hooks and reads taps from a settable clock. */
class TestApplication : public Ferrox::juce_ext::AudioApplication
{
public:
    explicit TestApplication (const Ferrox::AudioApplicationDescriptor* d) : AudioApplication (d) { }

    // Dereferences without a check, so the application needs a descriptor that is not null; the
    // fixture passes the address of its own member.
    const Ferrox::AudioApplicationDescriptor& getDescriptor() const override { return *descriptor; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    using AudioApplication::handleAsyncMessage;

    // Stands still until a test stores a new value, so the time between two taps is exact and does
    // not depend on how fast the test runs.
    std::atomic<std::int64_t> now { 0 };
    int programChanges = 0;
    int statesRestored = 0;
    int banksLoaded = 0;
    bool outputsWereClearWhenProcessing = false;
    std::vector<std::pair<std::string, std::string>> sessionApplied;
    std::function<Ferrox::Result (const Ferrox::String&, const Ferrox::Variant&)> metadataValidator;
    std::atomic<int> blocksProcessed { 0 };

protected:
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Looks at the channels past the inputs and keeps the answer for the latest block alone.
        // With 2 inputs and a buffer of 2 channels the loop starts at channel 2 and the flag is
        // true without a sample read; it takes more outputs than inputs to make it tell something.
        bool clear = true;
        for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                clear = clear && buffer.getSample (channel, i) == 0.0f;
        outputsWereClearWhenProcessing = clear;

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            // Asked again for each message, since learning may end within a block: the messages
            // after that point then go to the bindings.
            auto* handler = getMidiLearnHandler();
            if (handler != nullptr && handler->isLearning())
                forwardMidiToLearnHandler (message, true);
            else
                handleMidiMessage (message);
        }
        // Counted after the block's MIDI is handled. The relaxed order makes the count itself
        // exact but does not publish the plain fields to another thread.
        blocksProcessed.fetch_add (1, std::memory_order_relaxed);
    }

    std::int64_t getTapTime() const override { return now.load(); }
    void programChanged() override { ++programChanges; }
    void stateRestored() override { ++statesRestored; }
    void programBanksLoaded() override { ++banksLoaded; }

    void sessionMetadataApplied (const Ferrox::String& key, const Ferrox::Variant& value) override
    {
        sessionApplied.emplace_back (key.toStdString(), Ferrox::JSON::toString (value).toStdString());
    }

    Ferrox::Result validateMetadataValue (const Ferrox::String& key, const Ferrox::Variant& value) override
    {
        // An unset validator accepts every value; a test sets one to have values refused.
        return metadataValidator ? metadataValidator (key, value) : Ferrox::Result::success();
    }
};

/** Counts the parameter changes and gestures the host is told about. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
    std::vector<std::pair<int, float>> changes;
    // Begins and ends are counted apart, so that a gesture left open shows as a difference.
    int gestures = 0, gestureEnds = 0;
};

/** The parameter layout of the tests: "Gain", "Level", "Switch", "Mode",
    all 0..1 linear at 0.5, with metadata "Routing" and "MIDI Bindings". */
inline Ferrox::Program makeTemplateProgram()
{
    Ferrox::Program program ("Default", 4);
    const char* names[] = { "Gain", "Level", "Switch", "Mode" };
    // The index is the one hostValue() and programValue() take: "Level" is 1. The names, this
    // bound, the program's size and the descriptor's setNumParameters (4) have to change together.
    for (int i = 0; i < 4; ++i)
        program.addParameter (i, names[i], 0.5f, Ferrox::ParameterRange());
    program.addMetadata ("Routing", Ferrox::Variant ("Mono"));
    // Starts empty; the key has to match the one makeApplication() gives the learn handler.
    program.addMetadata ("MIDI Bindings", Ferrox::Variant());
    return program;
}

inline Ferrox::Variant parseJson (const std::string& text)
{
    Ferrox::Variant value;
    Ferrox::JSON::parse (Ferrox::String (text), value);
    return value;
}

/** A JUCE message thread on the test thread, private folders, and an
    application with the test layout, one "Default" bank and a MIDI learn
    handler. */
class ApplicationFixture
{
public:
    ApplicationFixture()
    {
        // Comes before the application is made, so that special folders it looks up are already
        // the private ones.
        folder.overrideSpecialFolders();
        descriptor.setName ("Test Application");
        descriptor.setNumParameters (4);
        application = makeApplication();
    }

    std::unique_ptr<TestApplication> makeApplication (const Ferrox::File& banksFolder = Ferrox::File())
    {
        auto app = std::make_unique<TestApplication> (&descriptor);
        app->registerParameters (templateProgram);
        app->loadProgramBanks (banksFolder, ".bank", "Default", templateProgram, true);
        // The number keeps applications of one fixture from sharing a file: the first gets
        // bindings-1.zvmb, the second bindings-2.zvmb.
        const auto bindingsFile = folder.getPath() / ("bindings-" + std::to_string (++numApplications) + ".zvmb");
        app->setMidiLearnHandler (std::make_unique<Ferrox::MidiLearnHandler> (
            templateProgram, Ferrox::String (bindingsFile.string()), "MIDI Bindings"));
        // The same 2 channels and 64 samples as the buffer in process().
        app->setPlayConfigDetails (2, 2, 48000.0, 64);
        app->prepareToPlay (48000.0, 64);
        app->applyCurrentProgram();
        return app;
    }

    /** Replaces the preset bindings with a document such as
        { "CC" : [ { "7" : "Level", "Min" : 0.2, "Max" : 0.8 } ] }. */
    static void setPresetBindings (TestApplication& app, const std::string& document)
    {
        // A failed ASSERT leaves this helper, not the test that called it; the test goes on with
        // the failure recorded.
        ASSERT_TRUE (app.getMidiLearnHandler()->readPresetBindings (parseJson (document)).wasOk()) << document;
    }

    static void setGlobalBindings (TestApplication& app, const std::string& document)
    {
        ASSERT_TRUE (app.getMidiLearnHandler()->readBindings (parseJson (document), false).wasOk()) << document;
    }

    /** One block of silence carrying the given MIDI messages. */
    static void process (TestApplication& app, std::initializer_list<juce::MidiMessage> messages)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        // Each message gets the next sample, which keeps the order given: three messages lie at 0,
        // 1 and 2. The block has room for 64 this way.
        int position = 0;
        for (const auto& message : messages)
            midi.addEvent (message, position++);
        app.processBlock (buffer, midi);
    }

    /** Lets the message loop deliver what the audio thread posted. */
    static void dispatch (int milliseconds = 60)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Lets the message loop run until the condition holds, for at most 10 s
        (a loaded machine or a sanitizer build may take a while). */
    template <typename Condition> static bool dispatchUntil (Condition condition)
    {
        // A condition that holds at once returns without any dispatch. Otherwise it is tested
        // between steps of 5 ms and once more at the end, so it must bear repeated calls.
        for (int waited = 0; !condition() && waited < 10000; waited += 5)
            dispatch (5);
        return condition();
    }

    static juce::MidiMessage cc (int number, int value)
    {
        return juce::MidiMessage::controllerEvent (1, number, value);
    }
    static juce::MidiMessage pc (int number) { return juce::MidiMessage::programChange (1, number); }

    static float hostValue (TestApplication& app, int index) { return app.getParameters()[index]->getValue(); }
    static float programValue (TestApplication& app, int index)
    {
        return app.getCurrentProgramIfAny()->getParameterValue (index);
    }

    // Members are destroyed from the last to the first: the application goes while the template
    // program, descriptor, folder and JUCE still exist. Keep it below them; an application a test
    // makes for itself must not outlive the fixture either.
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryFolder folder;
    Ferrox::AudioApplicationDescriptor descriptor;
    Ferrox::Program templateProgram = makeTemplateProgram();
    int numApplications = 0;
    std::unique_ptr<TestApplication> application;
};

} // namespace FerroxTest
