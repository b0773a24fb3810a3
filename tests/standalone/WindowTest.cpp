/*
 * Opens the standalone program's main window on a display and checks what it shows, where it sits
 * and what it leaves behind. A test first puts its keys into a property set, because the window
 * reads them while it is made, then builds the window with the fixture's fake devices or with ones
 * of its own. Clicks and device changes take effect through the message loop, so a test runs
 * dispatch between an action and the look at its result. What the window saves is read from the
 * same property set after the window has been destroyed.
 */
#include "standalone/StandalonePluginEditor.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/standalone/WindowTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"

#include <optional>
#include <thread>

using Ferrox::juce_ext::StandalonePluginEditor;
using Ferrox::juce_ext::StandalonePluginHolder;
using FerroxTest::FakeAudioDeviceType;
using FerroxTest::makeTestFactories;
using FerroxTest::ProcessorLog;
using FerroxTest::programConfigurations;

namespace
{

// The initialiser runs before main calls the tests, which is when googletest needs to know its
// environments. Googletest takes ownership of the object, so nothing here deletes it, and the
// pointer exists only to give the call a place at namespace scope.
[[maybe_unused]] const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxTest::WindowEnvironment());

using Bar = StandalonePluginEditor::MainContentComponent::NotificationArea;

// The settings and the log are members, so they outlive a window held in a local variable of the
// test body. This matters because the window keeps the address of the settings and still writes to
// them while it is being destroyed. The base class has JUCE running before these members are made.
class StandaloneWindow : public FerroxTest::JuceTest
{
protected:
    // Keys must be in the settings before this call, since the mute state and the position are
    // taken from them while the window is made. With no keys the window starts muted and centred.
    std::unique_ptr<StandalonePluginEditor> makeWindow()
    {
        return std::make_unique<StandalonePluginEditor> (
            "Test", juce::Colours::black, &settings, programConfigurations(), juce::String(), makeTestFactories (log));
    }

    // Both halves are integer divisions, so an odd size rounds down. A window of 802 x 508 in an
    // area of 1920 x 1080 at the origin gets x = 960 - 401 = 559 and y = 540 - 254 = 286.
    static juce::Rectangle<int> centredIn (const juce::Rectangle<int>& area, int width, int height)
    {
        return { area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height };
    }

    juce::PropertySet settings;
    ProcessorLog log;
};

// The bar takes a listener for its button. The test that builds a bar without a window never
// clicks, so an empty callback is enough.
struct NoListener : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { }
};

} // namespace

TEST_F (StandaloneWindow, IoSetupButtonScalesWithTheEditor)
{
    // The free space of the editor's header row (880, 36, 112 x 36 at full
    // size), in the editor.
    struct Case
    {
        int editorWidth;
        juce::Rectangle<int> button;
    };
    // The expected bounds are the full size ones times editorWidth / 1600. For 1200 the factor is
    // 0.75: 880 becomes 660, 36 becomes 27 and 112 becomes 84. For 800 each number is halved.
    const Case cases[] = {
        { 1600, { 880, 36, 112, 36 } },
        { 1200, { 660, 27, 84, 27 } },
        { 800, { 440, 18, 56, 18 } },
    };
    // Unmuted, because the window hides this button for as long as the notification bar is shown.
    settings.setValue ("shouldMuteInput", false);
    auto window = makeWindow();
    auto& editor = *window->getMainContent()->getEditor();
    EXPECT_EQ (window->getTitleBarHeight(), 26);
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getContentComponent()->getHeight(), editor.getHeight());

    // The frame adds a constant width, measured once before the first resize. The loop can then
    // predict the window's width without knowing how thick the border is.
    const int decorations = window->getWidth() - editor.getWidth();
    for (const Case& c : cases)
    {
        // The multiplication comes first, so the integer division is exact here: 1200 * 9 = 10800,
        // and 10800 / 16 = 675. No dispatch follows, so the window and its button have to adapt
        // within the setSize call.
        editor.setSize (c.editorWidth, c.editorWidth * 9 / 16);
        ASSERT_EQ (window->getWidth(), c.editorWidth + decorations);
        EXPECT_EQ (window->getIoSetupButton().getBounds(), c.button) << c.editorWidth;
        EXPECT_TRUE (window->getIoSetupButton().isVisible());
        // The parent is checked because the expected bounds are in the editor's coordinates; under
        // another parent the same numbers would mean a different place.
        EXPECT_EQ (window->getIoSetupButton().getParentComponent(), &editor);
    }
}

