/*
 * Decides for each mouse event of a control whether its configuration menu or the underlying JUCE
 * widget gets it, and turns the learn items of that menu into MIDI learn requests. A press or drag
 * whose modifiers match the menu's trigger is kept from the widget, and the matching release opens
 * the menu. The slider also tracks whether it holds a press, so a drag cut short by its
 * disappearance still ends once. Choosing a learn item copies the stored target into a request,
 * lets an optional hook adjust it and hands it to the listener. The alert at the end is the modal
 * notice for that learning and closes itself with the result of its Cancel button.
 */
#include "ui/controls/ConfigurableControl.h"

#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/KnobListeningValueLabel.h"
#include "ui/controls/ModalDismissal.h"

ConfigurableControl::ConfigurableControl() = default;

ConfigurableControl::~ConfigurableControl() = default;

void ConfigurableControl::setConfigurationMenuModifiers (juce::ModifierKeys modifiers)
{
    configurationMenuTrigger = modifiers;
}

void ConfigurableControl::addConfigurationMenuItem (const juce::String& text, std::function<void()> action)
{
    // Items made this way share the id -1, so a status checker has to tell them apart by their
    // text.
    configurationMenu.addItem (text, true, false, std::move (action));
}

void ConfigurableControl::addConfigurationSubMenu (const juce::String& text, juce::PopupMenu subMenu, bool enabled)
{
    configurationMenu.addSubMenu (text, std::move (subMenu), enabled);
}

void ConfigurableControl::addConfigurationMenuSeparator()
{
    // Walks the top level of the menu, so after the loop the flag describes the last item. Calling
    // this twice in a row therefore leaves one separator, and calling it on an empty menu leaves
    // none.
    int count = 0;
    bool endsWithSeparator = false;
    for (juce::PopupMenu::MenuItemIterator it (configurationMenu); it.next();)
    {
        ++count;
        endsWithSeparator = it.getItem().isSeparator;
    }
    if (count > 0 && !endsWithSeparator)
        configurationMenu.addSeparator();
}

void ConfigurableControl::clearConfigurationMenu()
{
    configurationMenu.clear();
}

void ConfigurableControl::setConfigurationMenuItemStatusChecker (const ConfigurationMenuItemStatusChecker* checker)
{
    menuItemStatusChecker = checker;
}

// The comparison is exact: with the default trigger, a right-click with Shift held does not match
// and goes on to the widget. A menu that is empty or holds nothing but separators also answers
// false, so the widget then gets the right-click as well.
bool ConfigurableControl::shouldShowConfigurationMenu (const juce::ModifierKeys& modifiers) const
{
    if (modifiers != configurationMenuTrigger)
        return false;
    for (juce::PopupMenu::MenuItemIterator it (configurationMenu); it.next();)
        if (!it.getItem().isSeparator)
            return true;
    return false;
}

void ConfigurableControl::showConfigurationMenu()
{
    // The states must be refreshed before the menu is shown, because showMenuAsync works from the
    // items as they are at the call and returns without waiting for a choice.
    updateConfigurationMenuItemsStatus();
    configurationMenu.showMenuAsync (juce::PopupMenu::Options()
                                         .withMousePosition()
                                         .withItemThatMustBeVisible (0)
                                         .withMinimumWidth (128)
                                         .withMaximumNumColumns (28));
}

// Writes the states into the stored menu's own items; items inside submenus are not visited.
// Without a checker the items keep the state they last had, including one set by an earlier
// checker.
void ConfigurableControl::updateConfigurationMenuItemsStatus()
{
    if (menuItemStatusChecker == nullptr)
        return;
    for (juce::PopupMenu::MenuItemIterator it (configurationMenu); it.next();)
    {
        auto& item = it.getItem();
        item.isEnabled = menuItemStatusChecker->isItemEnabled == nullptr
            || menuItemStatusChecker->isItemEnabled (item.itemID, item.text);
        item.isTicked = menuItemStatusChecker->isItemTicked != nullptr
            && menuItemStatusChecker->isItemTicked (item.itemID, item.text);
    }
}

bool ConfigurableControl::openConfigurationMenuOnRelease (const juce::MouseEvent& e)
{
    // JUCE reports in a release's modifiers the buttons that were down just before it, so the test
    // used for the press works here too.
    if (!shouldShowConfigurationMenu (e.mods))
        return false;
    showConfigurationMenu();
    return true;
}

void ConfigurableControl::letGoOfPressOffScreen (juce::Slider& slider)
{
    if (!pressHeld || slider.isShowing())
        return;
    // Cleared before the slider is told, so that a listener of the drag's end that causes another
    // visibility or parent change finds no press left to end.
    pressHeld = false;
    // The slider's release reads nothing of the event.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent release (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &slider, &slider, now, {}, now, 1, false);
    // The qualified call goes straight to the JUCE slider. The virtual mouseUp of SliderMidiAware
    // would drop this release, as the press is no longer held.
    slider.juce::Slider::mouseUp (release);
}

