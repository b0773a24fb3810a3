// The footer, its pop-ups and the MIDI settings tables in the editor window.
#include "dsp/utilities/GuitarTuner.h"
#include "programs/MidiLearnHandler.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/editor/FooterComponent.h"

#include <cmath>
#include <functional>
#include <vector>

namespace EditorTest
{
namespace
{
using Ferrox::String;
using Ferrox::Variant;
using FerroxGuiTest::Mouse::drag;

/** One block with a controller change in it. */
void sendController (CorvexAudioApplication& app, int number, int value = 100)
{
    // The event sits at sample 0 of a silent stereo block, on channel 1. Callers run the message
    // loop before they look at what the controller did.
    juce::AudioBuffer<float> buffer (2, app.getBlockSize());
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    app.processBlock (buffer, midi);
}

// An application with its editor open in a desktop window, built afresh by each test that declares
// one.
struct OpenWindow
{
    explicit OpenWindow (bool standalone = false)
        : app (makeApplication (standalone))
        , editor (openEditor (*app))
        , window (*editor, editor->getWidth(), editor->getHeight())
    {
        // Lets messages posted while the window opened be handled before a test touches the
        // footer.
        runMessageLoop (60);
    }

    FooterComponent& footer() { return editor->getFooter(); }
    // The normalised 0..1 value as the host sees it, so tests compare switches against 0.5. The
    // index must be that of an existing parameter, since the pointer is used unchecked.
    float parameter (int index) { return app->getParameters()[index]->getValue(); }

