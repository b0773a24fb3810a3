/*
 * Checks the holder one behaviour at a time on fake devices, with every block run on the test's
 * own thread. A test builds a holder over a settings object and a log, calls runBlock on the
 * current device and reads from the log what the processor received. Settings outlive the holders
 * made over them, so destroying one holder and building another acts as a quit and a new start.
 * Tests that run a table of cases give each case its own settings and log, so no case sees what
 * another left behind.
 */
#include "standalone/StandalonePluginHolder.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using Ferrox::juce_ext::StandalonePluginHolder;
using FerroxTest::FakeAudioDeviceType;
using FerroxTest::getFakeDevice;
using FerroxTest::makeTestFactories;
using FerroxTest::ProcessorLog;
using FerroxTest::programConfigurations;
using FerroxTest::TestProcessor;

namespace
{

// Keeps one JUCE initialiser alive for the whole run. GoogleTest calls SetUp before the first test
// and TearDown after the last, so JUCE neither starts during static initialisation nor lives on
// into static destruction.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ::setenv ("DISPLAY", ":65535", 1); // no window system needed
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Initialising this variable is what registers the environment, before main can run the tests.
// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

// The holder gets the address of settings, and factories from makeTestFactories capture their log
// by reference, so both must outlive the returned holder.
std::unique_ptr<StandalonePluginHolder> makeHolder (juce::PropertySet& settings, ProcessorLog& log,
    StandalonePluginHolder::Factories factories, juce::Array<StandalonePluginHolder::PluginInOuts> configurations)
{
    return std::make_unique<StandalonePluginHolder> (&settings, configurations, juce::String(), std::move (factories));
}

std::unique_ptr<StandalonePluginHolder> makeHolder (juce::PropertySet& settings, ProcessorLog& log)
{
    return makeHolder (settings, log, makeTestFactories (log), programConfigurations());
}

/** A holder of a test processor on the fake device, with the program's configurations. */
class StandaloneHolder : public ::testing::Test
{
protected:
    // Calling this again after the previous holder is gone models a restart with the saved
    // settings. The log is not cleared in between, so its counts add up over the holders of one
    // test.
    std::unique_ptr<StandalonePluginHolder> start() { return makeHolder (settings, log); }

    juce::PropertySet settings;
    ProcessorLog log;
};

} // namespace

// Configurations are ordered by inputs, then by outputs, and the first one decides how many
// channels the default device opens with. Given 2/2, 1/2 and 1/1, the order becomes 1/1, 1/2, 2/2
// and the device opens one input and one output. In the second case 0/2 comes first, so no input
// is open and no feedback loop is possible.
TEST_F (StandaloneHolder, SortsTheConfigurationsAndOpensTheDefaultDeviceWithTheFirst)
{
    struct Case
    {
        std::vector<std::pair<int, int>> given;
        std::vector<std::pair<int, int>> sorted;
        bool feedback;
        int deviceIns, deviceOuts;
    };
    const Case cases[] = {
        { { { 2, 2 }, { 1, 2 }, { 1, 1 } }, { { 1, 1 }, { 1, 2 }, { 2, 2 } }, true, 1, 1 },
        { { { 2, 2 }, { 0, 2 } }, { { 0, 2 }, { 2, 2 } }, false, 0, 2 },
        { { { 2, 2 }, { 2, 1 } }, { { 2, 1 }, { 2, 2 } }, true, 2, 1 },
    };
    for (const Case& c : cases)
    {
        juce::Array<StandalonePluginHolder::PluginInOuts> configurations;
        for (auto [ins, outs] : c.given)
            configurations.add ({ static_cast<std::int16_t> (ins), static_cast<std::int16_t> (outs) });

        juce::PropertySet caseSettings;
        ProcessorLog caseLog;
        auto holder = makeHolder (caseSettings, caseLog, makeTestFactories (caseLog), configurations);

        std::vector<std::pair<int, int>> sorted;
        for (const auto& configuration : holder->channelConfigurations)
            sorted.emplace_back (configuration.numIns, configuration.numOuts);
        EXPECT_EQ (sorted, c.sorted);
        EXPECT_EQ (holder->hasPotentialFeedbackLoop, c.feedback);
        auto* device = getFakeDevice (holder->deviceManager);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getNumActiveInputs(), c.deviceIns);
        EXPECT_EQ (device->getNumActiveOutputs(), c.deviceOuts);
    }
}

