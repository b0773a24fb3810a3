/*
 * Drives the MIDI-learn controls, the knob's value label, the alert window and the combo box with
 * simulated mouse input, direct listener calls and short runs of the message loop, then checks
 * what a user would see. Menu tests read a control's menu as a list of strings through itemsOf and
 * trigger an entry through choose, while Counting replaces the pop-up with a counter so that
 * nothing blocks. Requests sent by the menu end in a RecordingListener. Controls receive plain
 * addresses of listeners and labels, so the order of local declarations and the explicit resets
 * decide which side is destroyed first.
 */
#include "tests/ui/controls/ControlsTestSupport.h"
#include "ui/controls/ConfigurableControl.h"
#include "ui/controls/KnobListeningValueLabel.h"

#include <gtest/gtest.h>
#include <vector>

namespace Mouse = FerroxGuiTest::Mouse;
using Ferrox::String;
using Mapper = Ferrox::ParameterTextToValueMapper<double>;

namespace
{
// The raw flags are 32 for the right button plus 2 for Ctrl, 34 together, so this set differs from
// the plain right button that opens the menu.
const juce::ModifierKeys rightWithCtrl (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);

/** Counts the menus it would open instead of opening them. */
template <typename Control> class Counting : public Control
{
public:
    using Control::Control;
    void showConfigurationMenu() override
    {
        // The status checker is consulted here, so a test that calls this override can read the
        // resulting enabled and ticked states from the menu items.
        ConfigurableControl::updateConfigurationMenuItemsStatus();
        ++menusShown;
    }
    int menusShown = 0;
};

// Requests are kept as copies in arrival order, which lets a test inspect them after the menu
// action has returned.
struct RecordingListener : public MidiLearnListener
{
    void handleMidiLearnRequest (const MidiLearnRequest& request) override { requests.push_back (request); }
    std::vector<MidiLearnRequest> requests;
};

/** The texts and states of the menu's items, separators as "-". */
std::vector<std::string> itemsOf (const ConfigurableControl& control)
{
    std::vector<std::string> items;
    for (juce::PopupMenu::MenuItemIterator it (control.getConfigurationMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // The suffixes have a fixed order, disabled before ticked, and expected strings have to be
        // spelled that way. An enabled, unticked item gives its bare text.
        items.push_back (item.isSeparator
                ? std::string ("-")
                : (item.text + (item.isEnabled ? "" : " (disabled)") + (item.isTicked ? " (ticked)" : ""))
                      .toStdString());
    }
    return items;
}

/** Runs the action of the item with that text. */
void choose (const ConfigurableControl& control, const juce::String& text)
{
    // The action runs synchronously on the caller's stack. A text that matches nothing, or an item
    // without an action, is passed over silently, so callers must check the effect themselves.
    for (juce::PopupMenu::MenuItemIterator it (control.getConfigurationMenu()); it.next();)
        if (it.getItem().text == text && it.getItem().action)
            it.getItem().action();
}

struct DragCounter : public juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    void sliderDragStarted (juce::Slider*) override { ++starts; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }
    int changes = 0, starts = 0, ends = 0;
};
} // namespace

