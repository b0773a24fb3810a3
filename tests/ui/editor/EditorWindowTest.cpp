// The editor window on the product's application: size and view kept in the
// session, the header's layout, refresh and functions, and its controls
// clicked on a virtual display.
#include "core/JSON.h"
#include "programs/PluginProperties.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/ScriptedPrompter.h"
#include "ui/cabinet/CabinetComponent.h"
#include "ui/controls/SkinImages.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

using Ferrox::String;
using Ferrox::Variant;

namespace EditorTest
{
namespace
{
using FerroxGuiTest::Mouse::click;

/** Adds stored presets to the current bank, each with its own output level
    (host parameter 192) and routing. */
void addPresets (
    CorvexAudioApplication& app, std::initializer_list<std::tuple<const char*, float, const char*>> presets)
{
    auto& bank = app.getProgramBankAggregator().getCurrentBank();
    for (const auto& [name, level, routing] : presets)
    {
        // A copy of the bank's current program, so a new preset differs from it only in its name,
        // output level and routing.
        Ferrox::Program preset (bank.getCurrentProgram());
        preset.setName (String (name));
        preset.setParameterValue (CorvexAudioApplication::outputLevelParameter, level);
        preset.setMetadataValue (String ("Routing"), Variant (String (routing)));
        // Makes the values just set the saved ones before the preset goes into the bank. Tests
        // that load a preset count on getting exactly these back, with the program unmodified.
        preset.storeSavedValues();
        bank.addProgram (preset, false);
    }
}

// The normalised value, 0 to 1, as the host sees it; comparable with the level given to
// addPresets.
float outputLevel (CorvexAudioApplication& app)
{
    return app.getParameters()[CorvexAudioApplication::outputLevelParameter]->getValue();
}

// Empty when the entry is missing or is no string, so a comparison with a routing name fails
// instead of reading a payload that is not there.
juce::String routingOf (CorvexAudioApplication& app)
{
    const Variant v = app.getMetadataValue (String ("Routing"));
    return v.isString() ? v.getStringPayload().toJuceString() : juce::String();
}

double presetBpm (CorvexAudioApplication& app)
{
    return app.getMetadataValue (String ("Preset BPM")).asDouble();
}

//==============================================================================
TEST_F (EditorWindowTest, OpensAtTheStoredScaleAndView)
{
    auto app = makeApplication();
    {
        // The block closes this editor before the next one opens. With nothing set in the session
        // it has 0.75 of 1600 x 900, which is 1200 x 675, and shows the amplifier.
        auto editor = openEditor (*app);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 675));
        EXPECT_EQ (editor->getActiveView(), CorvexAudioApplicationEditor::amplifier);
        EXPECT_TRUE (editor->getView (CorvexAudioApplicationEditor::amplifier).isVisible());
        editor->tick (true);
        EXPECT_EQ (app->getSessionMetadataValue (String ("GUIScalingFactor")).asDouble(), 0.75);
        EXPECT_EQ (app->getSessionMetadataValue (String ("ActiveView")).getStringPayload().toStdString(), "Amp");
    }

    struct Case
    {
        // A Variant and not a string, so that an entry of the wrong type can be tried too.
        Variant view;
        int expectedView;
    };
    // Names are matched exactly: "Cab" opens view 2, while "cab" and the number 3 are not
    // recognised and give the amplifier, view 1.
    for (const auto& c : { Case { Variant (String ("Cab")), 2 }, Case { Variant (String ("cab")), 1 },
             Case { Variant (String ("Stomps")), 0 }, Case { Variant (String ("Effects")), 3 },
             Case { Variant (3), 1 } })
    {
        SCOPED_TRACE (Ferrox::JSON::toString (c.view).toStdString());
        app->setSessionMetadataValue (String ("ActiveView"), c.view);
        auto editor = openEditor (*app);
        EXPECT_EQ (editor->getActiveView(), c.expectedView);
        for (int v = 0; v < 4; ++v)
        {
            // The stompbox and effects views show through their viewports.
            auto& shown = v == 0 || v == 3 ? *editor->getView (v).findParentComponentOfClass<juce::Viewport>()
                                           : editor->getView (v);
            EXPECT_EQ (shown.isVisible(), v == c.expectedView) << v;
        }
    }

    struct ScaleCase
    {
        Variant stored;
        int width, height;
    };
    // A number is held between 0.5 and 1: 0.9 gives 1440 x 810, 2.0 gives the full size, and 0.1
    // and -3.0 give the half size. A string, a null entry and NaN are no usable scale and give
    // 0.75.
    for (const auto& c : { ScaleCase { Variant (0.5), 800, 450 }, ScaleCase { Variant (1), 1600, 900 },
             ScaleCase { Variant (0.9), 1440, 810 }, ScaleCase { Variant (2.0), 1600, 900 },
             ScaleCase { Variant (0.1), 800, 450 }, ScaleCase { Variant (-3.0), 800, 450 },
             ScaleCase { Variant (String ("big")), 1200, 675 }, ScaleCase { Variant(), 1200, 675 },
             ScaleCase { Variant (std::nan ("")), 1200, 675 } })
    {
        SCOPED_TRACE (Ferrox::JSON::toString (c.stored).toStdString());
        app->setSessionMetadataValue (String ("GUIScalingFactor"), c.stored);
        auto editor = openEditor (*app);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        editor->tick (true);
        // The scale kept is the one in use, worked out from the height, and not the entry read:
        // after 2.0 the session holds 900 / 900 = 1, after "big" it holds 675 / 900 = 0.75.
        EXPECT_EQ (app->getSessionMetadataValue (String ("GUIScalingFactor")).asDouble(), c.height / 900.0);
    }
}

TEST_F (EditorWindowTest, SetViewShowsOneViewAndKeepsItsName)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    // Goes through another view first, so that the change to view 0 has one to hide.
    editor->setView (3);
    editor->setView (0);
    EXPECT_TRUE (editor->getView (0).findParentComponentOfClass<juce::Viewport>()->isVisible());
    for (int v = 1; v < 4; ++v)
        EXPECT_FALSE ((v == 3 ? *editor->getView (v).findParentComponentOfClass<juce::Viewport>() : editor->getView (v))
                          .isVisible());
    // The name is in the session as soon as the view changes, without a refresh in between.
    EXPECT_EQ (app->getSessionMetadataValue (String ("ActiveView")).getStringPayload().toStdString(), "Stomps");
}