void ConfigurableControl::letGoOfPressOffScreen (juce::Button& button)
{
    if (!pressHeld || button.isShowing())
        return;
    pressHeld = false;
    // Resets the button's state directly instead of sending a release, which could count as a
    // click.
    button.setState (juce::Button::buttonNormal);
}

//==============================================================================
const char* const MidiConfigurableControl::learnPresetItemText = "MIDI Learn - Preset";
// Both texts also serve as keys: the two status checkers below compare an item's text with them.
const char* const MidiConfigurableControl::learnGlobalItemText = "MIDI Learn - Global";

MidiConfigurableControl::MidiConfigurableControl() = default;

MidiConfigurableControl::~MidiConfigurableControl() = default;

void MidiConfigurableControl::configureMidiLearn (
    MidiLearnListener* listener, const MidiLearnTarget& newTarget, PrepareRequest* prepare)
{
    // The rebuild clears the menu, so a control adds its own items after the first call. Later
    // calls with a listener already set leave the menu alone and change just the stored values.
    // After a call with a null listener, the next call rebuilds again.
    if (midiLearnListener == nullptr)
        resetConfigurationMenu (true);
    midiLearnListener = listener;
    target = newTarget;
    learnRequestHook = prepare;
}

// The result is Preset, Global, separator: the first separator call finds an empty menu and adds
// nothing, the last one divides off whatever the control adds afterwards. Without the learn items
// the menu stays empty and will not open.
void MidiConfigurableControl::resetConfigurationMenu (bool withLearnItems)
{
    clearConfigurationMenu();
    if (!withLearnItems)
        return;
    addConfigurationMenuSeparator();
    // The action reads the target and listener when the item is chosen, so a later
    // configureMidiLearn takes effect without a new menu.
    addConfigurationMenuItem (learnPresetItemText, [this] { requestMidiLearn (Ferrox::MidiBinding::presetScope); });
    addConfigurationMenuItem (learnGlobalItemText, [this] { requestMidiLearn (Ferrox::MidiBinding::globalScope); });
    addConfigurationMenuSeparator();
}

void MidiConfigurableControl::requestMidiLearn (std::int32_t scope)
{
    if (midiLearnListener == nullptr)
        return;
    MidiLearnRequest request;
    request.scope = scope;
    request.target = target.targetId;
    request.minimum = target.minimum;
    request.maximum = target.maximum;
    request.data = target.data;
    request.tap = target.tap;
    // The hook runs after the request is filled and can override any field, the scope included. It
    // is reached through a pointer at this moment, so the function object must still exist then.
    if (learnRequestHook != nullptr && *learnRequestHook)
        (*learnRequestHook) (request);
    midiLearnListener->handleMidiLearnRequest (request);
}

const ConfigurableControl::ConfigurationMenuItemStatusChecker&
MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker()
{
    // Refuses a single text, so items the control added itself stay enabled. The null second
    // predicate means nothing is ticked.
    static const ConfigurationMenuItemStatusChecker checker (
        [] (int, const juce::String& text) { return text != learnPresetItemText; }, nullptr);
    return checker;
}

const ConfigurableControl::ConfigurationMenuItemStatusChecker&
MidiConfigurableControl::getPresetOnlyMenuItemStatusChecker()
{
    static const ConfigurationMenuItemStatusChecker checker (
        [] (int, const juce::String& text) { return text != learnGlobalItemText; }, nullptr);
    return checker;
}

//==============================================================================
SliderMidiAware::SliderMidiAware (juce::Slider::SliderStyle style, const juce::String& name) : juce::Slider (name)
{
    setSliderStyle (style);
    // A press leaves the value where it is; the value then follows the distance dragged, not the
    // pointer's position.
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (250);
    setRange (0.0, 1.0, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
    // Turns off the slider's built-in right-click menu, which would otherwise compete with the
    // configuration menu.
    setPopupMenuEnabled (false);
}

SliderMidiAware::~SliderMidiAware() = default;

void SliderMidiAware::attachValueLabel (KnobListeningValueLabel* label, const Ferrox::GenericParameter<double>& mapper)
{
    if (label == nullptr)
        return;
    valueLabel = label;
    label->attachTo (*this, mapper);
}

void SliderMidiAware::mouseDown (const juce::MouseEvent& e)
{
    // Taken before the menu test on purpose: mouseUp ignores a release without a held press, so a
    // menu click that was not recorded here would never open its menu.
    takePress();
    if (isConfigurationMenuEvent (e))
        return;
    // Opens the label's editor on the press and returns before the slider can start a drag. The
    // label is made visible first, as it may be hidden while the knob is idle.
    if (e.mods == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier))
    {
        if (valueLabel != nullptr)
        {
            valueLabel->setVisible (true);
            valueLabel->showEditor();
        }
        return;
    }
    juce::Slider::mouseDown (e);
}