TEST (ConfigurableControl, MenuOpensOnlyForTheExactModifierSet)
{
    Counting<TextButtonMidiAware> button ("b");
    button.setSize (60, 30);
    // The modifiers match here, so the refusal comes from the menu having no items yet.
    EXPECT_FALSE (button.shouldShowConfigurationMenu (Mouse::right)) << "an empty menu";
    // A separator added to an empty menu is dropped, which keeps a menu from starting with a line.
    button.addConfigurationMenuSeparator();
    EXPECT_TRUE (itemsOf (button).empty());
    button.addConfigurationMenuItem ("Item", [] {});
    button.clearConfigurationMenu();
    // The earlier item has just been cleared, so the submenu alone has to make the menu count as
    // filled.
    button.addConfigurationSubMenu ("Sub", juce::PopupMenu(), true);
    EXPECT_TRUE (button.shouldShowConfigurationMenu (Mouse::right));

    // The flags are compared as a whole set and not tested for the right-button bit: right plus
    // Shift is 32 + 1 = 33 and is refused although the right button is down.
    const struct
    {
        int flags;
        bool opens;
    } cases[] = {
        { juce::ModifierKeys::rightButtonModifier, true },
        { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier, false },
        { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier, false },
        { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::altModifier, false },
        { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::leftButtonModifier, false },
        { juce::ModifierKeys::leftButtonModifier, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (button.shouldShowConfigurationMenu (juce::ModifierKeys (c.flags)), c.opens) << c.flags;
    EXPECT_EQ (button.getConfigurationMenuModifiers().getRawFlags(), 32);
    EXPECT_EQ (rightWithCtrl.getRawFlags(), 34);
}

TEST (ConfigurableControl, RightClickOpensTheMenuOnReleaseAndNeverReachesTheWidget)
{
    // Declared before the button so that it outlives the control that is given its address.
    RecordingListener listener;
    Counting<TextButtonMidiAware> button ("b");
    button.setSize (60, 30);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // The braces hold target id, minimum, maximum, data and the tap flag. Configuring fills the
    // menu, and without items the right click below would go to the button.
    button.configureMidiLearn (&listener, { 7, 0.0f, 1.0f, {}, false }, nullptr);

    FerroxGuiTest::DesktopWindow window (button, 60, 30);
    Mouse::press (button, Mouse::right, { 30.0f, 15.0f });
    EXPECT_EQ (button.menusShown, 0) << "the menu opens on release";
    // The press was held back from juce::Button as well, otherwise the button would look pressed
    // while the right mouse button is down.
    EXPECT_FALSE (button.isDown());
    Mouse::release (button, Mouse::right, { 30.0f, 15.0f });
    EXPECT_EQ (button.menusShown, 1);
    EXPECT_EQ (clicks, 0);

    Mouse::click (button, Mouse::left);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (button.menusShown, 1);

    // Without items the right button is the widget's again.
    button.resetConfigurationMenu (false);
    Mouse::click (button, Mouse::right);
    EXPECT_EQ (button.menusShown, 1);
    // juce::Button accepts the right mouse button like the left, so the count rises from 1 to 2
    // once the menu no longer claims the click.
    EXPECT_EQ (clicks, 2);
}

TEST (MidiConfigurableControl, LearnItemsSendOneRequestEachThroughThePrepareFunction)
{
    RecordingListener listener;
    ComboBoxWithClickCallback box ("box");
    int prepared = 0;
    // The function receives the request by reference just before it is sent, so what it writes to
    // data is what the listener gets.
    MidiConfigurableControl::PrepareRequest prepare = [&prepared] (MidiLearnRequest& r)
    {
        ++prepared;
        r.data = Ferrox::Variant (String ("Preset A"));
    };
    // The id 0x10002 does not fit in 16 bits; cut down to them it would arrive as 2. The cast
    // selects the integer form of the variant.
    box.configureMidiLearn (
        &listener, { 0x10002, 0.25f, 0.75f, Ferrox::Variant (static_cast<std::int32_t> (3)), true }, &prepare);
    EXPECT_EQ (itemsOf (box), (std::vector<std::string> { "MIDI Learn - Preset", "MIDI Learn - Global", "-" }));

    choose (box, "MIDI Learn - Preset");
    choose (box, "MIDI Learn - Global");
    ASSERT_EQ (listener.requests.size(), 2u);
    EXPECT_EQ (prepared, 2);
    // The index doubles as the expected scope: the preset item was chosen first and sends 0, the
    // global item sends 1.
    for (int i = 0; i < 2; ++i)
    {
        const auto& r = listener.requests[static_cast<size_t> (i)];
        EXPECT_EQ (r.scope, i);
        EXPECT_EQ (r.target, 0x10002);
        // Both limits are exact binary fractions, so comparing floats for equality is sound here.
        EXPECT_EQ (r.minimum, 0.25f);
        EXPECT_EQ (r.maximum, 0.75f);
        EXPECT_TRUE (r.tap);
        EXPECT_EQ (r.data.getString().toStdString(), "Preset A");
    }
    // The control's own data is a copy the prepare function never touched.
    EXPECT_EQ (box.getMidiLearnTarget().data.getInt(), 3);
}

TEST (MidiConfigurableControl, MenuKeepsOwnerItemsOnceConfigured)
{
    RecordingListener listener;
    TextButtonMidiAware tuner ("tuner");
    tuner.configureMidiLearn (&listener, { 0x10003, 0.0f, 1.0f, {}, false }, nullptr);
    tuner.addConfigurationMenuSeparator();
    tuner.addConfigurationMenuItem ("Toggle Mini Tuner", [] {});
    EXPECT_EQ (itemsOf (tuner),
        (std::vector<std::string> { "MIDI Learn - Preset", "MIDI Learn - Global", "-", "Toggle Mini Tuner" }));
    // With a listener already set, a second call changes the target but leaves the menu alone, so
    // the owner's separator and item survive and the count stays 4.
    tuner.configureMidiLearn (&listener, { 5, 0.0f, 1.0f, {}, false }, nullptr);
    EXPECT_EQ (itemsOf (tuner).size(), 4u);
    EXPECT_EQ (tuner.getMidiLearnTarget().targetId, 5);

    // Still without a listener, each call rebuilds the menu.
    TextButtonMidiAware loose ("loose");
    loose.configureMidiLearn (nullptr, { 1, 0.0f, 1.0f, {}, false }, nullptr);
    loose.addConfigurationMenuItem ("Extra", [] {});
    // The first call left no listener behind, so this one builds the menu anew and "Extra" is
    // lost: two learn items and the separator make 3.
    loose.configureMidiLearn (nullptr, { 1, 0.0f, 1.0f, {}, false }, nullptr);
    EXPECT_EQ (itemsOf (loose).size(), 3u);
    // Choosing an item without a listener must do nothing; the call would crash if the null
    // pointer were used.
    choose (loose, "MIDI Learn - Preset");
    EXPECT_TRUE (listener.requests.empty());
}

TEST (MidiConfigurableControl, StatusCheckersDecideItemStates)
{
    const ConfigurableControl::ConfigurationMenuItemStatusChecker empty (nullptr, nullptr);
    // The second function decides the tick. With a null first function the items stay enabled, so
    // the two states are independent.
    const ConfigurableControl::ConfigurationMenuItemStatusChecker tickGlobal (
        nullptr, [] (int, const juce::String& text) { return text == "MIDI Learn - Global"; });
    const struct
    {
        const ConfigurableControl::ConfigurationMenuItemStatusChecker* checker;
        std::vector<std::string> items;
    } cases[] = {
        { nullptr, { "MIDI Learn - Preset", "MIDI Learn - Global", "-" } },
        { &empty, { "MIDI Learn - Preset", "MIDI Learn - Global", "-" } },
        { &MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker(),
            { "MIDI Learn - Preset (disabled)", "MIDI Learn - Global", "-" } },
        { &MidiConfigurableControl::getPresetOnlyMenuItemStatusChecker(),
            { "MIDI Learn - Preset", "MIDI Learn - Global (disabled)", "-" } },
        { &tickGlobal, { "MIDI Learn - Preset", "MIDI Learn - Global (ticked)", "-" } },
    };
    RecordingListener listener;
    for (const auto& c : cases)
    {
        Counting<TextButtonMidiAware> control ("c");
        control.configureMidiLearn (&listener, { 1, 0.0f, 1.0f, {}, false }, nullptr);
        control.setConfigurationMenuItemStatusChecker (c.checker);
        control.showConfigurationMenu();
        EXPECT_EQ (itemsOf (control), c.items);
    }
    // The table above stores the address of the returned checker, and so do callers that pass it
    // to a control; it has to be one lasting object.
    EXPECT_EQ (&MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker(),
        &MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker());
}

TEST (SliderMidiAware, MouseRouting)
{
    RecordingListener listener;
    Counting<SliderMidiAware> knob (juce::Slider::RotaryVerticalDrag, "knob");
    knob.setSize (80, 80);
    knob.configureMidiLearn (&listener, { 3, 0.0f, 1.0f, {}, false }, nullptr);
    knob.setValue (0.2, juce::dontSendNotification);
    // A plain juce::Slider runs from 0 to 10, so a maximum of 1 shows that the class sets its own
    // range.
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 250);

    // The menu's click never moves the knob; Ctrl + right without a label does nothing.
    Mouse::drag (knob, { 40.0f, 40.0f }, { 40.0f, 0.0f }, Mouse::right);
    // The drag goes up 40 pixels, which at 250 pixels for the whole range would be worth 0.16 if
    // it reached the slider.
    EXPECT_EQ (knob.getValue(), 0.2);
    EXPECT_EQ (knob.menusShown, 1);
    Mouse::click (knob, rightWithCtrl);
    EXPECT_EQ (knob.getValue(), 0.2);
    EXPECT_EQ (knob.menusShown, 1);

    // A right double-click keeps the value; a left one and an Alt-click return to 0.5.
    Mouse::doubleClick (knob, Mouse::right);
    EXPECT_EQ (knob.getValue(), 0.2);
    Mouse::doubleClick (knob, Mouse::left);
    EXPECT_EQ (knob.getValue(), 0.5);
    // Moved away from 0.5 again, otherwise the Alt-click below would pass without doing anything.
    knob.setValue (0.2, juce::dontSendNotification);
    Mouse::click (knob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (knob.getValue(), 0.5);

    // Ctrl scales the vertical wheel by one tenth; the horizontal travel is never scaled.
    knob.setValue (0.5, juce::dontSendNotification);
    Mouse::wheel (knob, 0.0f, 0.1f);
    const double plain = knob.getValue() - 0.5;
    // Both wheel steps start from 0.5, so their differences can be compared directly.
    knob.setValue (0.5, juce::dontSendNotification);
    Mouse::wheel (knob, 0.0f, 0.1f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    const double withCtrl = knob.getValue() - 0.5;
    // Guards the next check: with a wheel that did nothing, both differences would be 0 and the
    // ratio would seem right.
    EXPECT_GT (plain, 0.0);
    // The tolerance is a tenth of the expected step: a plain step of 0.05 would allow 0.005 plus
    // or minus 0.0005.
    EXPECT_NEAR (withCtrl, plain / 10.0, plain / 100.0);
}

TEST (KnobListeningValueLabel, ShowsAndEditsItsKnobsValue)
{
    SliderMidiAware knob (juce::Slider::RotaryVerticalDrag, "knob");
    knob.setSize (80, 80);
    KnobListeningValueLabel label (nullptr);
    EXPECT_EQ (label.getWidth(), 60);
    EXPECT_EQ (label.getHeight(), 24);
    EXPECT_TRUE (label.getText().isEmpty());

    knob.setValue (0.5, juce::dontSendNotification);
    // The mapper turns the knob's 0 to 1 into 0 to 10 with one decimal and a unit, so 0.5 reads
    // "5.0 dB". Attaching refreshes the text at once, without a change of value.
    knob.attachValueLabel (&label, Mapper (0.0, 10.0, 0, 1, String ("dB")));
    EXPECT_EQ (label.getText(), "5.0 dB");
    label.valueToTextHook = [] (double) { return juce::String ("hook"); };
    knob.setValue (0.7, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "hook");
    // Attaching again discards the hook, so the mapper's text comes back. A caller that wants a
    // hook must set it after attaching.
    knob.attachValueLabel (&label, Mapper (0.0, 10.0, 0, 1, String ("dB")));
    EXPECT_FALSE (label.valueToTextHook);
    knob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "10.0 dB");
    knob.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "0.0 dB");

    // Typed text is divided by the mapper's range of 10, so "2,5" gives 0.25, with a comma
    // accepted as the decimal sign. Finite numbers outside the range are held at its ends: "12"
    // and "1e60" give 1.0, "-3" gives 0.0. "1e400" overflows a double and, like "inf" and "nan",
    // leaves the knob at 0.0.
    const struct
    {
        const char* typed;
        double value;
    } typed[] = { { "2,5", 0.25 }, { "2.5 DB", 0.25 }, { "12", 1.0 }, { "-3", 0.0 }, { "abc", 0.0 }, { "", 0.0 },
        { "1e-400", 0.0 }, { "1e-310", 0.0 }, { "1e400", 0.0 }, { "1e60", 1.0 }, { "nan", 0.0 }, { "inf", 0.0 },
        { "-inf", 0.0 } };
    for (const auto& t : typed)
    {
        // Starting from 0.0 makes the rows independent and fixes the text with which the editor
        // opens.
        knob.setValue (0.0, juce::sendNotificationSync);
        label.showEditor();
        ASSERT_TRUE (label.isBeingEdited());
        EXPECT_EQ (label.getCurrentTextEditor()->getText(), "0.0") << "the editor opens without units";
        label.getCurrentTextEditor()->setText (t.typed, false);
        label.textEditorReturnKeyPressed (*label.getCurrentTextEditor());
        EXPECT_FALSE (label.isBeingEdited());
        EXPECT_FLOAT_EQ (static_cast<float> (knob.getValue()), static_cast<float> (t.value)) << t.typed;
        EXPECT_FALSE (label.isVisible());
    }
    // An edit that changed nothing leaves the bare text until the knob moves.
    EXPECT_EQ (label.getText(), "0.0");
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "5.0 dB");

    // If Escape applied the text, 7 would move the knob to 0.7.
    label.showEditor();
    label.getCurrentTextEditor()->setText ("7", false);
    label.textEditorEscapeKeyPressed (*label.getCurrentTextEditor());
    EXPECT_EQ (knob.getValue(), 0.5);
    EXPECT_FALSE (label.isBeingEdited());

    // Ctrl + right on the knob opens the editor.
    Mouse::click (knob, rightWithCtrl);
    EXPECT_TRUE (label.isVisible());
    EXPECT_TRUE (label.isBeingEdited());
    // Refreshing during an edit drops the unit and must leave the editor open, which the pointer
    // check after it confirms.
    label.refreshText();
    EXPECT_EQ (label.getText(), "5.0");
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.hideEditor (true);
}

