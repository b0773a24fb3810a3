#pragma once

#include "core/Variant.h"
#include "programs/MidiBinding.h"
#include "ui/controls/GenericParameter.h"

#include <cstdint>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>

/** The mix-in of a control with a configuration menu: a right-click (by
    default; the whole modifier set must match) opens it on release, and the
    widget never sees that click. A control derives its JUCE widget first and
    this second. Message thread only. */
class ConfigurableControl
{
public:
    /** Decides, just before the menu opens, which items are enabled and
        ticked (from the item's id and text); an empty predicate enables
        every item and ticks none. Checkers are shared and must outlive the
        controls that point to them. */
    struct ConfigurationMenuItemStatusChecker
    {
        ConfigurationMenuItemStatusChecker (std::function<bool (int, const juce::String&)> isItemEnabled,
            std::function<bool (int, const juce::String&)> isItemTicked)
            : isItemEnabled (std::move (isItemEnabled)), isItemTicked (std::move (isItemTicked))
        {
        }

        std::function<bool (int, const juce::String&)> isItemEnabled;
        std::function<bool (int, const juce::String&)> isItemTicked;
    };

    ConfigurableControl();
    virtual ~ConfigurableControl();

    /** The modifier set (keys and buttons) that opens the menu. */
    virtual void setConfigurationMenuModifiers (juce::ModifierKeys modifiers);
    /** An enabled, unticked item (id -1) that runs the action. */
    virtual void addConfigurationMenuItem (const juce::String& text, std::function<void()> action);
    virtual void addConfigurationSubMenu (const juce::String& text, juce::PopupMenu subMenu, bool enabled);
    /** Nothing when the menu is empty or already ends with a separator. */
    virtual void addConfigurationMenuSeparator();
    virtual void clearConfigurationMenu();
    /** Not owned; null removes the checker. */
    virtual void setConfigurationMenuItemStatusChecker (const ConfigurationMenuItemStatusChecker* checker);
    /** The modifiers equal the configured set exactly and the menu has an item
        that is not a separator. */
    virtual bool shouldShowConfigurationMenu (const juce::ModifierKeys& modifiers) const;
    /** Refreshes the items' states and opens the menu at the mouse. */
    virtual void showConfigurationMenu();
    virtual void updateConfigurationMenuItemsStatus();

    /** The name another view of the same operation uses. */
    void setMenuItemStatusChecker (const ConfigurationMenuItemStatusChecker* checker)
    {
        setConfigurationMenuItemStatusChecker (checker);
    }

    const juce::PopupMenu& getConfigurationMenu() const noexcept { return configurationMenu; }
    juce::ModifierKeys getConfigurationMenuModifiers() const noexcept { return configurationMenuTrigger; }
    const ConfigurationMenuItemStatusChecker* getConfigurationMenuItemStatusChecker() const noexcept
    {
        return menuItemStatusChecker;
    }

protected:
    /** The routing of a press or drag: true when the menu takes it. */
    bool isConfigurationMenuEvent (const juce::MouseEvent& e) const { return shouldShowConfigurationMenu (e.mods); }
    /** The routing of a release: opens the menu and returns true when it takes it. */
    bool openConfigurationMenuOnRelease (const juce::MouseEvent& e);

    /** The press the control took, held until its release: its drags and
        its release act only while it is held. A control taken off the
        screen while held (the host closed the window under the pointer)
        lets go of it at once and ends what the press began without acting;
        what the pointer still sends of that press later (the closed window
        never saw its release) is dropped. */
    void takePress() noexcept { pressHeld = true; }
    bool isPressHeld() const noexcept { return pressHeld; }
    /** True when the release ends a press the control holds. */
    bool releasePress() noexcept { return std::exchange (pressHeld, false); }
    /** When the slider holds a press and no longer shows, lets go of it:
        its drag ends as at a release (the drag-end listeners hear of it),
        without a value of its own. */
    void letGoOfPressOffScreen (juce::Slider& slider);
    /** When the button holds a press and no longer shows, lets go of it:
        up again, without a click. */
    void letGoOfPressOffScreen (juce::Button& button);

private:
    bool pressHeld = false;
    juce::ModifierKeys configurationMenuTrigger { juce::ModifierKeys::rightButtonModifier };
    juce::PopupMenu configurationMenu;
    const ConfigurationMenuItemStatusChecker* menuItemStatusChecker = nullptr;
};