// Compares the bounds of the header's components with a table at 1600 x 900 and again at 800 x
// 450, on the same editor, so the second half also shows that a resize lays out everything anew.
TEST_F (EditorWindowTest, HeaderLayoutAtFullAndHalfSize)
{
    // With true the application shows the tempo controls; APlugInShowsNoTempo has the other case.
    auto app = makeApplication (true);
    auto editor = openEditor (*app);
    using R = juce::Rectangle<int>;
    struct Row
    {
        const char* name;
        juce::Component& component;
        R full, half;
    };
    // The second rectangle is half the first in all four numbers: the preset selector's 116, 36,
    // 348, 36 becomes 58, 18, 174, 18. A component moved in the layout needs both changed here.
    const Row rows[] = {
        { "resize", editor->getResizeButton(), { 18, 36, 36, 36 }, { 9, 18, 18, 18 } },
        { "previous", editor->getPreviousPresetButton(), { 74, 36, 36, 36 }, { 37, 18, 18, 18 } },
        { "preset selector", editor->getPresetSelector(), { 116, 36, 348, 36 }, { 58, 18, 174, 18 } },
        { "next", editor->getNextPresetButton(), { 470, 36, 36, 36 }, { 235, 18, 18, 18 } },
        { "tempo value", editor->getTempoValueLabel(), { 1028, 36, 64, 36 }, { 514, 18, 32, 18 } },
        { "tap", editor->getTapTempoButton(), { 1096, 36, 44, 36 }, { 548, 18, 22, 18 } },
        { "routing selector", editor->getRoutingSelector(), { 1196, 36, 220, 36 }, { 598, 18, 110, 18 } },
        { "lock", editor->getRoutingLockButton(), { 1422, 36, 36, 36 }, { 711, 18, 18, 18 } },
        { "new version", editor->getNewVersionButton(), { 1466, 36, 36, 36 }, { 733, 18, 18, 18 } },
        { "version", editor->getVersionLabel(), { 1424, 10, 164, 20 }, { 712, 5, 82, 10 } },
        { "user manual", editor->getUserManualButton(), { 1546, 36, 36, 36 }, { 773, 18, 18, 18 } },
        { "undo", editor->getUndoButton(), { 528, 36, 36, 36 }, { 264, 18, 18, 18 } },
        { "redo", editor->getRedoButton(), { 572, 36, 36, 36 }, { 286, 18, 18, 18 } },
        { "version pop-up", editor->getUpdatedVersionView(), { 500, 300, 600, 300 }, { 250, 150, 300, 150 } },
    };
    editor->setSize (1600, 900);
    for (const auto& row : rows)
        EXPECT_EQ (row.component.getBounds(), row.full) << row.name;
    const auto logo = getCommonsImage ("Logo.png");
    ASSERT_TRUE (logo.isValid());
    juce::Component* logoComponent = nullptr;
    // The logo is found by its type among the editor's direct children. With more than one image
    // component there, the last would be taken.
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::ImageComponent*> (child) != nullptr)
            logoComponent = child;
    ASSERT_NE (dynamic_cast<juce::ImageComponent*> (logoComponent), nullptr);
    // The logo is drawn at the picture's size divided by 1.75, cut to whole pixels: a picture 300
    // wide would be 171 wide on the full-size window.
    EXPECT_EQ (logoComponent->getBounds(), R (0, 0, (int) (logo.getWidth() / 1.75f), (int) (logo.getHeight() / 1.75f)));
    EXPECT_FLOAT_EQ (editor->getTempoValueLabel().getFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (editor->getVersionLabel().getFont().getHeight(), 14.0f);

    editor->setSize (800, 450);
    for (const auto& row : rows)
        EXPECT_EQ (row.component.getBounds(), row.half) << row.name;
    // The half size is taken from the size already cut to whole pixels, then rounded to the
    // nearest integer with halves going to the even one: 171 gives 85.5 and so 86, while 169 gives
    // 84.5 and so 84.
    EXPECT_EQ (logoComponent->getBounds(),
        R (0, 0, (int) std::nearbyint ((int) (logo.getWidth() / 1.75f) * 0.5),
            (int) std::nearbyint ((int) (logo.getHeight() / 1.75f) * 0.5)))
        << "the logo scales with the window";
    EXPECT_FLOAT_EQ (editor->getVersionLabel().getFont().getHeight(), 7.0f);

    // Views and footer cover the window; the corner stays 16 x 16.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (editor->getView (v).getBounds(), R (0, 0, 800, 450)) << v;
    EXPECT_EQ (editor->getFooter().getBounds(), R (0, 0, 800, 450));
    // getComponentAt finds visible components only, so the editor has to be made visible before
    // the corner is looked up.
    editor->setVisible (true);
    // The point lies 5 pixels in from both edges, inside the corner's 16 x 16. The views and the
    // footer cover the same point, so finding the corner also shows that it lies above them.
    auto* corner = editor->getComponentAt (795, 445);
    ASSERT_NE (dynamic_cast<juce::ResizableCornerComponent*> (corner), nullptr);
    EXPECT_EQ (corner->getBounds(), R (784, 434, 16, 16));

    EXPECT_EQ (editor->getVersionLabel().getText().toStdString(), "v1.2.2 x86_64");
}

