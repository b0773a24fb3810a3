/*
 * Tests a four-lane circuit solver that computes the lead cells side by side. setUp loads
 * component values, operating point and output node into the lanes and then refreshes the
 * elements; play runs one solve and afterwards hands each lane's result to the next, so a signal
 * moves on by one lane per sample. The tests drive this chain with silence, sines and a sample
 * that is not a number. They compare the results with the stored operating points, with the block
 * form solveChain, and between kernel builds.
 */
#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"
#include "tests/support/LaneKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Ferrox;
using Stages = DriftwoodPurpleNightmareLeadStages;
namespace Cells = DriftwoodPurpleNightmareLeadCells;

namespace
{
constexpr float rate = 176400.0f;

void setUp (Stages& s, const Cells::Cell* const* cells, const int* outputs)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        s.setLaneComponents (lane, cells[lane]->fields);
        s.setLaneOperatingPoint (lane, cells[lane]->operatingPoint, true);
        s.setOutputIndex (lane, outputs[lane]);
    }
    s.refreshElements();
}
} // namespace

namespace
{
const Cells::Cell* mode1[4] = { &Cells::cellM1_1, &Cells::cellM1_2, &Cells::cellM1_3, &Cells::cellM1_4 };
// Mode 0 chains three cells. The last one is repeated so that lane 3 also holds a complete
// circuit, though play hands it no signal when it runs with three lanes.
const Cells::Cell* mode0[4] = { &Cells::cellM0_1, &Cells::cellM0_2, &Cells::cellM0_3, &Cells::cellM0_3 };
constexpr int outputs1[4] = { Stages::gB, Stages::gB, Stages::gB, Stages::kB };
constexpr int outputs0[4] = { Stages::gB, Stages::gB, Stages::kB, Stages::kB };

/** One sample of the chain: lane 0 takes x, each later lane the previous
    lane's last result, in single precision; returns the last cell's output. */
double play (Stages& s, double x, int lanes)
{
    // The solve comes first and the inputs are set after it, so lane 1 sees this sample's lane 0
    // result only in the next call. With four lanes an input needs three further samples to reach
    // the last output.
    s.solve (x);
    const double handed[3] = { s.getOutput (0), s.getOutput (1), s.getOutput (2) };
    for (int lane = 1; lane < lanes; ++lane)
        s.setLaneInput (lane, static_cast<float> (handed[lane - 1]));
    return s.getOutput (lanes - 1);
}
} // namespace

TEST (NightmareLeadStages, TranscribedCellsAreInBalance)
{
    // Spot values of the rows; the balance below checks every row against
    // its operating point.
    EXPECT_EQ (Cells::cellM1_1.fields[1], 220000.0);
    EXPECT_EQ (Cells::cellM1_3.fields[2], 39000.0);
    EXPECT_EQ (Cells::cellM1_4.fields[25], 60000.0);
    EXPECT_EQ (Cells::cellM0_2.fields[14], 1e-9);
    EXPECT_EQ (Cells::cellM0_3.operatingPoint[7], 189.20156030929317);

    const struct
    {
        const char* mode;
        const Cells::Cell* const* cells;
        const int* outputs;
        int lanes;
    } modes[] = { { "mode 1", mode1, outputs1, 4 }, { "mode 0", mode0, outputs0, 3 } };
    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.mode);
        Stages s (rate);
        setUp (s, m.cells, m.outputs);
        EXPECT_LT (s.getOperatingPointResidual(), 1e-12);

        // Silence keeps every lane, the idle one included, at its operating point.
        double y = 0.0;
        // 4000 samples are about 23 ms at this rate, so a slow drift away from the balance can add
        // up where a single sample would hide it.
        for (int n = 0; n < 4000; ++n)
            y = play (s, 0.0, m.lanes);
        EXPECT_NEAR (y, 189.2015603, 1e-6);
        for (int lane = 0; lane < 4; ++lane)
            for (int node : { Stages::pA, Stages::kB })
                EXPECT_NEAR (s.getSolution (lane, node), s.getOperatingPoint (lane, node), 1e-6);
    }
}