// The settings are empty here, so the test also fixes the default: a first start is muted. It then
// goes from muted to unmuted and back through the dialog's toggle, and compares heights with those
// taken at the start.
TEST_F (StandaloneWindow, MutedInputShowsTheBarUntilTheDialogsToggleUnmutes)
{
    auto window = makeWindow();
    auto& content = *window->getMainContent();
    auto& editor = *content.getEditor();
    auto& bar = content.getNotificationBar();
    const int editorHeight = editor.getHeight();
    // Taken with the bar showing, so this height includes its 30 pixels. Unmuted, the window has
    // to be exactly 30 lower, and muting again has to bring this value back.
    const int mutedWindowHeight = window->getHeight();

    EXPECT_TRUE (content.isShowingNotification());
    EXPECT_TRUE (bar.isVisible());
    EXPECT_FALSE (window->getIoSetupButton().isVisible());
    EXPECT_EQ (content.getHeight(), editorHeight + 30);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, editor.getWidth(), 30));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 30, editor.getWidth(), editorHeight));

    // The bar's button opens the dialog.
    bar.getSettingsButton().triggerClick();
    // triggerClick only posts a message; the click itself, and with it the dialog, comes when the
    // message loop runs.
    dispatch();
    juce::DialogWindow* dialog = findSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    auto& toggle = getSettings (*dialog)->getMuteInputToggle();
    EXPECT_TRUE (toggle.getToggleState());

    // The synchronous notification calls the toggle's listeners before this line returns. The
    // holder's flag can therefore be checked straight away, while the bar and the sizes are
    // checked only after the dispatch.
    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (window->getHolder()->isInputMuted()); // at once, for the audio thread
    dispatch();
    EXPECT_FALSE (bar.isVisible());
    EXPECT_TRUE (window->getIoSetupButton().isVisible());
    EXPECT_EQ (content.getHeight(), editorHeight);
    EXPECT_EQ (window->getHeight(), mutedWindowHeight - 30);
    EXPECT_EQ (editor.getY(), 0);
    EXPECT_NE (findSettingsDialog(), nullptr); // still open

    toggle.setToggleState (true, juce::sendNotificationSync);
    dispatch();
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (window->getHeight(), mutedWindowHeight);

    // Escape closes the dialog and saves nothing.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    dispatch();
    EXPECT_EQ (findSettingsDialog(), nullptr);
    // Looked at while the window still lives. The window writes its settings when it goes, so a
    // key found here could only have come from the dialog.
    EXPECT_FALSE (settings.containsKey ("shouldMuteInput"));
    EXPECT_FALSE (settings.containsKey ("audioSetup"));
}

// Covers the dialog's layout, its colours and its lifetime: closed through its modal state, opened
// again by the window's button, and taken down together with the window.
TEST_F (StandaloneWindow, SettingsDialogLaysOutTheToggleAboveTheDeviceSelector)
{
    auto window = makeWindow();
    window->getHolder()->showSettingsDialog();
    juce::DialogWindow* dialog = findSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isCurrentlyModal());

    auto& component = *getSettings (*dialog);
    EXPECT_EQ (component.getWidth(), 500);
    EXPECT_EQ (component.getHeight(), 550);
    EXPECT_TRUE (component.isOpaque());
    EXPECT_EQ (component.getDeviceSelector().getItemHeight(), 24);
    // The toggle spans x 175 to 475 of the 500 and y 12 to 36. The selector begins at y 36, right
    // below it, which leaves 550 - 36 = 514 of the dialog's height.
    EXPECT_EQ (component.getMuteInputToggle().getBounds(), juce::Rectangle<int> (175, 12, 300, 24));
    EXPECT_EQ (component.getMuteInputToggle().getButtonText(), "Mute audio input");
    // The selector then fits its own height to its rows.
    EXPECT_EQ (component.getDeviceSelector().getBounds().withHeight (514), juce::Rectangle<int> (0, 36, 500, 514));
    // The device selector and its lists in the dark scheme of the dialogs.
    EXPECT_EQ (&component.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&CorvexDarkLookAndFeel::getInstance()));
    // Compared by address: the selector has to resolve to the very object its parent uses,
    // otherwise its lists would be drawn in another scheme.
    EXPECT_EQ (&component.getDeviceSelector().getLookAndFeel(), &component.getLookAndFeel());
    // The colour checks read what is configured; this one reads what was painted. The pixel is 5
    // from the left and 5 from the bottom of the dialog, and a light background there would exceed
    // the brightness of 0.35.
    const auto picture = FerroxGuiTest::saveScreenshot (*dialog, "standalone-settings", 1.0f);
    EXPECT_LT (picture.getPixelAt (5, picture.getHeight() - 5).getBrightness(), 0.35f);
    EXPECT_EQ (component.getMuteInputToggle().findColour (juce::ToggleButton::textColourId), juce::Colours::white);
    auto& label = component.getFeedbackLabel();
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "Feedback Loop:");
    // The label ends where the toggle starts, at x 175, so the two neither overlap nor leave a
    // gap.
    EXPECT_EQ (label.getRight(), 175);

    // The window's button opens the dialog too; the modal state allows one.
    dialog->exitModalState (0);
    // The end of the modal state is handled over the message loop, so the dialog is looked for
    // only after it has run.
    dispatch();
    ASSERT_EQ (findSettingsDialog(), nullptr);
    window->getIoSetupButton().triggerClick();
    dispatch();
    EXPECT_NE (findSettingsDialog(), nullptr);

    // A window that goes with the dialog open takes the dialog with it.
    window.reset();
    // No dispatch stands between the reset and this check: the dialog must be gone by the time the
    // window's destructor has returned, since its component works on the window's holder.
    EXPECT_EQ (findSettingsDialog(), nullptr);
}

