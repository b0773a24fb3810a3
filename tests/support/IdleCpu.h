#pragma once

// The share of a core a process spends while its message loop idles, for
// programs that link JUCE's events.

#include <ctime>
#include <juce_events/juce_events.h>

namespace juce
{
// What a message loop calls for each event; JUCE's own plug-in message thread declares it so.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace FerroxTest
{

/** Runs the message loop as a program's own loop runs it, asleep until the
    next event, for that long. (runDispatchLoopUntil polls every millisecond,
    which by itself costs a few percent of a core.) */
inline void runSleepingMessageLoop (int milliseconds)
{
    struct Deadline : juce::Timer
    {
        void timerCallback() override
        {
            reached = true;
            stopTimer();
        }
        bool reached = false;
    } deadline;
    deadline.startTimer (milliseconds);
    while (!deadline.reached)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** The share of one core this process spent while the message loop ran
    idle for that long: process CPU time / wall time. */
inline double measureIdleCpu (int milliseconds)
{
    timespec cpu0 {}, cpu1 {};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    runSleepingMessageLoop (milliseconds);
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const auto wall = juce::Time::getMillisecondCounterHiRes() - wall0;
    const double cpu = static_cast<double> (cpu1.tv_sec - cpu0.tv_sec) * 1000.0
        + static_cast<double> (cpu1.tv_nsec - cpu0.tv_nsec) / 1.0e6;
    return wall > 0.0 ? cpu / wall : 0.0;
}

} // namespace FerroxTest