void SliderMidiAware::mouseDrag (const juce::MouseEvent& e)
{
    if (isPressHeld() && !isConfigurationMenuEvent (e))
        juce::Slider::mouseDrag (e);
}

void SliderMidiAware::mouseUp (const juce::MouseEvent& e)
{
    // The order matters: releasePress clears the hold in every case, and if nothing was held the
    // release neither opens the menu nor reaches the slider.
    if (releasePress() && !openConfigurationMenuOnRelease (e))
        juce::Slider::mouseUp (e);
}

void SliderMidiAware::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    letGoOfPressOffScreen (*this);
}

void SliderMidiAware::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    letGoOfPressOffScreen (*this);
}

void SliderMidiAware::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A right double-click is kept away from the slider, where it would reset the value to 0.5.
    if (!e.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick (e);
}

void SliderMidiAware::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto details = wheel;
    if (reverseHorizontalWheel)
        details.deltaX = -details.deltaX;
    if (reverseVerticalWheel)
        details.deltaY = -details.deltaY;
    // Only Ctrl by itself selects the fine factor: a vertical step of 0.5 becomes 0.05 with the
    // default factors, while Ctrl with Shift keeps 0.5.
    details.deltaY
        *= e.mods == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) ? wheelFactors[1] : wheelFactors[0];
    juce::Slider::mouseWheelMove (e, details);
}

//==============================================================================
TextButtonMidiAware::TextButtonMidiAware (const juce::String& name) : juce::TextButton (name) { }

TextButtonMidiAware::~TextButtonMidiAware() = default;

void TextButtonMidiAware::mouseDown (const juce::MouseEvent& e)
{
    // Press, drag and release ask the same question, so with unchanged modifiers the button sees
    // the whole click or nothing of it.
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDown (e);
}

void TextButtonMidiAware::mouseDrag (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDrag (e);
}

void TextButtonMidiAware::mouseUp (const juce::MouseEvent& e)
{
    if (!openConfigurationMenuOnRelease (e))
        juce::TextButton::mouseUp (e);
}

//==============================================================================
ComboBoxWithClickCallback::ComboBoxWithClickCallback (const juce::String& name) : juce::ComboBox (name) { }

ComboBoxWithClickCallback::~ComboBoxWithClickCallback() = default;

void ComboBoxWithClickCallback::mouseDown (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::ComboBox::mouseDown (e);
}

void ComboBoxWithClickCallback::mouseDrag (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::ComboBox::mouseDrag (e);
}

void ComboBoxWithClickCallback::mouseUp (const juce::MouseEvent& e)
{
    if (!openConfigurationMenuOnRelease (e))
        juce::ComboBox::mouseUp (e);
}

void ComboBoxWithClickCallback::showPopup()
{
    // Must run before the base call, which builds the list from the items the box holds at that
    // point.
    if (clickCallback)
        clickCallback();
    juce::ComboBox::showPopup();
}

// The C-style cast is needed because a static_cast may not convert to an inaccessible base, while
// a reinterpret_cast would not adjust the pointer to it.
bool ComboBoxWithClickCallback::isChangeNotificationPending() const
{
    // The box's own asynchronous update, a private base of juce::ComboBox.
    return ((const juce::AsyncUpdater*) static_cast<const juce::ComboBox*> (this))->isUpdatePending();
}

//==============================================================================
MidiLearnAlertWindow::MidiLearnAlertWindow()
    : juce::AlertWindow ("MIDI Learn", "Press or move the MIDI control to bind to this feature",
        juce::MessageBoxIconType::InfoIcon, nullptr)
{
    setLookAndFeel (&CorvexDarkLookAndFeel::getInstance());
    addButton ("Cancel", 1, juce::KeyPress (juce::KeyPress::escapeKey));
    setEscapeKeyCancels (true);
    toFront (true);
    setAlwaysOnTop (true);
}

MidiLearnAlertWindow::~MidiLearnAlertWindow()
{
    // Drops the reference to the shared look-and-feel before the base class is torn down.
    setLookAndFeel (nullptr);
}

void MidiLearnAlertWindow::inputAttemptWhenModal()
{
    // Further presses while one is waiting are ignored, so a single dismissal is scheduled.
    if (cancelPending)
        return;
    cancelPending = true;
    dismissOnceMouseButtonsAreUp (*this,
        [this]
        {
            cancelPending = false;
            // Learning may have ended the modal state while the button was still down; its result
            // then stands. Otherwise 1 is returned, as for the Cancel button.
            if (isCurrentlyModal())
                exitModalState (1);
        });
}
