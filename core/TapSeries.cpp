#include "core/TapSeries.h"

#include <algorithm>
#include <chrono>

namespace Ferrox
{

std::int64_t TapSeries::steadyClockMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

TapSeries::TapSeries (int count, std::int64_t maxGapMs)
    : tapCount (count), maxGap (maxGapMs), tapTimes ((std::size_t) std::max (count, 0), 0)
{
}

bool TapSeries::tapAt (std::int64_t timeMs)
{
    if (tapCount < 2)
        return false; // no interval to average

    std::copy_backward (tapTimes.begin(), tapTimes.end() - 1, tapTimes.end());
    tapTimes[0] = timeMs;
    if (numTaps < tapCount)
        ++numTaps;

    // Until tapCount taps have been made there is a missing interval, which
    // counts as too long whatever the clock's origin.
    if (numTaps < tapCount)
        return false;

    double sum = 0.0;
    for (int i = 1; i < tapCount; ++i)
    {
        const std::int64_t interval = tapTimes[(std::size_t) i - 1] - tapTimes[(std::size_t) i];
        sum += (double) interval;
        if (interval > maxGap)
            return false;
    }

    averageInterval = sum / (double) (tapCount - 1);
    return true;
}

} // namespace Ferrox