TEST_F (StandaloneWindow, NotificationBarPaintsItsColoursAndGivesItsButtonTheRight120Pixels)
{
    NoListener listener;
    // A bar on its own, without window or editor, so that widths can be tried which the real
    // window never gets.
    Bar bar (&listener);
    EXPECT_TRUE (bar.isOpaque());
    EXPECT_TRUE (bar.isAlwaysOnTop());
    EXPECT_EQ (bar.getMessageLabel().getText(), "Audio input is muted to avoid feedback loop");
    EXPECT_EQ (bar.getMessageLabel().getName(), "notification");
    EXPECT_EQ (bar.getMessageLabel().findColour (juce::Label::textColourId), juce::Colours::black);
    EXPECT_EQ (bar.getMessageLabel().getJustificationType(), juce::Justification (juce::Justification::right));
    EXPECT_EQ (bar.getSettingsButton().getButtonText(), "Audio/MIDI Settings");

    struct Case
    {
        int width;
        juce::Rectangle<int> button, label;
    };
    // The children lie 3 pixels inside the bar, which gives a height of 30 - 6 = 24. At width 400
    // the inner area runs from 3 to 397; the button takes the last 120, from 277, and the label
    // keeps 274. At 126 the inner 120 all go to the button and the label is left with 0. Below
    // that the button shrinks too: 125 - 6 = 119 and 40 - 6 = 34.
    const Case cases[] = {
        { 400, { 277, 3, 120, 24 }, { 3, 3, 274, 24 } },
        { 127, { 4, 3, 120, 24 }, { 3, 3, 1, 24 } },
        { 126, { 3, 3, 120, 24 }, { 3, 3, 0, 24 } },
        { 125, { 3, 3, 119, 24 }, { 3, 3, 0, 24 } },
        { 40, { 3, 3, 34, 24 }, { 3, 3, 0, 24 } },
    };
    for (const Case& c : cases)
    {
        bar.setSize (c.width, 30);
        EXPECT_EQ (bar.getSettingsButton().getBounds(), c.button) << c.width;
        EXPECT_EQ (bar.getMessageLabel().getBounds(), c.label) << c.width;
    }

    bar.setSize (400, 30);
    juce::Image image (juce::Image::ARGB, 400, 30, true);
    {
        // The graphics context lives in a block of its own, so drawing into the image has ended
        // before its pixels are read.
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }
    // The three fill points lie in the 3 pixel margin, where neither the button nor the label
    // paints over the background: y 1 is above them, and (398, 27) is right of and below them. The
    // line is the last row, y 29 of 30.
    const juce::Colour fill (186, 206, 214), line (170, 170, 170);
    for (const juce::Point<int> p : { juce::Point<int> (1, 1), juce::Point<int> (398, 27), juce::Point<int> (200, 1) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), fill) << p.toString();
    for (const int x : { 0, 200, 399 })
        EXPECT_EQ (image.getPixelAt (x, 29), line) << x;
}

