// What the panels do beyond placing their controls: writes to both
// processors, lamps, switches, value texts, reset, the colour style and the
// delay's sync swap and tap tempo.

#include "app/CorvexAudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/panels/PanelsTestSupport.h"
#include "ui/controls/SkinImages.h"
#include "ui/panels/DiezelHerbertComponent.h"
#include "ui/panels/DigitalDelayComponent.h"
#include "ui/panels/DriftwoodPurpleNightmareComponent.h"
#include "ui/panels/MarshallJCM800HotModV2Component.h"
#include "ui/panels/MaxonApexComponent.h"
#include "ui/panels/OskelVardenGEQ10Component.h"

#include <cstdint>

using namespace Corvex::Model;
namespace Mouse = FerroxGuiTest::Mouse;
using PanelsTest::makeModule;
using PanelsTest::Messages;
using PanelsTest::panelOf;

namespace
{
float value1 (CorvexModule::Instance& module, int index)
{
    return module.getProcessor1()->getParameterValue (index);
}

float value2 (CorvexModule::Instance& module, int index)
{
    return module.getProcessor2()->getParameterValue (index);
}

/** The text a knob's label shows once a drag of the knob begins. */
juce::String labelTextOnDrag (juce::Slider& knob, juce::Label& label)
{
    Mouse::press (knob, Mouse::left, knob.getLocalBounds().getCentre().toFloat());
    const auto text = label.getText();
    Mouse::release (knob, Mouse::left, knob.getLocalBounds().getCentre().toFloat());
    return text;
}
} // namespace

TEST (PanelControls, KnobMoveWritesBothProcessorsAndSendsOneEvent)
{
    auto module = makeModule (ZivOroraVereva);
    auto& panel = panelOf<MaxonApexComponent> (*module);
    panel.pollProcessor (false);
    Messages messages;
    panel.addListener (&messages);

    panel.tone.setValue (0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value1 (*module, 2), 0.8f);
    EXPECT_FLOAT_EQ (value2 (*module, 2), 0.8f);
    ASSERT_EQ (messages.entries.size(), 1u);
    EXPECT_EQ (messages.entries[0].type, CorvexModuleEditor::controlChanged);
    EXPECT_EQ (messages.entries[0].index, 2);
    EXPECT_FLOAT_EQ (messages.entries[0].value, 0.8f);
    // The other knobs keep their parameters.
    EXPECT_FLOAT_EQ (value1 (*module, 1), 0.0f);
    EXPECT_FLOAT_EQ (value1 (*module, 3), 0.5f);

    // A click on the lamp does nothing; on the footswitch, "Status" goes off and the lamp follows.
    Mouse::click (panel.lamp);
    EXPECT_FLOAT_EQ (value1 (*module, 0), 1.0f);
    Mouse::click (panel.footswitch);
    EXPECT_FLOAT_EQ (value1 (*module, 0), 0.0f);
    EXPECT_FLOAT_EQ (value2 (*module, 0), 0.0f);
    panel.pollProcessor (false);
    EXPECT_FALSE (panel.lamp.getToggleState());

    // Switches are on from 0.5.
    for (const auto& [status, lit] : { std::pair { 0.5f, true }, std::pair { 0.49f, false } })
    {
        module->getProcessor1()->setParameterValue (0, status);
        panel.pollProcessor (false);
        EXPECT_EQ (panel.lamp.getToggleState(), lit) << status;
    }
    panel.removeListener (&messages);
}

TEST (HerbertPanel, ChannelLampsFollowTheModelsRule)
{
    auto module = makeModule (ZudodEdovez);
    auto& panel = panelOf<DiezelHerbertComponent> (*module);
    // trunc (3v) in single precision, 3 taken as 2: the nearest floats to 1/3 and 2/3 are above them.
    const struct
    {
        float channel;
        bool ch2, ch3;
    } cases[] = {
        { 0.0f, false, false },
        { 0.3333333f, false, false },
        { 1.0f / 3.0f, true, false },
        { 0.5f, true, false },
        { 0.6666666f, true, false },
        { 2.0f / 3.0f, false, true },
        { 1.0f, false, true },
    };
    for (const auto& c : cases)
    {
        panel.setParameterValue (1, c.channel, false);
        panel.updateView();
        EXPECT_EQ (panel.ch2Lamp.getToggleState(), c.ch2) << c.channel;
        EXPECT_EQ (panel.ch3Lamp.getToggleState(), c.ch3) << c.channel;
    }

    Mouse::click (panel.ch2Button);
    EXPECT_FLOAT_EQ (value1 (*module, 1), 0.5f);
    Mouse::click (panel.ch3Button);
    EXPECT_FLOAT_EQ (value2 (*module, 1), 1.0f);
    // Lamps take no clicks.
    Mouse::click (panel.midCutLamp);
    EXPECT_FLOAT_EQ (value1 (*module, 17), 0.0f);
}