TEST_F (EditorWindowTest, TheVersionPopupAtThreeQuartersSize)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    runMessageLoop (40);
    ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (1200, 675));

    // The badge shows it, modal, over the dimmed window.
    auto& popup = editor->getUpdatedVersionView();
    // The handler is called directly, so the test does not depend on whether the badge itself is
    // being shown.
    editor->buttonClicked (&editor->getNewVersionButton());
    runMessageLoop (20);
    ASSERT_TRUE (popup.isShowing());
    EXPECT_TRUE (popup.isCurrentlyModal (false));
    // 600 x 300 at full size times 0.75 is 450 x 225.
    EXPECT_EQ (popup.getWidth(), 450);
    EXPECT_EQ (popup.getHeight(), 225);
    // Centred in the window, to the pixel the rounding of 337.5 gives.
    EXPECT_NEAR (popup.getBounds().toFloat().getCentreX(), 600.0f, 0.5f);
    EXPECT_NEAR (popup.getBounds().toFloat().getCentreY(), 337.5f, 1.0f);
    const auto& download = popup.getDownloadButton();
    EXPECT_EQ (download.getWidth(), 120);
    EXPECT_EQ (download.getHeight(), 33);
    const auto centre = download.getBounds().toFloat().getCentre();
    // Half of the pop-up's width of 450: the button is centred across it.
    EXPECT_NEAR (centre.x, 225.0f, 0.5f);
    EXPECT_NEAR (centre.y, 192.0f, 0.5f);
    EXPECT_EQ (popup.getInstalledValueLabel().getText(), "1.2.2");

    FerroxGuiTest::Mouse::click (popup.getCloseButton());
    runMessageLoop (20);
    EXPECT_FALSE (popup.isVisible());
    // A pop-up hidden but still modal would keep blocking the window's other controls.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (EditorWindowTest, TheResizeButtonStepsThroughThreeSizes)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    std::vector<juce::Rectangle<int>> sizes;
    for (int i = 0; i < 3; ++i)
    {
        // Runs the button's action without a mouse. From the opening 1200 x 675 it goes to the
        // full size, then to the half size, then back to where it began.
        editor->getResizeButton().onClick();
        sizes.push_back (editor->getLocalBounds());
    }
    EXPECT_EQ (sizes, (std::vector<juce::Rectangle<int>> { { 1600, 900 }, { 800, 450 }, { 1200, 675 } }));
    // A size that is none of the three, as the corner can leave it; from 1000 wide the button goes
    // to 1200 x 675.
    editor->setSize (1000, 562);
    editor->getResizeButton().onClick();
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (1200, 675));
}

// Drags the resize corner past both limits and then off the 16:9 diagonal. Each case starts from
// the size the one before it left, so their order matters.
TEST_F (EditorWindowTest, TheCornerKeepsHalfToFullSizeAt16By9)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    auto* corner = editor->getComponentAt (1195, 670);
    ASSERT_NE (corner, nullptr);
    // How far the corner is dragged, and the size expected; a width of 0 means that only the
    // limits and the ratio are checked.
    struct Case
    {
        float dx, dy;
        int width, height;
    };
    // From 1200 wide, -900 would give 300 and stops at 800; from there 1000 would give 1800 and
    // stops at 1600. The last drag, -400 by -200, does not follow 16:9, and the window still has
    // to.
    for (const auto& c : { Case { -900, -900, 800, 450 }, Case { 1000, 1000, 1600, 900 }, Case { -400, -200, 0, 0 } })
    {
        const auto centre = corner->getLocalBounds().toFloat().getCentre();
        FerroxGuiTest::Mouse::drag (*corner, centre, centre + juce::Point<float> (c.dx, c.dy));
        runMessageLoop (40);
        if (c.width > 0)
        {
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_EQ (editor->getHeight(), c.height);
        }
        EXPECT_GE (editor->getWidth(), 800);
        EXPECT_LE (editor->getWidth(), 1600);
        // Width and height are whole pixels, so the ratio is seldom exact: 1000 x 562 gives 1.7794
        // instead of 1.7778, which is within the tolerance.
        EXPECT_NEAR (editor->getWidth() / (double) editor->getHeight(), 16.0 / 9.0, 0.005);
        editor->tick (false);
        EXPECT_EQ (app->getSessionMetadataValue (String ("GUIScalingFactor")).asDouble(), editor->getHeight() / 900.0);
        // The corner has moved with the window's edge, so it is looked up again at the new size
        // for the next drag.
        corner = editor->getComponentAt (editor->getWidth() - 5, editor->getHeight() - 5);
    }
}

