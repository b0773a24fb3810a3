#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "programs/ParameterDescriptor.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/controls/ConfigurableControl.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Ferrox::String;
using Ferrox::Variant;
using FerroxGuiTest::Mouse::doubleClick;

/** Parameters: 0 default 0.75, 1 plain range 0..10, 2 locked, 3 plain. */
class PanelTestModel : public Ferrox::ProgrammableSpecializedAudioProcessor<double>
{
public:
    PanelTestModel (const String& name, float sampleRate)
        : Ferrox::ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, 4)
    {
        addParameter (0, String ("Drive"), 0.75f, Ferrox::ParameterRange());
        addParameter (1, String ("Time"), 0.0f, Ferrox::ParameterRange (0.0f, 10.0f));
        addParameter (2, String ("Fixed"), 0.5f, Ferrox::ParameterRange());
        addParameter (3, String ("Switch"), 0.0f, Ferrox::ParameterRange());
        applyAllValues();
    }

    void processMono (const double* input, double* output, int numSamples) override
    {
        std::copy (input, input + numSamples, output);
    }
    using Ferrox::ProgrammableSpecializedAudioProcessor<double>::processMono;
};

/** A panel with a learnable knob on local 2, a plain slider, two switches on 0. */
class TestPanel : public CorvexModuleEditor
{
public:
    explicit TestPanel (Ferrox::juce_ext::AudioApplicationEditor* editor) : CorvexModuleEditor (editor, 4)
    {
        knob.setRange (0.0, 1.0);
        plain.setRange (0.0, 1.0);
        addMakeVisibleAndBind (&knob, 2, true, true);
        addMakeVisibleAndBind (&plain, 0, true, true);
        addMakeVisibleAndBind (&switchA, 0, true, false);
        addMakeVisibleAndBind (&switchB, 0, false, true);
        setBaseSize (200, 100);
    }

    SliderMidiAware knob { juce::Slider::RotaryVerticalDrag, "knob" };
    juce::Slider plain;
    FilmStripToggleButton switchA { FerroxGuiTest::makeFrameCodedStrip (2, 10, 10), false, "a" };
    juce::ToggleButton switchB;
};

/** Records the panel's messages. */
struct Recorder : Ferrox::MessageListener
{
    struct Entry
    {
        int type;
        CorvexModuleEditor::Payload payload;
        float processor2Value;
    };

    void handleMessage (Ferrox::MessageBroadcaster*, const Ferrox::MessageBroadcaster::Message& message) override
    {
        EXPECT_EQ (message.source, CorvexModuleEditor::messageSource);
        const auto& payload = *static_cast<const CorvexModuleEditor::Payload*> (message.payload);
        const char* const kinds[] = { "change ", nullptr, nullptr, nullptr, "begin ", "end " };
        if (message.type >= 0 && message.type < 6 && kinds[message.type] != nullptr)
            log.push_back (kinds[message.type] + std::to_string (payload.localIndex));
        if (message.type == CorvexModuleEditor::gestureStarted || message.type == CorvexModuleEditor::gestureEnded)
            return;
        entries.push_back ({ message.type, payload,
            second != nullptr && payload.localIndex >= 0 ? second->getParameterValue (payload.localIndex) : -1.0f });
    }

    Ferrox::ProgrammableComponent* second = nullptr;
    std::vector<Entry> entries;
    /** The changes and gestures in order, as "begin 2", "change 2", "end 2". */
    std::vector<std::string> log;
};

/** A panel driving two processors, as a module instance sets it up. */
struct Rig
{
    Rig()
    {
        panel.setBindingMode (Ferrox::juce_ext::AudioProcessorEditor::drivingComponents);
        panel.addDirectComponent (&left);
        panel.addDirectComponent (&right);
        recorder.second = &right;
        panel.addListener (&recorder);
    }

    TestPanel panel { nullptr };
    PanelTestModel left { String ("Test"), 44100.0f };
    PanelTestModel right { String ("Test"), 44100.0f };
    Recorder recorder;
};

