#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** Runs one piece of work on a thread of its own behind a modal progress
    window over the given component, then deletes itself. Make it on the
    heap, call launchThread at once and never touch it again. A worker still
    running when JUCE shuts down (the plug-in library unloads) is stopped and
    deleted then. */
class MyThreadWithProgressWindowSelfDestruct : public juce::Thread, private juce::Timer
{
public:
    /** Message thread. The window has the title and, with hasProgressBar, an
        indeterminate bar: a 30 x 30 one of its own with squareProgressBar,
        else the window's own bar row. The component must be given. */
    MyThreadWithProgressWindowSelfDestruct (const juce::String& title, std::function<void()> work, bool hasProgressBar,
        juce::Component* component, bool squareProgressBar);
    /** Stops the thread (at most 5 s), then deletes the window if it is still there. */
    ~MyThreadWithProgressWindowSelfDestruct() override;

    /** Starts the work and shows the window; once. Message thread. */
    void launchThread (juce::Thread::Priority priority);

    /** How many workers exist in the process. */
    static int getNumLiveWorkers();
    /** Stops and deletes every worker (what JUCE's shutdown does, before the
        plug-in library unloads). Message thread. */
    static void deleteLiveWorkers();

    juce::AlertWindow* getProgressWindow() const noexcept { return progressWindow.get(); }

private:
    void run() override;
    void timerCallback() override;

    double progress = -1.0;
    std::unique_ptr<juce::AlertWindow> progressWindow;
    std::unique_ptr<juce::ProgressBar> squareProgressBar;
    std::function<void()> work;
};
