#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The username form of the sign-up: a title, a hint, the name field and
    "Save username" / "Cancel". It lives inside an alert window and ends that
    window's modal state: 1 on save (or Return in the field), 0 on cancel (or
    Escape). The name is taken as typed; the service judges it. */
class RegisterWindow : public juce::Component
{
public:
    RegisterWindow();
    ~RegisterWindow() override;

    void resized() override;

    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::Label hintLabel;
    juce::TextEditor usernameEditor;
    juce::Label noteLabel;
    juce::TextButton saveButton;
    juce::TextButton cancelButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegisterWindow)
};
