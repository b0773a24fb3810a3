/*
 * Builds alert windows as child components, fits their text and runs them modally. showMessage and
 * showOkCancel create the window, add its buttons and hand it to showAlert, which grows, centres
 * and starts it with a PendingAlert attached. That object carries the callback and the custom
 * component until the modal state ends, then delivers the result and frees both. The buttons have
 * to be in place before showAlert, because fitting the text shifts them down. Without a component
 * no window is made, but the call still goes through showAlert so that the callback is freed.
 */
#include "ui/controls/AlertManager.h"

#include <cmath>
#include <memory>

namespace
{
/** What runs when an alert's modal state ends. */
class PendingAlert : public juce::ModalComponentManager::Callback
{
public:
    // Takes ownership of the callback and the custom component; the parent and the window are only
    // watched, as either can be deleted while the alert is open.
    PendingAlert (juce::ModalComponentManager::Callback* callbackToOwn, juce::Component* customComponentToOwn,
        juce::Component* parentComponent, bool isOwnedByCaller, juce::AlertWindow* alertWindow)
        : callback (callbackToOwn)
        , customComponent (customComponentToOwn)
        , parent (parentComponent)
        , ownedByCaller (isOwnedByCaller)
        , window (alertWindow)
    {
    }

    void modalStateFinished (int result) override
    {
        if (parent != nullptr)
        {
            if (callback != nullptr)
                callback->modalStateFinished (result);
            // The callback may have deleted the parent or the window, or moved the window
            // elsewhere, so both pointers and the parenthood are tested again after it ran.
            if (ownedByCaller && window != nullptr && parent != nullptr && window->getParentComponent() == parent)
                parent->removeChildComponent (window);
        }
        else if (!ownedByCaller && window != nullptr)
        {
            // The modal framework keeps a window whose parent went away: it
            // goes once this delivery is over.
            juce::Component::SafePointer<juce::AlertWindow> orphan (window);
            juce::MessageManager::callAsync ([orphan]() mutable { orphan.deleteAndZero(); });
        }
        customComponent.reset();
        callback.reset();
    }

private:
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    std::unique_ptr<juce::Component> customComponent;
    juce::Component::SafePointer<juce::Component> parent;
    bool ownedByCaller;
    juce::Component::SafePointer<juce::AlertWindow> window;
};
} // namespace

