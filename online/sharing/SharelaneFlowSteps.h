#pragma once

// Steps shared by the sharing manager's flows (message thread).
#include "ui/controls/AlertManager.h"
#include "ui/controls/PopupAlertsLookAndFeel.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace SharelaneFlowSteps
{
inline juce::Component* editorOf (juce::Component& component)
{
    return findParentCorvexAudioApplicationEditor (&component);
}

/** A two-button question over the editor window holding the component: the
    first button (Return) answers 1, the second (Escape) 0. */
inline void askOkCancel (juce::Component& component, const juce::String& title, const juce::String& message,
    const juce::String& first, const juce::String& second, std::function<void (int)> onResult)
{
    if (auto* editor = editorOf (component))
        AlertManager::showOkCancel (juce::MessageBoxIconType::NoIcon, title, message, first, second, editor,
            juce::ModalCallbackFunction::create (std::move (onResult)), &PopupAlertsLookAndFeel::getInstance(), false,
            8);
}

/** Runs the function on the message thread while the component lives. */
inline void postWhileAlive (
    juce::Component::SafePointer<juce::Component> component, std::function<void (juce::Component&)> step)
{
    juce::MessageManager::callAsync (
        [component, step = std::move (step)]
        {
            if (auto* live = component.getComponent())
                step (*live);
        });
}
} // namespace SharelaneFlowSteps
