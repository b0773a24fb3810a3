/*
 * Runs a piece of work on its own thread behind a progress window and deletes the worker object
 * afterwards. launchThread starts the thread and a timer; run does the work and closes the window
 * under the message thread lock, and the timer deletes the object once the thread has ended.
 * Workers must therefore be created with new, and a pointer to one must not be kept past its
 * launch. A static registry holds the workers that still exist, so that shutdown can delete them
 * too.
 */
#include "ui/controls/MyThreadWithProgressWindowSelfDestruct.h"

#include "core/ThreadStart.h"
#include "framework/juce_ext/MessageThreadLock.h"
#include "ui/controls/AlertManager.h"
#include "ui/controls/PopupAlertsLookAndFeel.h"

namespace
{
/** The workers of the process, on the message thread. Deleted when JUCE
    shuts down: any worker still alive is stopped and deleted before the
    code it runs goes away. */
class LiveWorkers : public juce::DeletedAtShutdown
{
public:
    static LiveWorkers& get()
    {
        if (instance == nullptr)
            instance = new LiveWorkers();
        return *instance;
    }

    // Counting and removing do not create the registry, so both also work when it does not exist.
    static int count() { return instance != nullptr ? instance->workers.size() : 0; }

    static void remove (MyThreadWithProgressWindowSelfDestruct* worker)
    {
        if (instance != nullptr)
            instance->workers.removeFirstMatchingValue (worker);
    }

    void add (MyThreadWithProgressWindowSelfDestruct* worker) { workers.addIfNotAlreadyThere (worker); }

    static void deleteAll()
    {
        if (instance != nullptr)
            while (!instance->workers.isEmpty())
                delete instance->workers.getLast();
    }

    ~LiveWorkers() override
    {
        // The instance must stay set while the workers are deleted, because their destructors look
        // it up to remove themselves.
        deleteAll();
        instance = nullptr;
    }

private:
    LiveWorkers() = default;

    static inline LiveWorkers* instance = nullptr;
    juce::Array<MyThreadWithProgressWindowSelfDestruct*> workers;
};
} // namespace

MyThreadWithProgressWindowSelfDestruct::MyThreadWithProgressWindowSelfDestruct (const juce::String& title,
    std::function<void()> workToRun, bool hasProgressBar, juce::Component* component, bool squareBar)
    : juce::Thread ("MyThreadWithProgressWindowSelfDestruct"), work (std::move (workToRun))
{
    progressWindow.reset (AlertManager::createAlertWindow (
        juce::MessageBoxIconType::NoIcon, title, juce::String(), component, &PopupAlertsLookAndFeel::getInstance()));
    if (progressWindow != nullptr)
    {
        progressWindow->setEscapeKeyCancels (false);
        if (hasProgressBar && squareBar)
        {
            // The bar keeps a reference to progress and reads its value from there while it is
            // shown.
            squareProgressBar = std::make_unique<juce::ProgressBar> (progress);
            squareProgressBar->setSize (30, 30);
            squareProgressBar->setPercentageDisplay (false);
            progressWindow->addCustomComponent (squareProgressBar.get());
            // Centres the bar across the window and keeps its vertical place: the centre is its
            // top plus 15, half its height of 30.
            squareProgressBar->setCentrePosition (static_cast<int> (progressWindow->getWidth() * 0.5),
                squareProgressBar->getY() + squareProgressBar->getHeight() / 2);
        }
        else if (hasProgressBar)
            progressWindow->addProgressBarComponent (progress);
    }
    LiveWorkers::get().add (this);
}

MyThreadWithProgressWindowSelfDestruct::~MyThreadWithProgressWindowSelfDestruct()
{
    LiveWorkers::remove (this);
    // Asks the thread to stop and waits up to 5 seconds. The work and the windows are released
    // after this, since run uses them.
    stopThread (5000);
    work = nullptr;
    squareProgressBar.reset();
    progressWindow.reset();
    stopTimer();
}

int MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers()
{
    return LiveWorkers::count();
}

void MyThreadWithProgressWindowSelfDestruct::deleteLiveWorkers()
{
    LiveWorkers::deleteAll();
}

void MyThreadWithProgressWindowSelfDestruct::launchThread (juce::Thread::Priority priority)
{
    if (!startThread (priority))
    {
        // The work is done here, without the window; the timer deletes this.
        Ferrox::logThreadNotStarted ("a worker thread", "its work is done on the message thread");
        if (work)
            work();
        // Deletion is left to the timer here as well, so the object still exists when this call
        // returns to its caller.
        progressWindow.reset();
        startTimer (100);
        return;
    }
    startTimer (100);
    AlertManager::showAlert (progressWindow.get(), nullptr, true, nullptr, 4);
}

void MyThreadWithProgressWindowSelfDestruct::run()
{
    if (work)
        work();
    // Gives up when the thread is asked to stop (the destructor waits for
    // it on the message thread): the destructor then deletes the window.
    const Ferrox::juce_ext::MessageThreadLock lock (this);
    if (lock.lockWasGained())
        progressWindow.reset();
}

void MyThreadWithProgressWindowSelfDestruct::timerCallback()
{
    // The thread may still be working or closing its window, so the timer looks again 100 ms
    // later.
    if (isThreadRunning())
        return;
    stopTimer();
    // No member may be touched after this.
    delete this;
}