TEST (KnobListeningValueLabel, VisibleWhileDraggedUnlessAlwaysVisible)
{
    SliderMidiAware knob (juce::Slider::RotaryVerticalDrag, "knob");
    knob.setSize (80, 80);
    juce::Component parent;
    parent.setSize (200, 200);
    parent.addAndMakeVisible (knob);
    for (const bool always : { false, true })
    {
        KnobListeningValueLabel label (nullptr);
        label.alwaysVisible = always;
        parent.addChildComponent (label);
        label.setVisible (always);
        knob.attachValueLabel (&label, Mapper (0.0, 1.0, 0, 2, String ("")));
        // The drag callbacks are called directly, so visibility is tested apart from mouse
        // handling.
        label.sliderDragStarted (&knob);
        EXPECT_TRUE (label.isVisible()) << always;
        label.sliderDragEnded (&knob);
        EXPECT_EQ (label.isVisible(), always);
        // Leaving the editor must restore the visibility the label had outside an edit, not simply
        // hide it.
        label.showEditor();
        label.textEditorEscapeKeyPressed (*label.getCurrentTextEditor());
        EXPECT_EQ (label.isVisible(), always);
    }
}

TEST (KnobListeningValueLabel, FollowsOneKnobAndOutlivesOrPrecedesIt)
{
    auto first = std::make_unique<SliderMidiAware> (juce::Slider::RotaryVerticalDrag, "first");
    SliderMidiAware second (juce::Slider::RotaryVerticalDrag, "second");
    KnobListeningValueLabel label (first.get());
    first->attachValueLabel (&label, Mapper (0.0, 1.0, 0, 2, String ("")));
    // Attaching the same label twice must not disturb the later move to the second knob.
    first->attachValueLabel (&label, Mapper (0.0, 1.0, 0, 2, String ("")));
    second.attachValueLabel (&label, Mapper (0.0, 100.0, 0, 0, String ("%")));
    // A label still following the first knob would now read "0.90".
    first->setValue (0.9, juce::sendNotificationSync);
    EXPECT_NE (label.getText(), "0.90");
    second.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "25 %");
    EXPECT_EQ (label.getFollowedKnob(), &second);

    // A knob destroyed first leaves the label safe to destroy.
    auto early = std::make_unique<SliderMidiAware> (juce::Slider::RotaryVerticalDrag, "early");
    auto follower = std::make_unique<KnobListeningValueLabel> (early.get());
    // The label has to drop its pointer when the knob goes, or its own destructor would reach into
    // freed memory.
    early.reset();
    EXPECT_EQ (follower->getFollowedKnob(), nullptr);
    follower.reset();

    // A label destroyed first is no longer told about its knob.
    auto gone = std::make_unique<KnobListeningValueLabel> (first.get());
    gone.reset();
    // The notification would call a destroyed label if it had stayed registered with the knob.
    first->setValue (0.1, juce::sendNotificationSync);

    // A null label is ignored.
    second.attachValueLabel (nullptr, Mapper (0.0, 1.0, 0, 2, String ("")));
    EXPECT_EQ (second.getValueLabel(), &label);
}

