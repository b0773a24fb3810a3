#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** What the bank and preset flows show the user: every text of a dialog or
    message box. */
struct Prompt
{
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::QuestionIcon;
    juce::String title;
    juce::String message;
    /** The first button answers 1 (Return), the second 0 (Escape); a
        message box has only the first. */
    juce::String firstButton;
    juce::String secondButton;
    /** A dialog with a text field has its name and initial text here. */
    juce::String textEditorName;
    juce::String initialText;

    bool hasTextEditor() const { return textEditorName.isNotEmpty(); }
};

/** Asks the user on behalf of the bank and preset flows. Nothing blocks:
    each answer arrives later on the message thread (or at once, from a
    test), through the continuation given with the question. Message thread
    only. */
class PresetPrompter
{
public:
    virtual ~PresetPrompter() = default;

    /** The flows' one dialog: it replaces the one shown before, whose answer
        then never arrives. The dialog stays after its answer (shown, no
        longer modal) until it is hidden or replaced. answer gets the result
        (1 for the first button, 0 for anything else) and the typed text. */
    virtual void openDialog (const Prompt& prompt, std::function<void (int result, const juce::String& text)> answer)
        = 0;

    /** Hides the dialog, when one is there. */
    virtual void hideDialog() = 0;

    /** A question in a box of its own, beside the dialog: answer gets 1 for
        the first button, 0 for anything else. */
    virtual void ask (const Prompt& prompt, std::function<void (int result)> answer) = 0;

    /** A message with one button; dismissed, when not empty, runs however
        the box is closed. */
    virtual void tell (const Prompt& prompt, std::function<void()> dismissed) = 0;
};
