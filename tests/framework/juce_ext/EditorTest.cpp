/*
 * Drives the editor and panel base classes against a TestApplication, with ticks and polls called
 * by hand instead of waiting for a timer. Controls bound to the editor change host parameters,
 * while a panel works either through a ParameterBinder on the application or directly on a list of
 * components. The tests compare the host's value with the program's value, and count gestures
 * through a HostListener and undo steps through the application's history.
 */
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/juce_ext/AudioProcessorEditor.h"
#include "tests/framework/juce_ext/TestApplication.h"

#include <gtest/gtest.h>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;
using Ferrox::juce_ext::AudioApplicationEditor;
using Ferrox::juce_ext::AudioProcessorEditor;

namespace
{
// Replaces the refresh and slider hooks with counters, so a test can tell which of them ran and
// how often.
class CountingEditor : public AudioApplicationEditor
{
public:
    using AudioApplicationEditor::AudioApplicationEditor;
    void fastRefresh() override { ++fast; }
    void slowRefresh() override { ++slow; }
    void sliderValueChanged (juce::Slider*) override { ++sliderChanges; }
    int fast = 0, slow = 0, sliderChanges = 0;
};

// Logs its callbacks as text in one list, so a single comparison checks which ones came, with what
// values and in what order.
class CountingPanel : public AudioProcessorEditor
{
public:
    using AudioProcessorEditor::AudioProcessorEditor;
    void sampleRateChanged (float rate) override { calls.push_back ("rate " + std::to_string ((int) rate)); }
    void blockSizeChanged (int size) override { calls.push_back ("block " + std::to_string (size)); }
    void updateView() override { calls.push_back ("view"); }
    void directComponentRemoved (Ferrox::ProgrammableComponent* c) override
    {
        // The count is read inside the callback, which shows how far the panel's list has already
        // shrunk at that moment.
        calls.push_back ("removed " + c->getName().toStdString() + " of " + std::to_string (getNumDirectComponents()));
    }
    std::vector<std::string> calls;
};

/** Two parameters and one metadata key; counts the values it is given. */
class Component : public Ferrox::ProgrammableComponent
{
public:
    explicit Component (const char* name) : ProgrammableComponent (name, 2)
    {
        // The default is normalised: 0.5 of the range 0 to 10 is a plain value of 5.
        addParameter (0, "Drive", 0.5f, Ferrox::ParameterRange (0.0f, 10.0f));
        addParameter (1, "Tone", 0.5f, Ferrox::ParameterRange());
        addMetadata ("Cabinet", Variant ("A"));
        storeCurrentProgram();
    }

protected:
    void parameterChanged (int, float) override { ++changes; }

public:
    int changes = 0;
};

class EditorTest : public ::testing::Test, public ApplicationFixture
{
protected:
    // The application comes from a base class, so it is built before host and editor and outlives
    // both. The destructor takes the listener off before the host member goes.
    EditorTest() { application->addListener (&host); }
    ~EditorTest() override { application->removeListener (&host); }

    TestApplication& app() { return *application; }
    HostListener host;
    CountingEditor editor { *application, "Editor" };
};
} // namespace

TEST_F (EditorTest, ABoundSliderDrivesItsHostParameter)
{
    juce::Slider slider;
    slider.setRange (0.0, 10.0);
    // The last argument is a normalised default, which the slider's own range turns into the
    // double-click value: 0.5 of 0 to 10 is 5.
    editor.addMakeVisibleAndBind (slider, 0, -1, 0.5f);

    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 5.0);
    EXPECT_EQ (slider.getParentComponent(), &editor);
    EXPECT_TRUE (slider.isVisible());
    EXPECT_EQ (slider.getTitle(), "Gain");

    // The binding has filled in the slider's drag callbacks; calling them directly stands in for
    // the mouse press and release.
    slider.onDragStart();
    // A synchronous notification reaches the binding before setValue returns, so the values can be
    // checked without running the message loop. 2.5 of 10 arrives as 0.25.
    slider.setValue (2.5, juce::sendNotificationSync);
    slider.onDragEnd();
    EXPECT_EQ (hostValue (app(), 0), 0.25f);
    EXPECT_EQ (programValue (app(), 0), 0.25f);
    EXPECT_EQ (host.gestures, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_EQ (editor.sliderChanges, 0) << "the editor does not listen to a bound slider";

    // The drag is one undoable step.
    ASSERT_TRUE (app().getUndoRedoHandler().undo());
    EXPECT_EQ (hostValue (app(), 0), 0.5f);

    juce::Slider listened;
    // Adding a slider without binding it makes the editor its listener, in contrast to the bound
    // one above.
    editor.addAndMakeVisible (listened);
    listened.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (editor.sliderChanges, 1);
}