    // The order of these three members matters: the editor is made from the application and the
    // window from the editor, and destruction runs the other way round, window first and
    // application last.
    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CorvexAudioApplicationEditor> editor;
    FerroxGuiTest::DesktopWindow window;
};

/** A click on a footer button, the pointer standing over it as a user's does. */
void clickWithThePointerOver (juce::Component& button)
{
    // The desktop's pointer is moved first and the loop run, so code that asks where the mouse is
    // during the click gets a point inside the button.
    juce::Desktop::setMousePosition (button.getScreenBounds().getCentre());
    runMessageLoop (20);
    FerroxGuiTest::Mouse::click (button);
    runMessageLoop (40);
}

/** View button b clicked again acts: the amplifier's switches the section's
    "Status" (parameter 2), the others the view from the amplifier's; both
    are put back after. */
void expectTheNextClickActs (OpenWindow& w, FooterComponent::ViewButton b, float status)
{
    FerroxGuiTest::Mouse::click (w.footer().getViewButton (b));
    runMessageLoop (40);
    // Expects view 1 to be active and parameter 2 to equal status on entry. The amplifier's button
    // then belongs to the view shown, so its click changes the parameter; either other button has
    // to leave view 1.
    EXPECT_TRUE (b == FooterComponent::amplifierButton ? w.parameter (2) != status : w.editor->getActiveView() != 1);
    // Without this and the view change below, the caller's next pass would start from a switched
    // section or another view.
    w.app->getParameters()[2]->setValueNotifyingHost (status);
    w.editor->setView (1);
    runMessageLoop (20);
}

// Sets knobs directly and checks the label texts, then drags a knob with the mouse to follow the
// value to the host parameter and into the sound, and last clicks a section button.
TEST_F (EditorWindowTest, FooterKnobsShowTheirValuesAndDriveTheirParameters)
{
    OpenWindow w;
    auto& footer = w.footer();
    // Knob and label are references into the open editor, so the table must not outlive w.
    struct Case
    {
        FilmStripKnob& knob;
        KnobListeningValueLabel& label;
        double position;
        juce::String text;
    };
    // Positions are the knobs' 0..1 travel. The gate's lowest position reads as a word instead of
    // a level, and the middle of the input knob is unity gain.
    const Case cases[] = {
        { footer.getGateKnob(), footer.getGateValueLabel(), 0.0, "OFF" },
        { footer.getGateKnob(), footer.getGateValueLabel(), 0.5, "-46.0 dB" },
        { footer.getGateKnob(), footer.getGateValueLabel(), 1.0, "0.0 dB" },
        { footer.getInputKnob(), footer.getInputValueLabel(), 0.5, "0.0 dB" },
        { footer.getOutputKnob(), footer.getOutputValueLabel(), 1.0, "24.0 dB" },
    };
    for (const auto& c : cases)
    {
        // The synchronous notification runs the knob's listeners before setValue returns. The
        // label is then refreshed by hand, so no waiting is needed before its text is read.
        c.knob.setValue (c.position, juce::sendNotificationSync);
        c.label.refreshText();
        EXPECT_EQ (c.label.getText(), c.text) << c.position;
    }
    // The input case in the table left its knob at 0.5; that position is kept as session metadata,
    // which is where it is read back.
    EXPECT_DOUBLE_EQ (w.app->getSessionMetadataValue (String ("InputLevel")).asDouble(), 0.5);

    // A drag on the output knob moves its host parameter, and the next block's level.
    juce::AudioBuffer<float> buffer (2, w.app->getBlockSize());
    juce::MidiBuffer midi;
    // Refills the buffer before each block because processBlock writes its output over the input.
    // Twenty blocks go through and just the last is measured, which gives a changed level time to
    // settle.
    const auto levelOfNextBlock = [&]
    {
        for (int i = 0; i < 20; ++i)
        {
            FerroxTest::fillSine (buffer, 440.0, w.app->getSampleRate(), 0.25f, 2);
            w.app->processBlock (buffer, midi);
        }
        return FerroxTest::rms (buffer, 0);
    };
    // The table left the output knob at 1.0, where an upward drag would have no room, so it goes
    // back to the middle. The gate is turned off to keep it out of the comparison.
    footer.getOutputKnob().setValue (0.5, juce::sendNotificationSync);
    footer.getGateKnob().setValue (0.0, juce::sendNotificationSync);
    const double before = levelOfNextBlock();
    const float moved = FerroxGuiTest::hostParameterAfter (*w.app, 192,
        [&]
        {
            auto& knob = footer.getOutputKnob();
            // Sixty pixels upwards, since y grows downwards. Starting from 0.5, the parameter has
            // to gain more than 0.05 to pass.
            drag (knob, knob.getLocalBounds().getCentre().toFloat(),
                knob.getLocalBounds().getCentre().toFloat().translated (0.0f, -60.0f));
        });
    EXPECT_GT (moved, 0.55f);
    // A factor of 1.2 in RMS is about 1.6 dB, so a change too small to hear does not pass.
    EXPECT_GT (levelOfNextBlock(), before * 1.2);

    // The section buttons: another view first, then the active one's section on and off.
    auto& amp = footer.getViewButton (FooterComponent::amplifierButton);
    // With view 0 showing, the first click may change the view but must leave parameter 2 alone.
    // The second finds view 1 active and flips the parameter.
    w.editor->setView (0);
    const float status = w.parameter (2);
    // triggerClick posts the click as a message, so nothing has happened until the loop has run.
    amp.triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (w.editor->getActiveView(), 1);
    EXPECT_EQ (w.parameter (2), status);
    amp.triggerClick();
    runMessageLoop (20);
    // Compares the on and off sides of 0.5 and not the raw values: a status of 1.0 must now be
    // below 0.5.
    EXPECT_NE (w.parameter (2) >= 0.5f, status >= 0.5f);
}

// A click beside an open model list only closes the list: the footer's
// section buttons under it neither switch the section of the view shown
// nor the view. (The pointer stands where the click is, as a user's does.)
TEST_F (EditorWindowTest, AClickBesideAnOpenModelListOnlyClosesIt)
{
    OpenWindow w;
    auto& footer = w.footer();
    w.editor->setView (1);
    // The cast to a reference throws if view 1 is of another type, which ends the test here
    // instead of letting it go on with a bad pointer.
    auto& amp = dynamic_cast<AmplifierComponent&> (w.editor->getView (1));
    auto& selector = amp.getModelSelector();
    const FooterComponent::ViewButton buttons[]
        = { FooterComponent::amplifierButton, FooterComponent::stompboxesButton, FooterComponent::effectsButton };
    for (const auto b : buttons)
    {
        SCOPED_TRACE (b);
        const float status = w.parameter (2);
        amp.getSelectButton().triggerClick();
        runMessageLoop (20);
        // The list must be open at this point, or the click below would act on the footer and the
        // failure would point to the wrong cause.
        ASSERT_TRUE (selector.isShowing());

        clickWithThePointerOver (footer.getViewButton (b));
        EXPECT_FALSE (selector.isVisible());
        // These two checks cover both ways a click could leak through: the amplifier's button
        // would change parameter 2, the other two the view.
        EXPECT_EQ (w.editor->getActiveView(), 1);
        EXPECT_EQ (w.parameter (2), status);

        // With the list closed, the same click acts.
        expectTheNextClickActs (w, b, status);
    }
}

// A click beside the MIDI learn alert only cancels the learning: the footer
// section button under it neither switches the section nor the view.
TEST_F (EditorWindowTest, AClickBesideTheMidiLearnAlertOnlyCancelsTheLearning)
{
    OpenWindow w;
    auto& footer = w.footer();
    auto* handler = w.app->getMidiLearnHandler();
    ASSERT_NE (handler, nullptr);
    w.editor->setView (1);
    const FooterComponent::ViewButton buttons[]
        = { FooterComponent::amplifierButton, FooterComponent::stompboxesButton, FooterComponent::effectsButton };
    for (const auto b : buttons)
    {
        SCOPED_TRACE (b);
        const float status = w.parameter (2);
        // Parameter 192 is the one being learnt; no controller is sent, so learning stays pending
        // until the click cancels it.
        w.app->requestMidiLearn (1, 192, 0.0f, 1.0f, Variant(), false, nullptr);
        // The request goes to the application. The editor's tick comes before the alert is looked
        // for, as the alert follows the learning state.
        w.editor->tick (true);
        runMessageLoop (20);
        ASSERT_NE (footer.getMidiLearnWindow(), nullptr);
        // Being modal is what keeps the click from reaching the footer, so it is checked before
        // clicking.
        ASSERT_TRUE (footer.getMidiLearnWindow()->isCurrentlyModal());

        clickWithThePointerOver (footer.getViewButton (b));
        EXPECT_FALSE (handler->isLearning());
        // The window is hidden and still reachable through the footer after a cancel; the loop's
        // next pass shows an alert again.
        EXPECT_FALSE (footer.getMidiLearnWindow()->isVisible());
        EXPECT_EQ (w.editor->getActiveView(), 1);
        EXPECT_EQ (w.parameter (2), status);

        // With the alert gone, the same click acts.
        expectTheNextClickActs (w, b, status);
    }
}

TEST_F (EditorWindowTest, FooterMetersAndLayoutFollowTheLevelsAndTheScale)
{
    // Without the flag, a gain of 1.0 fills the meter and 0.1, which is -20 dB, fills half: 20 dB
    // per half of the scale. With the flag, a gain of 1.0 stops at 9/11 and leaves room above it.
    EXPECT_FLOAT_EQ (FooterComponent::getMeterValue (1.0f, false), 1.0f);
    EXPECT_NEAR (FooterComponent::getMeterValue (0.1f, false), 0.5f, 1.0e-6f);
    EXPECT_NEAR (FooterComponent::getMeterValue (1.0f, true), 9.0f / 11.0f, 1.0e-6f);

    OpenWindow w;
    auto& footer = w.footer();
    footer.getMeter (FooterComponent::inputLeftMeter).setValue (FooterComponent::getMeterValue (1.0f, true));
    // The meter shows whole steps of 48: 9/11 of 48 is 39.27, so 39 steps are lit and the value
    // displayed is 39/48 = 0.8125, not 0.818.
    EXPECT_NEAR (footer.getMeter (FooterComponent::inputLeftMeter).getDisplayedValue(), 39.0 / 48.0, 1.0e-6);

    // Window and editor are both given the new size, and the loop runs before the layout is
    // measured.
    w.window.getWindow().setSize (800, 450);
    w.editor->setSize (800, 450);
    runMessageLoop (30);
    const auto& tuner = footer.getViewButton (FooterComponent::tunerButton);
    const auto centre = tuner.getBoundsInParent().toFloat().getCentre();
    // Positions are in the button's parent. One pixel of tolerance covers bounds rounded to whole
    // pixels.
    EXPECT_NEAR (centre.x, 240.0f, 1.0f);
    EXPECT_NEAR (centre.y, 415.0f, 1.0f);
    EXPECT_FLOAT_EQ (footer.getCaption (0).getFont().getHeight(), 8.0f);
}

// Walks the tuner through hidden, shown, muted, closed and mini. After each change of visibility
// the loop runs and the editor ticks before the tuner's parameters are read.
TEST_F (EditorWindowTest, TunerViewsFollowTheTunerOnlyWhileShowing)
{
    OpenWindow w;
    auto& footer = w.footer();
    auto& tuner = w.app->getTuner();
    w.editor->tick (true);
    runMessageLoop (60);
    EXPECT_LT (tuner.getParameterValue (Ferrox::GuitarTuner::statusParameter), 0.5f) << "off while hidden";

    footer.toggleTunerVisibility();
    runMessageLoop (40);
    w.editor->tick (true);
    ASSERT_TRUE (footer.getTunerView().isShowing());
    EXPECT_GE (tuner.getParameterValue (Ferrox::GuitarTuner::statusParameter), 0.5f);

    // A 110 Hz sine reads "A".
    juce::AudioBuffer<float> buffer (2, w.app->getBlockSize());
    juce::MidiBuffer midi;
    // Carried from block to block so the sine goes on without a jump; restarting it in each block
    // would add a click at the block rate and disturb the pitch reading.
    double phase = 0.0;
    for (int i = 0; i < 1500; ++i)
    {
        FerroxTest::fillSine (buffer, 110.0, w.app->getSampleRate(), 0.5f, 1, &phase);
        w.app->processBlock (buffer, midi);
    }
    w.editor->tick (true);
    EXPECT_EQ (footer.getTunerView().getNoteLabel().getText(), "A");

    // The reference field: clamped, shown whole, the rest refused.
    auto& field = footer.getTunerView().getReferenceField();
    // The cases run in order and share one tuner, so refused text must leave the value of the case
    // before it: "abc" still gives 440.9, and "nan" still 445.
    struct Case
    {
        const char* typed;
        double reference;
        const char* shown;
    };
    // The range is 200 to 600. Text is cut, not rounded: 440.9 is kept in full but shown as "440".
    // "1e-400" underflows to zero and is raised to 200; "1e400" overflows to infinity and is
    // refused like "inf", while "1e60" is a finite number and is clamped to 600.
    for (const Case& c : { Case { "1000", 600.0, "600" }, Case { "150", 200.0, "200" }, Case { "440.9", 440.9, "440" },
             Case { "abc", 440.9, "440" }, Case { "", 440.9, "440" }, Case { "1e-400", 200.0, "200" },
             Case { "445", 445.0, "445" }, Case { "1e400", 445.0, "445" }, Case { "nan", 445.0, "445" },
             Case { "inf", 445.0, "445" }, Case { "1e60", 600.0, "600" } })
    {
        // The text is set without a change message, and applyReferenceText is called directly to
        // take it over.
        field.setText (c.typed, false);
        footer.getTunerView().applyReferenceText();
        EXPECT_NEAR (tuner.getReferenceFrequency(), c.reference, 1.0e-4) << c.typed;
        EXPECT_EQ (field.getText(), c.shown) << c.typed;
    }

    // The sensitivity knob and its label.
    w.app->setSessionMetadataValue (String ("TunerSensitivity"), Variant (0.25));
    // The value was written to the session and not to the knob; the tick and the loop let the view
    // pick it up.
    w.editor->tick (true);
    runMessageLoop (60);
    EXPECT_DOUBLE_EQ (footer.getTunerView().getSensitivityKnob().getValue(), 0.25);
    footer.getTunerView().getKnobValueLabel().refreshText();
    // The label counts the other way from the knob: 0.25 reads as 75 %, that is 1 - 0.25.
    EXPECT_EQ (footer.getTunerView().getKnobValueLabel().getText(), "75 %");

    // Muting, then closing, releases the mute.
    footer.getTunerView().getMuteButton().triggerClick();
    runMessageLoop (20);
    EXPECT_GE (tuner.getParameterValue (Ferrox::GuitarTuner::muteParameter), 0.5f);
    // The same call that opened the tuner now closes it. A mute left on here would keep the output
    // silent with its button out of sight.
    footer.toggleTunerVisibility();
    runMessageLoop (40);
    w.editor->tick (true);
    EXPECT_LT (tuner.getParameterValue (Ferrox::GuitarTuner::muteParameter), 0.5f);
    EXPECT_LT (tuner.getParameterValue (Ferrox::GuitarTuner::statusParameter), 0.5f);

    // The mini view alone also has to switch the tuner on, and its visibility is kept in the
    // session.
    footer.toggleMiniTuner();
    runMessageLoop (40);
    w.editor->tick (true);
    EXPECT_TRUE (footer.getTunerMiniView().isShowing());
    EXPECT_TRUE (w.app->getSessionMetadataValue (String ("TunerMiniVisibility")).getBool());
    EXPECT_GE (tuner.getParameterValue (Ferrox::GuitarTuner::statusParameter), 0.5f);
}

// The numbers fit a level that spans -12 to +12 dB and a target of -6 dB for pickup 2. A peak of
// 0.25 is -12.04 dB, needs +6.04 dB, and gives (6.04 + 12) / 24 = 0.7517. A peak of 4.0 would need
// about -18 dB and is held at 0.0; pickup 3 has a higher target and reaches the top at 1.0.
TEST (InputLevelListener, LevelBringsThePeakToThePickupsTarget)
{
    struct Case
    {
        int pickup;
        float peak;
        double level;
    };
    for (const Case& c :
        { Case { 2, 0.25f, 0.7517 }, Case { 2, 1.0f, 0.25 }, Case { 2, 4.0f, 0.0 }, Case { 3, 0.25f, 1.0 } })
        EXPECT_NEAR (
            InputLevelListenerComponent::getLevelFor (c.peak, InputLevelListenerComponent::getTargetPeak (c.pickup)),
            c.level, 1.0e-4)
            << c.pickup << " " << c.peak;
}

TEST_F (EditorWindowTest, InputLevelPopupSetsTheInputLevelFromTheLoudestSample)
{
    OpenWindow w;
    auto& view = w.footer().getInputLevelView();
    w.footer().getInputLevelButton().triggerClick();
    runMessageLoop (60);
    ASSERT_TRUE (view.isShowing());

    juce::AudioBuffer<float> buffer (2, w.app->getBlockSize());
    juce::MidiBuffer midi;
    buffer.clear();
    // One sample in an otherwise silent block: a peak finds 0.25, whereas an average would be
    // close to zero.
    buffer.setSample (0, 3, 0.25f);
    w.app->processBlock (buffer, midi);
    w.editor->tick (true);
    runMessageLoop (60);
    // The same result as pickup 2 with a peak of 0.25 in the test above: 0.7517 of a 24 dB span
    // starting at -12 is 6.04 dB, which the label rounds to 6.0.
    EXPECT_NEAR (w.app->getSessionMetadataValue (String ("InputLevel")).asDouble(), 0.7517, 1.0e-4);
    EXPECT_EQ (view.getLevelValueLabel().getText(), "6.0 dB");
    view.setVisible (false);
}

TEST (MidiSettingsTables, MessageTextsAndTheirOrder)
{
    using MidiSettingsTableCommons::DataEntry;
    // The number is narrowed to eight bits, so 255 is the highest it can hold; that value marks an
    // entry without a message.
    const auto entry = [] (std::int32_t kind, int number)
    {
        DataEntry e;
        e.messageKind = kind;
        e.messageNumber = static_cast<std::uint8_t> (number);
        return e;
    };
    EXPECT_EQ (entry (0, 7).getMessageText().toJuceString(), "CC # 7");
    EXPECT_EQ (entry (1, 0).getMessageText().toJuceString(), "PC # 0");
    EXPECT_EQ (entry (2, 3).getMessageText().toJuceString(), "EXP # 3");
    // A kind outside the known ones still gives a text and keeps its number.
    EXPECT_EQ (entry (-4, 3).getMessageText().toJuceString(), "N.A. # 3");
    // The number 255 wins over the kind: kind 0 would otherwise read "CC # 255".
    EXPECT_EQ (entry (0, 255).getMessageText().toJuceString(), "None");

    Ferrox::Array<DataEntry> rows;
    int target = 0;
    // The first element fixes the list's type as a pair of ints, and the bare braces after it
    // convert to that.
    for (const auto& [kind, number] : { std::pair { 0, 2 }, { 0, 10 }, { 0, 100 }, { 3, 255 }, { 1, 1 } })
    {
        auto e = entry (kind, number);
        e.target = target++;
        rows.addLast (e);
    }
    MidiSettingsTableCommons::MidiBindingsMidiMessageComparator byMessage;
    // Captures the rows by reference, so each call reads the order left by the latest sort.
    const auto texts = [&]
    {
        std::vector<juce::String> out;
        for (int i = 0; i < rows.size(); ++i)
            out.push_back (rows[i].getMessageText().toJuceString());
        return out;
    };
    MidiSettingsTableCommons::BindingsTable::sortEntries (rows, byMessage, true);
    // Messages sort as text, character by character, not by number: "10" and "100" come before "2"
    // because '1' is less than '2'. "None" falls between "CC" and "PC" for the same reason.
    EXPECT_EQ (texts(), (std::vector<juce::String> { "CC # 10", "CC # 100", "CC # 2", "None", "PC # 1" }));
    MidiSettingsTableCommons::BindingsTable::sortEntries (rows, byMessage, false);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "PC # 1", "None", "CC # 2", "CC # 100", "CC # 10" }));
}

