#pragma once

#include <cstdint>
#include <vector>

namespace Ferrox
{

/** The rule of tapping a tempo: the average of the intervals between the
    last few taps, updated by a tap only once that many taps are remembered
    and none of their intervals is longer than the maximum gap. Times are
    milliseconds on a monotonic clock. */
class TapSeries
{
public:
    /** std::chrono::steady_clock in milliseconds: the clock of taps. */
    static std::int64_t steadyClockMilliseconds();

    /** tapCount taps are remembered and their tapCount - 1 intervals averaged. */
    TapSeries (int tapCount, std::int64_t maxGapMs);

    /** Records a tap; true when the average interval was updated, false while
        fewer than tapCount taps are remembered or when a remembered interval
        is longer than the maximum gap (the average then stays as it was). */
    bool tapAt (std::int64_t timeMs);

    /** The average interval in ms; -1 before the first update. */
    double getAverageInterval() const noexcept { return averageInterval; }

private:
    int tapCount;
    std::int64_t maxGap;
    /** Newest first; numTaps of them recorded so far (at most tapCount). */
    std::vector<std::int64_t> tapTimes;
    int numTaps = 0;
    double averageInterval = -1.0;
};

} // namespace Ferrox
