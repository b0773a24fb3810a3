// Loads the built VST3 plug-in the way a host does, through JUCE's VST3
// hosting: scans the bundle, instantiates it, plays audio, moves its state
// into a second instance and opens its editor, which the X server's test
// input then clicks and drags as a user's mouse does.
#include "Vst3Playing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <map>
#include <memory>
#include <mutex>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef FERROX_VST3_BUNDLE
#error "the test needs the path of the built plug-in"
#endif

// XDisplay.cpp
/** Threads may call X; X errors are ignored. */
void ignoreXErrors();
/** A click of the first mouse button at that point of the screen, as the X
    server delivers a user's. */
bool clickOnScreen (int x, int y);
/** A press there, a move in steps and a release, with the first button. */
bool dragOnScreen (int fromX, int fromY, int toX, int toY);
/** The first button pressed there and held, the pointer moved with it held,
    and the button released where the pointer is. */
bool pressOnScreen (int x, int y);
bool moveOnScreen (int x, int y);
bool releaseOnScreen();
/** Two clicks there in quick succession. */
bool doubleClickOnScreen (int x, int y);
/** One notch of the wheel there, up or down. */
bool wheelOnScreen (int x, int y, bool up);
/** A click of the right button there with Ctrl held. */
bool controlRightClickOnScreen (int x, int y);
/** The keys of the text (digits, '.', '-'), then Return. */
bool typeOnScreen (const char* text);
/** The pixels of that part of the screen, row by row; empty without a display. */
std::vector<std::uint32_t> grabScreen (int x, int y, int width, int height);

namespace
{
class Vst3Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Like any host, it keeps X errors (of atoms a bare X server lacks)
        // from ending the process.
        ignoreXErrors();
        juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    }
    static void TearDownTestSuite()
    {
        delete juceInitialiser;
        juceInitialiser = nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, FERROX_VST3_BUNDLE);
        if (found.size() != 1)
        {
            ADD_FAILURE() << "the bundle holds " << found.size() << " plug-ins";
            return nullptr;
        }
        description = *found[0];
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static inline juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

/** The plug-in's VST3 component and audio processor, as a host holds them. */
struct Vst3Interfaces
{
    explicit Vst3Interfaces (juce::AudioPluginInstance& plugin)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        plugin.getExtensions (visitor);
        component = visitor.component;
        void* audioProcessor = nullptr;
        if (component != nullptr
            && component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, &audioProcessor) == Steinberg::kResultOk)
            processor = static_cast<Steinberg::Vst::IAudioProcessor*> (audioProcessor);
    }
    ~Vst3Interfaces()
    {
        if (processor != nullptr)
            processor->release();
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

/** A 220 Hz sine of peak 0.2 on the first input channel (the others
    silent), processed for a second through the VST3 interfaces with the
    host's own buffers; the peak of each output channel over its last half. */
std::vector<float> playThroughVst3 (Steinberg::Vst::IAudioProcessor& processor, int numInputs, int numOutputs)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    std::vector<std::vector<float>> inputs ((std::size_t) numInputs, std::vector<float> (blockSize));
    std::vector<std::vector<float>> outputs ((std::size_t) numOutputs, std::vector<float> (blockSize));
    std::vector<float*> inputPointers, outputPointers;
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = numInputs;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = numOutputs;
    outputBus.channelBuffers32 = outputPointers.data();
    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;

    std::vector<float> peaks ((std::size_t) numOutputs, 0.0f);
    double phase = 0.0;
    const int blocks = static_cast<int> (rate) / blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            for (auto& channel : inputs)
                channel[(std::size_t) i] = 0.0f;
            if (numInputs > 0)
                inputs[0][(std::size_t) i] = 0.2f * static_cast<float> (std::sin (phase));
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
        }
        if (processor.process (data) != Steinberg::kResultOk)
            ADD_FAILURE() << "process refused a block";
        if (b < blocks / 2)
            continue;
        for (int c = 0; c < numOutputs; ++c)
            for (const float y : outputs[(std::size_t) c])
                peaks[(std::size_t) c] = std::isfinite (y) ? std::max (peaks[(std::size_t) c], std::abs (y)) : INFINITY;
    }
    return peaks;
}

/** Runs the message loop until the condition holds; false when it still
    does not after the time. */