TEST (MidiLearnAlertWindow, CancelEscapeAndClicksElsewhereAllGiveOne)
{
    MidiLearnAlertWindow alert;
    EXPECT_EQ (alert.getName(), "MIDI Learn");
    EXPECT_TRUE (alert.isAlwaysOnTop());
    ASSERT_EQ (alert.getNumButtons(), 1);
    // Way 0 is the call JUCE makes for a click outside a modal component, way 1 is the Escape key.
    // Way 2 closes with 0 directly and must report 0, which shows that the 1 comes from the
    // window's own handling.
    for (const int way : { 0, 1, 2 })
    {
        // No way of closing gives -1, so a callback that did not run would be noticed.
        int result = -1;
        alert.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
        if (way == 0)
            alert.inputAttemptWhenModal();
        else if (way == 1)
            static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            alert.exitModalState (0);
        // JUCE delivers the modal result through the message loop. It must arrive within this pass
        // because the callback refers to the local result.
        FerroxGuiTest::runMessageLoop (20);
        EXPECT_EQ (result, way == 2 ? 0 : 1) << way;
    }
}

TEST (ComboBoxWithClickCallback, CallbackRunsBeforeTheListOpens)
{
    ComboBoxWithClickCallback box ("box");
    box.setSize (120, 24);
    FerroxGuiTest::DesktopWindow window (box, 120, 24);
    // The box starts empty, so the one item counted after showPopup can only come from this
    // callback.
    box.clickCallback = [&box]
    {
        box.clear (juce::dontSendNotification);
        box.addItem ("Refilled", 1);
    };
    box.showPopup();
    EXPECT_EQ (box.getNumItems(), 1);
    box.hidePopup();
    // An empty callback is a valid state, and the list must still open and close without it.
    box.clickCallback = nullptr;
    box.showPopup();
    box.hidePopup();
    EXPECT_FALSE (box.isChangeNotificationPending());
    // An asynchronous selection stays pending until the message loop has run, which is what the
    // checks on either side of the loop tell apart.
    box.setSelectedId (1, juce::sendNotificationAsync);
    EXPECT_TRUE (box.isChangeNotificationPending());
    FerroxGuiTest::runMessageLoop (20);
    EXPECT_FALSE (box.isChangeNotificationPending());
}
