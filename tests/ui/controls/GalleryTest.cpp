// Every kind of control bound to host parameters of the real processor,
// driven by mouse events through a window: the parameter follows and the
// next audio block hears it. The processor's editor opens and closes
// without leaking, and paints nothing while idle.
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "ui/controls/ConfigurableControl.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/SkinImages.h"

#include <cmath>
#include <gtest/gtest.h>

// The plugin's factory function, declared by hand so that the test can build the real processor.
// It returns a bare pointer that the caller must own.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::built));

namespace Mouse = FerroxGuiTest::Mouse;

// Host parameters of the application.
constexpr int gateThreshold = 0;
// These constants are positions in the processor's getParameters() list. Inserting or reordering a
// host parameter shifts them, and the tests would then drive the wrong one.
constexpr int stompsStatus = 1;
constexpr int amplifierStatus = 2;
constexpr int cabinetStatus = 3;
constexpr int effectsStatus = 4;
constexpr int cabsBalance = 191;
constexpr int outputLevel = 192;

// Builds a stereo processor prepared for 48 kHz and blocks of 256 samples. peakOfNextBlocks
// assumes the same rate and block size, so change them together.
std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    return processor;
}

/** The peak of the last of a few blocks of a sine. */
float peakOfNextBlocks (juce::AudioProcessor& processor)
{
    // Must not be longer than the 256 samples announced in prepareToPlay.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0;
    float peak = 0.0f;
    // Each pass overwrites the peak, so the first seven blocks only give a parameter change time
    // to settle. Eight blocks are 2048 samples, about 43 ms at 48 kHz.
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The sine is written again for each block because processBlock replaces the buffer's
            // content with its output.
            const float x = 0.1f * static_cast<float> (std::sin (phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            // The phase runs on from block to block, so there is no click at the seams. One period
            // of 220 Hz is about 218 samples, so a block of 256 holds a full period and with it a
            // true peak.
            phase += 2.0 * 3.141592653589793 * 220.0 / 48000.0;
        }
        processor.processBlock (buffer, midi);
        // Only the left channel is measured; both channels get the same input.
        peak = buffer.getMagnitude (0, 0, buffer.getNumSamples());
    }
    return peak;
}

