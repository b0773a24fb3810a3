// The header as a whole: its controls side by side at each size, in the
// plug-in, in the standalone program's editor and in the standalone
// program's window with its "I/O SETUP" button; undo, redo and the preset
// stepping drawn as the skin's buttons, faded while there is nothing to do.
#include "standalone/StandalonePluginEditor.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/SkinImages.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace EditorTest
{
namespace
{
using Ferrox::juce_ext::StandalonePluginEditor;

const double scales[] = { 0.5, 0.75, 1.0 };
/** The height of the background's header band, in design units. */
constexpr int headerBand = 108;

juce::String describe (const juce::Component& c)
{
    if (c.getTitle().isNotEmpty())
        return c.getTitle();
    if (const auto* button = dynamic_cast<const juce::Button*> (&c))
        return button->getButtonText();
    if (const auto* label = dynamic_cast<const juce::Label*> (&c))
        return "label " + label->getText();
    if (const auto* box = dynamic_cast<const juce::ComboBox*> (&c))
        return "selector " + box->getText();
    return c.getName().isNotEmpty() ? c.getName() : juce::String ("logo");
}

/** The window's children that show in the header band, without those that
    span the whole window (views, footer). */
std::vector<juce::Component*> headerControls (CorvexAudioApplicationEditor& editor)
{
    const int band = juce::roundToInt (headerBand * editor.getHeight() / 900.0);
    std::vector<juce::Component*> controls;
    for (auto* child : editor.getChildren())
        if (child->isVisible() && !child->getBounds().isEmpty() && child->getBounds() != editor.getLocalBounds()
            && child->getY() < band && dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
            controls.push_back (child);
    return controls;
}

/** Each pair of areas that overlap, named. */
std::vector<std::string> overlaps (const std::vector<std::pair<juce::String, juce::Rectangle<int>>>& areas)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            if (areas[i].second.intersects (areas[j].second))
                found.push_back ((areas[i].first + " " + areas[i].second.toString() + " / " + areas[j].first + " "
                    + areas[j].second.toString())
                                     .toStdString());
    return found;
}

TEST_F (EditorWindowTest, NoTwoHeaderControlsOverlapAtAnySize)
{
    for (const bool standalone : { false, true })
    {
        auto app = makeApplication (standalone);
        auto editor = openEditor (*app);
        // As when a newer version is out.
        editor->getNewVersionButton().setVisible (true);
        for (const double scale : scales)
        {
            editor->setSize (juce::roundToInt (1600 * scale), juce::roundToInt (900 * scale));
            const auto controls = headerControls (*editor);
            std::vector<std::pair<juce::String, juce::Rectangle<int>>> areas;
            for (auto* c : controls)
                areas.emplace_back (describe (*c), c->getBounds());
            // The logo, two captions, two selectors, the version, seven buttons;
            // the standalone program adds the tempo and "TAP".
            EXPECT_EQ (areas.size(), standalone ? 17u : 14u) << scale;
            EXPECT_EQ (overlaps (areas), std::vector<std::string>())
                << (standalone ? "standalone " : "plug-in ") << scale;
        }
    }
}

/** The standalone program's window on the product's application, with its
    input unmuted, so that it shows "I/O SETUP". */
std::unique_ptr<StandalonePluginEditor> makeStandaloneWindow (juce::PropertySet& settings)
{
    settings.setValue ("shouldMuteInput", false);
    Ferrox::juce_ext::StandalonePluginHolder::Factories factories;
    factories.processor = [] { return std::unique_ptr<juce::AudioProcessor> (FerroxTest::makeApplication()); };
    factories.deviceTypes = FerroxTest::FakeAudioDeviceType::install();
    return std::make_unique<StandalonePluginEditor> ("Test", juce::Colours::black, &settings,
        FerroxTest::programConfigurations(), juce::String(), std::move (factories));
}

/** The product's editor in a window that shows. */
CorvexAudioApplicationEditor* showEditorOf (StandalonePluginEditor& window)
{
    window.setVisible (true);
    return dynamic_cast<CorvexAudioApplicationEditor*> (window.getMainContent()->getEditor());
}

TEST_F (EditorWindowTest, TheStandaloneWindowsIoSetupButtonSitsInFreeHeaderSpace)
{
    juce::PropertySet settings;
    auto window = makeStandaloneWindow (settings);
    auto* editor = showEditorOf (*window);
    ASSERT_NE (editor, nullptr);
    auto& ioSetup = window->getIoSetupButton();
    for (const double scale : scales)
    {
        editor->setSize (juce::roundToInt (1600 * scale), juce::roundToInt (900 * scale));
        ASSERT_TRUE (ioSetup.isVisible());
        // One of the header's controls, beside the others.
        ASSERT_EQ (ioSetup.getParentComponent(), editor);
        const auto controls = headerControls (*editor);
        EXPECT_NE (std::find (controls.begin(), controls.end(), &ioSetup), controls.end()) << scale;
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> areas;
        for (auto* c : controls)
            areas.emplace_back (describe (*c), c->getBounds());
        EXPECT_EQ (overlaps (areas), std::vector<std::string>()) << scale;
        // Under the footer, which covers the whole editor, clicks still reach it.
        EXPECT_EQ (
            window->getComponentAt (window->getLocalPoint (&ioSetup, ioSetup.getLocalBounds().getCentre())), &ioSetup)
            << scale;

        // In the header band, its text whole.
        const auto band = juce::Rectangle<int> (editor->getWidth(), juce::roundToInt (headerBand * scale));
        EXPECT_TRUE (band.contains (ioSetup.getBounds())) << scale << " " << ioSetup.getBounds().toString();
        const auto font = juce::Font (getMediumTypeface()).withHeight (std::min (0.6f * ioSetup.getHeight(), 16.0f));
        EXPECT_LT (font.getStringWidthFloat (ioSetup.getButtonText()), ioSetup.getWidth() - 4.0f) << scale;
        FerroxGuiTest::saveScreenshot (
            *window, "standalone-header-" + juce::String (juce::roundToInt (1600 * scale)), 1.0f);
    }
}

// The manual's first picture is the standalone program's window as it
// shows once its input is unmuted, with "I/O SETUP" in its header.
TEST_F (EditorWindowTest, TheManualsFirstPictureShowsTheStandaloneWindowsIoSetupButton)
{
    const auto picture
        = juce::ImageFileFormat::loadFrom (juce::File (FERROX_MANUAL_PICTURES_DIR).getChildFile ("view-amplifier.png"));
    ASSERT_TRUE (picture.isValid());
    juce::PropertySet settings;
    auto window = makeStandaloneWindow (settings);
    auto* editor = showEditorOf (*window);
    ASSERT_NE (editor, nullptr);
    editor->setSize (picture.getWidth(), picture.getHeight());
    editor->setView (CorvexAudioApplicationEditor::amplifier);
    runMessageLoop (100);
    auto& ioSetup = window->getIoSetupButton();
    ASSERT_TRUE (ioSetup.isShowing());

    // The button's area and a margin of the header around it.
    const auto area = ioSetup.getBounds().expanded (4);
    const auto shown = editor->createComponentSnapshot (area, true, 1.0f);
    int differing = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto a = shown.getPixelAt (x, y);
            const auto b = picture.getPixelAt (area.getX() + x, area.getY() + y);
            differing += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                    + std::abs (a.getBlue() - b.getBlue())
                > 24;
        }
    EXPECT_EQ (differing, 0) << "of " << area.getWidth() * area.getHeight() << " pixels";
}

/** How strongly the component shows in the window's picture: the summed
    colour difference its area has drawn with it and without it. */
double presence (juce::Component& window, juce::Component& c)
{
    const auto area = window.getLocalArea (c.getParentComponent(), c.getBounds());
    const auto with = window.createComponentSnapshot (area, true, 1.0f);
    c.setVisible (false);
    const auto without = window.createComponentSnapshot (area, true, 1.0f);
    c.setVisible (true);
    double sum = 0.0;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
        {
            const auto a = with.getPixelAt (x, y);
            const auto b = without.getPixelAt (x, y);
            sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                + std::abs (a.getBlue() - b.getBlue());
        }
    return sum;
}

TEST_F (EditorWindowTest, ThePopUpsDimAndCoverTheIoSetupButtonAsTheyDoTheHeader)
{
    juce::PropertySet settings;
    auto window = makeStandaloneWindow (settings);
    auto* editor = showEditorOf (*window);
    ASSERT_NE (editor, nullptr);
    auto& ioSetup = window->getIoSetupButton();
    auto& footer = editor->getFooter();
    const std::pair<const char*, juce::Component*> popUps[]
        = { { "tuner", &footer.getTunerView() }, { "midi-settings", &footer.getMidiSettingsView() },
              { "input-level", &footer.getInputLevelView() }, { "new-version", &editor->getUpdatedVersionView() } };
    for (const double scale : scales)
    {
        editor->setSize (juce::roundToInt (1600 * scale), juce::roundToInt (900 * scale));
        runMessageLoop (40);
        ASSERT_TRUE (ioSetup.isShowing());
        const double shown = presence (*window, ioSetup);
        const double manualShown = presence (*window, editor->getUserManualButton());
        ASSERT_GT (shown, 0.0);
        for (const auto& [name, popUp] : popUps)
        {
            popUp->setVisible (true);
            runMessageLoop (40);
            // The black half-transparent layer halves what a header control
            // adds to the picture; where a pop-up's panel lies it adds none.
            const double dimmed = presence (*window, ioSetup) / shown;
            const double manualDimmed = presence (*window, editor->getUserManualButton()) / manualShown;
            EXPECT_LT (dimmed, 0.55) << name << " at " << scale;
            EXPECT_LT (manualDimmed, 0.55) << name << " at " << scale;
            std::cout << "I/O SETUP under " << name << " at " << scale << ": " << dimmed << " of its undimmed presence"
                      << " (the user manual button: " << manualDimmed << ")\n";
            FerroxGuiTest::saveScreenshot (*window,
                "standalone-" + juce::String (name) + "-" + juce::String (juce::roundToInt (1600 * scale)), 1.0f);
            popUp->setVisible (false);
        }
    }
}

/** The mean opacity of the component drawn alone. */
float meanAlpha (juce::Component& c)
{
    const auto picture = c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
    double sum = 0.0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            sum += picture.getPixelAt (x, y).getFloatAlpha();
    return static_cast<float> (sum / (picture.getWidth() * picture.getHeight()));
}

TEST_F (EditorWindowTest, UndoRedoAndThePresetStepsAreSkinButtonsThatFadeWhileDisabled)
{
    auto app = makeApplication();
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, 1200, 675);
    editor->tick (true);
    runMessageLoop (40);
    struct Case
    {
        juce::TextButton& button;
        const char* icon;
    };
    const Case cases[] = {
        { editor->getUndoButton(), "IconUndo.png" },
        { editor->getRedoButton(), "IconRedo.png" },
        { editor->getPreviousPresetButton(), "IconPrev.png" },
        { editor->getNextPresetButton(), "IconNext.png" },
    };
    const auto& resize = editor->getResizeButton();
    for (const auto& c : cases)
    {
        auto* icon = dynamic_cast<IconButton*> (&c.button);
        ASSERT_NE (icon, nullptr) << c.icon;
        EXPECT_TRUE (icon->getIcon().isValid()) << c.icon;
        EXPECT_EQ (icon->getIcon().getWidth(), getCommonsImage (c.icon).getWidth()) << c.icon;
        // In the row, the size of the other header buttons.
        EXPECT_EQ (c.button.getBounds().getCentreY(), resize.getBounds().getCentreY()) << c.icon;
        EXPECT_EQ (c.button.getBounds().getHeight(), resize.getHeight()) << c.icon;
        EXPECT_EQ (c.button.getBounds().getWidth(), resize.getWidth()) << c.icon;

        c.button.setEnabled (true);
        const float enabled = meanAlpha (c.button);
        c.button.setEnabled (false);
        const float disabled = meanAlpha (c.button);
        EXPECT_GT (enabled, 0.5f) << c.icon;
        EXPECT_LT (disabled, 0.5f * enabled) << c.icon;
    }
    // Their names stay for the keys' and the screen reader's sake.
    EXPECT_EQ (editor->getUndoButton().getButtonText(), "Undo");
    EXPECT_EQ (editor->getRedoButton().getButtonText(), "Redo");

    // The refresh sets them from the history: nothing to undo or redo after
    // the load.
    editor->getUndoButton().setEnabled (true);
    editor->getRedoButton().setEnabled (true);
    editor->tick (true);
    EXPECT_FALSE (editor->getUndoButton().isEnabled());
    EXPECT_FALSE (editor->getRedoButton().isEnabled());
    for (int scale = 0; scale < 3; ++scale)
    {
        editor->setSize (juce::roundToInt (1600 * scales[scale]), juce::roundToInt (900 * scales[scale]));
        runMessageLoop (20);
        FerroxGuiTest::saveScreenshot (*editor, "header-" + juce::String (editor->getWidth()), 1.0f);
    }
}
} // namespace
} // namespace EditorTest