//==============================================================================
TEST_F (EditorWindowTest, TempoEntryAndTapsSetThePresetTempo)
{
    auto app = makeApplication (true);
    // The clock for the taps, in milliseconds. The test moves it by hand, so the tempo does not
    // depend on how fast the machine runs. The editor's clock refers to this variable, which must
    // outlive it.
    std::int64_t now = 1000000000;
    CorvexAudioApplicationEditor::Environment environment;
    environment.tapClock = [&now] { return now; };
    auto editor = openEditor (*app, environment);
    auto& tempo = editor->getTempoValueLabel();
    EXPECT_TRUE (tempo.isVisible());
    EXPECT_TRUE (editor->getTapTempoButton().isVisible());

    // A typed text with the tempo it has to store, the text in the field right after the entry and
    // the text after the next refresh.
    struct Case
    {
        std::string typed;
        double stored;
        std::string shownAtOnce;
        const char* shownAfterRefresh;
    };
    // 400 nines are beyond the range of a double, unlike the 1 with 60 zeros further down, which
    // is a number and is only limited to 960.
    const std::string manyDigits (400, '9');
    // Tempos are held between 2 and 960. Text that is no number gives 120, whatever was stored
    // before, and the field shows "120.0" at once; a blank is accepted before the number but not
    // after it. The order of the rows matters: "-1e-310" stays in the field after the refresh
    // because the row before it already stored 2.0, and the refresh rewrites the field only when
    // the tempo has changed.
    const Case cases[] = {
        { "125", 125.0, "125", "125.0" },
        { "5000", 960.0, "5000", "960.0" },
        { "1", 2.0, "1", "2.0" },
        { " 99.5", 99.5, " 99.5", "99.5" },
        { "120 ", 120.0, "120.0", "120.0" },
        { "fast", 120.0, "120.0", "120.0" },
        { "", 120.0, "120.0", "120.0" },
        { "1e2", 100.0, "1e2", "100.0" },
        // Underflows read as (almost) zero, overflows are no number.
        { "1e-400", 2.0, "1e-400", "2.0" },
        { "-1e-310", 2.0, "-1e-310", "-1e-310" },
        { "1e400", 120.0, "120.0", "120.0" },
        { "-1e400", 120.0, "120.0", "120.0" },
        { manyDigits, 120.0, "120.0", "120.0" },
        { "1" + std::string (60, '0'), 960.0, "1" + std::string (60, '0'), "960.0" },
        { "nan", 120.0, "120.0", "120.0" },
        { "inf", 120.0, "120.0", "120.0" },
        { "-inf", 120.0, "120.0", "120.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The synchronous notification runs the entry's handler before setText returns, so the
        // tempo can be read on the next line.
        tempo.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (presetBpm (*app), c.stored);
        EXPECT_EQ (tempo.getText().toStdString(), c.shownAtOnce);
        editor->tick (true);
        EXPECT_EQ (tempo.getText().toStdString(), c.shownAfterRefresh);
    }
    // The same tempo again: the refresh leaves the typed text.
    tempo.setText ("", juce::sendNotificationSync);
    editor->tick (true);
    tempo.setText ("120", juce::sendNotificationSync);
    editor->tick (true);
    EXPECT_EQ (tempo.getText().toStdString(), "120");

    app->setMetadataValue (String ("Preset BPM"), Variant (90.0));
    // Three taps 500 ms apart: 60000 / 500 = 120 beats a minute, in place of the 90 set just
    // before.
    for (int i = 0; i < 3; ++i, now += 500)
        editor->getTapTempoButton().onClick();
    EXPECT_EQ (presetBpm (*app), 120.0);
    // The clock already stands 500 ms after the last tap, so this one comes after a gap of 4500
    // ms. It begins a new series and leaves the tempo alone; a single tap has no interval to
    // measure.
    now += 4000;
    app->setMetadataValue (String ("Preset BPM"), Variant (90.0));
    editor->getTapTempoButton().onClick();
    EXPECT_EQ (presetBpm (*app), 90.0);
}

// The application made with false. The field is not merely hidden: the refresh leaves it without
// text too.
TEST_F (EditorWindowTest, APlugInShowsNoTempo)
{
    auto app = makeApplication (false);
    auto editor = openEditor (*app);
    editor->tick (true);
    EXPECT_FALSE (editor->getTempoValueLabel().isVisible());
    EXPECT_FALSE (editor->getTapTempoButton().isVisible());
    EXPECT_TRUE (editor->getTempoValueLabel().getText().isEmpty());
}

//==============================================================================
TEST_F (EditorWindowTest, TheRoutingFollowsThePresetOrItsLock)
{
    auto app = makeApplication();
    addPresets (*app, { { "Stereo One", 0.2f, "Stereo" }, { "Mono Two", 0.4f, "Mono" } });
    auto editor = openEditor (*app);
    auto& selector = editor->getRoutingSelector();
    auto& lock = editor->getRoutingLockButton();

    // The preset and the lock disagree on purpose. The refresh has to show the lock's "Stereo" and
    // disable the selector.
    app->setMetadataValue (String ("Routing"), Variant (String ("Mono")));
    app->setSessionMetadataValue (String ("RoutingLocked"), Variant (String ("Stereo")));
    editor->tick (true);
    EXPECT_FALSE (selector.isEnabled());
    EXPECT_EQ (selector.getText(), "Stereo");
    EXPECT_TRUE (lock.getToggleState());

    // The state is set without a notification and the handler called by hand, which together stand
    // for one click on the lock.
    lock.setToggleState (false, juce::dontSendNotification);
    editor->buttonClicked (&lock);
    // Unlocking hands the locked routing over to the preset, where "Mono" stood, and clears the
    // session's entry. The sound therefore does not change, and the change can be undone.
    EXPECT_EQ (routingOf (*app), "Stereo");
    EXPECT_TRUE (app->getSessionMetadataValue (String ("RoutingLocked")).isNull());
    EXPECT_TRUE (app->getUndoRedoHandler().canUndo());
    editor->tick (true);
    EXPECT_TRUE (selector.isEnabled());
    EXPECT_EQ (selector.getText(), "Stereo");

    // Locked, the routing stays through a change of preset.
    lock.setToggleState (true, juce::dontSendNotification);
    editor->buttonClicked (&lock);
    editor->getPresetController().loadPreset (
        app->getProgramBankAggregator().getCurrentBank().getName(), String ("Mono Two"));
    // The preset just loaded asks for "Mono"; the application stays in stereo because of the lock.
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::stereo);

    // Chosen in the selector: "Mono" makes the next block's channels equal.
    lock.setToggleState (false, juce::dontSendNotification);
    editor->buttonClicked (&lock);
    // The selector's id 1 is "Mono". The lock is released first, since a locked selector is
    // disabled.
    selector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (routingOf (*app), "Mono");
    juce::AudioBuffer<float> block (2, 64);
    FerroxTest::fillSine (block, 440.0, 48000.0, 0.5f, 1);
    juce::MidiBuffer midi;
    app->processBlock (block, midi);
    // The comparison is exact: in mono both channels carry the same samples, not just similar
    // ones.
    for (int i = 0; i < block.getNumSamples(); ++i)
        ASSERT_EQ (block.getSample (0, i), block.getSample (1, i)) << i;
}

TEST_F (EditorWindowTest, OneOutputChannelShowsMonoOnly)
{
    auto app = makeApplication();
    // One input and one output channel, set before the editor is built. The preset asks for
    // "Stereo", which a single output cannot give.
    app->setPlayConfigDetails (1, 1, 48000.0, 64);
    app->setMetadataValue (String ("Routing"), Variant (String ("Stereo")));
    auto editor = openEditor (*app);
    editor->tick (true);
    auto& selector = editor->getRoutingSelector();
    EXPECT_EQ (selector.getSelectedId(), 1);
    // Runs what a click on the selector runs; whether the items can be chosen is read only after
    // it.
    selector.clickCallback();
    EXPECT_TRUE (selector.isItemEnabled (1));
    EXPECT_FALSE (selector.isItemEnabled (2));
    EXPECT_FALSE (selector.isItemEnabled (3));
}

// The bank starts with a single preset, so there is nowhere to step to. Adding a second enables
// the buttons at the next refresh.
TEST_F (EditorWindowTest, PresetSteppingNeedsTwoPresets)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    editor->tick (true);
    EXPECT_FALSE (editor->getNextPresetButton().isEnabled());
    EXPECT_FALSE (editor->getPreviousPresetButton().isEnabled());
    addPresets (*app, { { "Two", 0.4f, "Mono" } });
    editor->tick (true);
    EXPECT_TRUE (editor->getNextPresetButton().isEnabled());
}

