// Pictures of the window at each size step and of every dialog, at display
// scales 1 and 2, for a person to look at.
#include "tests/ui/editor/EditorTestSupport.h"

namespace EditorTest
{
namespace
{
TEST_F (EditorWindowTest, ScreenshotsAtEverySizeStep)
{
    auto app = makeApplication (true);
    auto editor = openEditor (*app);
    FerroxGuiTest::DesktopWindow window (*editor, editor->getWidth(), editor->getHeight());
    for (const auto& [width, height] : { std::pair { 800, 450 }, std::pair { 1200, 675 }, std::pair { 1600, 900 } })
    {
        window.getWindow().setSize (width, height);
        editor->setSize (width, height);
        runMessageLoop (80);
        for (const float displayScale : { 1.0f, 2.0f })
        {
            const auto image = FerroxGuiTest::saveScreenshot (*editor,
                "editor-" + juce::String (width) + "x" + juce::String (height) + "@"
                    + juce::String ((int) displayScale),
                displayScale);
            EXPECT_EQ (image.getWidth(), static_cast<int> (width * displayScale));
        }
    }
}
} // namespace
} // namespace EditorTest