bool waitUntil (const std::function<bool()>& condition, int milliseconds = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

/** The plug-in's editor in a window of the host's, on the screen. */
struct ShownEditor
{
    explicit ShownEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~ShownEditor()
    {
        window.removeFromDesktop();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    /** As a host closes the plug-in's view: the editor goes while its
        window still shows, so the pointer leaves nothing the editor sees. */
    void closeEditor() { editor.reset(); }
    /** As a host opens the view again, in the same window. */
    void reopenEditor (juce::AudioPluginInstance& plugin)
    {
        editor.reset (plugin.createEditorIfNeeded());
        if (editor != nullptr)
            window.addAndMakeVisible (*editor);
    }

    /** A point of the 1600 x 900 design, on the screen: the editor shows the
        design scaled to its height, rounding halves to even as its layout does. */
    juce::Point<int> onScreen (int x, int y) const
    {
        const double s = editor->getHeight() / 900.0;
        const auto scaled = [s] (int v) { return static_cast<int> (std::nearbyint (s * v)); };
        return editor->localPointToGlobal (juce::Point<int> (scaled (x), scaled (y)));
    }
    /** The pixels of a part of the design, as the screen shows it. */
    std::vector<std::uint32_t> grab (juce::Rectangle<int> design) const
    {
        const auto topLeft = onScreen (design.getX(), design.getY());
        const auto bottomRight = onScreen (design.getRight(), design.getBottom());
        return grabScreen (topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y);
    }

    /** The same once the screen shows the editor painted there: no longer
        the unpainted screen's black and unchanged over 100 ms (a loaded
        machine paints late). */
    std::vector<std::uint32_t> grabPainted (juce::Rectangle<int> design) const
    {
        auto seen = grab (design);
        for (int i = 0; i < 50; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            auto now = grab (design);
            const bool painted = std::any_of (now.begin(), now.end(), [] (std::uint32_t p) { return p != 0; });
            if (painted && now == seen)
                break;
            seen = std::move (now);
        }
        return seen;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component window;
};

/** The plug-in's state as the host stores it, read as the plug-in's JSON:
    the component's chunk is the JSON text up to a NUL, the wrapper's own
    data follows. */
juce::var stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock chunk;
    if (component == nullptr || !chunk.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto* text = static_cast<const char*> (chunk.getData());
    const auto length = strnlen (text, chunk.getSize());
    return juce::JSON::parse (juce::String::fromUTF8 (text, static_cast<int> (length)));
}

/** A value of the session part of the plug-in's state. */
juce::var sessionValue (juce::AudioPluginInstance& plugin, const char* key)
{
    return stateOf (plugin)["Session Metadata"][key];
}

/** The model the current program has in a slot ("Amplifier", "Stompbox 1"...). */
juce::var slotModel (juce::AudioPluginInstance& plugin, const char* slot)
{
    return stateOf (plugin)["Metadata"][slot]["Model"];
}

/** A bank file in the plug-in's banks folder for as long as it lives. */
struct BankFile
{
    BankFile (const char* name, const char* text)
        : file (juce::File (juce::String (std::getenv ("FERROX_DOCUMENTS_DIR")))
                    .getChildFile ("Varro/Mirelle/Oskel Varden/Banks")
                    .getChildFile (name))
    {
        written = file.getParentDirectory().createDirectory() && file.replaceWithText (text);
    }
    ~BankFile() { file.deleteFile(); }

    juce::File file;
    bool written = false;
};

/** The default bank of one program: the second amplifier, its gain at 0.25. */
std::unique_ptr<BankFile> zoraverBank()
{
    return std::make_unique<BankFile> ("Zoraver Test.bank",
        R"({ "Name" : "Zoraver Test", "Application" : { "Name" : "Varro Mirelle - Oskel Varden" },
        "Programs" : [ { "Name" : "Zoraver", "Parameters" : [ { "Output Level" : 0.5 } ],
                         "Metadata" : { "Amplifier" : { "Model" : "Zara Zoraver", "Name" : "Zara Zoraver",
                             "Parameters" : [ { "Status" : 1.0 }, { "Gain" : 0.25 } ] } } } ],
        "Default Program" : 0 })");
}

/** What the plug-in tells its component handler, as JUCE's host context
    passes it on to the hosted instance's parameters: beginEdit as the start
    of a gesture, performEdit as a value, endEdit as the end of the gesture. */
class EditRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit EditRecorder (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }
    ~EditRecorder() override
    {
        if (!attached)
            return;
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    /** The instance goes with its parameters: they are left alone from here,
        and what they send until they go is still recorded. */
    void outliveThePlugin() { attached = false; }

    struct Call
    {
        char kind; // 'b'egin, 'p'erform, 'e'nd
        int parameter;
    };

    /** Waits until the gesture on the parameter has ended (and a little
        longer, for anything that follows), then hands the calls over. */
    std::vector<Call> takeAfterEndOf (int parameter)
    {
        waitUntil (
            [&]
            {
                return std::any_of (calls.begin(), calls.end(),
                    [parameter] (const Call& c) { return c.kind == 'e' && c.parameter == parameter; });
            },
            3000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        return std::exchange (calls, {});
    }

    /** "b", "p" and "e" for each call on the parameter, "?" for a call on
        any other: a gesture reads "bp...pe". */
    static std::string sequence (const std::vector<Call>& calls, int parameter)
    {
        std::string text;
        for (const auto& c : calls)
            text += c.parameter == parameter ? c.kind : '?';
        return text;
    }

    /** What a host would find wrong in the calls: on a parameter, a value
        outside a gesture on it, a gesture begun while one is open or ended
        while none is, one left open. Empty when nothing is. Values may be
        left out (a host reads the values of a state it restores itself,
        outside gestures). */
    static std::string faults (const std::vector<Call>& calls, bool values = true)
    {
        std::map<int, int> open;
        std::set<std::pair<int, std::string>> found;
        for (const auto& c : calls)
        {
            auto& depth = open[c.parameter];
            if (c.kind == 'b')
            {
                if (depth > 0)
                    found.insert ({ c.parameter, "begun while open" });
                ++depth;
            }
            else if (c.kind == 'e')
            {
                if (depth == 0)
                    found.insert ({ c.parameter, "ended while not open" });
                else
                    --depth;
            }
            else if (values && depth == 0)
                found.insert ({ c.parameter, "a value outside a gesture" });
        }
        for (const auto& [parameter, depth] : open)
            if (depth > 0)
                found.insert ({ parameter, "left open" });
        std::string text;
        for (const auto& [parameter, what] : found)
            text += std::to_string (parameter) + " " + what + "; ";
        return text;
    }

    /** How many parameters took a value. */
    static int edited (const std::vector<Call>& calls)
    {
        std::set<int> parameters;
        for (const auto& c : calls)
            if (c.kind == 'p')
                parameters.insert (c.parameter);
        return static_cast<int> (parameters.size());
    }

    const std::vector<Call>& getCalls() const { return calls; }
    void clear() { calls.clear(); }

private:
    void parameterValueChanged (int index, float) override { calls.push_back ({ 'p', index }); }
    void parameterGestureChanged (int index, bool starting) override
    {
        calls.push_back ({ starting ? 'b' : 'e', index });
    }

    juce::AudioPluginInstance& plugin;
    std::vector<Call> calls;
    bool attached = true;
};

/** The value a knob's drag upwards gives: its slider takes 250 of its own
    pixels for the whole range, and the knob is drawn at a scale (its own
    pixels are the editor's scaled by that). */
float afterDragUp (float start, int screenPixels, double drawnScale)
{
    return static_cast<float> (start + screenPixels / drawnScale / 250.0);
}
} // namespace

TEST_F (Vst3Host, LoadsPlaysAndRestoresItsState)
{
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (description.name, "Varro Mirelle - Oskel Varden");
    EXPECT_EQ (description.manufacturerName, "Varro Mirelle");
    EXPECT_EQ (description.pluginFormatName, "VST3");

    // The product's 193 parameters come first; the VST3 wrapper adds its
    // bypass and the parameters that carry MIDI controllers to the plug-in.
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 193);
    EXPECT_EQ (parameters[0]->getName (100), "Noise Gate Threshold");
    EXPECT_EQ (parameters[7]->getName (100), "SBX1 P3");
    EXPECT_EQ (parameters[100]->getName (100), "AMP P48");
    EXPECT_EQ (parameters[192]->getName (100), "Output Level");
    EXPECT_EQ (parameters[7]->getText (0.5f, 100), "0.50 ");
    int own = 0;
    for (auto* parameter : parameters)
        if (!parameter->getName (100).startsWith ("MIDI CC ") && parameter->getName (100) != "Bypass")
            ++own;
    EXPECT_EQ (own, 193);

    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    const double peak = playSine (*plugin, 10.0);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 1e-3);

    // State into a fresh instance, twice in a row.
    parameters[192]->setValueNotifyingHost (0.25f);
    parameters[174]->setValueNotifyingHost (0.75f);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = instantiate();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (int i = 0; i < 193; ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), parameters[i]->getValue(), 1e-6f) << i;
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (restored.toString(), state.toString());

    plugin->releaseResources();
    second->releaseResources();
}