//==============================================================================
TEST_F (EditorWindowTest, EveryHeaderControlIsReachedAtItsCentreAndActs)
{
    auto app = makeApplication (true);
    addPresets (*app, { { "P1", 0.2f, "Stereo" }, { "P2", 0.4f, "Stereo" } });
    app->selectProgram (app->getProgramBankAggregator().getCurrentBank().getProgramIndex (String ("P1")), true);
    std::vector<juce::File> opened;
    CorvexAudioApplicationEditor::Environment environment;
    // Stands in for the desktop's viewer: it notes the file and reports success at once, so no
    // program is started.
    environment.openDocument = [&opened] (const juce::File& f, std::function<void (bool)> outcome)
    {
        opened.push_back (f);
        outcome (true);
    };
    auto editor = openEditor (*app, environment);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    editor->tick (true);

    for (juce::Component* control :
        std::initializer_list<juce::Component*> { &editor->getPresetSelector(), &editor->getPreviousPresetButton(),
            &editor->getNextPresetButton(), &editor->getResizeButton(), &editor->getUserManualButton(),
            &editor->getTapTempoButton(), &editor->getRoutingLockButton(), &editor->getTempoValueLabel(),
            &editor->getRoutingSelector(), &editor->getUndoButton(), &editor->getRedoButton() })
    {
        // The bounds are relative to the parent, so this needs the controls to be direct children
        // of the editor.
        const auto centre = control->getBounds().getCentre();
        auto* hit = editor->getComponentAt (centre);
        // The component hit may be a child of the control, such as the label inside a combo box.
        EXPECT_TRUE (hit == control || control->isParentOf (hit)) << control->getTitle() << " at " << centre.toString();
    }

    click (editor->getNextPresetButton());
    runMessageLoop (20);
    EXPECT_EQ (app->getCurrentProgramIfAny()->getName().toStdString(), "P2");
    EXPECT_FLOAT_EQ (outputLevel (*app), 0.4f);
    click (editor->getPreviousPresetButton());
    runMessageLoop (20);
    EXPECT_FLOAT_EQ (outputLevel (*app), 0.2f);
    EXPECT_EQ (editor->getPresetSelector().getText(), "P1");

    // A menu choice, as the selector reports it.
    editor->updatePresetSelector (false);
    // Menu ids are never 0, so 0 can stand for "not found" here.
    int p2 = 0;
    for (juce::PopupMenu::MenuItemIterator it (*editor->getPresetSelector().getRootMenu(), true); it.next();)
        if (it.getItem().text == "P2")
            p2 = it.getItem().itemID;
    ASSERT_NE (p2, 0);
    editor->getPresetSelector().setSelectedId (p2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (outputLevel (*app), 0.4f);
    EXPECT_EQ (editor->getPresetSelector().getText(), "P2");

    click (editor->getRoutingLockButton());
    runMessageLoop (20);
    // Locking stores the routing in use, which is the one of P2.
    EXPECT_EQ (app->getSessionMetadataValue (String ("RoutingLocked")).getStringPayload().toStdString(), "Stereo");

    click (editor->getUserManualButton());
    runMessageLoop (20);
    ASSERT_EQ (opened.size(), 1u);
    // No copy in the documents: the one installed with the data.
    EXPECT_EQ (opened[0], PluginProperties::getInstance().getInstalledUserManualFile().toJuceFile());

    app->setMetadataValue (String ("Preset BPM"), Variant (90.0));
    for (int i = 0; i < 3; ++i)
    {
        // Here the real clock runs. The clicks come in quick succession and the exact interval is
        // not known, so the test only asks for a tempo above the 90 set before.
        click (editor->getTapTempoButton());
        runMessageLoop (20);
    }
    EXPECT_GT (presetBpm (*app), 90.0);

    click (editor->getResizeButton());
    runMessageLoop (20);
    EXPECT_EQ (editor->getWidth(), 1600);
}

/** The display name of the model in the slot, empty for an empty slot. */
std::string modelIn (CorvexAudioApplication& app, int slot)
{
    // An empty slot has no module instance, and its null pointer must not be followed.
    auto* instance = app.getController().getModule (slot);
    return instance != nullptr ? instance->getProcessor1()->getName().toStdString() : std::string();
}

/** A key pressed on the window, as the display delivers it. */
void pressKey (juce::Component& c, const juce::KeyPress& key)
{
    // Only a component in a window on the display has a peer. The assertion leaves this helper
    // alone, not the test that called it.
    auto* peer = c.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (key);
    runMessageLoop (20);
}

// Makes three changes, in a stompbox slot, the cabinet's source and the routing, and undoes and
// redoes each as it goes, by buttons or by keys. Since each ends redone, three steps are left in
// the history for the last part to take back.
TEST_F (EditorWindowTest, UndoAndRedoTakeBackAndRepeatOneUserActionEach)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    editor->tick (true);
    runMessageLoop (40);
    auto& history = app->getUndoRedoHandler();
    auto& undo = editor->getUndoButton();
    auto& redo = editor->getRedoButton();
    ASSERT_TRUE (undo.isShowing());
    ASSERT_TRUE (redo.isShowing());
    EXPECT_EQ (undo.getButtonText(), "Undo");
    EXPECT_EQ (redo.getButtonText(), "Redo");
    EXPECT_FALSE (history.canUndo()) << "the preset load leaves nothing to undo";
    EXPECT_FALSE (undo.isEnabled());

    // A move of a module, with the swap buttons.
    editor->setView (CorvexAudioApplicationEditor::stompboxes);
    auto& stompboxes = dynamic_cast<StompboxesComponent&> (editor->getView (CorvexAudioApplicationEditor::stompboxes));
    const std::string first = modelIn (*app, 0);
    const std::string second = modelIn (*app, 1);
    ASSERT_FALSE (first.empty());
    ASSERT_FALSE (second.empty());
    // With the same model in both slots the swap could not be seen.
    ASSERT_NE (first, second);
    // A state save on the way stores the modules without a step.
    juce::MemoryBlock state;
    app->getStateInformation (state);
    EXPECT_FALSE (history.canUndo());
    click (stompboxes.getSwapButton (0));
    click (stompboxes.getSwapButton (1));
    runMessageLoop (20);
    ASSERT_EQ (modelIn (*app, 0), second);
    ASSERT_EQ (modelIn (*app, 1), first);
    // Two clicks, but one user action and therefore one step.
    EXPECT_EQ (history.getNumSteps(), 1);
    // After a change made elsewhere the buttons wait for the refresh. After a click on Undo or
    // Redo they are up to date at once, which the checks further down rely on.
    editor->tick (true);
    EXPECT_TRUE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());
    click (undo);
    EXPECT_EQ (modelIn (*app, 0), first);
    EXPECT_EQ (modelIn (*app, 1), second);
    // The chain that processes the sound and the controller must hold the same instance; otherwise
    // the panel would move a module that is not heard.
    EXPECT_EQ (app->getChain().getModule (0), app->getController().getModule (0));
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_TRUE (redo.isEnabled());
    click (redo);
    EXPECT_EQ (modelIn (*app, 0), second);
    EXPECT_EQ (modelIn (*app, 1), first);
    EXPECT_EQ (app->getChain().getModule (1), app->getController().getModule (1));

    // A cabinet switch, with the keys.
    editor->setView (CorvexAudioApplicationEditor::cabinet);
    auto& cabinet = dynamic_cast<CabinetComponent&> (editor->getView (CorvexAudioApplicationEditor::cabinet));
    editor->tick (true);
    runMessageLoop (20);
    // Read from the application's metadata at each call, so the same name gives the state after
    // each key.
    const auto type = [&app] { return app->getMetadataValue (String ("Cab1Type")).getStringPayload().toStdString(); };
    ASSERT_EQ (type(), "Cab1TypeInternal");
    click (cabinet.getStage (0).externalSourceSwitch);
    ASSERT_EQ (type(), "Cab1TypeExternal");
    // A click on the view away from the switches, before the keys are tried. The point is 800, 140
    // at full size, which is 600, 105 in this window.
    click (cabinet, FerroxGuiTest::Mouse::left, { 800.0f * 0.75f, 140.0f * 0.75f });
    pressKey (*editor, juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (type(), "Cab1TypeInternal");
    EXPECT_TRUE (cabinet.getStage (0).internalSourceSwitch.getToggleState());
    // Ctrl+Shift+Z repeats the step, as Ctrl+Y does further down.
    pressKey (*editor, juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (type(), "Cab1TypeExternal");
    EXPECT_TRUE (cabinet.getStage (0).externalSourceSwitch.getToggleState());
    pressKey (*editor, juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    pressKey (*editor, juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (type(), "Cab1TypeExternal");

    // A routing change; then everything back, one step at a time.
    auto& routing = editor->getRoutingSelector();
    const juce::String before = routingOf (*app);
    const juce::String other = before == "Stereo" ? "Mono" : "Stereo";
    // Id 3 is "Stereo" and id 1 is "Mono". The routing the preset does not have is chosen, because
    // choosing the same one again would change nothing.
    routing.setSelectedId (other == "Stereo" ? 3 : 1, juce::sendNotificationSync);
    ASSERT_EQ (routingOf (*app), other);
    click (undo);
    EXPECT_EQ (routingOf (*app), before);
    EXPECT_EQ (routing.getText(), before);
    click (redo);
    EXPECT_EQ (routingOf (*app), other);
    EXPECT_EQ (routing.getText(), other);
    // One click each for the routing, the cabinet switch and the module's move, newest first.
    // After them the history is empty, so no other action has left a step.
    for (int i = 0; i < 3; ++i)
        click (undo);
    EXPECT_EQ (routingOf (*app), before);
    EXPECT_EQ (type(), "Cab1TypeInternal");
    EXPECT_EQ (modelIn (*app, 0), first);
    EXPECT_FALSE (history.canUndo());
}

// Changes the cabinet by the box, undo and redo, the preset menu, the preset buttons, a MIDI
// message and the source switch. After each the pixels on the screen are compared with a current
// picture of the editor, which catches a view that changed its state but was not repainted.
TEST_F (EditorWindowTest, TheCabinetPictureOnScreenFollowsEveryChangeOfCabinet)
{
    auto app = makeApplication();
    auto& bank = app->getProgramBankAggregator().getCurrentBank();
    // Two presets that differ in the first cabinet's model. They are added in this order, so Next
    // leads from "Brit" to "Gasoline" and Previous leads back.
    for (const auto& [name, model] :
        { std::pair { "Brit", "4x12 Brit G12M TL - Dyn 57" }, std::pair { "Gasoline", "4x12 Gasoline V30 - Dyn 57" } })
    {
        Ferrox::Program preset (bank.getCurrentProgram());
        preset.setName (String (name));
        preset.setMetadataValue (String ("Cab1Model"), Variant (String (model)));
        preset.storeSavedValues();
        bank.addProgram (preset, false);
    }
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    editor->setView (CorvexAudioApplicationEditor::cabinet);
    auto& cabinet = dynamic_cast<CabinetComponent&> (editor->getView (CorvexAudioApplicationEditor::cabinet));
    // The two cabinet bays, where the pictures show.
    const juce::Rectangle<int> bays (285, 227, 630, 287);
    const auto model = [&app] { return app->getMetadataValue (String ("Cab1Model")); };
    // The state is checked before each call; this only asks whether the screen has caught up with
    // it after a refresh.
    const auto shows = [&] (const char* what)
    {
        editor->tick (true);
        EXPECT_TRUE (FerroxGuiTest::screenShowsCurrentPicture (*editor, bays)) << what;
    };
    shows ("at the start");
    ASSERT_TRUE (model().isString());

    cabinet.getStage (0).internalCabinetBox.setSelectedId (1, juce::sendNotificationSync);
    // Id 1 is stored as a null entry and not as a name, so undo and redo are told apart by whether
    // the model is a string.
    ASSERT_TRUE (model().isNull());
    shows ("Disconnected");
    click (editor->getUndoButton());
    ASSERT_TRUE (model().isString());
    shows ("undone");
    click (editor->getRedoButton());
    ASSERT_TRUE (model().isNull());
    shows ("redone");

    editor->updatePresetSelector (false);
    int brit = 0;
    for (juce::PopupMenu::MenuItemIterator it (*editor->getPresetSelector().getRootMenu(), true); it.next();)
        if (it.getItem().text == "Brit")
            brit = it.getItem().itemID;
    ASSERT_NE (brit, 0);
    editor->getPresetSelector().setSelectedId (brit, juce::sendNotificationSync);
    ASSERT_EQ (model().getStringPayload().toStdString(), "4x12 Brit G12M TL - Dyn 57");
    shows ("a preset chosen in the menu");
    click (editor->getNextPresetButton());
    ASSERT_EQ (model().getStringPayload().toStdString(), "4x12 Gasoline V30 - Dyn 57");
    shows ("the next preset");
    click (editor->getPreviousPresetButton());
    ASSERT_EQ (model().getStringPayload().toStdString(), "4x12 Brit G12M TL - Dyn 57");
    shows ("the previous preset");

    // A program change bound to "Preset - Next".
    editor->getNextPresetButton().requestMidiLearn (Ferrox::MidiBinding::globalScope);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The same program change is sent twice: the first is learned and the second acts. Had the
    // first one acted as well, the bank would have moved on by two presets from "Brit" instead of
    // one.
    for (int i = 0; i < 2; ++i)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, 7), 0);
        app->processBlock (block, midi);
        // The blocks are processed here, but the binding and the preset change are completed by
        // the message loop.
        runMessageLoop (60);
    }
    ASSERT_EQ (model().getStringPayload().toStdString(), "4x12 Gasoline V30 - Dyn 57");
    shows ("a MIDI program change");

    // The type: dimmed, then back by undo.
    click (cabinet.getStage (0).externalSourceSwitch);
    shows ("external");
    click (editor->getUndoButton());
    shows ("internal again by undo");
}