TEST_F (StandaloneWindow, OpensWhereItWasInsideTheScreenOrCentredWhenThatIsUnknownOrOnNoDisplay)
{
    // The expected places are computed from this area, so the test does not depend on a particular
    // screen size as long as the screen has room for the window.
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The test editor's window: 800 x 450, the muted-input bar, the title bar and a border of 1.
    const int width = 800 + 2, height = 450 + 30 + 26 + 2;
    struct Case
    {
        // Optional rather than plain numbers, because a missing key and a stored 0 are different
        // inputs.
        std::optional<int> x, y;
        std::optional<juce::Point<int>> expected; // none: centred
    };
    // One key without the other counts as no position. So does -100 in either key, although a
    // window 802 wide at x -100 would still reach well into the screen; -30 is merely moved to the
    // edge. For the bottom, a screen ending at 1080 and a height of 508 give a stored y of 1080 -
    // 508 + 22 = 594, which has to become 572.
    const Case cases[] = {
        { {}, {}, {} },
        { 40, {}, {} },
        { {}, 50, {} },
        { -100, 200, {} },
        { 40, -100, {} },
        { 10000, 10000, {} },
        { -5000, 50, {} },
        { 40, 50, juce::Point<int> (40, 50) },
        // Partly off the screen: moved inside, whole.
        { -30, 10, juce::Point<int> (screen.getX(), 10) },
        { 40, screen.getBottom() - height + 22, juce::Point<int> (40, screen.getBottom() - height) },
        { screen.getRight() - 100, 60, juce::Point<int> (screen.getRight() - width, 60) },
        { screen.getRight() - 100, screen.getBottom() - 20,
            juce::Point<int> (screen.getRight() - width, screen.getBottom() - height) },
    };
    for (const Case& c : cases)
    {
        // The previous case has left 70 and 80 behind in the shared settings, so they are emptied
        // before the keys of this case go in.
        settings.clear();
        if (c.x)
            settings.setValue ("windowX", *c.x);
        if (c.y)
            settings.setValue ("windowY", *c.y);
        auto window = makeWindow();
        // Checked first, because the expected positions in the table were computed with these two
        // constants.
        ASSERT_EQ (window->getBounds().getWidth(), width);
        ASSERT_EQ (window->getBounds().getHeight(), height);
        const juce::Rectangle<int> expected = c.expected
            ? juce::Rectangle<int> (c.expected->x, c.expected->y, window->getWidth(), window->getHeight())
            : centredIn (screen, window->getWidth(), window->getHeight());
        EXPECT_EQ (window->getBounds(), expected) << (c.x ? *c.x : 0) << ", " << (c.y ? *c.y : 0);

        // No case uses 70 or 80, so finding them afterwards shows that the window's last position
        // was written and not the one it was opened with.
        window->setTopLeftPosition (70, 80);
        window.reset();
        EXPECT_EQ (settings.getIntValue ("windowX"), 70);
        EXPECT_EQ (settings.getIntValue ("windowY"), 80);
    }
}

