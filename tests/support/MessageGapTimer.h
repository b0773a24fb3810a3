#pragma once

#include <algorithm>
#include <juce_events/juce_events.h>

namespace FerroxTest
{

/** The longest gap between the callbacks of a timer on the message thread
    while it lives: how long the message thread was held at most. */
class MessageGapTimer : private juce::Timer
{
public:
    explicit MessageGapTimer (int intervalMs = 50) { startTimer (intervalMs); }
    ~MessageGapTimer() override { stopTimer(); }
    double getMaxGapMs() const { return maxGap; }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0)
            maxGap = std::max (maxGap, now - last);
        last = now;
    }
    double last = 0, maxGap = 0;
};

} // namespace FerroxTest