// A press is a gesture from its start, moved or not, but one that moves
// nothing is no undo step; a change outside a press (a key) is a gesture of
// its own.
TEST_F (EditorTest, EveryChangeOfABoundSliderIsInOneGesture)
{
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    editor.addMakeVisibleAndBind (slider, 0, -1, 0.5f);
    auto& history = app().getUndoRedoHandler();

    slider.onDragStart();
    EXPECT_EQ (host.gestures, 1);
    EXPECT_EQ (host.gestureEnds, 0);
    slider.onDragEnd();
    EXPECT_EQ (host.gestureEnds, 1);
    // The press opened and closed a gesture for the host, but the value never moved, so the
    // history stays empty.
    EXPECT_EQ (history.getNumSteps(), 0);

    slider.onDragStart();
    slider.setValue (0.6, juce::sendNotificationSync);
    slider.setValue (0.7, juce::sendNotificationSync);
    slider.onDragEnd();
    EXPECT_EQ (host.gestures, 2);
    EXPECT_EQ (host.gestureEnds, 2);

    slider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (host.gestures, 3);
    EXPECT_EQ (host.gestureEnds, 3);
    // One step for the whole drag, 0.5 to 0.7 with 0.6 merged into it, and one for the single
    // change to 0.2. The undos below therefore pass 0.7 and then 0.5.
    EXPECT_EQ (history.getNumSteps(), 2);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (hostValue (app(), 0), 0.7f);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (hostValue (app(), 0), 0.5f);
}

TEST_F (EditorTest, ABoundSliderWithoutADefaultReturnsToTheParametersDefault)
{
    // Moves the parameter off its default first. Taking the current value by mistake would give
    // -10 + 0.9 * 20 = 8 instead of 0.
    app().getParameters()[1]->setValueNotifyingHost (0.9f);
    juce::Slider slider;
    slider.setRange (-10.0, 10.0);
    editor.addMakeVisibleAndBind (slider, 1, -1);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 0.0); // default 0.5 of the range
}