TEST_F (EditorWindowTest, MidiSettingsShowsTheSpecialRowsAndImportsAndExports)
{
    OpenWindow w;
    auto& settings = w.footer().getMidiSettingsView();
    juce::String reported;
    // Collects the error text, so the test can tell a silent success from a reported failure.
    settings.reportError = [&] (const juce::String& text) { reported = text; };
    w.footer().getViewButton (FooterComponent::midiSettingsButton).triggerClick();
    runMessageLoop (60);
    ASSERT_TRUE (settings.isShowing());

    auto& special = settings.getSpecialTable();
    std::vector<juce::String> names;
    for (int i = 0; i < special.getEntries().size(); ++i)
        names.push_back (special.getEntries()[i].name.toJuceString());
    EXPECT_EQ (
        names, (std::vector<juce::String> { "Preset - Next", "Preset - Previous", "Tap Tempo", "Tuner - Show/Hide" }));

    auto& global = settings.getGlobalTable();
    global.setSize (860, 300);
    // The widths add up to 850 of the 860 pixels and share it as 30, 20, 20, 20 and 10 per cent.
    const int widths[] = { 255, 170, 170, 170, 85 };
    // Column ids in a JUCE table header start at 1, hence the shift when indexing the array.
    for (int column = 1; column <= 5; ++column)
        EXPECT_EQ (global.getHeader().getColumnWidth (column), widths[column - 1]) << column;

    // A learnt global binding goes out and comes back through a file.
    auto* handler = w.app->getMidiLearnHandler();
    ASSERT_NE (handler, nullptr);
    w.app->requestMidiLearn (1, 192, 0.0f, 1.0f, Variant(), false, nullptr);
    // This message completes the learning and so binds controller 7 to parameter 192; loop and
    // tick follow before the tables are read.
    sendController (*w.app, 7);
    runMessageLoop (100);
    w.editor->tick (true);
    runMessageLoop (60);
    settings.refreshTables();
    ASSERT_EQ (global.getEntries().size(), 1);
    EXPECT_EQ (global.getEntries()[0].getMessageText().toJuceString(), "CC # 7");

    const juce::File folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("midi-export"));
    // Removes what an earlier, interrupted run may have left, so that the file found below was
    // written by this one.
    folder.deleteRecursively();
    folder.createDirectory();
    // The name is given without an extension, and the export adds it: "mine" becomes "mine.zvmb".
    ASSERT_TRUE (settings.exportGlobalBindingsTo (folder.getChildFile ("mine")).wasOk());
    const auto exported = folder.getChildFile ("mine.zvmb");
    ASSERT_TRUE (exported.existsAsFile());

    // The descriptor's 0 and 7 are kind and number, the "CC # 7" seen above. The binding has to be
    // gone first, or a row after the import would prove nothing.
    handler->removeGlobalBinding (192, Ferrox::MidiMessageDescriptor { 0, 7 });
    settings.refreshTables();
    EXPECT_EQ (global.getEntries().size(), 0);
    ASSERT_TRUE (settings.importGlobalBindingsFrom (exported).wasOk());
    // Read without another refreshTables: the import brings the table up to date itself.
    EXPECT_EQ (global.getEntries().size(), 1);
    EXPECT_TRUE (reported.isEmpty());

    const auto broken = folder.getChildFile ("broken.zvmb");
    broken.replaceWithText ("not bindings");
    EXPECT_FALSE (settings.importGlobalBindingsFrom (broken).wasOk());
    EXPECT_TRUE (reported.isNotEmpty());
    EXPECT_EQ (global.getEntries().size(), 1) << "a failed import keeps the bindings";
    folder.deleteRecursively();
    settings.setVisible (false);
}

