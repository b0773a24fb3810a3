#include "ui/editor/DesktopViewer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int pollInterval = 50;

void waitFor (pid_t child, int& status)
{
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace

DesktopViewer::DesktopViewer (int graceMilliseconds) : grace (graceMilliseconds) { }

DesktopViewer::~DesktopViewer()
{
    stopTimer();
    // A waiter still running finds nobody to tell and ends.
    for (const auto& launch : launches)
        close (launch.statusPipe);
}

void DesktopViewer::open (const juce::File& file, Outcome outcome)
{
    if (!file.existsAsFile())
    {
        outcome (false);
        return;
    }
    std::string path = file.getFullPathName().toStdString();
    std::string program = "xdg-open";
    char* const arguments[] = { program.data(), path.data(), nullptr };
    int status[2];
    if (pipe2 (status, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        outcome (false);
        return;
    }

    // A first child starts the waiter and ends at once; the waiter, left to
    // the system, runs xdg-open, waits for it and writes how it ended. Only
    // calls that are safe after fork run in the children.
    const pid_t child = fork();
    if (child == 0)
    {
        if (fork() != 0)
            _exit (0);
        close (status[0]);
        signal (SIGPIPE, SIG_IGN);
        // A host that ignores its children would have them reaped unseen.
        signal (SIGCHLD, SIG_DFL);
        const pid_t viewer = fork();
        if (viewer == 0)
        {
            execvp (arguments[0], arguments);
            _exit (127);
        }
        int ended = 0;
        if (viewer > 0)
            waitFor (viewer, ended);
        const char word = viewer > 0 && WIFEXITED (ended) && WEXITSTATUS (ended) == 0 ? 1 : 0;
        [[maybe_unused]] const auto written = write (status[1], &word, 1);
        _exit (0);
    }
    close (status[1]);
    if (child < 0)
    {
        close (status[0]);
        outcome (false);
        return;
    }
    // Gone already when the host reaps children itself; the pipe tells.
    int ended = 0;
    waitFor (child, ended);

    launches.push_back (
        { status[0], juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (grace), std::move (outcome) });
    if (!isTimerRunning())
        startTimer (pollInterval);
}

void DesktopViewer::timerCallback()
{
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    std::vector<std::pair<Outcome, bool>> told;
    for (auto it = launches.begin(); it != launches.end();)
    {
        char word = 0;
        const auto n = read (it->statusPipe, &word, 1);
        std::optional<bool> opened;
        if (n == 1)
            opened = word == 1;
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            opened = false; // the waiter ended without a word
        else if (static_cast<juce::int32> (now - it->deadline) >= 0)
            opened = true; // still running: the viewer it waits for
        if (!opened)
        {
            ++it;
            continue;
        }
        close (it->statusPipe);
        told.emplace_back (std::move (it->outcome), *opened);
        it = launches.erase (it);
    }
    if (launches.empty())
        stopTimer();
    for (auto& [outcome, opened] : told)
        if (outcome)
            outcome (opened);
}
