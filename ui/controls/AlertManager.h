#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvexAudioApplicationEditor;

/** The component itself when it is the main editor window, else its nearest
    ancestor that is; null when there is none or no component. (Defined with
    the editor window.) */
CorvexAudioApplicationEditor* findParentCorvexAudioApplicationEditor (juce::Component* component);

/** Alert windows shown inside the editor: each is a child of a component of
    the editor, never a window of its own, shown modally; the answer arrives
    later on the message thread (a single button gives 0; of two, the first
    gives 1 and the second 0). Message thread only. */
namespace AlertManager
{
/** A hidden alert window, child of the component (in front), drawn with the
    look-and-feel (the component's when null); it stays hidden until shown. */
juce::AlertWindow* createAlertWindow (juce::MessageBoxIconType iconType, const juce::String& title,
    const juce::String& message, juce::Component* component, juce::LookAndFeel* lookAndFeel);

/** Makes the window extraHeight taller, centres it over its parent and shows
    it modally. When it closes: while the parent still exists, the callback
    gets the result and, for a window owned by the caller, the parent lets it
    go; the custom component and the callback are then deleted in any case.
    A window not owned by the caller is deleted when it closes, also when its
    parent went away first. */
void showAlert (juce::AlertWindow* window, juce::ModalComponentManager::Callback* callback, bool ownedByCaller,
    juce::Component* customComponent, int extraHeight);

/** Whether the window was made taller for its text laid out again at the
    width it is drawn in (see getTextWidth), as its look-and-feel then
    draws it. */
bool isTextFitted (const juce::AlertWindow& window);

/** The width the alert's title and message are drawn in: the window's
    less the icon's space and the margins. */
float getTextWidth (const juce::AlertWindow& window);

/** The alert's title and message laid out as the window lays them out, at
    that width: lines of balanced lengths, else each line filled. */
juce::TextLayout layOutText (const juce::AlertWindow& window, float width, bool balanced);

/** One button (Return and Escape press it), result 0. */
juce::AlertWindow* showMessage (juce::MessageBoxIconType iconType, const juce::String& title,
    const juce::String& message, const juce::String& buttonText, juce::Component* component,
    juce::ModalComponentManager::Callback* callback, juce::LookAndFeel* lookAndFeel, bool ownedByCaller,
    int extraHeight);

/** Two buttons: the first (Return) gives 1, the second (Escape) 0. */
juce::AlertWindow* showOkCancel (juce::MessageBoxIconType iconType, const juce::String& title,
    const juce::String& message, const juce::String& firstButtonText, const juce::String& secondButtonText,
    juce::Component* component, juce::ModalComponentManager::Callback* callback, juce::LookAndFeel* lookAndFeel,
    bool ownedByCaller, int extraHeight);
} // namespace AlertManager