// The editor can change its own size, and the window has to follow in the same call. The second
// half checks the other direction: the processor must have lost its editor before it is destroyed,
// as JUCE demands.
TEST_F (StandaloneWindow, FollowsTheEditorsOwnResizesAndGivesItBackBeforeTheProcessorGoes)
{
    settings.setValue ("shouldMuteInput", false);
    auto window = makeWindow();
    auto& editor = *window->getMainContent()->getEditor();
    const int decorationsX = window->getWidth() - editor.getWidth();
    const int decorationsY = window->getHeight() - editor.getHeight();
    // Not 16:9, so a window that worked out its height from its width would be caught here.
    editor.setSize (1000, 500);
    EXPECT_EQ (window->getWidth(), 1000 + decorationsX);
    EXPECT_EQ (window->getHeight(), 500 + decorationsY);
    editor.setTopLeftPosition (5, 5); // moves are not followed
    EXPECT_EQ (window->getHeight(), 500 + decorationsY);

    // The holder belongs to the window and not to the content component, so this reference stays
    // valid when the content is cleared below.
    juce::AudioProcessor& processor = *window->getHolder()->processor;
    EXPECT_EQ (processor.getActiveEditor(), &editor);
    window->clearContentComponent();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST_F (StandaloneWindow, StaysInsideTheScreenWhenItGrowsAndKeepsItsTopLeftWhenLargerThanTheScreen)
{
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    settings.setValue ("shouldMuteInput", false);
    auto window = makeWindow();
    auto& editor = *window->getMainContent()->getEditor();
    const int decorationsX = window->getWidth() - editor.getWidth();
    const int decorationsY = window->getHeight() - editor.getHeight();

    // Where the user left it, near the bottom right.
    window->setTopLeftPosition (
        screen.getRight() - window->getWidth() - 10, screen.getBottom() - window->getHeight() - 5);
    // The position before any growth. The loop compares each step with this point and not with the
    // step before.
    const juce::Point<int> before = window->getPosition();
    // Each step as the editor's resize button makes it (0.5, 0.75, 1.0 of 1600 x 900).
    for (const auto& [w, h] : { std::pair (800, 450), std::pair (1200, 675), std::pair (1600, 900) })
    {
        editor.setSize (w, h);
        ASSERT_EQ (window->getWidth(), w + decorationsX);
        EXPECT_TRUE (screen.contains (window->getBounds())) << w << ": " << window->getBounds().toString();
        // The window grows to the right and down from its old top left until it meets the screen's
        // edge, then it is pushed back. With a screen 1920 wide and 2 pixels of border it starts
        // at x = 1920 - 802 - 10 = 1108. At 1200 it would end at 1108 + 1202 = 2310, so its right
        // edge has to be 1920 and its x 718.
        EXPECT_EQ (window->getRight(), std::min (before.x + window->getWidth(), screen.getRight())) << w;
        EXPECT_EQ (window->getBottom(), std::min (before.y + window->getHeight(), screen.getBottom())) << w;
    }
    // Unmuting and muting change the height: still inside.
    window->getHolder()->muteInput = true;
    // The changed value reaches the window through the message loop, so its bounds mean nothing
    // before this.
    dispatch();
    EXPECT_TRUE (screen.contains (window->getBounds())) << window->getBounds().toString();

    // Larger than the screen: its top left, and with it the title bar, in view.
    editor.setSize (screen.getWidth() + 100, screen.getHeight() + 100 - decorationsY);
    // A window that is too large cannot keep all its edges in view, so the top left wins over the
    // bottom right. Otherwise the title bar could end up above the screen, where the user can't
    // grab it.
    EXPECT_EQ (window->getPosition(), screen.getTopLeft());
}

TEST_F (StandaloneWindow, NoOpenDeviceShowsTheBarWithItsSettingsButtonUntilADeviceOpens)
{
    settings.setValue ("shouldMuteInput", false);
    // The fake ALSA type lists a device that refuses to open and the JACK type lists none, so the
    // holder ends up without a device although types exist.
    auto window = std::make_unique<StandalonePluginEditor> ("Test", juce::Colours::black, &settings,
        programConfigurations(), juce::String(),
        makeTestFactories (log, {},
            FakeAudioDeviceType::installTypes ({ { "ALSA", { "default" }, { "default" } }, { "JACK", {}, {} } })));
    auto& content = *window->getMainContent();
    auto& bar = content.getNotificationBar();
    const int editorHeight = content.getEditor()->getHeight();
    ASSERT_FALSE (window->getHolder()->isDeviceOpen());
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getMessageLabel().getText(), "No audio device is open: choose one under Audio/MIDI Settings");
    EXPECT_FALSE (window->getIoSetupButton().isVisible());
    EXPECT_EQ (content.getHeight(), editorHeight + 30);
    FerroxGuiTest::saveScreenshot (*window, "standalone-no-device", 1.0f);

    // The bar's button has to work in this state too: with the other button hidden it is the way
    // to a device.
    bar.getSettingsButton().triggerClick();
    dispatch();
    ASSERT_NE (findSettingsDialog(), nullptr);
    findSettingsDialog()->exitModalState (0);
    dispatch();

    // Muting too: the missing device is what the bar says.
    window->getHolder()->muteInput = true;
    dispatch();
    EXPECT_EQ (bar.getMessageLabel().getText(), "No audio device is open: choose one under Audio/MIDI Settings");

    // A device chosen in the dialog: the bar goes back to the muting.
    window->getHolder()->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (
        juce::StringArray { "Card" }, juce::Array<double> { 48000.0 }, juce::Array<int> { 256 }, "Card type"));
    // The second argument marks the type as the user's choice. Switching to it opens its device,
    // and the manager announces the change asynchronously, hence the dispatch before the checks.
    window->getHolder()->deviceManager.setCurrentAudioDeviceType ("Card type", true);
    dispatch();
    ASSERT_TRUE (window->getHolder()->isDeviceOpen());
    EXPECT_TRUE (bar.isVisible());
    // There are two reasons for the bar, and the missing device goes first. With a device open the
    // muting remains, so the bar stays and only its text changes. It disappears once the muting is
    // off as well.
    EXPECT_EQ (bar.getMessageLabel().getText(), "Audio input is muted to avoid feedback loop");
    window->getHolder()->muteInput = false;
    dispatch();
    EXPECT_FALSE (bar.isVisible());
    EXPECT_TRUE (window->getIoSetupButton().isVisible());
    EXPECT_EQ (content.getHeight(), editorHeight);
}