namespace AlertManager
{
namespace
{
constexpr int iconSpace = 80, titleHeight = 24, textTop = 16;
const juce::Identifier textFittedProperty ("AlertManager.textFitted");

/** The message, as the window describes itself: its title, a full stop
    and its message. */
juce::String messageOf (const juce::AlertWindow& window)
{
    // With the title "Error", the description "Error. Disk full" gives "Disk full"; a description
    // without that prefix counts as no message.
    const juce::String prefix = window.getName() + ". ";
    const juce::String description = window.getDescription();
    return description.startsWith (prefix) ? description.substring (prefix.length()) : juce::String();
}

/** A window narrowed to its parent lays its text out wider than it draws
    it: laid out again to the width drawn, the text grows down and what is
    below it (the buttons) moves down with it. */
void fitText (juce::AlertWindow& window)
{
    const auto font = window.getLookAndFeel().getAlertWindowMessageFont();
    const auto widest
        = (float) juce::jmax (font.getStringWidth (messageOf (window)), font.getStringWidth (window.getName()));
    // Sets the width limit of the first layout: a font height of 16 and a text 400 wide give a
    // root of 80, so 300 + 160 = 460, cut to 350 in a parent 500 wide. A 350-wide window with an
    // icon draws its text at only 230, which is the case handled below.
    const auto root = (int) std::sqrt (font.getHeight() * widest);
    const int parentWidth = window.getParentComponent() != nullptr ? window.getParentWidth() : window.getWidth();
    const auto laidOut
        = layOutText (window, (float) juce::jmin (300 + root * 2, (int) ((float) parentWidth * 0.7f)), true);
    const float width = getTextWidth (window);
    if (laidOut.getWidth() <= width + 0.5f)
        return;
    const int grown = (int) std::ceil (layOutText (window, width, false).getHeight() - laidOut.getHeight());
    if (grown <= 0)
        return;
    // Children are compared with the bottom of the old layout: a text 60 high ends at 16 + 24 + 60
    // = 100, so a button whose top is at 100 or further down moves, and one that starts above
    // stays.
    const int textBottom = textTop + titleHeight + (int) laidOut.getHeight();
    window.getProperties().set (textFittedProperty, true);
    window.setSize (window.getWidth(), window.getHeight() + grown);
    for (auto* child : window.getChildren())
        if (child->getY() >= textBottom)
            child->setTopLeftPosition (child->getX(), child->getY() + grown);
}
} // namespace

bool isTextFitted (const juce::AlertWindow& window)
{
    return window.getProperties().contains (textFittedProperty);
}

float getTextWidth (const juce::AlertWindow& window)
{
    // A 400-wide window leaves 400 - 80 - 40 = 280 for the text with an icon, 360 without.
    const int icon = window.getAlertType() != juce::MessageBoxIconType::NoIcon ? iconSpace : 0;
    return (float) (window.getWidth() - icon - 40);
}

juce::TextLayout layOutText (const juce::AlertWindow& window, float width, bool balanced)
{
    auto& lookAndFeel = window.getLookAndFeel();
    juce::AttributedString text;
    text.append (window.getName(), lookAndFeel.getAlertWindowTitleFont());
    if (messageOf (window).isNotEmpty())
        text.append ("\n\n" + messageOf (window), lookAndFeel.getAlertWindowMessageFont());
    text.setColour (window.findColour (juce::AlertWindow::textColourId));
    text.setJustification (window.getAlertType() == juce::MessageBoxIconType::NoIcon ? juce::Justification::centredTop
                                                                                     : juce::Justification::topLeft);
    juce::TextLayout layout;
    if (balanced)
        layout.createLayoutWithBalancedLineLengths (text, width);
    else
        layout.createLayout (text, width);
    return layout;
}

juce::AlertWindow* createAlertWindow (juce::MessageBoxIconType iconType, const juce::String& title,
    const juce::String& message, juce::Component* component, juce::LookAndFeel* lookAndFeel)
{
    if (component == nullptr)
        return nullptr;
    auto* window = new juce::AlertWindow (title, message, iconType, component->getTopLevelComponent());
    component->addChildComponent (window, -1);
    window->setLookAndFeel (lookAndFeel != nullptr ? lookAndFeel : &component->getLookAndFeel());
    window->setDropShadowEnabled (true);
    window->setAlwaysOnTop (true);
    window->setOpaque (false);
    return window;
}

void showAlert (juce::AlertWindow* window, juce::ModalComponentManager::Callback* callback, bool ownedByCaller,
    juce::Component* customComponent, int extraHeight)
{
    if (window == nullptr)
    {
        // Ownership passed to this function with the call, so both are deleted here; the callback
        // gets no result.
        delete customComponent;
        delete callback;
        return;
    }
    auto* parent = window->getParentComponent();
    // Fitting comes first, so the extra height is added below the text and the buttons already
    // moved; centring needs the final size.
    fitText (*window);
    window->setSize (window->getWidth(), window->getHeight() + extraHeight);
    if (parent != nullptr)
        window->centreAroundComponent (parent, window->getWidth(), window->getHeight());
    auto* pending = new PendingAlert (callback, customComponent, parent, ownedByCaller, window);
    // The modal manager owns pending from here on. It deletes the window itself unless the caller
    // owns it, and keyboard focus is asked for only if the parent is on screen.
    window->enterModalState (parent != nullptr && parent->isShowing(), pending, !ownedByCaller);
}

juce::AlertWindow* showMessage (juce::MessageBoxIconType iconType, const juce::String& title,
    const juce::String& message, const juce::String& buttonText, juce::Component* component,
    juce::ModalComponentManager::Callback* callback, juce::LookAndFeel* lookAndFeel, bool ownedByCaller,
    int extraHeight)
{
    auto* window = createAlertWindow (iconType, title, message, component, lookAndFeel);
    if (window != nullptr)
        window->addButton (
            buttonText, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    showAlert (window, callback, ownedByCaller, nullptr, extraHeight);
    return window;
}

juce::AlertWindow* showOkCancel (juce::MessageBoxIconType iconType, const juce::String& title,
    const juce::String& message, const juce::String& firstButtonText, const juce::String& secondButtonText,
    juce::Component* component, juce::ModalComponentManager::Callback* callback, juce::LookAndFeel* lookAndFeel,
    bool ownedByCaller, int extraHeight)
{
    auto* window = createAlertWindow (iconType, title, message, component, lookAndFeel);
    if (window != nullptr)
    {
        window->addButton (firstButtonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (secondButtonText, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    showAlert (window, callback, ownedByCaller, nullptr, extraHeight);
    return window;
}
} // namespace AlertManager