TEST_F (StandaloneHolder, MakesAStandaloneProcessorAt44100And512UntilADeviceStarts)
{
    {
        // No device at all: the program runs silent at the initial format.
        auto holder = makeHolder (settings, log,
            makeTestFactories (log, {}, FakeAudioDeviceType::install (juce::StringArray())), programConfigurations());
        // TestProcessor copies its wrapper type in its constructor, so the holder has to set the
        // type before it calls the factory.
        EXPECT_EQ (log.wrapperType.load(), static_cast<int> (juce::AudioProcessor::wrapperType_Standalone));
        EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (holder->processor->getSampleRate(), 44100.0);
        EXPECT_EQ (holder->processor->getBlockSize(), 512);
        EXPECT_TRUE (holder->isInputMuted());
    }
    {
        // This device offers a single rate and block size, both different from the initial 44100
        // and 512, so the logged values can only come from the device.
        auto holder = makeHolder (settings, log,
            makeTestFactories (log, {}, FakeAudioDeviceType::install ({ "Fake Device" }, { 48000.0 }, { 256 })),
            programConfigurations());
        getFakeDevice (holder->deviceManager)->runBlock (0.0f);
        EXPECT_EQ (log.preparedRate.load(), 48000.0);
        EXPECT_EQ (log.preparedBlockSize.load(), 256);
        // The log is shared with the holder above, so a count of 1 also shows that no block ran
        // there.
        EXPECT_EQ (log.blocks.load(), 1);
    }
    // Creating the processor leaves the next plug-in's type as it was.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ProcessorLog later;
    TestProcessor plain (later, {}, {});
    EXPECT_EQ (later.wrapperType.load(), static_cast<int> (juce::AudioProcessor::wrapperType_Undefined));
}

TEST_F (StandaloneHolder, MutedInputReachesTheProcessorAsExactZeroAndUnmutingTakesTheNextBlock)
{
    auto holder = start();
    auto& device = *getFakeDevice (holder->deviceManager);

    device.runBlock (0.5f);
    EXPECT_EQ (log.lastInputPeak.load(), 0.0f);
    device.runBlock (0.5f);
    EXPECT_EQ (log.lastInputPeak.load(), 0.0f);

    holder->muteInput = false; // no message loop turn in between
    device.runBlock (0.5f);
    EXPECT_EQ (log.lastInputPeak.load(), 0.5f);

    // Any value referring to it (the dialog's toggle does) mutes at once.
    juce::Value toggle;
    toggle.referTo (holder->muteInput);
    toggle = true;
    device.runBlock (0.5f);
    EXPECT_EQ (log.lastInputPeak.load(), 0.0f);

    // A restarted device (more inputs, a larger block) still gets silence.
    juce::AudioDeviceManager::AudioDeviceSetup setup = holder->deviceManager.getAudioDeviceSetup();
    setup.bufferSize = 512;
    // With the default flag left on, the device manager would pick the channels itself and ignore
    // the bits set below.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    ASSERT_TRUE (holder->deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    // The device is fetched again because a changed setup may put another object in the manager,
    // which would leave the earlier reference dangling.
    getFakeDevice (holder->deviceManager)->runBlock (0.25f);
    EXPECT_EQ (log.lastInputPeak.load(), 0.0f);
    holder->muteInput = false;
    getFakeDevice (holder->deviceManager)->runBlock (0.25f);
    EXPECT_EQ (log.lastInputPeak.load(), 0.25f);
}

// The number before the dot is the byte count, and each character after it carries six bits: three
// bytes need four characters, two bytes need three. Text without a valid count, or with a count of
// zero, must not reach setStateInformation at all.
TEST_F (StandaloneHolder, KeepsTheProcessorStateAsBase64AndLeavesBadTextAlone)
{
    {
        auto holder = start();
        EXPECT_EQ (log.stateRestores.load(), 0); // nothing saved yet
        holder->saveProcessorState();
        EXPECT_EQ (settings.getValue ("filterState"), "3.60G.");
    }
    struct Case
    {
        const char* text;           // null: no key
        std::vector<char> restored; // empty: not restored
    };
    const Case cases[] = {
        { "3.60G.", { '{', '}', '\0' } },
        { "2.60G", { '{', '}' } },
        { nullptr, {} },
        { "", {} },
        { "0.", {} },
        { "not base-64", {} },
    };
    for (const Case& c : cases)
    {
        juce::PropertySet caseSettings;
        if (c.text != nullptr)
            caseSettings.setValue ("filterState", c.text);
        ProcessorLog caseLog;
        auto holder = makeHolder (caseSettings, caseLog);
        // A case that expects no bytes also expects no call, so a restore with an empty chunk
        // would fail here.
        EXPECT_EQ (caseLog.stateRestores.load(), c.restored.empty() ? 0 : 1) << (c.text ? c.text : "(none)");
        EXPECT_EQ (caseLog.restoredState, c.restored) << (c.text ? c.text : "(none)");
        // A quit overwrites what failed to decode.
        holder->saveProcessorState();
        EXPECT_EQ (caseSettings.getValue ("filterState"), "3.60G.");
    }
}

