// Loads the built VST3 plug-in the way a host does, through JUCE's VST3
// hosting: scans the bundle, instantiates it, plays audio, moves its state
// into a second instance and opens its editor.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <memory>

#ifndef FERROX_VST3_BUNDLE
#error "the test needs the path of the built plug-in"
#endif

/** Threads may call X; X errors are ignored (XHostErrors.cpp). */
void ignoreXErrors();
/** A click of the first mouse button at that point of the screen, as the X
    server delivers a user's. */
bool clickOnScreen (int x, int y);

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

/** Plays seconds of a 220 Hz sine, stereo; the largest output magnitude, or
    infinity when the output was not finite. */
double play (juce::AudioPluginInstance& plugin, double seconds)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    double peak = 0.0;
    const int blocks = static_cast<int> (seconds * 48000.0 / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = 0.2f * static_cast<float> (std::sin (phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
        }
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                peak = std::isfinite (y) ? std::max (peak, static_cast<double> (std::abs (y))) : INFINITY;
            }
    }
    return peak;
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
    const double peak = play (*plugin, 10.0);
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

TEST_F (Vst3Host, OpensAndClosesItsEditor)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_GT (editor->getWidth(), 0);
    window.removeFromDesktop();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST_F (Vst3Host, AClickOnNextPresetChangesTheHostsParameters)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    // A bank of two presets that differ in their output level.
    const juce::File banks = juce::File (juce::String (std::getenv ("FERROX_DOCUMENTS_DIR")))
                                 .getChildFile ("Varro/Mirelle/Oskel Varden/Banks");
    ASSERT_TRUE (banks.createDirectory());
    ASSERT_TRUE (
        banks.getChildFile ("Host Test.bank")
            .replaceWithText (R"({ "Name" : "Host Test", "Application" : { "Name" : "Varro Mirelle - Oskel Varden" },
        "Programs" : [ { "Name" : "A Quiet", "Parameters" : [ { "Output Level" : 0.25 } ] },
                       { "Name" : "B Loud", "Parameters" : [ { "Output Level" : 0.75 } ] } ],
        "Default Program" : 0 })"));

    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    auto* level = plugin->getParameters()[192];
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_NEAR (level->getValue(), 0.25f, 1e-6f);

    // "Next Preset" is centred on (488, 54) of the 1600 x 900 design, shown at 0.75.
    const auto next = editor->localPointToGlobal (juce::Point<int> (366, 40));
    ASSERT_TRUE (clickOnScreen (next.x, next.y));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_NEAR (level->getValue(), 0.75f, 1e-6f);

    window.removeFromDesktop();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    banks.getChildFile ("Host Test.bank").deleteFile();
}