/** What a MIDI-aware control learns a binding for: a parameter index or a
    special action, with the binding's range, data and tap flag. */
struct MidiLearnTarget
{
    std::int32_t targetId = -1;
    float minimum = 0.0f;
    float maximum = 1.0f;
    Ferrox::Variant data;
    bool tap = false;
};

/** A configurable control whose menu offers "MIDI Learn - Preset" and "MIDI
    Learn - Global": choosing one hands a request for the control's target to
    its MIDI learn listener. */
class MidiConfigurableControl : public ConfigurableControl
{
public:
    using PrepareRequest = std::function<void (MidiLearnRequest&)>;

    MidiConfigurableControl();
    ~MidiConfigurableControl() override;

    /** Stores the listener (may be null), a copy of the target and the
        prepare function (not owned, may be null). While the control has no
        listener yet, the menu is rebuilt with the two learn items first. */
    void configureMidiLearn (MidiLearnListener* listener, const MidiLearnTarget& target, PrepareRequest* prepare);
    /** Clears the menu; with the learn items: the two items and a separator. */
    void resetConfigurationMenu (bool withLearnItems);

    /** Only "MIDI Learn - Global" enabled among the learn items. */
    static const ConfigurationMenuItemStatusChecker& getGlobalOnlyMenuItemStatusChecker();
    /** Only "MIDI Learn - Preset" enabled among the learn items. */
    static const ConfigurationMenuItemStatusChecker& getPresetOnlyMenuItemStatusChecker();

    static const char* const learnPresetItemText;
    static const char* const learnGlobalItemText;

    MidiLearnListener* getMidiLearnListener() const noexcept { return midiLearnListener; }
    const MidiLearnTarget& getMidiLearnTarget() const noexcept { return target; }

    /** Sends one request of that scope to the listener (nothing without one). */
    void requestMidiLearn (std::int32_t scope);

private:
    MidiLearnTarget target;
    MidiLearnListener* midiLearnListener = nullptr;
    PrepareRequest* learnRequestHook = nullptr;
};

class KnobListeningValueLabel;

/** A knob or fader with the configuration menu, a value label it can open
    for typing (Ctrl with the right button) and scaled wheel steps. Range 0
    to 1, no text box, drags over 250 pixels, a double-click or an Alt-click
    returns it to 0.5. */
class SliderMidiAware : public juce::Slider, public MidiConfigurableControl
{
public:
    SliderMidiAware (juce::Slider::SliderStyle style, const juce::String& name);
    ~SliderMidiAware() override;

    /** Makes the label show and edit this knob's value through a copy of the
        parameter; it stops following any other knob. Nothing for null. */
    void attachValueLabel (KnobListeningValueLabel* label, const Ferrox::GenericParameter<double>& mapper);
    KnobListeningValueLabel* getValueLabel() const noexcept { return valueLabel; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** Off the screen while held: the drag ends as at a release. */
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    /** Factors on the vertical wheel travel: plain, and with Ctrl alone. */
    float wheelFactors[2] = { 1.0f, 0.1f };
    bool reverseHorizontalWheel = false;
    bool reverseVerticalWheel = false;

protected:
    KnobListeningValueLabel* valueLabel = nullptr;
};

/** A text button with the configuration menu. */
class TextButtonMidiAware : public juce::TextButton, public MidiConfigurableControl
{
public:
    explicit TextButtonMidiAware (const juce::String& name);
    ~TextButtonMidiAware() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

/** A drop-down list with the configuration menu and a callback that runs
    just before its list opens (to refill it). */
class ComboBoxWithClickCallback : public juce::ComboBox, public MidiConfigurableControl
{
public:
    explicit ComboBoxWithClickCallback (const juce::String& name);
    ~ComboBoxWithClickCallback() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void showPopup() override;

    /** Whether the box's change notification is still to be delivered. */
    bool isChangeNotificationPending() const;

    std::function<void()> clickCallback;
};

/** The notice shown while a MIDI binding is learnt: result 1 when the user
    cancels (the button, Escape or a click elsewhere), 0 when learning ended
    elsewhere. */
class MidiLearnAlertWindow : public juce::AlertWindow
{
public:
    MidiLearnAlertWindow();
    ~MidiLearnAlertWindow() override;

    /** A press beside the alert cancels once the button is up: until then
        the alert stays modal, so that the press only cancels. */
    void inputAttemptWhenModal() override;

private:
    bool cancelPending = false;
};
