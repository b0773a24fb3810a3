#pragma once

#include <algorithm>
#include <ctime>
#include <juce_events/juce_events.h>

namespace FerroxTest
{

/** The longest gap between the callbacks of a timer on the message thread
    while it lives: how long the message thread was held at most. Beside
    it, the most processor time the message thread itself spent between two
    callbacks: its own work, which a loaded machine's scheduling (a gap in
    which the thread merely waited for a processor) does not add to. */
class MessageGapTimer : private juce::Timer
{
public:
    explicit MessageGapTimer (int intervalMs = 50) { startTimer (intervalMs); }
    ~MessageGapTimer() override { stopTimer(); }
    double getMaxGapMs() const { return maxGap; }
    double getMaxBusyMs() const { return maxBusy; }

private:
    static double threadCpuMs()
    {
        timespec now {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto cpu = threadCpuMs();
        if (last > 0)
        {
            maxGap = std::max (maxGap, now - last);
            maxBusy = std::max (maxBusy, cpu - lastCpu);
        }
        last = now;
        lastCpu = cpu;
    }
    double last = 0, maxGap = 0, lastCpu = 0, maxBusy = 0;
};

} // namespace FerroxTest
