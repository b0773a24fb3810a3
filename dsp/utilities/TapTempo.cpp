/*
 * Turns taps into a tempo by passing them to a TapSeries and converting its average interval into
 * limited beats per minute.
 */
#include "dsp/utilities/TapTempo.h"

#include <algorithm>
#include <utility>

namespace Ferrox
{

std::int64_t TapTempo::steadyClockMilliseconds()
{
    return TapSeries::steadyClockMilliseconds();
}

TapTempo::TapTempo (int count, std::int64_t maxGapMs, double minBpm, double maxBpm, Clock clockToUse)
    : series (count, maxGapMs), minimumBpm (minBpm), maximumBpm (maxBpm), clock (std::move (clockToUse))
{
}

bool TapTempo::tap()
{
    return tapAt (clock());
}

bool TapTempo::tapAt (std::int64_t timeMs)
{
    return series.tapAt (timeMs);
}

double TapTempo::getBpm() const noexcept
{
    const double bpm = 60000.0 / series.getAverageInterval();
    // Before the first successful tap the average is -1, so bpm is -60000 and the minimum is
    // returned; an interval of 500 ms gives 120.
    if (bpm > minimumBpm)
        return std::min (bpm, maximumBpm);
    return minimumBpm;
}

} // namespace Ferrox
