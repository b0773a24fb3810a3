#include "ui/controls/AlertManager.h"

#include <memory>

namespace
{
/** What runs when an alert's modal state ends. */
class PendingAlert : public juce::ModalComponentManager::Callback
{
public:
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
        delete customComponent;
        delete callback;
        return;
    }
    auto* parent = window->getParentComponent();
    window->setSize (window->getWidth(), window->getHeight() + extraHeight);
    if (parent != nullptr)
        window->centreAroundComponent (parent, window->getWidth(), window->getHeight());
    auto* pending = new PendingAlert (callback, customComponent, parent, ownedByCaller, window);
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