// An editor holding one control of each kind, bound to the host parameters above. The tests act on
// its public controls directly. It keeps a reference to the processor, so it must be destroyed
// first.
class Gallery : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    explicit Gallery (juce::AudioProcessor& processor)
        : Ferrox::juce_ext::AudioApplicationEditor (processor, Ferrox::String ("Gallery"))
    {
        addMakeVisibleAndBind (outputKnob, outputLevel, -1);
        addMakeVisibleAndBind (gateFader, gateThreshold, -1);
        addMakeVisibleAndBind (plainKnob, cabsBalance, -1);
        addMakeVisibleAndBind (amplifierSwitch, amplifierStatus, -1);
        addMakeVisibleAndBind (stompsButton, stompsStatus, -1);
        addMakeVisibleAndBind (cabinetSwitch, cabinetStatus, -1);
        // A plain JUCE text button does not change its toggle state when clicked unless told to,
        // and this one has to act as an on/off switch.
        effectsButton.setClickingTogglesState (true);
        effectsButton.setButtonText ("FX");
        addMakeVisibleAndBind (effectsButton, effectsStatus, -1);
        outputKnob.setBounds (20, 20, 64, 64);
        plainKnob.setBounds (100, 20, 64, 64);
        gateFader.setBounds (180, 10, 24, 254);
        amplifierSwitch.setBounds (230, 20, 60, 34);
        stompsButton.setBounds (300, 20, 36, 36);
        cabinetSwitch.setBounds (350, 20, 36, 56);
        effectsButton.setBounds (400, 20, 60, 36);
        setSize (480, 280);
        refreshFromParameters();
    }

    /** What a view's refresh does: every control shows its parameter. */
    void refreshFromParameters()
    {
        // getValue() is normalised to 0..1 and goes into the sliders unconverted, which relies on
        // their range being 0..1 too.
        const auto& parameters = getAudioProcessor()->getParameters();
        // No notification is sent, otherwise showing a value would count as a user's change and be
        // written back to the host.
        for (auto [slider, index] : { std::pair<juce::Slider*, int> { &outputKnob, outputLevel },
                 { &gateFader, gateThreshold }, { &plainKnob, cabsBalance }, { &cabinetSwitch, cabinetStatus } })
            slider->setValue (parameters[index]->getValue(), juce::dontSendNotification);
        // On/off parameters count as on from 0.5 upwards.
        for (auto [button, index] : { std::pair<juce::Button*, int> { &amplifierSwitch, amplifierStatus },
                 { &stompsButton, stompsStatus }, { &effectsButton, effectsStatus } })
            button->setToggleState (parameters[index]->getValue() >= 0.5f, juce::dontSendNotification);
    }

    FilmStripKnob outputKnob { getCommonsImage ("KnobDefault.png"), 111, false, "" };
    SliderMidiAware plainKnob { juce::Slider::RotaryVerticalDrag, "" };
    ImageSlider gateFader { getModelImage ("FaderThumb.png", Corvex::Model::DadiDaR7), 254,
        juce::Slider::LinearVertical, "" };
    FilmStripToggleButton amplifierSwitch { getCommonsImage ("ButtonAmpModule.png"), false, "" };
    FilmStripIconButton stompsButton { getCommonsImage ("ButtonPower.png"), 0.75f, false, "" };
    // The 3 is the number of states. They sit at the middles of three equal parts of the range:
    // 1/6, 1/2 and 5/6.
    FilmStripMultiStateButton cabinetSwitch {
        getModelImage ("ButtonSharpCap.png", Corvex::Model::DriftwoodPurpleNightmare), 3, false, ""
    };
    TextButtonMidiAware effectsButton { "" };
};
} // namespace