/** Counts the handler's Min and Max changes by binding. */
struct RangeChanges : Ferrox::MidiBindingChangeListener
{
    void presetBindingsChanged (Ferrox::MidiLearnHandler&, const Ferrox::MidiBinding&, int) override { }
    void globalBindingsChanged (Ferrox::MidiLearnHandler&, const Ferrox::MidiBinding& binding, int code) override
    {
        // Other codes, such as those sent for a new binding, are left out so that the length of
        // the list counts range changes alone.
        if (code == maximumChanged || code == minimumChanged)
            changes.push_back ({ binding.number, code, binding.maximum });
    }

    // Copies the values out of the binding, so a record does not depend on the reference after the
    // callback. The maximum is recorded for a changed minimum too.
    struct Change
    {
        int number;
        int code;
        float maximum;
    };
    // In order of arrival: the test below expects the drag first and the typed value second.
    std::vector<Change> changes;
};

// Both bindings share a target, so a slider that looked up its binding by parameter alone could
// write to the wrong row. Checking the other row's maximum after each change would show that.
TEST_F (EditorWindowTest, ATableSliderStoresOncePerDragAndTypedValuesIntoItsOwnRow)
{
    OpenWindow w;
    auto* handler = w.app->getMidiLearnHandler();
    ASSERT_NE (handler, nullptr);
    // Parameter 192 on two controllers: two rows of one target.
    for (const int number : { 7, 11 })
    {
        w.app->requestMidiLearn (1, 192, 0.0f, 1.0f, Variant(), false, nullptr);
        sendController (*w.app, number);
        // One learning has to finish before the next is requested, so the loop and the tick run
        // inside the loop body.
        runMessageLoop (60);
        w.editor->tick (true);
    }
    auto& settings = w.footer().getMidiSettingsView();
    w.footer().getViewButton (FooterComponent::midiSettingsButton).triggerClick();
    runMessageLoop (60);
    // The table has to be on screen: a JUCE table keeps cell components just for rows in view, and
    // the slider is fetched from one below.
    settings.showGlobalBindings();
    settings.refreshTables();
    runMessageLoop (60);
    auto& table = settings.getGlobalTable();
    ASSERT_EQ (table.getEntries().size(), 2);
    // Finds controller 11 without relying on the table's order. With exactly two rows, asserted
    // above, it must be in the second if it is not in the first.
    const int row = table.getEntries()[0].messageNumber == 11 ? 0 : 1;
    auto* max = dynamic_cast<juce::Slider*> (table.getCellComponent (4, row));
    ASSERT_NE (max, nullptr);
    ASSERT_TRUE (max->isShowing());

    RangeChanges recorder;
    // Added after the learning, so that the recorder sees nothing but what the slider does.
    handler->addListener (&recorder);
    const auto maximumOf
        = [&] (int number) { return handler->findBinding (Ferrox::MidiBinding::globalScope, 0, 192, number)->maximum; };

    // A drag through many values stores the value it ends on, once.
    const auto thumb = max->getLocalBounds().toFloat().withTrimmedRight (40.0f).getCentreY();
    // Leaves out 40 pixels for the text box and 6 more at the end of the track, close to where the
    // thumb stands at 1.0. For a slider 170 wide the drag would start at x = 124 and end near 68.
    const float right = static_cast<float> (max->getWidth() - 40 - 6);
    // The twelve steps make the slider pass through values on the way, which is what the count of
    // one below is about.
    drag (*max, { right, thumb }, { right * 0.55f, thumb }, FerroxGuiTest::Mouse::left, 12);
    runMessageLoop (20);
    // Storing at each step would give several records here.
    ASSERT_EQ (recorder.changes.size(), 1u);
    EXPECT_EQ (recorder.changes[0].number, 11);
    EXPECT_EQ (recorder.changes[0].code, Ferrox::MidiBindingChangeListener::maximumChanged);
    EXPECT_LT (max->getValue(), 0.9);
    EXPECT_FLOAT_EQ (maximumOf (11), static_cast<float> (max->getValue()));
    EXPECT_FLOAT_EQ (maximumOf (7), 1.0f) << "the other row of the target keeps its range";

    // A typed value is stored at once, into the same row's binding.
    juce::Label* box = nullptr;
    // A JUCE slider holds its text box as a child label and has no accessor for it, so the
    // children are searched.
    for (auto* child : max->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    box->getCurrentTextEditor()->setText ("0.4");
    // False means the text is not discarded: closing the editor commits it, as Return would.
    box->hideEditor (false);
    // No loop runs between the commit and this check, so the value must have been stored
    // synchronously.
    ASSERT_EQ (recorder.changes.size(), 2u);
    EXPECT_FLOAT_EQ (maximumOf (11), 0.4f);
    EXPECT_FLOAT_EQ (maximumOf (7), 1.0f);
    // The recorder lives on the stack, so it is taken off the handler before it goes.
    handler->removeListener (&recorder);
    settings.setVisible (false);
}

TEST_F (EditorWindowTest, LearnAlertFollowsLearningAndClosingTheEditorEndsIt)
{
    OpenWindow w;
    auto* handler = w.app->getMidiLearnHandler();
    ASSERT_NE (handler, nullptr);
    w.app->requestMidiLearn (1, 192, 0.0f, 1.0f, Variant(), false, nullptr);
    w.editor->tick (true);
    runMessageLoop (60);
    auto* alert = w.footer().getMidiLearnWindow();
    ASSERT_NE (alert, nullptr);
    // False asks whether the alert is modal at all, even with another modal component in front of
    // it.
    EXPECT_TRUE (alert->isCurrentlyModal (false));

    // The learnt controller closes the alert and then moves its parameter.
    sendController (*w.app, 21);
    runMessageLoop (100);
    w.editor->tick (true);
    runMessageLoop (60);
    EXPECT_FALSE (alert->isCurrentlyModal (false));
    EXPECT_FALSE (handler->isLearning());
    // The controller's ends map to the parameter's ends: 0 gives 0.0 and 127 gives 1.0, over the
    // range passed with the request.
    sendController (*w.app, 21, 0);
    runMessageLoop (60);
    EXPECT_LT (w.parameter (192), 0.01f);
    sendController (*w.app, 21, 127);
    runMessageLoop (60);
    EXPECT_GT (w.parameter (192), 0.99f);

    // Learning again, then closing the editor: learning ends and nothing is left modal.
    w.app->requestMidiLearn (1, 193, 0.0f, 1.0f, Variant(), false, nullptr);
    w.editor->tick (true);
    runMessageLoop (60);
    ASSERT_TRUE (handler->isLearning());
    // The controller's pointer is cleared before the editor is destroyed, so it never refers to a
    // deleted one. From the reset on, w.footer() must not be called, as it goes through the empty
    // pointer.
    w.app->getController().setEditor (nullptr);
    w.editor.reset();
    runMessageLoop (60);
    EXPECT_FALSE (handler->isLearning());
    // The modal manager is shared by the whole process, so a leftover would block input in the
    // tests that follow.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace
} // namespace EditorTest

namespace EditorTest
{
namespace
{
// Pictures of every view and pop-up at display scales 1 and 2, for a person to look at.
TEST_F (EditorWindowTest, TheTunerReferenceDigitsScaleWithTheirDisplay)
{
    OpenWindow w;
    auto& tuner = w.footer().getTunerView();
    auto& field = tuner.getReferenceField();
    for (const int width : { 800, 1200, 1600 })
    {
        // The three widths give heights of 450, 675 and 900 without a remainder, so the
        // proportions stay exact.
        w.editor->setSize (width, width * 9 / 16);
        tuner.setVisible (true);
        runMessageLoop (20);
        // The field is 120 x 60 with 28 high digits at the tuner's own size.
        const double s = field.getHeight() / 60.0;
        // At a field height of 30 the scale is 0.5 and the digits should be 14 high. The tolerance
        // leaves room for a field height in whole pixels.
        EXPECT_NEAR (field.getFont().getHeight(), 28.0 * s, 0.6) << width;
        for (const char* text : { "200", "440", "600" })
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (field.getFont(), text, 0.0f, 0.0f);
            // Measures the glyphs themselves and takes the indent off both sides, so text that
            // would be cut off or scrolled fails even if the font's height is right. The samples
            // include both ends of the reference range.
            EXPECT_LT (glyphs.getBoundingBox (0, -1, true).getWidth(), field.getWidth() - 2 * field.getLeftIndent())
                << text << " at " << width;
        }
        tuner.setVisible (false);
        runMessageLoop (20);
    }
}

TEST_F (EditorWindowTest, TheMidiTablesTheInputLevelHelperAndTheVersionPopUpUseTheDarkScheme)
{
    OpenWindow w;
    auto& footer = w.footer();
    // Cast to the base class so that the addresses compared below have the same type.
    const auto* dark = static_cast<juce::LookAndFeel*> (&CorvexDarkLookAndFeel::getInstance());
    // The element type is spelt out because the three addresses are of different types and none
    // could be deduced.
    for (juce::Component* popup : std::initializer_list<juce::Component*> {
             &footer.getMidiSettingsView(), &footer.getInputLevelView(), &w.editor->getUpdatedVersionView() })
    {
        EXPECT_EQ (&popup->getLookAndFeel(), dark) << popup->getName();
        popup->setVisible (true);
        w.editor->tick (true);
        runMessageLoop (40);
        const auto picture = popup->createComponentSnapshot (popup->getLocalBounds(), true, 1.0f);
        // At scale 1 picture and component coordinates agree, so this is the middle of the bottom
        // edge, 8 pixels up. Checking a pixel catches a pop-up that has the scheme but paints
        // something else.
        EXPECT_LT (picture.getPixelAt (popup->getWidth() / 2, popup->getHeight() - 8).getBrightness(), 0.35f)
            << popup->getName();
        popup->setVisible (false);
        runMessageLoop (20);
    }

    // The tables: their ground, rows and header from the scheme, the cells' text white.
    footer.getMidiSettingsView().showGlobalBindings();
    footer.getMidiSettingsView().setVisible (true);
    runMessageLoop (40);
    std::vector<juce::TableListBox*> tables;
    // A std::function because the lambda calls itself, which it could not do through a variable
    // declared with auto. It walks the whole tree below the view, hidden children included.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* table = dynamic_cast<juce::TableListBox*> (&c))
            tables.push_back (table);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (footer.getMidiSettingsView());
    // With no table found, the loop below would pass without checking anything.
    ASSERT_FALSE (tables.empty());
    for (auto* table : tables)
    {
        EXPECT_EQ (&table->getLookAndFeel(), dark);
        EXPECT_LT (
            table->getHeader().findColour (juce::TableHeaderComponent::backgroundColourId).getBrightness(), 0.45f);
        EXPECT_EQ (table->getHeader().findColour (juce::TableHeaderComponent::textColourId), juce::Colours::white);
        // Colours are checked for hidden tables as well, but a picture needs a first row that is
        // on screen.
        if (!table->isShowing() || table->getNumRows() == 0)
            continue;
        const auto row = table->createComponentSnapshot (table->getRowPosition (0, true), true, 1.0f);
        // Two pixels from the right edge at half height, where the row's ground is expected and
        // not text.
        EXPECT_LT (row.getPixelAt (row.getWidth() - 2, row.getHeight() / 2).getBrightness(), 0.45f);
        // The cell may be empty or hold another component; the text colour is checked just where
        // it is a label.
        if (auto* label = dynamic_cast<juce::Label*> (table->getCellComponent (1, 0)))
        {
            EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);
        }
    }
    footer.getMidiSettingsView().setVisible (false);
    runMessageLoop (20);
}

TEST_F (EditorWindowTest, ScreenshotsOfTheViewsAndPopups)
{
    OpenWindow w;
    auto& footer = w.footer();
    // Ticks and runs the loop so the editor is up to date, then saves it at both scales as name@1
    // and name@2. The width check ties picture to scale: an editor 800 wide must give 1600 pixels
    // at 2.
    const auto shoot = [&] (const juce::String& name)
    {
        w.editor->tick (true);
        runMessageLoop (60);
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image
                = FerroxGuiTest::saveScreenshot (*w.editor, name + "@" + juce::String ((int) scale), scale);
            EXPECT_EQ (image.getWidth(), static_cast<int> (w.editor->getWidth() * scale)) << name;
        }
    };
    const char* const views[] = { "view-stompboxes", "view-amplifier", "view-cabinet", "view-effects" };
    // The names follow the view indices, so the order of the array has to match setView: 1 is the
    // amplifier here as in the other tests.
    for (int v = 0; v < 4; ++v)
    {
        w.editor->setView (v);
        shoot (views[v]);
    }

    w.editor->setView (1);
    auto& amp = dynamic_cast<AmplifierComponent&> (w.editor->getView (1));
    amp.getSelectButton().triggerClick();
    runMessageLoop (20);
    shoot ("popup-model-selector");
    // Closed by hand, or the list would also stand in the pictures that follow.
    amp.getModelSelector().close();

    // Shows the component directly instead of through its footer button, and hides it again so
    // that the next picture starts from a plain editor.
    const auto popup = [&] (juce::Component& c, const juce::String& name)
    {
        c.setVisible (true);
        shoot (name);
        c.setVisible (false);
        runMessageLoop (20);
    };
    popup (footer.getTunerView(), "popup-tuner");
    // Toggled on for the picture and off again after it, since the call flips the state.
    footer.toggleMiniTuner();
    shoot ("mini-tuner");
    footer.toggleMiniTuner();
    popup (footer.getInputLevelView(), "popup-input-level");
    // The same view is pictured twice, so the table to show is chosen before each one.
    footer.getMidiSettingsView().showGlobalBindings();
    popup (footer.getMidiSettingsView(), "popup-midi-global");
    footer.getMidiSettingsView().showPresetBindings();
    popup (footer.getMidiSettingsView(), "popup-midi-preset");
    popup (w.editor->getUpdatedVersionView(), "popup-version");

    w.app->requestMidiLearn (1, 192, 0.0f, 1.0f, Variant(), false, nullptr);
    w.editor->tick (true);
    runMessageLoop (60);
    // The alert is pictured by itself and not through shoot, which saves the editor. Without an
    // alert the pictures are skipped and the test still passes.
    if (auto* alert = footer.getMidiLearnWindow())
        for (const float scale : { 1.0f, 2.0f })
            FerroxGuiTest::saveScreenshot (*alert, "popup-midi-learn@" + juce::String ((int) scale), scale);
    // Ends the pending learning, and the tick lets the editor follow before the window is torn
    // down.
    w.app->cancelMidiLearn();
    w.editor->tick (true);
}
} // namespace
} // namespace EditorTest
