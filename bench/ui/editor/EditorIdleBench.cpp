// The editor on a display with every slot filled by the product's models:
// the share of one core the process spends while the editor sits idle on
// each view (its timers, refreshes and whatever they repaint), and one
// refresh of the footer. Needs an X display: run it with
// tests/support/ui/run-under-xvfb.
#include "tests/app/AppTestSupport.h"
#include "tests/support/IdleCpu.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"
#include "ui/editor/FooterComponent.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace
{
using FerroxGuiTest::runMessageLoop;
using FerroxTest::measureIdleCpu;

struct Rig
{
    Rig()
    {
        environment.SetUp();
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;
        app = FerroxTest::makeApplication (48000.0, 256, getModuleRegistrations());
        filled = FerroxTest::fillEverySlot (*app);
        FerroxTest::settle (*app);
    }

    ~Rig()
    {
        closeEditor();
        app.reset();
        environment.TearDown();
    }

    /** The editor as the host opens it, on the display, at 1200 x 675. */
    CorvexAudioApplicationEditor& openEditor()
    {
        if (editor == nullptr)
        {
            editor.reset (app->createEditorIfNeeded());
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }
        return dynamic_cast<CorvexAudioApplicationEditor&> (*editor);
    }

    void closeEditor()
    {
        editor.reset();
        runMessageLoop (20);
    }

    bool usable (benchmark::State& state) const
    {
        if (app == nullptr)
            state.SkipWithError ("no display: run under tests/support/ui/run-under-xvfb");
        else if (!filled)
            state.SkipWithError ("a slot refused its model");
        return app != nullptr && filled;
    }

    FerroxGuiTest::Environment environment { FerroxGuiTest::Skin::built };
    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool filled = false;
};

std::unique_ptr<Rig> theRig;

Rig& rig()
{
    if (theRig == nullptr)
        theRig = std::make_unique<Rig>();
    return *theRig;
}

/** Argument: the view (0 stompboxes, 1 amplifier, 2 cabinet, 3 effects).
    cpu_idle is the process's share of one core with the editor open;
    cpu_editor what the editor adds to the same process without it. */
void BM_EditorIdle (benchmark::State& state)
{
    auto& r = rig();
    if (!r.usable (state))
        return;
    constexpr int milliseconds = 3000;
    double withEditor = 0.0, withoutEditor = 0.0;
    for (auto _ : state)
    {
        r.closeEditor();
        runMessageLoop (300);
        withoutEditor = measureIdleCpu (milliseconds);
        r.openEditor().setView (static_cast<int> (state.range (0)));
        // Its first paints and the views' first refreshes.
        runMessageLoop (500);
        withEditor = measureIdleCpu (milliseconds);
        state.SetIterationTime (milliseconds / 1000.0);
    }
    r.closeEditor();
    state.counters["cpu_idle"] = withEditor;
    state.counters["cpu_without_editor"] = withoutEditor;
    state.counters["cpu_editor"] = withEditor - withoutEditor;
}
BENCHMARK (BM_EditorIdle)
    ->ArgName ("view")
    ->DenseRange (0, 3)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

/** One refresh of the footer in the shown editor. Argument 1: a block of
    another level runs between refreshes, so every meter moves and repaints. */
void BM_FooterRefresh (benchmark::State& state)
{
    auto& r = rig();
    if (!r.usable (state))
        return;
    auto& editor = r.openEditor();
    editor.setView (CorvexAudioApplicationEditor::amplifier);
    runMessageLoop (300);
    auto& footer = editor.getFooter();
    const bool moving = state.range (0) != 0;
    juce::AudioBuffer<float> buffer (2, r.app->getBlockSize());
    juce::MidiBuffer midi;
    float level = 0.5f;
    for (auto _ : state)
    {
        if (moving)
        {
            state.PauseTiming();
            level = level > 0.25f ? 0.01f : 0.5f;
            FerroxTest::fillSine (buffer, 220.0, r.app->getSampleRate(), level, 2);
            r.app->processBlock (buffer, midi);
            state.ResumeTiming();
        }
        footer.slowRefresh();
    }
    r.closeEditor();
}
// A fixed count: the blocks between the moving refreshes run every model.
BENCHMARK (BM_FooterRefresh)
    ->ArgName ("meters_moving")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (5000)
    ->Unit (benchmark::kMicrosecond);
} // namespace

// The rig goes before main returns: the application's threads still use
// libraries whose exit handlers run after main.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