TEST (NightmareLeadStages, FailedSampleReturnsEveryLaneToItsOperatingPoint)
{
    Stages s (rate);
    setUp (s, mode1, outputs1);
    for (int n = 0; n < 2000; ++n)
        play (s, 0.5 * std::sin (6.283185307179586 * 440.0 * n / rate), 4);

    const auto before = s.getIterationCount();
    // solve is called directly, without the hand-over in play, so the state is inspected just as
    // the failed sample leaves it. The count accumulates, hence the difference.
    s.solve (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (s.getIterationCount() - before, 66);
    for (int lane = 0; lane < 4; ++lane)
        for (int node = 0; node < Stages::numNodes; ++node)
            EXPECT_EQ (s.getSolution (lane, node), s.getOperatingPoint (lane, node));
    EXPECT_EQ (s.getOutput (3), Cells::cellM1_4.operatingPoint[Stages::kB]);
    EXPECT_NEAR (play (s, 0.0, 4), Cells::cellM1_4.operatingPoint[Stages::kB], 1e-3);
}

TEST (NightmareLeadStages, GainPotActsOnTheFirstLane)
{
    // Peak-to-peak output of lane 0 for one setting of the two pot legs. Samples up to n = 4000,
    // roughly ten periods of 440 Hz, are left out so that the start-up does not widen the range.
    auto swing = [] (double upper, double lower)
    {
        Stages s (rate);
        setUp (s, mode1, outputs1);
        s.setGainPot (upper, lower);
        s.refreshElements();
        double low = 1e9, high = -1e9;
        for (int n = 0; n < 8000; ++n)
        {
            play (s, 0.01 * std::sin (6.283185307179586 * 440.0 * n / rate), 4);
            if (n > 4000)
            {
                low = std::min (low, s.getOutput (0));
                high = std::max (high, s.getOutput (0));
            }
        }
        return high - low;
    };
    // Both settings add up to 500 k. The lower leg's share is 0.5 in the first and 0.05 in the
    // second, a ratio of 10 for a plain divider; the limit of 5 leaves room for what the circuit
    // around the pot does to that.
    EXPECT_GT (swing (250000.0, 250000.0) / swing (475000.0, 25000.0), 5.0);
}

TEST (NightmareLeadStages, ABlockHandsOnAsSampleBySampleSolves)
{
    struct Case
    {
        const Cells::Cell* const* cells;
        const int* outputs;
        int lanes;
    };
    for (const Case& c : { Case { mode1, outputs1, 4 }, Case { mode0, outputs0, 3 } })
    {
        Stages single (rate), chained (rate);
        setUp (single, c.cells, c.outputs);
        setUp (chained, c.cells, c.outputs);

        // A loud note with a failed sample in it, in blocks of uneven lengths.
        std::vector<double> x (6000);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = 2.0 * std::sin (6.283185307179586 * 220.0 * static_cast<double> (n) / rate);
        // The block lengths below add up to 207 per round, so sample 2500 falls in the 64-sample
        // block that starts at 2492. The failure thus has ordinary samples before and after it
        // inside one call.
        x[2500] = std::numeric_limits<double>::quiet_NaN();

        std::vector<double> expected (x.size()), actual (x.size());
        for (std::size_t n = 0; n < x.size(); ++n)
            expected[n] = play (single, x[n], c.lanes);
        const int lengths[] = { 1, 7, 64, 33, 2, 100 };
        for (std::size_t start = 0, k = 0; start < x.size(); ++k)
        {
            const int length = std::min (lengths[k % 6], static_cast<int> (x.size() - start));
            // The last argument is a lane index, not a count: 3 for the four cells of mode 1, 2
            // for the three of mode 0.
            chained.solveChain (x.data() + start, actual.data() + start, length, c.lanes - 1);
            start += static_cast<std::size_t> (length);
        }

        // Bit-exact comparison. A value that is not a number never equals itself, so this also
        // fails if the bad sample leaks into the outputs.
        EXPECT_EQ (actual, expected) << c.lanes << " lanes";
        EXPECT_EQ (chained.getIterationCount(), single.getIterationCount());
        for (int lane = 0; lane < 4; ++lane)
            for (int node = 0; node < Stages::numNodes; ++node)
                EXPECT_EQ (chained.getSolution (lane, node), single.getSolution (lane, node));
    }
}

// Every build of the solve the processor runs: the builds without fused
// multiply-add agree to the last bit, the fused build within rounding (its
// Newton steps end elsewhere inside the tolerance now and then).
TEST (NightmareLeadStages, EveryKernelSolvesTheCells)
{
    std::vector<double> x (6000);
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = 2.0 * std::sin (6.283185307179586 * 220.0 * static_cast<double> (n) / rate);
    x[2500] = std::numeric_limits<double>::quiet_NaN();

    for (int lanes : { 4, 3 })
    {
        const auto kernels = FerroxTest::laneKernelsHere();
        std::vector<std::vector<double>> outputs;
        std::vector<std::int64_t> iterations;
        for (auto kernel : kernels)
        {
            // The limit is set before Stages is built and lasts to the end of this pass, so
            // construction, set-up and solving run under the same kernel setting.
            const FerroxTest::ScopedLaneKernels limit (kernel);
            Stages stages (rate);
            setUp (stages, lanes == 4 ? mode1 : mode0, lanes == 4 ? outputs1 : outputs0);
            std::vector<double> y (x.size());
            for (std::size_t start = 0; start < x.size(); start += 256)
                stages.solveChain (x.data() + start, y.data() + start,
                    static_cast<int> (std::min<std::size_t> (256, x.size() - start)), lanes - 1);
            outputs.push_back (y);
            iterations.push_back (stages.getIterationCount());
        }
        // The first kernel is the reference for the others. With an empty list the loop below
        // would compare nothing and pass.
        ASSERT_GE (kernels.size(), 1u);
        for (std::size_t k = 1; k < kernels.size(); ++k)
        {
            const auto name = FerroxTest::nameOf (kernels[k]);
            if (kernels[k] != Lanes::Kernels::fused)
            {
                EXPECT_EQ (outputs[k], outputs[0]) << name;
                EXPECT_EQ (iterations[k], iterations[0]) << name;
                continue;
            }
            double worst = 0.0;
            for (std::size_t n = 0; n < x.size(); ++n)
                worst = std::max (worst, std::fabs (outputs[k][n] - outputs[0][n]));
            EXPECT_LT (worst, 1e-6) << name << ", " << lanes << " lanes";
            // The fused build may differ by 1 % in total iterations, for example by 600 on a count
            // of 60000.
            EXPECT_NEAR (
                static_cast<double> (iterations[k]), static_cast<double> (iterations[0]), 0.01 * iterations[0]);
        }
    }
}