TEST_F (Vst3Host, TheManualSaysWhichParametersAndProgramsTheHostLists)
{
    const auto manual = juce::File (FERROX_USER_MANUAL_SOURCE).loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty());
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);

    int automatable = 0;
    for (auto* parameter : plugin->getParameters())
        automatable += parameter->isAutomatable() ? 1 : 0;
    EXPECT_TRUE (manual.contains ("The host lists " + juce::String (automatable)
        + " automatable parameters: the plug-in's 193 and the bypass switch"))
        << automatable << " automatable parameters";
    // One program of the plug-in's own gives the host no program list.
    EXPECT_EQ (plugin->getNumPrograms(), 0);
    EXPECT_TRUE (manual.contains ("The host's own preset browser lists no presets of the plug-in"));
}

// A host asks for an arrangement with setBusArrangements and, when the
// plug-in refuses it, falls back to the plug-in's own; then it hands the
// plug-in its buffers. Some hosts hand a mono track's input as two channels
// whatever the arrangement says.
TEST_F (Vst3Host, EveryArrangementIsPlayedOrRefusedForOneThatIs)
{
    using namespace Steinberg::Vst;
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    const Vst3Interfaces vst3 (*plugin);
    ASSERT_NE (vst3.component, nullptr);
    ASSERT_NE (vst3.processor, nullptr);

    // Hosts that honour the buses' defaults give it audio channels.
    for (const BusDirection direction : { kInput, kOutput })
    {
        BusInfo info {};
        ASSERT_EQ (vst3.component->getBusInfo (kAudio, direction, 0, info), Steinberg::kResultOk);
        EXPECT_NE (info.flags & BusInfo::kDefaultActive, 0u) << direction;
    }

    struct Case
    {
        const char* name;
        SpeakerArrangement input;
        SpeakerArrangement output;
        bool inputActive;
        int hostInputChannels; // what the host hands; -1: as agreed
    };
    const Case cases[] = {
        { "mono to mono", SpeakerArr::kMono, SpeakerArr::kMono, true, -1 },
        { "mono to stereo", SpeakerArr::kMono, SpeakerArr::kStereo, true, -1 },
        { "stereo to stereo", SpeakerArr::kStereo, SpeakerArr::kStereo, true, -1 },
        { "input bus off", SpeakerArr::kStereo, SpeakerArr::kStereo, false, -1 },
        { "mono track handed two channels", SpeakerArr::kMono, SpeakerArr::kStereo, true, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (vst3.component->activateBus (kAudio, kInput, 0, c.inputActive ? 1 : 0), Steinberg::kResultOk);
        ASSERT_EQ (vst3.component->activateBus (kAudio, kOutput, 0, 1), Steinberg::kResultOk);
        SpeakerArrangement input = c.input, output = c.output;
        const bool accepted = vst3.processor->setBusArrangements (&input, 1, &output, 1) == Steinberg::kResultTrue;
        SpeakerArrangement agreedInput = 0, agreedOutput = 0;
        ASSERT_EQ (vst3.processor->getBusArrangement (kInput, 0, agreedInput), Steinberg::kResultOk);
        ASSERT_EQ (vst3.processor->getBusArrangement (kOutput, 0, agreedOutput), Steinberg::kResultOk);
        if (accepted)
        {
            EXPECT_EQ (agreedInput, c.input);
            EXPECT_EQ (agreedOutput, c.output);
        }
        const int numInputs
            = c.hostInputChannels >= 0 ? c.hostInputChannels : SpeakerArr::getChannelCount (agreedInput);
        const int numOutputs = SpeakerArr::getChannelCount (agreedOutput);
        ASSERT_GE (numOutputs, 1);

        ProcessSetup setup { kRealtime, kSample32, 512, 48000.0 };
        ASSERT_EQ (vst3.processor->setupProcessing (setup), Steinberg::kResultOk);
        ASSERT_EQ (vst3.component->setActive (1), Steinberg::kResultOk);
        vst3.processor->setProcessing (1);
        const auto peaks = playThroughVst3 (*vst3.processor, numInputs, numOutputs);
        vst3.processor->setProcessing (0);
        vst3.component->setActive (0);

        for (int channel = 0; channel < numOutputs; ++channel)
        {
            const float peak = peaks[(std::size_t) channel];
            EXPECT_TRUE (std::isfinite (peak)) << channel;
            if (c.inputActive)
                EXPECT_GT (peak, 0.01f) << "output " << channel << (accepted ? ", accepted" : ", refused");
            else
                EXPECT_LT (peak, 1e-4f) << "output " << channel;
        }
    }
}

TEST_F (Vst3Host, OpensAndClosesItsEditor)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    ShownEditor shown (*plugin);
    ASSERT_NE (shown.editor, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_GT (shown.editor->getWidth(), 0);
}

TEST_F (Vst3Host, AClickOnNextPresetChangesTheHostsParameters)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    // A bank of two presets that differ in their output level.
    const BankFile bank ("Host Test.bank",
        R"({ "Name" : "Host Test", "Application" : { "Name" : "Varro Mirelle - Oskel Varden" },
        "Programs" : [ { "Name" : "A Quiet", "Parameters" : [ { "Output Level" : 0.25 } ] },
                       { "Name" : "B Loud", "Parameters" : [ { "Output Level" : 0.75 } ] } ],
        "Default Program" : 0 })");
    ASSERT_TRUE (bank.written);

    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    auto* level = plugin->getParameters()[192];
    ShownEditor shown (*plugin);
    ASSERT_NE (shown.editor, nullptr);
    EXPECT_EQ (shown.editor->getWidth(), 1200);
    EXPECT_NEAR (level->getValue(), 0.25f, 1e-6f);
    ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));

    // "Next Preset" is centred on (488, 54) of the design.
    const auto next = shown.onScreen (488, 54);
    ASSERT_TRUE (clickOnScreen (next.x, next.y));
    EXPECT_TRUE (waitUntil ([&] { return std::abs (level->getValue() - 0.75f) < 1e-6f; })) << level->getValue();
}