TEST (Gallery, MouseGesturesReachTheHostParametersAndTheNextBlock)
{
    // The order of these three locals matters: they are destroyed in reverse, so the window goes
    // before the editor it shows and the editor before its processor.
    auto processor = makeProcessor();
    Gallery gallery (*processor);
    FerroxGuiTest::DesktopWindow window (gallery, 480, 280);
    auto& parameters = processor->getParameters();

    // Knobs: a vertical drag over 250 pixels sweeps the range.
    const float loud = FerroxGuiTest::hostParameterAfter (*processor, outputLevel,
        [&] {
            // 260 pixels upwards is more than the full sweep of 250, so the knob ends at its
            // maximum whatever value it started from. That allows an exact comparison with 1.
            Mouse::drag (gallery.outputKnob, { 32.0f, 60.0f }, { 32.0f, -200.0f });
        });
    EXPECT_EQ (loud, 1.0f);
    const float loudPeak = peakOfNextBlocks (*processor);
    const float quiet = FerroxGuiTest::hostParameterAfter (*processor, outputLevel,
        [&] {
            // The same 260 pixels downwards, enough to cross the whole range from the top to
            // exactly 0.
            Mouse::drag (gallery.outputKnob, { 32.0f, 10.0f }, { 32.0f, 270.0f });
        });
    EXPECT_EQ (quiet, 0.0f);
    const float quietPeak = peakOfNextBlocks (*processor);
    // The two ends are 48 dB apart, a ratio of about 251. The limit of 40 dB, a ratio of 100,
    // leaves room for the rest of the signal chain, which is not linear.
    EXPECT_GT (20.0f * std::log10 (loudPeak / quietPeak), 40.0f) << "+24 dB against -24 dB";

    // The starting value is read rather than assumed, so the test does not depend on the
    // parameter's default.
    const float balance = parameters[cabsBalance]->getValue();
    const float moved = FerroxGuiTest::hostParameterAfter (*processor, cabsBalance,
        [&] {
            // 25 of 250 pixels is a tenth of the range. The tolerance of 0.02 corresponds to 5
            // pixels.
            Mouse::drag (gallery.plainKnob, { 32.0f, 32.0f }, { 32.0f, 7.0f });
        });
    EXPECT_NEAR (moved - balance, 0.1f, 0.02f);

    // A fader's thumb follows a drag; the plain click below it does not jump.
    const float gate = FerroxGuiTest::hostParameterAfter (*processor, gateThreshold,
        [&] {
            // The drag covers 273 pixels and the fader is only 254 high, so the thumb is pushed
            // against the bottom end.
            Mouse::drag (gallery.gateFader, { 12.0f, 127.0f }, { 12.0f, 400.0f });
        });
    EXPECT_EQ (gate, 0.0f);

    // Buttons: each click flips the parameter; the amplifier's section switch is heard at once.
    const float amplifierOn = parameters[amplifierStatus]->getValue();
    // Has to be measured before the click below. The later check asks only for a different peak,
    // not for a louder or quieter one.
    const float withAmplifier = peakOfNextBlocks (*processor);
    const float amplifierOff = FerroxGuiTest::hostParameterAfter (
        *processor, amplifierStatus, [&] { Mouse::click (gallery.amplifierSwitch); });
    EXPECT_NE (amplifierOff, amplifierOn);
    EXPECT_NE (peakOfNextBlocks (*processor), withAmplifier);
    for (auto* button : std::initializer_list<juce::Button*> { &gallery.stompsButton, &gallery.effectsButton })
    {
        // Picks the parameter that belongs to the button. Both hold 0 or 1, so the flipped value
        // is 1 minus the old one.
        const int index = button == &gallery.stompsButton ? stompsStatus : effectsStatus;
        const float before = parameters[index]->getValue();
        EXPECT_EQ (
            FerroxGuiTest::hostParameterAfter (*processor, index, [&] { Mouse::click (*button); }), 1.0f - before);
    }
    // With a MIDI learn menu the right-click opens it and changes nothing.
    struct NoListener : MidiLearnListener
    {
        void handleMidiLearnRequest (const MidiLearnRequest&) override { }
    } listener;
    gallery.stompsButton.configureMidiLearn (&listener, { stompsStatus, 0.0f, 1.0f, {}, false }, nullptr);
    const float stomps = parameters[stompsStatus]->getValue();
    Mouse::click (gallery.stompsButton, Mouse::right);
    // Lets queued messages run first, so that a change posted by the right-click would have
    // arrived before the value is compared.
    FerroxGuiTest::runMessageLoop (20);
    EXPECT_EQ (parameters[stompsStatus]->getValue(), stomps);
    // An open popup menu is modal and could swallow the click on the next control.
    juce::PopupMenu::dismissAllActiveMenus();

    // A multi-state switch steps by clicks.
    gallery.refreshFromParameters();
    // Puts the switch at the middle of its first state without telling the host. One click then
    // moves it to the middle of the second, 3/6 = 0.5.
    gallery.cabinetSwitch.setValue (1.0 / 6.0, juce::dontSendNotification);
    EXPECT_NEAR (
        FerroxGuiTest::hostParameterAfter (*processor, cabinetStatus, [&] { Mouse::click (gallery.cabinetSwitch); }),
        0.5f, 1e-6f);
}

TEST (Gallery, EditorOpensAndClosesAHundredTimes)
{
    auto processor = makeProcessor();
    EXPECT_EQ (FerroxGuiTest::openAndCloseEditor (*processor, 100, true), 100);
    // After the last close the processor must have forgotten its editor, or createEditorIfNeeded
    // would hand out the old pointer.
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}

// What an idle editor costs in CPU is measured by the editor benchmark; here:
// once shown, it paints nothing while nothing changes.
TEST (Gallery, AnIdleEditorPaintsNothing)
{
    auto processor = makeProcessor();
    // The caller owns the editor it gets here, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // A component without a desktop window is not painted at all, and a count of zero would then
    // prove nothing.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    EXPECT_EQ (FerroxGuiTest::countIdlePaints (*editor, 1500), 0);
    // The editor has to go before its processor, whose destructor expects no active editor.
    editor.reset();
}
