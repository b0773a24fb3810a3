#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The dialogs of the cabinet view: the impulse-response file chooser and
    the warning alert. Both answer through their callbacks, which may run
    after the call returns. Message thread only. */
class CabinetViewDialogs
{
public:
    virtual ~CabinetViewDialogs() = default;

    /** Asks for one file to open; chosen gets it, or a default juce::File
        when the user cancels. */
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& initialFile,
        const juce::String& patterns, std::function<void (const juce::File&)> chosen)
        = 0;

    /** A warning with one "OK" button; dismissed runs once it is closed. */
    virtual void showWarning (const juce::String& title, const juce::String& message, std::function<void()> dismissed)
        = 0;

    /** The desktop's open dialog and an alert window, both run
        asynchronously. An open chooser goes with the object. */
    static std::unique_ptr<CabinetViewDialogs> createDesktopDialogs();
};