// Choosing the preset that is already loaded must throw away the changes made to it: the level
// goes from the stored 0.2 to 0.9 and has to come back.
TEST_F (EditorWindowTest, ChoosingTheCurrentPresetAgainReloadsIt)
{
    auto app = makeApplication();
    addPresets (*app, { { "P1", 0.2f, "Mono" } });
    app->selectProgram (app->getProgramBankAggregator().getCurrentBank().getProgramIndex (String ("P1")), true);
    auto editor = openEditor (*app);
    app->getParameters()[CorvexAudioApplication::outputLevelParameter]->setValueNotifyingHost (0.9f);
    ASSERT_TRUE (app->getCurrentProgramIfAny()->isModified());

    // The combo box reports no choice of its selected item: the item itself
    // runs the load.
    editor->updatePresetSelector (false);
    const juce::PopupMenu::Item* current = nullptr;
    // The item belongs to the selector's menu, so the pointer stays valid after the iterator has
    // gone, but only until the menu is built again.
    for (juce::PopupMenu::MenuItemIterator it (*editor->getPresetSelector().getRootMenu(), true); it.next();)
        if (it.getItem().itemID == editor->getPresetSelector().getSelectedId())
            current = &it.getItem();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->text, "P1");
    EXPECT_TRUE (current->isTicked);
    ASSERT_NE (current->customCallback, nullptr);
    // False tells the menu that the item has done its work and that no id is to be passed on to
    // the combo box.
    EXPECT_FALSE (current->customCallback->menuItemTriggered());
    runMessageLoop (20);
    EXPECT_FALSE (app->getCurrentProgramIfAny()->isModified());
    EXPECT_FLOAT_EQ (outputLevel (*app), 0.2f);
}