TEST (AmplifierPanels, ResetRestoresTheModuleDefaultsAndReportsEachValue)
{
    auto module = makeModule (ZaraZoraver);
    auto& panel = panelOf<MarshallJCM800HotModV2Component> (*module);
    for (auto* knob : { &panel.gain, &panel.bass, &panel.volume, &panel.presence })
        knob->setValue (0.9, juce::sendNotificationSync);
    Mouse::click (panel.hotModGain);
    Mouse::click (panel.hotModDeep);
    ASSERT_FLOAT_EQ (value1 (*module, 7), 1.0f);

    Messages messages;
    panel.addListener (&messages);
    Mouse::click (panel.statusButton);
    panel.pollProcessor (false);

    FilmStripKnob* knobs[] = { &panel.gain, &panel.bass, &panel.middle, &panel.treble, &panel.volume, &panel.presence };
    const char* texts[] = { "6.0", "5.0", "5.0", "5.0", "2.5", "5.0" };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (labelTextOnDrag (*knobs[k], panel.labels[k]), texts[k]) << k;
    for (auto* b : { &panel.hotModGain, &panel.hotModDeep, &panel.hotModGainLamp, &panel.hotModDeepLamp })
        EXPECT_FALSE (b->getToggleState());
    EXPECT_FLOAT_EQ (value2 (*module, 1), 0.6f);

    // Every parameter's restored value goes to the controller, so the host and the preset follow.
    ASSERT_EQ (messages.entries.size(), 10u);
    for (int index = 0; index < 10; ++index)
    {
        EXPECT_EQ (messages.entries[index].type, CorvexModuleEditor::controlChanged);
        EXPECT_EQ (messages.entries[index].index, index);
        EXPECT_FLOAT_EQ (messages.entries[index].value, value1 (*module, index));
    }
    panel.removeListener (&messages);
}

TEST (NightmarePanel, SharpCapacitorStepsThroughItsThreePositions)
{
    auto module = makeModule (DriftwoodPurpleNightmare);
    auto& panel = panelOf<DriftwoodPurpleNightmareComponent> (*module);
    panel.pollProcessor (false);
    EXPECT_DOUBLE_EQ (panel.sharpCap.getValue(), 0.5);
    for (const double expected : { 5.0 / 6.0, 1.0 / 6.0, 0.5 })
    {
        Mouse::click (panel.sharpCap);
        EXPECT_NEAR (value1 (*module, 23), expected, 1.0e-6);
        EXPECT_NEAR (value2 (*module, 23), expected, 1.0e-6);
    }
    // The lead mode switch writes 12 and leaves the lead gain alone.
    const float leadGain = value1 (*module, 13);
    Mouse::click (panel.leadMode);
    EXPECT_NE (value1 (*module, 12), 0.5f);
    EXPECT_FLOAT_EQ (value1 (*module, 13), leadGain);
    // The clean lamp below 0.5, the lead lamp from 0.5.
    for (const auto& [channel, lead] :
        { std::pair { 0.49f, false }, std::pair { 0.5f, true }, std::pair { 1.0f, true } })
    {
        panel.setParameterValue (1, channel, false);
        panel.updateView();
        EXPECT_EQ (panel.cleanLamp.getToggleState(), !lead) << channel;
        EXPECT_EQ (panel.leadLamp.getToggleState(), lead) << channel;
    }
}

