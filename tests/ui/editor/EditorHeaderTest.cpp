// The header as a whole: its controls side by side at each size, in the
// plug-in, in the standalone program's editor and in the standalone
// program's window with its "I/O SETUP" button; undo, redo and the preset
// stepping drawn as the skin's buttons, faded while there is nothing to do.
#include "standalone/StandalonePluginEditor.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/SkinImages.h"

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

TEST_F (EditorWindowTest, TheStandaloneWindowsIoSetupButtonSitsInFreeHeaderSpace)
{
    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", false);
    Ferrox::juce_ext::StandalonePluginHolder::Factories factories;
    factories.processor = [] { return std::unique_ptr<juce::AudioProcessor> (FerroxTest::makeApplication()); };
    factories.deviceTypes = FerroxTest::FakeAudioDeviceType::install();
    StandalonePluginEditor window (
        "Test", juce::Colours::black, &settings, FerroxTest::programConfigurations(), {}, std::move (factories));
    auto* editor = dynamic_cast<CorvexAudioApplicationEditor*> (window.getMainContent()->getEditor());
    ASSERT_NE (editor, nullptr);
    auto& ioSetup = window.getIoSetupButton();
    for (const double scale : scales)
    {
        editor->setSize (juce::roundToInt (1600 * scale), juce::roundToInt (900 * scale));
        ASSERT_TRUE (ioSetup.isVisible());
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> areas { { "I/O SETUP", ioSetup.getBounds() } };
        for (auto* c : headerControls (*editor))
            areas.emplace_back (describe (*c), window.getLocalArea (c, c->getLocalBounds()));
        EXPECT_EQ (overlaps (areas), std::vector<std::string>()) << scale;

        // In the header band, its text whole.
        const auto band = window.getLocalArea (
            editor, juce::Rectangle<int> (editor->getWidth(), juce::roundToInt (headerBand * scale)));
        EXPECT_TRUE (band.contains (ioSetup.getBounds())) << scale << " " << ioSetup.getBounds().toString();
        const auto font = juce::Font (getMediumTypeface()).withHeight (std::min (0.6f * ioSetup.getHeight(), 16.0f));
        EXPECT_LT (font.getStringWidthFloat (ioSetup.getButtonText()), ioSetup.getWidth() - 4.0f) << scale;
        FerroxGuiTest::saveScreenshot (
            window, "standalone-header-" + juce::String (juce::roundToInt (1600 * scale)), 1.0f);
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