TEST_F (StandaloneWindow, ADeviceThatStopsByItselfShowsTheBarSaysSoOnceAndPlaysAgainWhenItCanBeOpened)
{
    settings.setValue ("shouldMuteInput", false);
    // Shared by the test and the fake device type. Setting it to false plays a server that has
    // gone away, to true one that is back.
    auto server = std::make_shared<bool> (true);
    auto window = std::make_unique<StandalonePluginEditor> ("Test", juce::Colours::black, &settings,
        programConfigurations(), juce::String(),
        makeTestFactories (log, {},
            [server] (juce::AudioDeviceManager& manager)
            {
                auto type = std::make_unique<FakeAudioDeviceType> (
                    juce::StringArray { "system" }, juce::Array<double> { 48000.0 }, juce::Array<int> { 256 }, "JACK");
                type->available = server;
                manager.addAudioDeviceType (std::move (type));
            }));
    auto& holder = *window->getHolder();
    auto& bar = window->getMainContent()->getNotificationBar();
    ASSERT_TRUE (holder.isDeviceOpen());
    dispatch();
    ASSERT_FALSE (bar.isVisible());

    ::testing::internal::CaptureStdout();
    *server = false;
    // The stop is reported from a thread other than the message thread, as a driver would do it.
    // The join makes sure the report has been made before the loop runs.
    std::thread ([device = FerroxTest::getFakeDevice (holder.deviceManager)] { device->stopByItself(); }).join();
    dispatch (100);
    // The states are kept in variables and checked only after the output has been collected. A
    // failure printed now would land in the captured text, and a fatal one would leave the capture
    // running.
    const bool barShown = bar.isVisible();
    const juce::String barText = bar.getMessageLabel().getText();
    const bool closed = !holder.isDeviceOpen();
    // Tried again while the server is away: no device, no more lines.
    dispatch (2500);
    const bool stillClosed = !holder.isDeviceOpen();
    // The server back: the same device plays again without the user's help.
    *server = true;
    // At most 60 * 50 ms = 3 seconds, and it ends as soon as the device is open. The dispatch
    // after it lets the bar catch up.
    for (int i = 0; i < 60 && !holder.isDeviceOpen(); ++i)
        dispatch (50);
    dispatch();
    const juce::StringArray lines = FerroxTest::linesButProcessingNotes (::testing::internal::GetCapturedStdout());

    EXPECT_TRUE (barShown);
    EXPECT_EQ (barText, juce::String ("No audio device is open: choose one under Audio/MIDI Settings"));
    EXPECT_TRUE (closed);
    EXPECT_TRUE (stillClosed);
    // Comparing the whole joined text also shows that the retries during the 2.5 seconds, and the
    // reopening, printed nothing.
    EXPECT_EQ (lines.joinIntoString ("\n"),
        juce::String ("[WARN ] The audio device JACK \"system\" stopped: playing again when it can be opened, or "
                      "choose one under Audio/MIDI Settings"));
    ASSERT_TRUE (holder.isDeviceOpen());
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice()->getName(), "system");
    EXPECT_FALSE (bar.isVisible());
    // An open device is not yet a playing one. One block pushed through it has to raise the
    // processor's count by one and arrive with its peak of 0.5.
    const int blocks = log.blocks.load();
    FerroxTest::getFakeDevice (holder.deviceManager)->runBlock (0.5f);
    EXPECT_EQ (log.blocks.load(), blocks + 1);
    EXPECT_FLOAT_EQ (log.lastInputPeak.load(), 0.5f);
}

