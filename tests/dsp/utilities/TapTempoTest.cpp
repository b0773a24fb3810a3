#include "dsp/utilities/TapTempo.h"

#include <gtest/gtest.h>

using Ferrox::TapTempo;

namespace
{
TapTempo makeTapTempo()
{
    return TapTempo (3, 3000, 2.0, 960.0);
}
} // namespace

TEST (TapTempo, ThirdTapOfASeriesGivesTheFirstEstimate)
{
    auto tempo = makeTapTempo();
    EXPECT_EQ (tempo.getAverageInterval(), -1.0);
    EXPECT_EQ (tempo.getBpm(), 2.0);

    EXPECT_FALSE (tempo.tapAt (0));
    EXPECT_FALSE (tempo.tapAt (500));
    EXPECT_TRUE (tempo.tapAt (1000));
    EXPECT_EQ (tempo.getAverageInterval(), 500.0);
    EXPECT_EQ (tempo.getBpm(), 120.0);

    // The estimate follows the last three taps.
    EXPECT_TRUE (tempo.tapAt (1250));
    EXPECT_EQ (tempo.getAverageInterval(), 375.0);
    EXPECT_EQ (tempo.getBpm(), 160.0);
}

TEST (TapTempo, TempoIsLimitedToItsRange)
{
    struct Case
    {
        std::int64_t interval;
        double bpm;
    };
    for (const auto& c : { Case { 100, 600.0 }, Case { 50, 960.0 }, Case { 3000, 20.0 }, Case { 0, 960.0 } })
    {
        auto tempo = makeTapTempo();
        for (int i = 0; i < 3; ++i)
            tempo.tapAt (10000 + i * c.interval);
        EXPECT_EQ (tempo.getBpm(), c.bpm) << c.interval << " ms";
    }

    TapTempo slow (3, 100000, 2.0, 960.0);
    slow.tapAt (0);
    slow.tapAt (40000);
    EXPECT_TRUE (slow.tapAt (80000));
    EXPECT_EQ (slow.getBpm(), 2.0);
}

TEST (TapTempo, AnIntervalLongerThanTheGapFailsAndKeepsTheEstimate)
{
    auto tempo = makeTapTempo();
    tempo.tapAt (0);
    tempo.tapAt (500);
    ASSERT_TRUE (tempo.tapAt (1000));

    // 3001 ms is too long, anywhere among the remembered taps.
    EXPECT_FALSE (tempo.tapAt (4001));
    EXPECT_EQ (tempo.getAverageInterval(), 500.0);
    EXPECT_FALSE (tempo.tapAt (4101));
    // Once it has left the remembered taps the estimate resumes.
    EXPECT_TRUE (tempo.tapAt (4201));
    EXPECT_EQ (tempo.getAverageInterval(), 100.0);

    // Exactly the gap is accepted.
    EXPECT_TRUE (tempo.tapAt (7201));
    EXPECT_EQ (tempo.getAverageInterval(), 1550.0);
}

TEST (TapTempo, TapReadsTheInjectedClock)
{
    std::int64_t now = 0;
    TapTempo tempo (3, 3000, 2.0, 960.0, [&now] { return now; });
    for (const std::int64_t t : { 0, 250, 500 })
    {
        now = t;
        tempo.tap();
    }
    EXPECT_EQ (tempo.getBpm(), 240.0);

    // The default clock is monotonic.
    const auto first = TapTempo::steadyClockMilliseconds();
    EXPECT_GE (TapTempo::steadyClockMilliseconds(), first);
}