TEST_F (EditorWindowTest, AManualThatCannotBeOpenedIsReportedInOneLineWithItsPath)
{
    const auto installed = PluginProperties::getInstance().getInstalledUserManualFile().toJuceFile();
    // The opposite of the test without installed data: the manual is there, and it is the opening
    // that fails.
    ASSERT_TRUE (installed.existsAsFile());
    const juce::String noProgram = "No program could open the manual: install a PDF viewer, or open it from \""
        + installed.getFullPathName() + "\"";
    // The opener says at once, or later, after the click has returned.
    for (const bool later : { false, true })
    {
        auto app = makeApplication();
        FerroxTest::ScriptedPrompter prompter;
        CorvexAudioApplicationEditor::Environment environment;
        std::function<void (bool)> pending;
        // Either refuses at once or keeps the answer for the test to give later, as a viewer
        // started in the background would.
        environment.openDocument = [&] (const juce::File&, std::function<void (bool)> outcome)
        {
            if (later)
                pending = std::move (outcome);
            else
                outcome (false);
        };
        environment.prompter = &prompter;
        auto editor = openEditor (*app, environment);
        editor->buttonClicked (&editor->getUserManualButton());
        if (later)
        {
            // Until the answer has come there is nothing to report.
            EXPECT_EQ (prompter.numOpenMessages(), 0);
            pending (false);
        }
        ASSERT_EQ (prompter.numOpenMessages(), 1) << later;
        EXPECT_EQ (prompter.last().title, "Error");
        EXPECT_EQ (prompter.last().message, noProgram);
        EXPECT_EQ (prompter.last().firstButton, "OK");
        EXPECT_EQ (prompter.last().icon, juce::MessageBoxIconType::WarningIcon);

        // An answer that comes once the window is gone finds nobody to tell.
        editor->buttonClicked (&editor->getUserManualButton());
        // In the late case the second answer is still open when the editor is destroyed; the call
        // that follows must not touch the editor.
        editor.reset();
        if (later)
            pending (false);
        // Answered at once, the second click adds its own message, which makes 2. Answered late,
        // it is dropped and 1 remains.
        EXPECT_EQ (prompter.numOpenMessages(), later ? 1 : 2);
    }
}

