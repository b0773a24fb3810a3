#include "standalone/StandalonePluginEditor.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/standalone/WindowTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"

#include <optional>

using Ferrox::juce_ext::StandalonePluginEditor;
using Ferrox::juce_ext::StandalonePluginHolder;
using FerroxTest::makeTestFactories;
using FerroxTest::ProcessorLog;
using FerroxTest::programConfigurations;

namespace
{

[[maybe_unused]] const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxTest::WindowEnvironment());

using Bar = StandalonePluginEditor::MainContentComponent::NotificationArea;

class StandaloneWindow : public FerroxTest::JuceTest
{
protected:
    std::unique_ptr<StandalonePluginEditor> makeWindow()
    {
        return std::make_unique<StandalonePluginEditor> (
            "Test", juce::Colours::black, &settings, programConfigurations(), juce::String(), makeTestFactories (log));
    }

    static juce::Rectangle<int> centredIn (const juce::Rectangle<int>& area, int width, int height)
    {
        return { area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height };
    }

    juce::PropertySet settings;
    ProcessorLog log;
};

struct NoListener : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { }
};

} // namespace

TEST_F (StandaloneWindow, IoSetupButtonScalesWithTheEditor)
{
    // The free space of the editor's header row (880, 36, 112 x 36 at full
    // size), below the title bar, inside the window's one-pixel border.
    struct Case
    {
        int editorWidth;
        juce::Rectangle<int> button;
    };
    const Case cases[] = {
        { 1600, { 881, 63, 112, 36 } },
        { 1200, { 661, 54, 84, 27 } },
        { 800, { 441, 45, 56, 18 } },
    };
    settings.setValue ("shouldMuteInput", false);
    auto window = makeWindow();
    auto& editor = *window->getMainContent()->getEditor();
    EXPECT_EQ (window->getTitleBarHeight(), 26);
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getContentComponent()->getHeight(), editor.getHeight());

    const int decorations = window->getWidth() - editor.getWidth();
    for (const Case& c : cases)
    {
        editor.setSize (c.editorWidth, c.editorWidth * 9 / 16);
        ASSERT_EQ (window->getWidth(), c.editorWidth + decorations);
        EXPECT_EQ (window->getIoSetupButton().getBounds(), c.button) << c.editorWidth;
        EXPECT_TRUE (window->getIoSetupButton().isVisible());
        EXPECT_EQ (window->getIoSetupButton().getParentComponent(), window.get());
    }
}

TEST_F (StandaloneWindow, MutedInputShowsTheBarUntilTheDialogsToggleUnmutes)
{
    auto window = makeWindow();
    auto& content = *window->getMainContent();
    auto& editor = *content.getEditor();
    auto& bar = content.getNotificationBar();
    const int editorHeight = editor.getHeight();
    const int mutedWindowHeight = window->getHeight();

    EXPECT_TRUE (content.isShowingNotification());
    EXPECT_TRUE (bar.isVisible());
    EXPECT_FALSE (window->getIoSetupButton().isVisible());
    EXPECT_EQ (content.getHeight(), editorHeight + 30);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, editor.getWidth(), 30));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 30, editor.getWidth(), editorHeight));

    // The bar's button opens the dialog.
    bar.getSettingsButton().triggerClick();
    dispatch();
    juce::DialogWindow* dialog = findSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    auto& toggle = getSettings (*dialog)->getMuteInputToggle();
    EXPECT_TRUE (toggle.getToggleState());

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
    EXPECT_FALSE (settings.containsKey ("shouldMuteInput"));
    EXPECT_FALSE (settings.containsKey ("audioSetup"));
}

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
    EXPECT_EQ (component.getMuteInputToggle().getBounds(), juce::Rectangle<int> (175, 12, 300, 24));
    EXPECT_EQ (component.getMuteInputToggle().getButtonText(), "Mute audio input");
    // The selector then fits its own height to its rows.
    EXPECT_EQ (component.getDeviceSelector().getBounds().withHeight (514), juce::Rectangle<int> (0, 36, 500, 514));
    // The device selector and its lists in the dark scheme of the dialogs.
    EXPECT_EQ (&component.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&CorvexDarkLookAndFeel::getInstance()));
    EXPECT_EQ (&component.getDeviceSelector().getLookAndFeel(), &component.getLookAndFeel());
    const auto picture = FerroxGuiTest::saveScreenshot (*dialog, "standalone-settings", 1.0f);
    EXPECT_LT (picture.getPixelAt (5, picture.getHeight() - 5).getBrightness(), 0.35f);
    EXPECT_EQ (component.getMuteInputToggle().findColour (juce::ToggleButton::textColourId), juce::Colours::white);
    auto& label = component.getFeedbackLabel();
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "Feedback Loop:");
    EXPECT_EQ (label.getRight(), 175);

    // The window's button opens the dialog too; the modal state allows one.
    dialog->exitModalState (0);
    dispatch();
    ASSERT_EQ (findSettingsDialog(), nullptr);
    window->getIoSetupButton().triggerClick();
    dispatch();
    EXPECT_NE (findSettingsDialog(), nullptr);

    // A window that goes with the dialog open takes the dialog with it.
    window.reset();
    EXPECT_EQ (findSettingsDialog(), nullptr);
}