TEST_F (StandaloneWindow, NoDeviceAtStartIsOpenedAgainUntilItPlaysOrTheUserChoosesAnotherType)
{
    const char* const jackSetup
        = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>)";
    struct Case
    {
        const char* name;
        const char* savedSetup; // none: a first start
        const char* laterType;  // a type the user chooses meanwhile, none: nobody does
        const char* opened;     // "<type>/<device>" once the devices are back, none: no device
    };
    // In the first case ALSA's device stays busy throughout, so only JACK can open. In the second
    // JACK is not listed as busy either, but a first start has to take ALSA's default. In the
    // third the user picks the busy ALSA: nothing opens, and JACK must not be opened against that
    // choice even though its server is back.
    const Case cases[] = {
        { "a saved JACK setup before its server", jackSetup, nullptr, "JACK/system" },
        { "a first start before the default device", nullptr, nullptr, "ALSA/default" },
        { "another type chosen meanwhile", jackSetup, "ALSA", nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case writes its settings when its window goes, so each has a set of its own. It is
        // declared before the window and therefore outlives it.
        juce::PropertySet caseSettings;
        caseSettings.setValue ("shouldMuteInput", false);
        if (c.savedSetup != nullptr)
            caseSettings.setValue ("audioSetup", juce::parseXML (c.savedSetup).get());
        // ALSA's default device is busy while there is a saved setup, else
        // not there yet; the JACK server is not running yet.
        auto alsa = std::make_shared<bool> (c.savedSetup != nullptr);
        auto jack = std::make_shared<bool> (false);
        ProcessorLog caseLog;
        ::testing::internal::CaptureStdout();
        auto window = std::make_unique<StandalonePluginEditor> ("Test", juce::Colours::black, &caseSettings,
            programConfigurations(), juce::String(),
            makeTestFactories (caseLog, {},
                FakeAudioDeviceType::installTypes (
                    { { "ALSA", { "default" },
                          c.savedSetup != nullptr ? juce::StringArray { "default" } : juce::StringArray(), alsa },
                        { "JACK", { "system" }, {}, jack } })));
        auto& holder = *window->getHolder();
        auto& bar = window->getMainContent()->getNotificationBar();
        dispatch();
        const bool barShown = bar.isVisible() && !holder.isDeviceOpen();
        // Tried again while nothing can be opened: no device, no more lines.
        dispatch (2500);
        const bool stillClosed = !holder.isDeviceOpen();
        if (c.laterType != nullptr)
            holder.deviceManager.setCurrentAudioDeviceType (c.laterType, true);
        *alsa = *jack = true;
        // Up to 70 * 50 ms = 3.5 seconds. The case that expects no device uses all of it, which
        // gives a wrong reopening time to show itself.
        for (int i = 0; i < 70 && !holder.isDeviceOpen(); ++i)
            dispatch (50);
        dispatch();
        const juce::StringArray lines = FerroxTest::linesButProcessingNotes (::testing::internal::GetCapturedStdout());

        EXPECT_TRUE (barShown);
        EXPECT_TRUE (stillClosed);
        // One line in all, however many attempts failed in the meantime.
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith ("[WARN ] No audio device could be opened (")) << lines[0];
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        EXPECT_EQ (device != nullptr ? device->getTypeName() + "/" + device->getName() : juce::String(),
            juce::String (c.opened != nullptr ? c.opened : ""));
        EXPECT_EQ (bar.isVisible(), c.opened == nullptr);
        if (c.opened != nullptr && device != nullptr)
        {
            const int blocks = caseLog.blocks.load();
            FerroxTest::getFakeDevice (holder.deviceManager)->runBlock (0.5f);
            EXPECT_EQ (caseLog.blocks.load(), blocks + 1);
        }
        // Opened again, not chosen: what is written back is the saved setup.
        window.reset();
        // After a choice by the user the setup to be written is no longer the saved one, so this
        // case has nothing to compare.
        if (c.laterType != nullptr)
            continue;
        const std::unique_ptr<juce::XmlElement> written = caseSettings.getXmlValue ("audioSetup");
        // A device opened by default on a first start must not be stored as if the user had chosen
        // it, so no element is expected. Otherwise the saved setup has to come back unchanged; the
        // false argument makes the order of the attributes count as well.
        if (c.savedSetup == nullptr)
            EXPECT_EQ (written, nullptr);
        else
            EXPECT_TRUE (written != nullptr && written->isEquivalentTo (juce::parseXML (c.savedSetup).get(), false));
    }
}