TEST (NightmarePanel, StyleIsTheCurrentProgramsAndFlipsOnAClick)
{
    const Ferrox::String key (DriftwoodPurpleNightmareComponent::styleKey);
    const juce::String purple ("BackgroundPurple.png"), green ("BackgroundGreen.png");

    auto module = makeModule (DriftwoodPurpleNightmare);
    auto& panel = panelOf<DriftwoodPurpleNightmareComponent> (*module);
    // Without an application: purple, and a click changes nothing.
    EXPECT_EQ (panel.getStyle(), Ferrox::String ("Purple"));
    EXPECT_EQ (panel.getPlateImageName(), purple);
    Mouse::click (panel.styleSwitch);
    EXPECT_EQ (panel.getStyle(), Ferrox::String ("Purple"));

    auto app = FerroxTest::makeApplication();
    Ferrox::juce_ext::AudioApplicationEditor owner (*app, Ferrox::String ("owner"));
    panel.setApplicationEditor (&owner);
    EXPECT_EQ (panel.getPlateImageName(), purple);

    Mouse::click (panel.styleSwitch);
    EXPECT_EQ (app->getMetadataValue (key).getString(), Ferrox::String ("Greed"));
    EXPECT_EQ (panel.getPlateImageName(), green);
    Mouse::click (panel.styleSwitch);
    EXPECT_EQ (app->getMetadataValue (key).getString(), Ferrox::String ("Purple"));

    // A style that is no text (a hand-edited preset) is purple; the next click stores "Greed".
    ASSERT_TRUE (app->setMetadataValue (key, Ferrox::Variant (static_cast<std::int32_t> (3))).wasOk());
    EXPECT_EQ (panel.getStyle(), Ferrox::String ("Purple"));
    EXPECT_EQ (panel.getPlateImageName(), purple);
    Mouse::click (panel.styleSwitch);
    EXPECT_EQ (app->getMetadataValue (key).getString(), Ferrox::String ("Greed"));

    // The reset leaves the style as it is.
    Mouse::click (panel.statusButton);
    EXPECT_EQ (app->getMetadataValue (key).getString(), Ferrox::String ("Greed"));
    panel.setApplicationEditor (nullptr);
}

TEST (TenBandPanel, KnobTopReadsAHundredPercentOnTheLastFrame)
{
    auto module = makeModule (GraphicEq);
    auto& panel = panelOf<OskelVardenGEQ10Component> (*module);
    panel.pollProcessor (false);
    EXPECT_EQ (panel.labels[12].getText(), "0 %");
    panel.highNotch.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.labels[12].getText(), "100 %");
    EXPECT_EQ (panel.highNotch.getFrameIndex(), 98);
    EXPECT_FLOAT_EQ (value2 (*module, 12), 1.0f);
    panel.faders[10].setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.labels[10].getText(), "12.0 dB");
    EXPECT_FLOAT_EQ (value1 (*module, 13), 1.0f);
}

class DelayPanel : public ::testing::Test
{
protected:
    DelayPanel()
    {
        DigitalDelayComponent::resetSharedTapTempo ([this] { return now; });
    }
    ~DelayPanel() override { DigitalDelayComponent::resetSharedTapTempo(); }

    std::unique_ptr<CorvexModule::Instance> module = makeModule (DigitalDelay);
    DigitalDelayComponent& panel = panelOf<DigitalDelayComponent> (*module);
    std::int64_t now = 1'000'000;
};

TEST_F (DelayPanel, SyncSwapsTheTimeKnobForTheDivisionKnob)
{
    for (const auto& [sync, synced] : { std::pair { 0.49f, false }, std::pair { 0.5f, true } })
    {
        panel.setParameterValue (3, sync, false);
        panel.updateView();
        EXPECT_EQ (panel.time.isVisible(), !synced) << sync;
        EXPECT_EQ (panel.timeLabel().isVisible(), !synced);
        EXPECT_EQ (panel.division.isVisible(), synced);
        EXPECT_EQ (panel.divisionLabel().isVisible(), synced);
        EXPECT_EQ (panel.tapButton.isEnabled(), !synced);
        EXPECT_FLOAT_EQ (panel.tapButton.getAlpha(), synced ? 0.4f : 1.0f);
    }
}

TEST_F (DelayPanel, DivisionAndTimeTexts)
{
    const struct
    {
        double position;
        const char* division;
    } divisions[] = { { 0.0, "1/32 T" }, { 0.5, "1/4" }, { 1.0, "2 D" } };
    for (const auto& d : divisions)
    {
        panel.division.setValue (d.position, juce::sendNotificationSync);
        EXPECT_EQ (panel.divisionLabel().getText(), d.division);
    }
    panel.time.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.timeLabel().getText(), "2000 ms");

    // Typing a division puts the knob in the middle of its slice.
    auto& label = panel.divisionLabel();
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("1/8 D");
    label.textEditorReturnKeyPressed (*editor);
    EXPECT_NEAR (panel.division.getValue(), 8.5 / 21.0, 1.0e-6);
    EXPECT_NEAR (value2 (*module, 2), 8.5 / 21.0, 1.0e-6);
}