TEST_F (StandaloneWindow, NotificationBarPaintsItsColoursAndGivesItsButtonTheRight120Pixels)
{
    NoListener listener;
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
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }
    const juce::Colour fill (186, 206, 214), line (170, 170, 170);
    for (const juce::Point<int> p : { juce::Point<int> (1, 1), juce::Point<int> (398, 27), juce::Point<int> (200, 1) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), fill) << p.toString();
    for (const int x : { 0, 200, 399 })
        EXPECT_EQ (image.getPixelAt (x, 29), line) << x;
}

TEST_F (StandaloneWindow, OpensWhereItWasOrCentredWhenThatIsUnknownOrOnNoDisplay)
{
    struct Case
    {
        std::optional<int> x, y;
        std::optional<juce::Point<int>> expected; // none: centred
    };
    const Case cases[] = {
        { {}, {}, {} },
        { 40, {}, {} },
        { {}, 50, {} },
        { -100, 200, {} },
        { 40, -100, {} },
        { 10000, 10000, {} },
        { -5000, 50, {} },
        { 40, 50, juce::Point<int> (40, 50) },
        { -30, 10, juce::Point<int> (-30, 10) },
    };
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    for (const Case& c : cases)
    {
        settings.clear();
        if (c.x)
            settings.setValue ("windowX", *c.x);
        if (c.y)
            settings.setValue ("windowY", *c.y);
        auto window = makeWindow();
        const juce::Rectangle<int> expected = c.expected
            ? juce::Rectangle<int> (c.expected->x, c.expected->y, window->getWidth(), window->getHeight())
            : centredIn (screen, window->getWidth(), window->getHeight());
        EXPECT_EQ (window->getBounds(), expected) << (c.x ? *c.x : 0) << ", " << (c.y ? *c.y : 0);

        window->setTopLeftPosition (70, 80);
        window.reset();
        EXPECT_EQ (settings.getIntValue ("windowX"), 70);
        EXPECT_EQ (settings.getIntValue ("windowY"), 80);
    }
}

TEST_F (StandaloneWindow, FollowsTheEditorsOwnResizesAndGivesItBackBeforeTheProcessorGoes)
{
    settings.setValue ("shouldMuteInput", false);
    auto window = makeWindow();
    auto& editor = *window->getMainContent()->getEditor();
    const int decorationsX = window->getWidth() - editor.getWidth();
    const int decorationsY = window->getHeight() - editor.getHeight();
    editor.setSize (1000, 500);
    EXPECT_EQ (window->getWidth(), 1000 + decorationsX);
    EXPECT_EQ (window->getHeight(), 500 + decorationsY);
    editor.setTopLeftPosition (5, 5); // moves are not followed
    EXPECT_EQ (window->getHeight(), 500 + decorationsY);

    juce::AudioProcessor& processor = *window->getHolder()->processor;
    EXPECT_EQ (processor.getActiveEditor(), &editor);
    window->clearContentComponent();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