TEST_F (EditorWindowTest, TheDesktopViewerTellsWhetherXdgOpenTookThePathAsItsOneArgument)
{
    // Viewers of our own in place of xdg-open, alone on the PATH.
    const auto bin = banksFolder().parent_path() / "bin";
    std::filesystem::remove_all (bin);
    std::filesystem::create_directories (bin);
    const auto log = bin / "arguments";
    // Spaces, a semicolon and two forms of command substitution: passed through a shell, this name
    // would be split and would create a file called "pwned". The end of the test looks for that
    // file.
    const auto document = bin / "User Manual; $(touch pwned) `x`.pdf";
    std::ofstream (document) << "%PDF";
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is set.
    const std::string path = std::getenv ("PATH");
    // With only this folder on the PATH the scripts have to name other programs in full, as in
    // /bin/sleep.
    setenv ("PATH", bin.c_str(), 1);

    struct Case
    {
        const char* name;
        const char* script; // none: no xdg-open at all
        std::filesystem::path file;
        std::optional<bool> opened; // none: never told
        /** Whether xdg-open ends late, and the viewer goes before it does. */
        bool late = false, destroyedFirst = false;
    };
    // Writes each argument on a line of its own into the log, so a path that had been split would
    // show as several lines.
    const std::string record = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() + "'\n";
    // The viewer is made with a grace time of 1000 ms. A script that sleeps 1.6 seconds is still
    // running then and counts as opened, so its later exit code 4 must not be told. The last one
    // fails after 0.3 seconds, when the viewer has already been destroyed.
    const Case cases[] = {
        { "no such file", record.c_str(), bin / "missing.pdf", false },
        { "opened", record.c_str(), document, true },
        { "no program for the file", "exit 3", document, false },
        { "no xdg-open", nullptr, document, false },
        { "a viewer still open after the grace time, failing later", "/bin/sleep 1.6; exit 4", document, true, true },
        { "gone before the answer", "/bin/sleep 0.3; exit 3", document, std::nullopt, true, true },
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove (bin / "xdg-open");
        std::filesystem::remove (log);
        if (c.script != nullptr)
        {
            // The temporary stream is closed at the end of this statement, so the script is
            // complete on disk before it is made executable and run.
            std::ofstream (bin / "xdg-open") << "#!/bin/sh\n" << c.script << "\n";
            std::filesystem::permissions (bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        auto viewer = std::make_unique<DesktopViewer> (1000);
        std::vector<bool> told;
        viewer->open (juce::File (juce::String (c.file.string())), [&] (bool opened) { told.push_back (opened); });
        if (c.destroyedFirst)
            viewer.reset();
        // Until told, and a little longer; long enough for the late
        // failure and the answer to nobody, which must not be told.
        for (int waited = 0; waited < 5000 && (c.late ? waited < 2000 : told.empty()); waited += 50)
            runMessageLoop (50);
        // A second, wrong answer to the same request would arrive here and make the list longer
        // than expected.
        runMessageLoop (100);
        // Tests whether an answer is expected at all; the answer itself, which may be false, is
        // read with the asterisk.
        if (c.opened)
            EXPECT_EQ (told, std::vector<bool> { *c.opened }) << c.name;
        else
            EXPECT_TRUE (told.empty()) << c.name;

        // The path as the one argument, unexpanded; nothing run for a
        // file that is not there.
        if (c.script == record.c_str())
        {
            // If no script ran there is no log. The stream then fails to open and the list stays
            // empty, as the missing file requires.
            std::ifstream in (log);
            std::vector<std::string> arguments;
            for (std::string line; std::getline (in, line);)
                arguments.push_back (line);
            EXPECT_EQ (arguments,
                c.opened == true ? std::vector<std::string> { document.string() } : std::vector<std::string>())
                << c.name;
        }
    }
    // The checks since the PATH was changed do not leave the test when they fail, so this line is
    // reached and later tests get their PATH back.
    setenv ("PATH", path.c_str(), 1);
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::current_path() / "pwned"));
    EXPECT_FALSE (std::filesystem::exists (bin / "pwned"));
}

// Learns a controller on the preset selector itself, which has to bind the preset that is current
// at that moment, and reads the stored binding back.
TEST_F (EditorWindowTest, LearningOnThePresetSelectorNamesTheCurrentPreset)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    auto& selector = editor->getPresetSelector();
    const auto* checker = selector.getConfigurationMenuItemStatusChecker();
    ASSERT_NE (checker, nullptr);
    // A binding that chooses a preset is offered in the global scope only, not inside a preset.
    EXPECT_FALSE (checker->isItemEnabled (0, MidiConfigurableControl::learnPresetItemText));
    EXPECT_TRUE (checker->isItemEnabled (0, MidiConfigurableControl::learnGlobalItemText));
    // The tap button and the two step buttons share the selector's checker, so the same menu rule
    // holds for them.
    for (auto* control : std::initializer_list<MidiConfigurableControl*> {
             &editor->getTapTempoButton(), &editor->getNextPresetButton(), &editor->getPreviousPresetButton() })
        EXPECT_EQ (control->getConfigurationMenuItemStatusChecker(), checker);

    selector.requestMidiLearn (Ferrox::MidiBinding::globalScope);
    ASSERT_TRUE (app->getMidiLearnHandler()->isLearning());
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    // Controller 21 on the first channel with the value 64: the number is what the binding is
    // looked up by below.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
    app->processBlock (block, midi);
    // The block only delivers the message; the binding is there once the message loop has run.
    runMessageLoop (60);
    const auto* binding = app->getMidiLearnHandler()->findBinding (
        Ferrox::MidiBinding::globalScope, 0, Ferrox::MidiBinding::presetUserSelected, 21);
    ASSERT_NE (binding, nullptr);
    auto& bank = app->getProgramBankAggregator().getCurrentBank();
    // Bank and preset are kept by name, not by index, and the text must match to the last blank.
    EXPECT_EQ (Ferrox::JSON::toString (binding->data).toStdString(),
        "{ \"Bank\" : \"" + bank.getName().toStdString() + "\", \"Preset\" : \""
            + bank.getCurrentProgram().getName().toStdString() + "\" }");
}

} // namespace
} // namespace EditorTest

namespace EditorTest
{
namespace
{
// An unknown name gives model 0, the same result as the first model's own name, so a caller cannot
// tell the two apart.
TEST (ModelFromName, MatchesDisplayNamesExactlyAndFallsBackToTheFirstModel)
{
    for (int m = 0; m < Corvex::Model::numModels; ++m)
        EXPECT_EQ (getModelFromName (Corvex::Model::getDescriptor (m)->name), m);
    // Model 4 is used because a match that ignored case would return 4 and not the fallback 0.
    EXPECT_EQ (getModelFromName (Corvex::Model::getDescriptor (4)->name.toUpperCase()), 0);
    EXPECT_EQ (getModelFromName ("No Such Model"), 0);
}
} // namespace
} // namespace EditorTest