TEST (ModulePanel, ControlsDriveBothProcessorsAndReportEachAcceptedChange)
{
    Rig rig;
    auto& panel = rig.panel;
    panel.addMakeVisibleAndBind (&panel.knob, 3, true, true);
    panel.addMakeVisibleAndBind (&panel.knob, 1, true, true);
    EXPECT_EQ (panel.getBoundIndex (&panel.knob), 1) << "binding again replaces the index";

    panel.knob.setValue (0.4, juce::sendNotificationSync);
    ASSERT_EQ (rig.recorder.entries.size(), 1u);
    EXPECT_EQ (rig.recorder.entries[0].type, CorvexModuleEditor::controlChanged);
    EXPECT_EQ (rig.recorder.entries[0].payload.localIndex, 1);
    EXPECT_FLOAT_EQ (rig.recorder.entries[0].payload.value, 0.4f);
    EXPECT_FLOAT_EQ (rig.recorder.entries[0].processor2Value, 0.4f) << "sent after both processors changed";
    EXPECT_FLOAT_EQ (rig.left.getParameterValue (1), 0.4f);
    EXPECT_FLOAT_EQ (rig.left.getParameterValue (3), 0.0f);

    // Either switch on index 0 sets it.
    panel.switchB.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.right.getParameterValue (0), 1.0f);

    // Plain values go out as the normalised value read back.
    rig.recorder.entries.clear();
    EXPECT_TRUE (panel.setParameterPlainValue (1, 5.0).wasOk());
    ASSERT_EQ (rig.recorder.entries.size(), 1u);
    EXPECT_FLOAT_EQ (rig.recorder.entries[0].payload.value, 0.5f);

    // Refused changes send nothing.
    rig.left.addParameterFlags (2, Ferrox::ParameterFlags::locked);
    rig.recorder.entries.clear();
    EXPECT_FALSE (panel.setParameterValue (2, 0.1, true).wasOk());
    EXPECT_TRUE (rig.recorder.entries.empty());

    panel.setMetadataValue (String ("Mode"), Variant (String ("B")));
    ASSERT_EQ (rig.recorder.entries.size(), 1u);
    EXPECT_EQ (rig.recorder.entries[0].type, CorvexModuleEditor::programModified);
    EXPECT_EQ (rig.recorder.entries[0].payload.key, String ("Mode"));

    // Before a module switched it to direct binding, every change is refused.
    TestPanel unbound (nullptr);
    Recorder quiet;
    unbound.addListener (&quiet);
    EXPECT_EQ (
        unbound.setParameterValue (2, 0.3, true).getMessage(), String ("Parameter binding not found for index: 2"));
    unbound.knob.setValue (0.9, juce::sendNotificationSync);
    EXPECT_TRUE (quiet.entries.empty());
}