TEST_F (Vst3Host, ClicksOnTheViewButtonsSwitchTheEditorsView)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    ShownEditor shown (*plugin);
    ASSERT_NE (shown.editor, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));
    ASSERT_EQ (sessionValue (*plugin, "ActiveView"), juce::var ("Amp"));

    // The footer's buttons sit at x = 480 + 160 b, y = 830 of the design:
    // tuner, the four sections, MIDI settings. A section's button shows its
    // view; the view is part of the session the host keeps. What lies
    // between the header and the footer changes with it.
    const juce::Rectangle<int> viewArea (0, 130, 1600, 620);
    struct Case
    {
        int x;
        const char* view;
    };
    const Case cases[] = { { 640, "Stomps" }, { 960, "Cab" }, { 1120, "Effects" }, { 800, "Amp" } };
    auto before = shown.grab (viewArea);
    ASSERT_FALSE (before.empty());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        const auto button = shown.onScreen (c.x, 830);
        ASSERT_TRUE (clickOnScreen (button.x, button.y));
        EXPECT_TRUE (waitUntil ([&] { return sessionValue (*plugin, "ActiveView") == juce::var (c.view); }))
            << sessionValue (*plugin, "ActiveView").toString();
        EXPECT_TRUE (waitUntil ([&] { return shown.grab (viewArea) != before; }));
        before = shown.grab (viewArea);
    }

    // A click on the shown section's button switches the section off and on
    // (host parameter 2 for the amplifier).
    auto* amplifierStatus = plugin->getParameters()[2];
    ASSERT_GE (amplifierStatus->getValue(), 0.5f);
    const auto amplifier = shown.onScreen (800, 830);
    ASSERT_TRUE (clickOnScreen (amplifier.x, amplifier.y));
    EXPECT_TRUE (waitUntil ([&] { return amplifierStatus->getValue() < 0.5f; }));
    ASSERT_TRUE (clickOnScreen (amplifier.x, amplifier.y));
    EXPECT_TRUE (waitUntil ([&] { return amplifierStatus->getValue() >= 0.5f; }));
    EXPECT_EQ (sessionValue (*plugin, "ActiveView"), juce::var ("Amp"));

    // The tuner and MIDI settings buttons open their pop-ups, modal, over the
    // middle of the view; a pop-up closes with the button in its top right
    // corner: the tuner's 1000 x 331 at 24 from its edges, the MIDI
    // settings' 900 x 780 at 20, each centred on (800, 450).
    struct PopUp
    {
        int button;
        juce::Point<int> close;
    };
    const PopUp popUps[] = { { 480, { 300 + 1000 - 24, 450 - 331 / 2 + 24 } }, { 1280, { 350 + 900 - 20, 60 + 20 } } };
    const juce::Rectangle<int> middle (500, 300, 600, 300);
    for (const auto& p : popUps)
    {
        SCOPED_TRACE (p.button);
        const auto closed = shown.grab (middle);
        const auto button = shown.onScreen (p.button, 830);
        ASSERT_TRUE (clickOnScreen (button.x, button.y));
        EXPECT_TRUE (waitUntil ([&] { return shown.grab (middle) != closed; }));
        const auto close = shown.onScreen (p.close.x, p.close.y);
        ASSERT_TRUE (clickOnScreen (close.x, close.y));
        EXPECT_TRUE (waitUntil ([&] { return shown.grab (middle) == closed; }));
    }
}

TEST_F (Vst3Host, ADragOnTheOutputKnobChangesTheHostsOutputLevel)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    auto* level = plugin->getParameters()[192];
    ShownEditor shown (*plugin);
    ASSERT_NE (shown.editor, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));

    // The output knob: centred on (1440, 830) of the design, drawn at 0.55.
    const float start = level->getValue();
    const auto knob = shown.onScreen (1440, 830);
    ASSERT_TRUE (dragOnScreen (knob.x, knob.y, knob.x, knob.y - 30));
    const float expected = afterDragUp (start, 30, 0.55);
    EXPECT_TRUE (waitUntil ([&] { return std::abs (level->getValue() - expected) < 0.02f; }))
        << start << " -> " << level->getValue() << ", expected " << expected;
    ASSERT_TRUE (dragOnScreen (knob.x, knob.y, knob.x, knob.y + 30));
    EXPECT_TRUE (waitUntil ([&] { return std::abs (level->getValue() - start) < 0.02f; }))
        << level->getValue() << ", expected " << start;
}

