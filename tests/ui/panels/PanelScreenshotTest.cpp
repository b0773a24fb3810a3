// Every panel on the product skin at the editor's default scale, at display
// scales 1 and 2, with its value labels shown: once as a new module shows it
// and once with the value labels up (both plate colours of the second
// amplifier). Written below test-tmp/screenshots/panels.

#include "app/CorvexAudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/panels/PanelsTestSupport.h"
#include "ui/panels/DriftwoodPurpleNightmareComponent.h"

#include <filesystem>

using namespace Corvex::Model;

namespace
{
::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::built));

// Brings up every value label, also those normally hidden. The text is refreshed first, so the
// picture does not show a stale value.
void showLabels (juce::Component& panel)
{
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<KnobListeningValueLabel*> (child))
        {
            label->refreshText();
            label->setVisible (true);
        }
}
} // namespace

class PanelScreenshot : public ::testing::TestWithParam<Value>
{
};

TEST_P (PanelScreenshot, AtBothDisplayScales)
{
    const Value model = GetParam();
    // The application is declared before the editor and the module, so it is destroyed after both.
    auto app = FerroxTest::makeApplication();
    Ferrox::juce_ext::AudioApplicationEditor owner (*app, Ferrox::String ("owner"));
    auto module = PanelsTest::makeModule (model);
    ASSERT_NE (module, nullptr);
    auto& panel = *module->getPanel();
    panel.setApplicationEditor (&owner);
    panel.pollProcessor (true);
    panel.updateView();

    // Told by the built width, 1600 for amplifiers and 533 for the others, so it must be read
    // before setSize. Both new sizes are three quarters of the built one: 1600 x 900 gives 1200 x
    // 675, and 533 gives 400.
    const bool amplifier = panel.getWidth() > 1000;
    panel.setSize (amplifier ? 1200 : 400, amplifier ? 675 : 400);
    const auto name = Corvex::Model::getDescriptor (model)->name.replaceCharacter (' ', '-');
    std::filesystem::create_directories (FerroxGuiTest::getScreenshotFolder() / "panels");

    const int styles = model == DriftwoodPurpleNightmare ? 2 : 1;
    for (int style = 0; style < styles; ++style)
    {
        const auto suffix = style == 1 ? juce::String ("-green") : juce::String();
        for (const float scale : { 1.0f, 2.0f })
            FerroxGuiTest::saveScreenshot (panel, "panels/" + name + suffix + (scale == 1.0f ? "@1x" : "@2x"), scale);
        showLabels (panel);
        FerroxGuiTest::saveScreenshot (panel, "panels/" + name + suffix + "-labels@2x", 2.0f);
        panel.pollProcessor (true);
        // Toggled only after the first pass, so the second one photographs the other style under
        // the "-green" suffix.
        if (auto* nightmare = dynamic_cast<DriftwoodPurpleNightmareComponent*> (&panel);
            nightmare != nullptr && style == 0)
        {
            nightmare->toggleStyle();
            EXPECT_EQ (nightmare->getStyle(), Ferrox::String ("Greed"));
        }
        // Undoes showLabels, otherwise the plain pictures of the second style would have the
        // labels up. Labels that are always visible stay.
        for (auto* child : panel.getChildren())
            if (auto* label = dynamic_cast<KnobListeningValueLabel*> (child); label != nullptr && !label->alwaysVisible)
                label->setVisible (false);
    }
    // Detached while the editor still exists; the assertion above returns before anything was
    // attached.
    panel.setApplicationEditor (nullptr);
}

// The same nine models as designedPanels() in the placement test; a new panel has to be added to
// both lists.
INSTANTIATE_TEST_SUITE_P (Panels, PanelScreenshot,
    ::testing::Values (ZudodEdovez, DriftwoodPurpleNightmare, ZaraZoraver, DadiDaR7, DizivoriDozuzeror, ZivOroraVereva,
        GraphicEq, DigitalDelay, DigitalReverb));