TEST_F (DelayPanel, TapsSetTheDelayTimeFromTheirAverageInterval)
{
    Messages messages;
    panel.addListener (&messages);
    const float start = value1 (*module, 1);
    const auto tapAfter = [this] (std::int64_t ms)
    {
        now += ms;
        Mouse::click (panel.tapButton);
    };

    tapAfter (0);
    tapAfter (500);
    EXPECT_FLOAT_EQ (value1 (*module, 1), start);
    EXPECT_TRUE (messages.entries.empty());
    tapAfter (500);
    EXPECT_FLOAT_EQ (value1 (*module, 1), 0.25f);
    EXPECT_FLOAT_EQ (value2 (*module, 1), 0.25f);
    ASSERT_EQ (messages.entries.size(), 1u);
    EXPECT_EQ (messages.entries[0].index, 1);
    tapAfter (250);
    EXPECT_FLOAT_EQ (value1 (*module, 1), 0.1875f);

    // Taps 3500 ms apart never complete an average; 2500 ms apart give the whole range.
    for (int k = 0; k < 4; ++k)
        tapAfter (3500);
    EXPECT_FLOAT_EQ (value1 (*module, 1), 0.1875f);
    for (int k = 0; k < 3; ++k)
        tapAfter (2500);
    EXPECT_FLOAT_EQ (value1 (*module, 1), 1.0f);

    // One history for every delay panel: two taps here, the third on a new panel.
    tapAfter (4000);
    tapAfter (1000);
    auto other = makeModule (DigitalDelay);
    now += 1000;
    Mouse::click (panelOf<DigitalDelayComponent> (*other).tapButton);
    EXPECT_FLOAT_EQ (value1 (*other, 1), 0.5f);
    panel.removeListener (&messages);
}

// Every bound knob, fader and switch of every panel moves the host parameter
// of its slot; after a reset the host parameters hold the defaults again.
TEST (PanelsInTheApplication, EveryBoundControlMovesItsHostParameter)
{
    auto app = FerroxTest::makeApplication (48000.0, 64, getModuleRegistrations());
    auto& parameters = app->getParameters();
    for (const auto& registration : getModuleRegistrations())
    {
        const auto kind = getModuleKind (registration.model);
        const int slot = kind == CorvexModule::amplifier ? 4 : kind == CorvexModule::effect ? 6 : 0;
        const int offset = slot == 4 ? 53 : slot == 6 ? 101 : 5;
        auto* module = app->getController().setModule (registration.model, slot);
        ASSERT_NE (module, nullptr);
        auto& panel = *dynamic_cast<CorvexModuleEditor*> (module->getPanel());
        int controls = 0;
        for (auto* child : panel.getChildren())
        {
            SCOPED_TRACE (::testing::Message()
                << getDescriptor (registration.model)->name << " child " << panel.getIndexOfChildComponent (child));
            if (auto* slider = dynamic_cast<juce::Slider*> (child);
                slider != nullptr && panel.getBoundIndex (slider) >= 0)
            {
                const float target = slider->getValue() > 0.5 ? 0.125f : 0.875f;
                slider->setValue (target, juce::sendNotificationSync);
                EXPECT_FLOAT_EQ (parameters[offset + panel.getBoundIndex (slider)]->getValue(), target);
                ++controls;
            }
            else if (auto* button = dynamic_cast<juce::Button*> (child);
                     button != nullptr && button->isEnabled() && panel.getBoundIndex (button) >= 0)
            {
                Mouse::click (*button);
                EXPECT_FLOAT_EQ (parameters[offset + panel.getBoundIndex (button)]->getValue(),
                    button->getToggleState() ? 1.0f : 0.0f);
                ++controls;
            }
        }
        EXPECT_GT (controls, 2);
        if (auto* jcm = dynamic_cast<MarshallJCM800HotModV2Component*> (&panel))
        {
            Mouse::click (jcm->statusButton);
            EXPECT_NEAR (parameters[offset + 1]->getValue(), 0.6f, 1.0e-6f);
            EXPECT_NEAR (parameters[offset + 5]->getValue(), 0.25f, 1.0e-6f);
            EXPECT_EQ (parameters[offset + 7]->getValue(), 0.0f);
        }
    }
}
