#pragma once

#include <csignal>

namespace Ferrox::juce_ext
{

/** Turns SIGTERM (the system's quit request) and SIGINT (a terminal's) into
    a call of systemRequestedQuit of JUCE's current application, on the
    message thread, in place of JUCE's own SIGINT handling, which would quit
    without the application's quit handling. Built and destroyed on the
    message thread; the previous handlers come back on destruction. */
class QuitSignalForwarder
{
public:
    QuitSignalForwarder();
    ~QuitSignalForwarder();

    QuitSignalForwarder (const QuitSignalForwarder&) = delete;
    QuitSignalForwarder& operator= (const QuitSignalForwarder&) = delete;

private:
    static void handleSignal (int signalNumber);
    void drain();

    int pipeEnds[2] { -1, -1 };
    struct sigaction previousTerminate
    {
    };
    struct sigaction previousInterrupt
    {
    };
};

} // namespace Ferrox::juce_ext