TEST_F (EditorTest, ABoundToggleButtonSendsItsStateAsOneGesture)
{
    juce::ToggleButton button ("Switch");
    editor.addMakeVisibleAndBind (button, 2, -1);
    EXPECT_EQ (button.getTitle(), "Switch");

    // triggerClick only posts the click, so the message loop has to run before anything changes.
    // Waiting for the gesture's end as well as the value makes the counts below final.
    button.triggerClick();
    EXPECT_TRUE (dispatchUntil ([this] { return hostValue (app(), 2) == 1.0f && host.gestureEnds == 1; }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (host.gestures, 1);

    button.triggerClick();
    EXPECT_TRUE (dispatchUntil ([this] { return hostValue (app(), 2) == 0.0f && host.gestureEnds == 2; }));
    EXPECT_EQ (host.gestures, 2);
    EXPECT_EQ (host.gestureEnds, 2);
}

TEST_F (EditorTest, TheSlowRefreshRunsOnEveryDividerthTick)
{
    editor.setRefreshDivider (3);
    // Counts neither as a fast refresh nor towards the divider: the slow refresh still needs three
    // visible ticks after it.
    editor.tick (false); // not on screen
    EXPECT_EQ (editor.fast, 0);

    editor.tick (true);
    editor.tick (true);
    EXPECT_EQ (editor.fast, 2);
    EXPECT_EQ (editor.slow, 0);
    editor.tick (true);
    EXPECT_EQ (editor.fast, 3);
    EXPECT_EQ (editor.slow, 1);
}

TEST_F (EditorTest, TheFirstBaseSizeIsKept)
{
    // There is no resize helper, and the base width reads as 0, until a base size is set.
    EXPECT_EQ (editor.getResizeHelper(), nullptr);
    EXPECT_EQ (editor.getBaseWidth(), 0);
    editor.setBaseSize (1600, 900);
    // Ignored entirely: neither the base size nor the editor's actual size, which the first call
    // set, changes.
    editor.setBaseSize (800, 450);
    EXPECT_EQ (editor.getBaseWidth(), 1600);
    EXPECT_EQ (editor.getBaseHeight(), 900);
    EXPECT_EQ (editor.getWidth(), 1600);
    EXPECT_EQ (editor.getName(), "Editor");
}

//==============================================================================
TEST_F (EditorTest, APanelBoundToTheApplicationReachesItsHostParameters)
{
    Ferrox::ParameterBinder binder;
    binder.bindParameter (3, 0); // host "Mode" is the panel's parameter 0
    binder.bindMetadata ("Routing", "Route");
    // No binding mode is set here, so this is the default one, which looks up the panel's own
    // indexes and keys in the binder.
    CountingPanel panel (&editor, &binder);

    EXPECT_EQ (panel.getParameterName (0), String ("Mode"));
    EXPECT_TRUE (panel.setParameterValue (0, 0.75, true).wasOk());
    EXPECT_EQ (hostValue (app(), 3), 0.75f);
    EXPECT_EQ (programValue (app(), 3), 0.75f);
    EXPECT_EQ (panel.getParameterValue (0), 0.75f);
    EXPECT_EQ (host.gestures, 1);

    // Without notifying, neither the host nor the application hears of it.
    EXPECT_TRUE (panel.setParameterValue (0, 0.25, false).wasOk());
    EXPECT_EQ (hostValue (app(), 3), 0.25f);
    // The host already has 0.25 while the program keeps 0.75, so the two can differ after a silent
    // change.
    EXPECT_EQ (programValue (app(), 3), 0.75f);

    EXPECT_EQ (
        panel.setParameterValue (12, 0.5, true).getMessage(), String ("Parameter binding not found for index: 12"));
    // Plain values are refused in this mode, but the binding is looked up first, so an unbound
    // index reports the missing binding instead.
    EXPECT_EQ (panel.setParameterPlainValue (0, 5.0).getMessage(), String ("Not supported"));
    EXPECT_EQ (
        panel.setParameterPlainValue (12, 5.0).getMessage(), String ("Parameter binding not found for index: 12"));

    EXPECT_TRUE (panel.setMetadataValue ("Route", Variant ("Stereo")).wasOk());
    EXPECT_EQ (app().getMetadataValue ("Routing").getString(), String ("Stereo"));
    EXPECT_TRUE (app().getUndoRedoHandler().canUndo());
    // "Cabinet" is not among the panel's bound keys; only "Route" is.
    EXPECT_EQ (panel.setMetadataValue ("Cabinet", Variant ("B")).getMessage(),
        String ("Metadata binding not found for key: Cabinet"));

    EXPECT_TRUE (panel.resetParametersToDefaults (true).wasOk());
    EXPECT_EQ (hostValue (app(), 3), 0.5f);
}

TEST_F (EditorTest, APanelDrivingComponentsChangesEveryOneOfThem)
{
    // Declared before the panel, which is given their addresses and so is destroyed first.
    Component first ("First"), second ("Second");
    CountingPanel panel (&editor, nullptr);
    panel.setBindingMode (AudioProcessorEditor::drivingComponents);
    panel.addDirectComponent (&first);
    panel.addDirectComponent (&second);

    EXPECT_EQ (panel.getParameterName (0), String ("Drive"));
    EXPECT_TRUE (panel.setParameterValue (1, 0.25, true).wasOk());
    EXPECT_EQ (second.getParameterValue (1), 0.25f);
    // 2.5 in the range 0 to 10 is stored as 0.25, the value both the component and the panel then
    // report.
    EXPECT_TRUE (panel.setParameterPlainValue (0, 2.5).wasOk());
    EXPECT_EQ (first.getParameterValue (0), 0.25f);
    EXPECT_EQ (panel.getParameterValue (0), 0.25f);

    // One refuses: "KO", and both were asked.
    first.addParameterFlags (1, Ferrox::ParameterFlags::locked);
    const int before = second.changes;
    // A failure does not mean that nothing changed: the locked component refuses, the second one
    // still takes 0.75, and the combined result is "KO".
    EXPECT_EQ (panel.setParameterValue (1, 0.75, true).getMessage(), String ("KO"));
    EXPECT_EQ (second.changes, before + 1);
    EXPECT_EQ (second.getParameterValue (1), 0.75f);
    EXPECT_TRUE (panel.setParameterValue (5, 0.75, true).wasOk()) << "components without the index are skipped";

    EXPECT_TRUE (panel.setMetadataValue ("Cabinet", Variant ("B")).wasOk());
    EXPECT_EQ (second.getMetadataValue ("Cabinet").getString(), String ("B"));

    EXPECT_TRUE (panel.resetParametersToDefaults (false).wasOk());
    EXPECT_EQ (second.getParameterValue (1), 0.5f);

    panel.removeAllDirectComponents();
    // Removal is reported in the order of adding, and both callbacks see 0 left because the list
    // is emptied before the first one runs.
    EXPECT_EQ (panel.calls, (std::vector<std::string> { "removed First of 0", "removed Second of 0" }));
}

TEST_F (EditorTest, APanelInAnotherModeRefusesEverything)
{
    CountingPanel panel (&editor, nullptr);
    // The cast selects a mode the panel does not handle. Getters, which have no result to fail
    // with, return "Unknown" or 0, and the setters fail with "KO".
    panel.setBindingMode (static_cast<AudioProcessorEditor::BindingMode> (2));
    EXPECT_EQ (panel.getParameterName (0), String ("Unknown"));
    EXPECT_EQ (panel.getParameterValue (0), 0.0f);
    EXPECT_EQ (panel.setParameterValue (0, 0.5, true).getMessage(), String ("KO"));
    EXPECT_EQ (panel.setParameterPlainValue (0, 0.5).getMessage(), String ("KO"));
    EXPECT_EQ (panel.setMetadataValue ("Cabinet", Variant()).getMessage(), String ("KO"));
    EXPECT_EQ (panel.resetParametersToDefaults (true).getMessage(), String ("KO"));
}

TEST_F (EditorTest, APollReportsWhatChangedInTheApplication)
{
    // Has to come before the panel is built, because its constructor caches the rate and block
    // size that later polls compare against.
    app().setRateAndBufferSizeDetails (44100.0, 256);
    CountingPanel panel (&editor, nullptr);
    EXPECT_EQ (panel.getCachedSampleRate(), 44100.0f);
    EXPECT_EQ (panel.getCachedBlockSize(), 256);

    panel.pollProcessor (false); // not on screen
    EXPECT_TRUE (panel.calls.empty());

    app().setRateAndBufferSizeDetails (48000.0, 256);
    panel.pollProcessor (true);
    // Only the rate differs from the cache, so no block size call appears, and the change is
    // reported before the view is updated.
    EXPECT_EQ (panel.calls, (std::vector<std::string> { "rate 48000", "view" }));
    panel.calls.clear();
    // The first poll has updated the cache, so the same rate is not reported twice.
    panel.pollProcessor (true);
    EXPECT_EQ (panel.calls, (std::vector<std::string> { "view" }));

    panel.calls.clear();
    // With a divider of 2 the next poll is a skipped one, and it does not even update the view.
    panel.setRefreshDivider (2);
    EXPECT_TRUE (panel.isNextRefreshSkipped());
    panel.pollProcessor (true);
    EXPECT_TRUE (panel.calls.empty());

    // Without an editor there is no application to compare with, and a poll makes no callback at
    // all.
    CountingPanel alone (nullptr, nullptr);
    alone.pollProcessor (true);
    EXPECT_TRUE (alone.calls.empty());
}

TEST_F (EditorTest, APanelsBaseSizeIsItsFirst)
{
    CountingPanel panel (&editor, nullptr);
    panel.setBaseSize (400, 300);
    panel.setBaseSize (10, 10);
    panel.setSize (200, 150);
    // 200 / 400 and 150 / 300 are both 0.5; had 10 x 10 replaced the base size, the scale would be
    // far above 1.
    EXPECT_DOUBLE_EQ (panel.getResizeHelper()->getScaleFactor(), 0.5);
    panel.resetToBaseSize();
    EXPECT_EQ (panel.getWidth(), 400);
    EXPECT_EQ (panel.getHeight(), 300);
}
