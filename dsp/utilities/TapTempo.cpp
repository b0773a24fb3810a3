#include "dsp/utilities/TapTempo.h"

#include <algorithm>
#include <chrono>

namespace Ferrox
{

std::int64_t TapTempo::steadyClockMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

TapTempo::TapTempo (int count, std::int64_t maxGapMs, double minBpm, double maxBpm, Clock clockToUse)
    : tapCount (count)
    , maxGap (maxGapMs)
    , minimumBpm (minBpm)
    , maximumBpm (maxBpm)
    , tapTimes ((std::size_t) std::max (count, 0), 0)
    , clock (std::move (clockToUse))
{
}

bool TapTempo::tap()
{
    return tapAt (clock());
}

bool TapTempo::tapAt (std::int64_t timeMs)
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

double TapTempo::getBpm() const noexcept
{
    const double bpm = 60000.0 / averageInterval;
    if (bpm > minimumBpm)
        return std::min (bpm, maximumBpm);
    return minimumBpm;
}

} // namespace Ferrox