TEST_F (StandaloneHolder, WritesTheDeviceSetupOnlyOnceOneWasChosenAndRestoresItAndTheMuting)
{
    // A start and an immediate quit: destroying the holder writes the settings. The device was
    // opened by default and not chosen, so the key exists but holds no setup.
    start().reset();
    EXPECT_TRUE (settings.containsKey ("audioSetup"));
    EXPECT_EQ (settings.getValue ("audioSetup"), "");
    // The fallback is the opposite of the expected value, here and in the later check of the same
    // key, so a missing key fails the test.
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));

    {
        auto holder = start();
        juce::AudioDeviceManager::AudioDeviceSetup setup = holder->deviceManager.getAudioDeviceSetup();
        setup.sampleRate = 48000.0;
        setup.bufferSize = 256;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.setRange (0, 2, true);
        // Passing true marks the setup as the user's choice; without it the device manager would
        // have no explicit setup to save.
        ASSERT_TRUE (holder->deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
        holder->muteInput = false;
    }
    const std::unique_ptr<juce::XmlElement> saved = settings.getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "Fake");
    EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));

    auto holder = start();
    auto& device = *getFakeDevice (holder->deviceManager);
    // These values differ from what a default start gives: the fake device's default block size is
    // 512, and the first configuration, 1/1, opens a single input.
    EXPECT_EQ (device.getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device.getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (device.getNumActiveInputs(), 2);
    EXPECT_FALSE (holder->isInputMuted());
    device.runBlock (0.5f);
    EXPECT_EQ (log.lastInputPeak.load(), 0.5f);

    // A saved device that is gone: the default device opens.
    holder.reset();
    // The previous holder was destroyed first, so its settings are written before this one reads
    // them. They still name "Fake Device", which the new device type does not list.
    holder = makeHolder (settings, log, makeTestFactories (log, {}, FakeAudioDeviceType::install ({ "Other Device" })),
        programConfigurations());
    ASSERT_NE (getFakeDevice (holder->deviceManager), nullptr);
    EXPECT_EQ (getFakeDevice (holder->deviceManager)->getName(), "Other Device");
}

TEST_F (StandaloneHolder, MidiHandedToThePlayerReachesProcessBlock)
{
    auto holder = start();
    auto& device = *getFakeDevice (holder->deviceManager);
    device.runBlock (0.0f);

    // The player's collector places messages by time stamps in seconds on this millisecond clock,
    // hence the factor 0.001.
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    holder->player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, 0.5f).withTimeStamp (now));
    holder->player.handleIncomingMidiMessage (
        nullptr, juce::MidiMessage::controllerEvent (1, 7, 100).withTimeStamp (now));
    // The log adds up events over blocks, so the test does not depend on which of the two blocks
    // delivers them.
    device.runBlock (0.0f);
    device.runBlock (0.0f);
    EXPECT_EQ (log.midiEvents.load(), 2);
}

// The limits start from the default configuration, 1/1, and grow to the main buses. A 2/2
// processor gives 1 to 2 inputs and outputs; one without an input bus still keeps the single input
// of the configuration; one with six outputs gives 1 to 6.
TEST_F (StandaloneHolder, OffersTheDefaultConfigurationWidenedToTheProcessorsMainBuses)
{
    struct Case
    {
        TestProcessor::Layout layout;
        StandalonePluginHolder::ChannelLimits expected;
    };
    const Case cases[] = {
        { { true, 2, 2 }, { 1, 2, 1, 2 } },
        { { true, 1, 1 }, { 1, 1, 1, 1 } },
        { { false, 0, 2 }, { 1, 1, 1, 2 } },
        { { true, 1, 6 }, { 1, 1, 1, 6 } },
    };
    for (const Case& c : cases)
    {
        juce::PropertySet caseSettings;
        ProcessorLog caseLog;
        auto holder
            = makeHolder (caseSettings, caseLog, makeTestFactories (caseLog, c.layout), programConfigurations());
        const StandalonePluginHolder::ChannelLimits limits = holder->getChannelLimits();
        EXPECT_EQ (limits.minInputs, c.expected.minInputs);
        EXPECT_EQ (limits.maxInputs, c.expected.maxInputs);
        EXPECT_EQ (limits.minOutputs, c.expected.minOutputs);
        EXPECT_EQ (limits.maxOutputs, c.expected.maxOutputs);
    }
}

