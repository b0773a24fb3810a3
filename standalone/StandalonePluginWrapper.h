#pragma once

#include "standalone/ApplicationProperties.h"
#include "standalone/InstanceChannel.h"
#include "standalone/InstanceLock.h"
#include "standalone/QuitSignalForwarder.h"
#include "standalone/StandalonePluginEditor.h"
#include "standalone/StandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace Ferrox::juce_ext
{

/** The standalone program: a single-instance JUCE application that owns the
    settings file and the main window, saves the processor state on every
    quit request (the close button, SIGTERM, SIGINT) and writes the settings
    at shutdown. It runs once per user: its lock and socket are beside its
    settings file (or in a private folder of the user's) whatever the
    environment, and a later start of the same user brings the running
    window to the front and ends, saying so. Without an X
    display the program says that it needs one and ends with status 1. */
class StandalonePluginWrapper : public juce::JUCEApplication
{
public:
    explicit StandalonePluginWrapper (StandalonePluginHolder::Factories factories = {});
    ~StandalonePluginWrapper() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** True for JUCE, whose own lock is one file in /var/tmp for all users:
        initialise takes the user's own lock instead. */
    bool moreThanOneInstanceAllowed() override { return true; }
    /** Takes the user's lock (a start that finds it held hands over to the
        running one and quits), then opens the main window. */
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    /** Saves the processor state and writes the settings file, then quits;
        while modal components are open it cancels them and asks again
        100 ms later. A failed save is said in one line and does not hold
        the quit up. */
    void systemRequestedQuit() override;
    /** The same from the window's close button, except that a failed save
        not shown yet is said in the window first, whose "Quit" goes on
        and "Cancel" keeps the program running. */
    void quitRequestedInWindow();

    /** Brings the main window to the front; the command line is ignored. */
    void anotherInstanceStarted (const juce::String&) override;
    void suspended() override { }
    void resumed() override { }
    void unhandledException (const std::exception*, const juce::String&, int) override { }
    void memoryWarningReceived() override { }
    bool backButtonPressed() override { return false; }

    virtual StandalonePluginEditor* createMainWindow();

    /** Where the settings file is kept when its folder is the user's own. */
    virtual juce::File getDefaultSettingsFile();
    /** Takes this user's lock, beside the settings file or else in a
        private folder of the user's (see InstancePlace), and finds the
        folder of the settings file. */
    virtual InstancePlace findInstancePlace();
    /** Where the running program listens for later starts: beside its
        lock, empty without one. */
    virtual juce::String getInstanceChannelPath();

    /** What a start that found the program running does: tells the running
        one and prints one line. */
    void handOverToRunningInstance();

    StandalonePluginEditor* getMainWindow() const noexcept { return mainWindow.get(); }
    ApplicationProperties& getApplicationProperties() noexcept { return appProperties; }

private:
    void requestQuit (bool fromWindow);
    /** A save of the settings file failed for a reason not told yet. */
    void settingsNotSaved (const juce::File& file, const juce::String& reason);
    void showFailedSave (bool beforeQuit);

    ApplicationProperties appProperties;
    std::unique_ptr<StandalonePluginEditor> mainWindow;
    const StandalonePluginHolder::Factories factories;
    std::unique_ptr<QuitSignalForwarder> quitSignals;
    juce::String instanceFolder;
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<InstanceChannel> instanceChannel;
    /** The failed save that the window has not shown yet. */
    juce::String failedSaveToShow;
    bool quitting = false;

    JUCE_DECLARE_NON_COPYABLE (StandalonePluginWrapper)
};

} // namespace Ferrox::juce_ext
