#pragma once

#include "core/TapSeries.h"

#include <cstdint>
#include <functional>

namespace Ferrox
{

/** Tempo from a series of taps (the TapSeries rule) on a clock, in beats per
    minute within a range. */
class TapTempo
{
public:
    /** Milliseconds on a monotonic clock. */
    using Clock = std::function<std::int64_t()>;

    /** The default clock: std::chrono::steady_clock in milliseconds. */
    static std::int64_t steadyClockMilliseconds();

    /** tapCount taps are remembered and their tapCount - 1 intervals averaged. */
    TapTempo (int tapCount, std::int64_t maxGapMs, double minBpm, double maxBpm, Clock clock = steadyClockMilliseconds);

    /** tapAt() with the clock's current time. */
    bool tap();

    /** Records a tap at timeMs; true when the average interval was updated,
        false when a remembered interval is longer than the maximum gap (the
        average then stays as it was). */
    bool tapAt (std::int64_t timeMs);

    /** The average interval in ms; -1 before the first successful tap. */
    double getAverageInterval() const noexcept { return series.getAverageInterval(); }

    /** The tempo of the average interval, limited to [minBpm, maxBpm]. */
    double getBpm() const noexcept;

private:
    TapSeries series;
    double minimumBpm, maximumBpm;
    Clock clock;
};

} // namespace Ferrox