TEST_F (StandaloneHolder, BlockCallbackAllocatesNothing)
{
    auto holder = start();
    auto& device = *getFakeDevice (holder->deviceManager);
    // This block stays uncounted because the fake device allocates its own buffers on the first
    // run.
    device.runBlock (0.5f);

    for (const bool muted : { true, false })
    {
        holder->muteInput = muted; // outside the count: the message thread's notification allocates
        FerroxTest::ScopedAllocationCounter counter;
        for (int i = 0; i < 5000; ++i)
            device.runBlock (0.5f);
        EXPECT_EQ (counter.getNumAllocations(), 0) << (muted ? "muted" : "unmuted");
        EXPECT_EQ (log.lastInputPeak.load(), muted ? 0.0f : 0.5f);
    }
    // One warm-up block plus two passes of 5000: muted blocks reach the processor too.
    EXPECT_EQ (log.blocks.load(), 10001);
}

// When the saved or default device fails, the holder goes on to the other types. With ALSA's
// "default" listed but failing to open, JACK's "system" is opened and nothing is printed. Only
// when every type fails is there a warning, giving a reason per type: a device that could not be
// opened, no device, or for JACK no running server.
TEST_F (StandaloneHolder, TriesTheDefaultDeviceOfEveryTypeAndSaysInOneLineWhenNoneOpens)
{
    using System = FakeAudioDeviceType::System;
    const char* const jackSetup
        = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>)";
    struct Case
    {
        const char* name;
        const char* savedSetup; // none: a first start
        std::vector<System> system;
        const char* opened;  // "<type>/<device>", none: no device
        const char* warning; // the console's one line on it
    };
    const Case cases[] = {
        { "JACK without a server", jackSetup, { { "ALSA", { "default" }, {} }, { "JACK", {}, {} } }, "ALSA/default",
            nullptr },
        { "a busy ALSA default", nullptr, { { "ALSA", { "default" }, { "default" } }, { "JACK", { "system" }, {} } },
            "JACK/system", nullptr },
        { "a gone ALSA device", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="gone"/>)",
            { { "ALSA", { "default" }, { "default" } }, { "JACK", { "system" }, {} } }, "JACK/system", nullptr },
        { "no device at all", jackSetup, { { "ALSA", { "default" }, { "default" } }, { "JACK", {}, {} } }, nullptr,
            "[WARN ] No audio device could be opened (ALSA: \"default\" could not be opened; JACK: no server running): "
            "choose one under Audio/MIDI Settings" },
        { "no device on a first start", nullptr, { { "ALSA", {}, {} }, { "JACK", {}, {} } }, nullptr,
            "[WARN ] No audio device could be opened (ALSA: no device; JACK: no server running): choose one under "
            "Audio/MIDI Settings" },
    };
    for (const Case& c : cases)
    {
        juce::PropertySet caseSettings;
        // The settings store the XML as text, so the parsed element may be freed at the end of
        // this statement.
        if (c.savedSetup != nullptr)
            caseSettings.setValue ("audioSetup", juce::parseXML (c.savedSetup).get());
        ProcessorLog caseLog;
        ::testing::internal::CaptureStdout();
        // Standard output is captured only around this construction, so the warning has to be
        // printed while the holder is being built.
        auto holder = makeHolder (caseSettings, caseLog,
            makeTestFactories (caseLog, {}, FakeAudioDeviceType::installTypes (c.system)), programConfigurations());
        const juce::StringArray warnings
            = FerroxTest::linesButProcessingNotes (::testing::internal::GetCapturedStdout());
        // Comparing the whole list also proves silence: a case that opens a device must print no
        // other line, and a failing one exactly one.
        EXPECT_EQ (warnings, c.warning != nullptr ? juce::StringArray (c.warning) : juce::StringArray()) << c.name;

        auto* device = holder->deviceManager.getCurrentAudioDevice();
        EXPECT_EQ (device != nullptr ? device->getTypeName() + "/" + device->getName() : juce::String(),
            juce::String (c.opened != nullptr ? c.opened : ""))
            << c.name;
        EXPECT_EQ (holder->isDeviceOpen(), c.opened != nullptr) << c.name;
        // Not the user's choice: the saved setup is what is written back.
        holder.reset();
        // A fallback must not replace the saved choice. With JACK saved and ALSA opened, the setup
        // still names JACK; with nothing saved and JACK opened as the fallback, it must not.
        EXPECT_EQ (caseSettings.getValue ("audioSetup").containsIgnoreCase ("JACK"),
            c.savedSetup != nullptr && juce::String (c.savedSetup).contains ("JACK"))
            << c.name;
    }
}