// Each user action is one gesture around its changes; a press is one from
// its start, moved or not (the two of a double-click too), and a refused
// change is none.
TEST (ModulePanel, EachUserActionIsOneGestureAroundItsChanges)
{
    using Log = std::vector<std::string>;
    namespace Mouse = FerroxGuiTest::Mouse;
    struct Case
    {
        const char* action;
        std::function<void (TestPanel&)> act;
        Log expected;
    };
    const auto changes = [] (const Log& log) { return std::count (log.begin(), log.end(), "change 2"); };
    const Case cases[] = {
        { "drag",
            [] (TestPanel& p) {
                Mouse::drag (p.knob, { 5.0f, 50.0f }, { 5.0f, 10.0f });
            },
            {} },
        { "wheel", [] (TestPanel& p) { Mouse::wheel (p.knob, 0.0f, 0.5f); }, { "begin 2", "change 2", "end 2" } },
        { "double-click", [] (TestPanel& p) { Mouse::doubleClick (p.knob); },
            { "begin 2", "end 2", "begin 2", "end 2", "begin 2", "change 2", "end 2" } },
        // Away from the double-click's place, so it counts as a click of its own.
        { "press without a move",
            [] (TestPanel& p) {
                Mouse::click (p.knob, Mouse::left, { 20.0f, 20.0f });
            },
            { "begin 2", "end 2" } },
        { "click on a switch", [] (TestPanel& p) { Mouse::click (p.switchA); }, { "begin 0", "change 0", "end 0" } },
        { "the panel's own change", [] (TestPanel& p) { p.setParameterValue (3, 0.75, true); },
            { "begin 3", "change 3", "end 3" } },
        { "a change without the gesture flag", [] (TestPanel& p) { p.setParameterValue (3, 0.25, false); },
            { "change 3" } },
        { "a refused change", [] (TestPanel& p) { p.setParameterValue (1, 0.5, true); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        Rig rig;
        rig.panel.knob.setSize (100, 100);
        rig.panel.knob.setValue (0.3, juce::dontSendNotification);
        rig.left.addParameterFlags (1, Ferrox::ParameterFlags::locked);
        c.act (rig.panel);
        const auto& log = rig.recorder.log;
        if (std::string (c.action) == "drag")
        {
            // Begins at the press, ends at the release.
            ASSERT_GE (log.size(), 4u);
            EXPECT_EQ (log.front(), "begin 2");
            EXPECT_EQ (log.back(), "end 2");
            EXPECT_EQ (changes (log), static_cast<long> (log.size() - 2));
        }
        else
        {
            EXPECT_EQ (log, c.expected);
        }
        EXPECT_FALSE (rig.panel.isGestureOpen (2));
    }

    // Gestures nest: only the outermost pair goes out.
    Rig rig;
    rig.panel.beginParameterGesture (2);
    rig.panel.beginParameterGesture (2);
    rig.panel.knob.setValue (0.6, juce::sendNotificationSync);
    rig.panel.endParameterGesture (2);
    rig.panel.knob.setValue (0.7, juce::sendNotificationSync);
    rig.panel.endParameterGesture (2);
    rig.panel.endParameterGesture (2);
    EXPECT_EQ (rig.recorder.log, (Log { "begin 2", "change 2", "change 2", "end 2" }));
}

TEST (ModulePanel, PollingFollowsTheProcessorsSilently)
{
    Rig rig;
    auto& panel = rig.panel;
    struct Case
    {
        float value;
        bool on;
    };
    for (const auto& c : { Case { 0.5f, true }, Case { 0.49f, false }, Case { 1.0f, true },
             Case { std::numeric_limits<float>::quiet_NaN(), false } })
    {
        rig.left.setParameterValue (0, c.value);
        rig.left.setParameterValue (2, 0.3f);
        rig.recorder.entries.clear();
        panel.pollProcessor (true);
        EXPECT_EQ (panel.switchA.getToggleState(), c.on) << c.value;
        EXPECT_EQ (panel.switchB.getToggleState(), c.on) << c.value;
        EXPECT_DOUBLE_EQ (panel.knob.getValue(), 0.3f);
        EXPECT_TRUE (rig.recorder.entries.empty()) << "polling sends nothing";
        EXPECT_FLOAT_EQ (rig.right.getParameterValue (2), 0.5f) << "and changes no parameter";
    }
}

TEST (ModulePanel, DefaultsAndTitlesFromTheAddedComponent)
{
    Rig rig;
    auto& panel = rig.panel;
    EXPECT_EQ (panel.plain.getTitle(), "Drive");
    EXPECT_EQ (panel.switchA.getTitle(), "Drive");
    EXPECT_EQ (panel.knob.getTitle(), "Fixed");

    panel.plain.setValue (0.2, juce::dontSendNotification);
    rig.recorder.entries.clear();
    doubleClick (panel.plain);
    EXPECT_DOUBLE_EQ (panel.plain.getValue(), 0.75);
    EXPECT_FLOAT_EQ (rig.left.getParameterValue (0), 0.75f);
    ASSERT_FALSE (rig.recorder.entries.empty());
    EXPECT_FLOAT_EQ (rig.recorder.entries.back().payload.value, 0.75f);
}

TEST (ModulePanel, LearnMenuOnlyOnLearnableMidiAwareControls)
{
    Rig rig;
    EXPECT_GT (rig.panel.knob.getConfigurationMenu().getNumItems(), 0);
    EXPECT_EQ (rig.panel.switchA.getConfigurationMenu().getNumItems(), 0) << "bound without MIDI learn";
    EXPECT_EQ (rig.panel.knob.getMidiLearnTarget().targetId, 2);

    MidiLearnRequest odd;
    odd.scope = 2;
    odd.target = 2;
    rig.panel.handleMidiLearnRequest (odd);
    EXPECT_TRUE (rig.recorder.entries.empty()) << "an unknown scope is dropped";

    rig.panel.knob.requestMidiLearn (Ferrox::MidiBinding::globalScope);
    ASSERT_EQ (rig.recorder.entries.size(), 1u);
    EXPECT_EQ (rig.recorder.entries[0].type, CorvexModuleEditor::midiLearnGlobal);
    EXPECT_EQ (rig.recorder.entries[0].payload.localIndex, 2);
    EXPECT_FLOAT_EQ (rig.recorder.entries[0].payload.maximum, 1.0f);
}

TEST (ModulePanel, LearntControlInTheFirstEffectSlotBindsItsHostParameter)
{
    using namespace Corvex::Model;
    std::vector<CorvexModuleRegistration> registrations (
        FerroxTest::getTestRegistrations().begin(), FerroxTest::getTestRegistrations().end());
    for (auto& r : registrations)
        if (r.model == GraphicEq)
            r.factory = &makeModuleInstance<GraphicEq, TestPanel, PanelTestModel, CorvexStereoPair<PanelTestModel>>;
    auto app = FerroxTest::makeApplication (48000.0, 64, registrations);
    auto* instance = app->getController().setModule (GraphicEq, Corvex::Slot::Effect1);
    ASSERT_NE (instance, nullptr);
    auto* panel = dynamic_cast<TestPanel*> (instance->getPanel());
    ASSERT_NE (panel, nullptr);

    panel->knob.requestMidiLearn (Ferrox::MidiBinding::presetScope);
    auto* handler = app->getMidiLearnHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_TRUE (handler->isLearning());

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
    app->processBlock (buffer, midi);
    handler->handlePendingLearn();
    EXPECT_NE (
        handler->findBinding (Ferrox::MidiBinding::presetScope, Ferrox::MidiBinding::controlChange, 103, 21), nullptr);

    // A knob turn reaches the slot's host parameter.
    panel->knob.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (app->getParameters()[103]->getValue(), 0.25f);
}
} // namespace