TEST_F (Vst3Host, ADragOnAnAmplifierKnobChangesItsHostParameter)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    // A preset with the second amplifier, its gain at 0.25.
    const auto bank = zoraverBank();
    ASSERT_TRUE (bank->written);

    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    // The amplifier slot's controls follow host parameter 53; its gain is the second.
    auto* gain = plugin->getParameters()[54];
    EXPECT_NEAR (gain->getValue(), 0.25f, 1e-6f);
    ShownEditor shown (*plugin);
    ASSERT_NE (shown.editor, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));
    ASSERT_EQ (sessionValue (*plugin, "ActiveView"), juce::var ("Amp"));

    // The panel fills the amplifier view; its gain knob is centred on
    // (989, 613) of the design, drawn at 0.45.
    const auto knob = shown.onScreen (989, 613);
    ASSERT_TRUE (dragOnScreen (knob.x, knob.y, knob.x, knob.y - 30));
    const float expected = afterDragUp (0.25f, 30, 0.45);
    EXPECT_TRUE (waitUntil ([&] { return std::abs (gain->getValue() - expected) < 0.02f; }))
        << gain->getValue() << ", expected " << expected;
}

// Each user action on an editor control reaches the host as one edit of its
// parameter, beginEdit, performEdit as often as the value moves, endEdit:
// so the host's touch automation sees it and its undo takes it back whole.
// The two presses of a double-click are edits of their own that set nothing.
TEST_F (Vst3Host, EveryUserActionOnAControlIsOneEditOfItsParameter)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    const auto bank = zoraverBank();
    ASSERT_TRUE (bank->written);

    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    ShownEditor shown (*plugin);
    ASSERT_NE (shown.editor, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));
    ASSERT_EQ (sessionValue (*plugin, "ActiveView"), juce::var ("Amp"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EditRecorder recorder (*plugin);

    // The amplifier's gain knob (host parameter 54) at (989, 613) of the
    // design, its HOT MOD GAIN switch (60) at (517, 613); the footer's
    // output knob (192) at (1440, 830).
    const auto gain = shown.onScreen (989, 613);
    const auto hotModGain = shown.onScreen (517, 613);
    const auto output = shown.onScreen (1440, 830);
    struct Case
    {
        const char* action;
        int parameter;
        std::function<bool()> act;
        float expected; // the value after; NAN: any other than before
        const char* edits = "bp+e";
    };
    const Case cases[] = {
        { "drag on the gain knob", 54, [&] { return dragOnScreen (gain.x, gain.y, gain.x, gain.y - 30); },
            afterDragUp (0.25f, 30, 0.45) },
        { "wheel on the gain knob", 54, [&] { return wheelOnScreen (gain.x, gain.y, false); }, NAN },
        { "typed gain", 54,
            [&]
            {
                if (!controlRightClickOnScreen (gain.x, gain.y))
                    return false;
                juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
                return typeOnScreen ("2");
            },
            0.2f },
        { "double-click on the gain knob", 54, [&] { return doubleClickOnScreen (gain.x, gain.y); }, NAN, "(be)*bp+e" },
        { "click on the HOT MOD GAIN switch", 60, [&] { return clickOnScreen (hotModGain.x, hotModGain.y); }, NAN },
        { "typed output level", 192,
            [&]
            {
                if (!controlRightClickOnScreen (output.x, output.y))
                    return false;
                juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
                return typeOnScreen ("6");
            },
            0.625f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        auto* parameter = plugin->getParameters()[c.parameter];
        const float before = parameter->getValue();
        recorder.clear();
        ASSERT_TRUE (c.act());
        const auto calls = recorder.takeAfterEndOf (c.parameter);
        const auto sequence = EditRecorder::sequence (calls, c.parameter);
        EXPECT_TRUE (std::regex_match (sequence, std::regex (c.edits))) << sequence;
        if (std::isnan (c.expected))
            EXPECT_NE (parameter->getValue(), before);
        else
            EXPECT_NEAR (parameter->getValue(), c.expected, 0.02f) << before;
    }
}

namespace
{
/** A click at a point of the editor's 1600 x 900 design. */
bool clickOn (const ShownEditor& shown, int x, int y)
{
    const auto point = shown.onScreen (x, y);
    return clickOnScreen (point.x, point.y);
}
} // namespace

// What the editor changes in the module slots reaches the host as edits
// inside gestures on every parameter it sets, so that a host writing
// automation groups them and its edits stay in step with the editor's undo.
TEST_F (Vst3Host, AModuleChangeReachesTheHostInsideAGestureOnEveryParameterItSets)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    // The default program: the first amplifier, three stompboxes. The
    // amplifier view's model button is at (800, 236) of the design; its
    // selector lists the amplifiers by name, a card 180 high each from 130
    // down, the second card the third amplifier. Undo and redo sit at (546,
    // 54) and (590, 54). In the stompbox view each column's swap button is
    // 126 left of its centre (266 + 533 k) at 140: two swaps move a module.
    const auto chooseAmplifier = [] (ShownEditor& shown)
    {
        if (!clickOn (shown, 800, 236))
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        return clickOn (shown, 800, 400);
    };
    const auto amplifierIs = [] (juce::AudioPluginInstance& plugin, const char* model)
    { return waitUntil ([&] { return slotModel (plugin, "Amplifier") == juce::var (model); }, 3000); };
    struct Case
    {
        const char* action;
        std::function<bool (ShownEditor&, juce::AudioPluginInstance&)> prepare;
        std::function<bool (ShownEditor&)> act;
        const char* amplifierAfter; // null: not the amplifier's
    };
    const Case cases[] = {
        { "model change", nullptr, chooseAmplifier, "Zara Zoraver" },
        { "its undo",
            [&] (ShownEditor& shown, juce::AudioPluginInstance& plugin)
            { return chooseAmplifier (shown) && amplifierIs (plugin, "Zara Zoraver"); },
            [] (ShownEditor& shown) { return clickOn (shown, 546, 54); }, "Driftwood Purple Nightmare" },
        { "its redo",
            [&] (ShownEditor& shown, juce::AudioPluginInstance& plugin)
            {
                return chooseAmplifier (shown) && amplifierIs (plugin, "Zara Zoraver") && clickOn (shown, 546, 54)
                    && amplifierIs (plugin, "Driftwood Purple Nightmare");
            },
            [] (ShownEditor& shown) { return clickOn (shown, 590, 54); }, "Zara Zoraver" },
        { "slot move",
            [] (ShownEditor& shown, juce::AudioPluginInstance&)
            {
                const bool clicked = clickOn (shown, 640, 830);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
                return clicked;
            },
            [] (ShownEditor& shown)
            {
                if (!clickOn (shown, 140, 140))
                    return false;
                juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
                return clickOn (shown, 673, 140);
            },
            nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        auto plugin = instantiate();
        ASSERT_NE (plugin, nullptr);
        ShownEditor shown (*plugin);
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        const auto stompboxes = [&]
        { return slotModel (*plugin, "Stompbox 1").toString() + ", " + slotModel (*plugin, "Stompbox 2").toString(); };
        const auto stompboxesBefore = stompboxes();
        if (c.prepare != nullptr)
            ASSERT_TRUE (c.prepare (shown, *plugin));

        EditRecorder recorder (*plugin);
        ASSERT_TRUE (c.act (shown));
        if (c.amplifierAfter != nullptr)
            // One undo step takes the whole module change back, one redo brings it again.
            EXPECT_TRUE (amplifierIs (*plugin, c.amplifierAfter)) << slotModel (*plugin, "Amplifier").toString();
        else
            EXPECT_TRUE (waitUntil ([&] { return stompboxes() != stompboxesBefore; }, 3000)) << stompboxes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        const auto& calls = recorder.getCalls();
        EXPECT_GE (EditRecorder::edited (calls), 4);
        EXPECT_EQ (EditRecorder::faults (calls), "");
    }
}

// A gesture a press opens ends however the press ends: at the release, and
// at once when the host closes the editor during the drag, changes the
// program or deletes the instance. The press itself begins it, moved or
// not, so that the host's touch automation holds the parameter while the
// player holds the knob.
TEST_F (Vst3Host, EveryGestureAPressOpensEndsHoweverThePressEnds)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    // The second amplifier's gain knob (host parameter 54) at (989, 613) of
    // the design, in a panel; the footer's output knob (192) at (1440, 830).
    const auto bank = zoraverBank();
    ASSERT_TRUE (bank->written);
    struct Context
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<ShownEditor> shown;
        std::unique_ptr<EditRecorder> recorder;
        juce::MemoryBlock state;
    };
    enum Ending
    {
        release,
        editorClosed,
        programChanged,
        instanceDeleted
    };
    struct Case
    {
        const char* action;
        int parameter;
        juce::Point<int> knob;
        bool moved;
        Ending ending;
    };
    const Case cases[] = {
        { "a press held without a move on the output knob", 192, { 1440, 830 }, false, release },
        { "a press held without a move on a panel's knob", 54, { 989, 613 }, false, release },
        { "the editor closed during a drag of the output knob", 192, { 1440, 830 }, true, editorClosed },
        { "the editor closed during a drag of a panel's knob", 54, { 989, 613 }, true, editorClosed },
        { "a program change during a drag", 54, { 989, 613 }, true, programChanged },
        { "the instance deleted during a drag", 54, { 989, 613 }, true, instanceDeleted },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        Context context;
        context.plugin = instantiate();
        ASSERT_NE (context.plugin, nullptr);
        context.plugin->getStateInformation (context.state);
        context.shown = std::make_unique<ShownEditor> (*context.plugin);
        ASSERT_NE (context.shown->editor, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return context.shown->editor->isShowing(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        context.recorder = std::make_unique<EditRecorder> (*context.plugin);
        auto& recorder = *context.recorder;
        const auto sequence = [&]
        {
            auto calls = recorder.getCalls();
            std::erase_if (calls, [&c] (const EditRecorder::Call& call) { return call.parameter != c.parameter; });
            return EditRecorder::sequence (calls, c.parameter);
        };

        const auto knob = context.shown->onScreen (c.knob.x, c.knob.y);
        ASSERT_TRUE (pressOnScreen (knob.x, knob.y));
        if (c.moved)
            for (int step = 1; step <= 4; ++step)
                ASSERT_TRUE (moveOnScreen (knob.x, knob.y - 5 * step));
        // Held: the gesture is open.
        EXPECT_TRUE (waitUntil ([&] { return sequence().find ('b') != std::string::npos; }, 3000)) << sequence();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (sequence().find ('e'), std::string::npos) << sequence();

        switch (c.ending)
        {
        case release:
            break;
        case editorClosed:
            context.shown->closeEditor();
            break;
        case programChanged:
            context.plugin->setStateInformation (context.state.getData(), static_cast<int> (context.state.getSize()));
            break;
        case instanceDeleted:
            context.shown->closeEditor();
            context.shown.reset();
            recorder.outliveThePlugin();
            context.plugin.reset();
            break;
        }
        const auto ended = [&] { return waitUntil ([&] { return sequence().find ('e') != std::string::npos; }, 3000); };
        // Ended before the button comes up, unless by its release.
        if (c.ending != release)
            EXPECT_TRUE (ended()) << sequence();
        ASSERT_TRUE (releaseOnScreen());
        if (c.ending == release)
            EXPECT_TRUE (ended()) << sequence();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        // One gesture, ended once; a press that moves nothing sets nothing.
        // The host reads a state it restores without gestures.
        EXPECT_TRUE (std::regex_match (sequence(), std::regex (c.moved ? "bp+e" : "be"))) << sequence();
        EXPECT_EQ (EditRecorder::faults (recorder.getCalls(), c.ending != programChanged), "");
    }
}

// The panels outlive the editor, which hands them to the next one: a press
// the closed window cut short leaves no control held there. The reopened
// editor shows no value of a drag, the pointer that comes back, moved over
// it and clicked on its background, changes nothing, its first click lands
// where it is, and the control answers a new drag with one gesture.
TEST_F (Vst3Host, AControlHeldWhenTheEditorClosesIsNotHeldInTheNextOne)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* action;
        bool zoraver;  // the second amplifier's preset, else the default program
        int parameter; // -1: none
        juce::Point<int> control;
        bool moved;
        juce::Rectangle<int> valueLabel; // empty: none
        juce::Point<int> click;          // the first click in the reopened editor
        const char* viewAfter;
    };
    // The second amplifier's gain knob (host parameter 54) with its value
    // label above it; the first amplifier's three-position switch (76) and
    // its invisible style switch, which sets the preset's colour style. The
    // plate's background at (1300, 460); the footer's Stomps button at
    // (640, 830).
    const juce::Point<int> background (1300, 460), stompsButton (640, 830);
    const Case cases[] = {
        { "a drag of a panel's knob", true, 54, { 989, 613 }, true, { 969, 560, 40, 16 }, background, "Amp" },
        { "a press on a panel's three-position switch", false, 76, { 665, 620 }, false, {}, background, "Amp" },
        { "a press on a panel's style switch", false, -1, { 800, 388 }, false, {}, background, "Amp" },
        { "a drag of a panel's knob, then a click on a view button", true, 54, { 989, 613 }, true, {}, stompsButton,
            "Stomps" },
    };
    const auto presetOf = [] (juce::AudioPluginInstance& plugin)
    {
        auto state = stateOf (plugin);
        if (auto* object = state.getDynamicObject())
            object->removeProperty ("Session Metadata");
        return juce::JSON::toString (state);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        const auto bank = c.zoraver ? zoraverBank() : nullptr;
        auto plugin = instantiate();
        ASSERT_NE (plugin, nullptr);
        ShownEditor shown (*plugin);
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        const auto labelHidden
            = c.valueLabel.isEmpty() ? std::vector<std::uint32_t>() : shown.grabPainted (c.valueLabel);
        EditRecorder recorder (*plugin);

        const auto control = shown.onScreen (c.control.x, c.control.y);
        ASSERT_TRUE (pressOnScreen (control.x, control.y));
        if (c.moved)
            for (int step = 1; step <= 4; ++step)
                ASSERT_TRUE (moveOnScreen (control.x, control.y - 5 * step));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        if (!c.valueLabel.isEmpty())
            EXPECT_NE (shown.grab (c.valueLabel), labelHidden) << "the drag shows no value";
        shown.closeEditor();
        ASSERT_TRUE (releaseOnScreen());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (EditRecorder::faults (recorder.getCalls()), "");

        const auto preset = presetOf (*plugin);
        recorder.clear();
        shown.reopenEditor (*plugin);
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return shown.editor->isShowing(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        if (!c.valueLabel.isEmpty())
            EXPECT_EQ (shown.grabPainted (c.valueLabel), labelHidden) << "the reopened editor shows the drag's value";
        // The pointer comes back from the control to the click, in steps.
        const auto click = shown.onScreen (c.click.x, c.click.y);
        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE (moveOnScreen (
                control.x + (click.x - control.x) * step / 4, control.y + (click.y - control.y) * step / 4));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        ASSERT_TRUE (clickOnScreen (click.x, click.y));
        EXPECT_TRUE (waitUntil ([&] { return sessionValue (*plugin, "ActiveView") == juce::var (c.viewAfter); }, 1000))
            << sessionValue (*plugin, "ActiveView").toString();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (EditRecorder::sequence (recorder.getCalls(), c.parameter), "");
        EXPECT_EQ (presetOf (*plugin), preset);

        // The control answers a new press as ever.
        if (juce::String (c.viewAfter) != "Amp")
            continue;
        recorder.clear();
        ASSERT_TRUE (dragOnScreen (control.x, control.y, control.x, control.y - 20));
        if (c.parameter < 0)
        {
            EXPECT_TRUE (waitUntil ([&] { return presetOf (*plugin) != preset; }, 3000));
            continue;
        }
        const auto calls = recorder.takeAfterEndOf (c.parameter);
        const auto sequence = EditRecorder::sequence (calls, c.parameter);
        EXPECT_TRUE (std::regex_match (sequence, std::regex ("bp+e"))) << sequence;
    }
}

namespace
{
/** A host's audio thread: blocks of a 220 Hz sine at 0.2, one block period
    apart in real time, each processed under the host's lock; the left
    output is recorded. */
class PacedHost
{
public:
    PacedHost (juce::AudioPluginInstance& pluginToPlay, int blockSizeToUse, double rateToUse, double seconds)
        : plugin (pluginToPlay)
        , blockSize (blockSizeToUse)
        , rate (rateToUse)
        , output (static_cast<std::size_t> (seconds * rateToUse) + static_cast<std::size_t> (blockSizeToUse))
    {
        thread = std::thread ([this] { run(); });
    }
    ~PacedHost()
    {
        running.store (false);
        thread.join();
    }

    int blocks() const { return numBlocks.load(); }
    /** Waits until that many blocks have played; false when the recording is full first. */
    bool waitForBlocks (int count) const
    {
        while (numBlocks.load() < count)
        {
            if (full.load())
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }
    double secondsToBlocks (double seconds) const { return seconds * rate / blockSize; }

    float operator[] (int i) const { return output[static_cast<std::size_t> (i)]; }
    /** The largest sample-to-sample step from first to last (exclusive). */
    float largestStep (int first, int last) const
    {
        float step = 0.0f;
        for (int i = std::max (1, first); i < last; ++i)
            step = std::max (step, std::abs (output[(std::size_t) i] - output[(std::size_t) i - 1]));
        return step;
    }
    /** The longest run of zeros from first to last (exclusive), and where it starts. */
    std::pair<int, int> longestSilence (int first, int last) const
    {
        int best = 0, bestStart = -1, run = 0;
        for (int i = first; i < last; ++i)
        {
            run = output[(std::size_t) i] == 0.0f ? run + 1 : 0;
            if (run > best)
            {
                best = run;
                bestStart = i - run + 1;
            }
        }
        return { best, bestStart };
    }

    std::mutex lock;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / rate));
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            const int at = numBlocks.load() * blockSize;
            if (at + blockSize > static_cast<int> (output.size()))
            {
                full.store (true);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = 0.2f * static_cast<float> (std::sin (phase));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
            }
            {
                const std::lock_guard<std::mutex> held (lock);
                plugin.processBlock (buffer, midi);
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize,
                    output.begin() + static_cast<long> (at));
                numBlocks.fetch_add (1);
            }
            // The next block one period after this one; after a stall, one
            // period after now.
            next = std::max (next + period, std::chrono::steady_clock::now());
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    const int blockSize;
    const double rate;
    std::vector<float> output;
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> running { true };
    std::atomic<bool> full { false };
    std::thread thread;
};

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// A host moves a program (its state) into the plug-in while its audio
// thread plays: with its lock held around setStateInformation, as some
// hosts do, no block comes; without it, blocks go on. Either way the host's
// thread is held no longer than the fade-out needs or the plug-in can know
// that no block comes, and the sound is never cut: faded out while blocks
// run, started from silence when they could not be waited for.
TEST_F (Vst3Host, AProgramChangeHoldsTheHostNoLongerThanItsFadeAtEveryBlockSize)
{
    constexpr double rate = 44100.0;
    constexpr double fadeOutMs = 10.0;
    constexpr double settleMs = 20.0;
    constexpr double slackMs = 30.0; // scheduling on a busy machine
    for (const int blockSize : { 64, 512, 4096, 32768 })
    {
        SCOPED_TRACE (testing::Message() << blockSize << "-sample blocks");
        auto plugin = instantiate();
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (2, 2, rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);

        // Two programs that differ in their output level.
        juce::MemoryBlock first, second;
        plugin->getStateInformation (first);
        plugin->getParameters()[192]->setValueNotifyingHost (0.4f);
        plugin->getStateInformation (second);

        // What moving a state costs when no audio has ever played.
        double applying = 1e9;
        for (const auto* state : { &first, &second, &first })
        {
            const auto start = std::chrono::steady_clock::now();
            plugin->setStateInformation (state->getData(), static_cast<int> (state->getSize()));
            applying = std::min (applying, millisecondsSince (start));
        }

        const double periodMs = 1000.0 * blockSize / rate;
        const double seconds = 4.0 + 12.0 * periodMs / 1000.0;
        PacedHost host (*plugin, blockSize, rate, seconds);
        const int steadyBlocks = static_cast<int> (std::ceil (host.secondsToBlocks (0.5))) + 2;
        const int measured = static_cast<int> (0.1 * rate);
        const int settle = static_cast<int> (settleMs * rate / 1000.0);
        ASSERT_TRUE (host.waitForBlocks (steadyBlocks));

        // The lock held: no block comes while the state moves.
        int changedAt = 0;
        double lockedMs = 0.0;
        {
            const std::lock_guard<std::mutex> held (host.lock);
            changedAt = host.blocks() * blockSize;
            const auto start = std::chrono::steady_clock::now();
            plugin->setStateInformation (second.getData(), static_cast<int> (second.getSize()));
            lockedMs = millisecondsSince (start) - applying;
        }
        ASSERT_TRUE (host.waitForBlocks (changedAt / blockSize + steadyBlocks));
        const double noBlockMs = std::min (fadeOutMs + periodMs, std::max (5.0, 2.0 * periodMs));
        EXPECT_LE (lockedMs, noBlockMs + slackMs) << "applying alone takes " << applying << " ms";
        // The first block after it starts silent, then fades in (what the
        // last block before it played is cut: the host gave no block for its
        // fade).
        const float before = host.largestStep (changedAt - measured, changedAt);
        const int after = changedAt + static_cast<int> (0.2 * rate);
        const float later = host.largestStep (after, after + measured);
        ASSERT_GT (std::min (before, later), 1e-4f);
        for (int i = changedAt; i < changedAt + settle; ++i)
            ASSERT_EQ (host[i], 0.0f) << "sample " << i - changedAt << " of the first block after the change";
        EXPECT_LE (host.largestStep (changedAt + 1, after), 1.5f * std::max (before, later));

        // Blocks go on while the state moves: it waits for the fade-out.
        const int runningFrom = host.blocks() * blockSize;
        const auto start = std::chrono::steady_clock::now();
        plugin->setStateInformation (first.getData(), static_cast<int> (first.getSize()));
        const double runningMs = millisecondsSince (start) - applying;
        const int runningTo = host.blocks() * blockSize;
        ASSERT_TRUE (host.waitForBlocks (runningTo / blockSize + steadyBlocks));
        EXPECT_LE (runningMs, fadeOutMs + periodMs + slackMs) << "applying alone takes " << applying << " ms";
        const int end = runningTo + static_cast<int> (0.2 * rate);
        const auto silence = host.longestSilence (runningFrom, end);
        EXPECT_GE (silence.first, settle);
        EXPECT_LE (host.largestStep (runningFrom - measured, end), 1.5f * std::max (before, later));
        plugin->releaseResources();
    }
}
