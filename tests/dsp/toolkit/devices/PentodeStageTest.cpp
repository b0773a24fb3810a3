/*
 * Pins a pentode output stage to reference values and checks how its solver and tables behave at
 * their limits. A stage takes a tube record and a circuit; its constructor already leaves a solved
 * quiescent point, while computeSmallSignalParameters adds resistances and capacitance and, when
 * given true, the tables. The table tests read those curves at, between and beyond the knots. The
 * stub laws near the end stand in for real tube laws, so that the iteration limit and the sweep
 * bound are reached on purpose.
 */
#include "dsp/toolkit/devices/PentodeStage.h"

#include "dsp/toolkit/devices/PushPullPentodeStages.h"
#include "tests/dsp/toolkit/devices/TestCircuits.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Ferrox;
using FerroxTest::herbertCircuit;

namespace
{
// Tube A of the first amplifier's output pair (tube set 1, factor 1.025).
struct HerbertTubeA : ::testing::Test
{
    // The tube records point to their laws, so the set lives in the fixture and outlasts each
    // stage that a test builds from it.
    PushPullPentodeTubeSet tubes { 1 };
};
} // namespace

TEST_F (HerbertTubeA, QuiescentPointMatchesTheReference)
{
    const PushPullPentodeStage stage (tubes.tubeA, herbertCircuit, 44100.0);
    const auto& q = stage.getQuiescentPoint();
    EXPECT_EQ (q.inputVoltage, -45.0);
    EXPECT_NEAR (q.cathodeVoltage, 0.0537937, 5e-8);
    EXPECT_NEAR (q.screenVoltage, 458.79173, 5e-6);
    EXPECT_NEAR (q.plateVoltage, 342.57063, 5e-6);
    // Currents follow from the voltage drop over each resistor: 127.43 V / 2500 gives about 50.97
    // mA here and 6.21 V / 2200 about 2.82 mA for the screen. Their sum through the 1 ohm cathode
    // resistor is the 0.0537937 V checked above.
    EXPECT_DOUBLE_EQ (q.plateCurrent, (470.0 - q.plateVoltage) / 2500.0);
    EXPECT_DOUBLE_EQ (q.screenCurrent, (465.0 - q.screenVoltage) / 2200.0);
    // below cutoff of the control grid: (practically) no grid current
    EXPECT_LT (std::fabs (q.gridCurrent), 1e-15);
}

TEST_F (HerbertTubeA, SmallSignalValues)
{
    PushPullPentodeStage stage (tubes.tubeA, herbertCircuit, 44100.0);
    // With false no tables are built, which the null check at the end relies on.
    stage.computeSmallSignalParameters (false);
    const double mu = 8.7 * 1.025, rp = 4700.0 * 1.025;
    const double gain = mu * 2500.0 / ((mu + 1.0) * 1.0 + 2500.0 + rp);
    // Miller effect: the grid-plate capacitance counts gain + 1 times. With mu = 8.9175 and rp =
    // 4817.5 the gain is about 3.04, so 4.04 * 2.46 pF + 2.3575 pF gives about 12.3 pF.
    EXPECT_NEAR (stage.getInputCapacitance(), (gain + 1.0) * 2.4e-12 * 1.025 + 2.3e-12 * 1.025, 1e-24);
    EXPECT_NEAR (stage.getOutputResistance(), 1647.04, 0.01); // plate load || (rk (1 + mu) + rp)
    EXPECT_EQ (stage.getOutputResistance(), stage.getPlateOutputResistance());
    // Agrees with the 1 ohm resistor in parallel with (2500 + 4817.5) / 9.9175, about 738 ohms.
    EXPECT_NEAR (stage.getCathodeOutputResistance(), 0.9986, 1e-4);
    EXPECT_EQ (stage.getTransferTable(), nullptr);
}

TEST_F (HerbertTubeA, TablesMatchTheReference)
{
    PushPullPentodeStage stage (tubes.tubeA, herbertCircuit, 44100.0);
    stage.computeSmallSignalParameters (true);

    const auto& transfer = *stage.getTransferTable();
    // Knots lie 0.1 V apart: 412 V from -265 to 147 make 4120 segments and 4121 knots.
    EXPECT_EQ (transfer.getCount(), 4121);
    EXPECT_EQ (transfer.getFirstKnot(), -265.0);
    EXPECT_NEAR (transfer.getLastKnot(), 147.0, 1e-9);
    EXPECT_NEAR (transfer.getInterpolator().getOrdinates()[0], 470.0, 1e-10); // cut off

    EXPECT_NEAR (transfer.evaluate (-100.0), 469.895823, 5e-7);
    EXPECT_NEAR (transfer.evaluate (-60.0), 441.816264, 5e-7);
    EXPECT_NEAR (transfer.evaluate (-36.0), 239.886449, 5e-7);
    EXPECT_NEAR (transfer.evaluate (-20.0), 46.467870, 5e-7);
    EXPECT_NEAR (stage.getAuxiliaryTable()->evaluate (-36.0), 0.0083368, 5e-8);
    EXPECT_EQ (stage.getAuxiliaryTable()->getCount(), 4121);

    ASSERT_TRUE (stage.hasGridCurrentTable());
    const auto& grid = *stage.getGridCurrentTable();
    // The grid table starts much later, one step below the first knot with a nonzero current, and
    // ends with the transfer table: 148.9 V from -1.9 to 147 make 1489 segments.
    EXPECT_EQ (grid.getCount(), 1490);
    EXPECT_NEAR (grid.getInterpolator().getAbscissae()[0], -1.9, 1e-9);
    EXPECT_EQ (grid.getInterpolator().getOrdinates()[0], 0.0);
    EXPECT_NEAR (grid.getInterpolator().getAbscissae()[1], -1.8, 1e-9);
    EXPECT_NEAR (grid.getInterpolator().getOrdinates()[1], 2.927e-18, 5e-22);
    EXPECT_NEAR (grid.getLastKnot(), 147.0, 1e-9);
}

TEST (PentodeStageTable, ReadsUseTheEndLinesAndStayOnTheLastSegment)
{
    // The third amplifier's tables have a last knot that (x - x0) / spacing
    // reaches from below, through the rounding of the accumulated knots.
    const PushPullPentodeTables* tables[] = {
        PushPullPentodeTables::getShared (herbertCircuit, herbertCircuit, 1).get(),
        PushPullPentodeTables::getShared (FerroxTest::jcm800Circuit, FerroxTest::jcm800Circuit, 0).get(),
    };
    for (const auto* set : tables)
        for (const auto* table : { set->transferA.get(), set->transferB.get() })
        {
            const auto& t = *table;
            const double* x = t.getInterpolator().getAbscissae();
            const double* y = t.getInterpolator().getOrdinates();
            const int n = t.getCount();

            // At both end knots the reading comes from the extrapolation line, hence the exact
            // comparison with the line and a tolerance against the ordinate. Each line also passes
            // through the neighbouring knot, so the curve has no jump or kink where the table
            // ends.
            EXPECT_EQ (t.evaluate (x[0]), t.getLowSlope() * x[0] + t.getLowIntercept());
            EXPECT_EQ (t.evaluate (x[n - 1]), t.getHighSlope() * x[n - 1] + t.getHighIntercept());
            EXPECT_NEAR (t.evaluate (x[0]), y[0], 1e-9);
            EXPECT_NEAR (t.getLowSlope() * x[1] + t.getLowIntercept(), y[1], 1e-9);
            EXPECT_NEAR (t.evaluate (x[n - 1]), y[n - 1], 1e-9);
            EXPECT_NEAR (t.getHighSlope() * x[n - 2] + t.getHighIntercept(), y[n - 2], 1e-9);

            // Every input between the last two knots reads the last segment.
            double below = x[n - 1];
            // Steps down through the 64 doubles just below the last knot. If the computed index
            // rounded up to n - 1, the read would use a segment that starts at the last knot and
            // has no right end.
            for (int k = 0; k < 64; ++k)
            {
                below = std::nextafter (below, 0.0);
                ASSERT_NEAR (t.evaluate (below), y[n - 1], 1e-3) << below;
            }
            for (int k = 1; k < 10; ++k)
                ASSERT_NEAR (t.evaluate (x[n - 2] + 0.1 * k * (x[n - 1] - x[n - 2])), y[n - 1], 0.01);

            // Beyond the knots the curve continues along the lines.
            const double high = x[n - 1] + 50.0, low = x[0] - 50.0;
            EXPECT_DOUBLE_EQ (t.evaluate (high), t.getHighSlope() * high + t.getHighIntercept());
            EXPECT_DOUBLE_EQ (t.evaluate (low), t.getLowSlope() * low + t.getLowIntercept());
            // A NaN input must come out as NaN, not as a plausible plate voltage.
            EXPECT_TRUE (std::isnan (t.evaluate (std::nan (""))));
        }
}

TEST_F (HerbertTubeA, OnlyTheGridCurrentSetterSetsItsFlag)
{
    PushPullPentodeStage stage (tubes.tubeA, herbertCircuit, 44100.0);
    const double x[] = { -2.0, -1.0, 0.0 };
    const double y[] = { 0.0, 1e-9, 3e-6 };
    // All three setters get the same data, so a flag raised by the wrong one shows up in the check
    // between them.
    stage.setTransferTable (x, y, 3);
    stage.setAuxiliaryTable (x, y, 3);
    EXPECT_FALSE (stage.hasGridCurrentTable());
    stage.setGridCurrentTable (x, y, 3);
    EXPECT_TRUE (stage.hasGridCurrentTable());
    EXPECT_EQ (stage.getGridCurrentTable()->getCount(), 3);
    EXPECT_DOUBLE_EQ (stage.processTransfer (-1.0), 1e-9);
}

TEST_F (HerbertTubeA, TableReadsAllocateNothing)
{
    const auto tables = PushPullPentodeTables::getShared (herbertCircuit, herbertCircuit, 1);
    double sum = 0.0;
    FerroxTest::ScopedAllocationCounter counter;
    // Runs from -400 to about 300 V, past both ends of the table, so the line reads are counted as
    // well as the segment reads. The tables are fetched before the counter starts because building
    // them may allocate.
    for (int k = 0; k < 10000; ++k)
        sum += tables->transferA->evaluate (-400.0 + 0.07 * k);
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

namespace
{
// A law of any of the three pentode interfaces with zero current and
// derivatives; the stubs below override what they need.
template <typename Law> struct ZeroLaw : Law
{
    double getAmplificationFactor() const override { return 10.0; }
    double getCurrent (double, double, double, double) const override { return 0.0; }
    double getPlateDerivative (double, double, double, double) const override { return 0.0; }
    double getScreenDerivative (double, double, double, double) const override { return 0.0; }
    double getGridDerivative (double, double, double, double) const override { return 0.0; }
    double getCathodeDerivative (double, double, double, double) const override { return 0.0; }
    // Writes none of its outputs. The stubs deliver their currents and slopes through the single
    // evaluations, so they suit callers that use those.
    void getCurrentAndDerivatives (
        double, double, double, double, double&, double&, double&, double&, double&) const override
    {
    }
};

// Plate current chosen so that Newton's method on the plate node runs the
// 2-cycle 0 -> 1 -> 0 of x^3 - 2x + 2 and never converges.
struct CyclingPlate final : ZeroLaw<PentodePlateCurrentModel>
{
    // Must equal the plate supply and load of herbertCircuit, or the terms below no longer cancel.
    static constexpr double supply = 470.0, load = 2500.0;
    double getCurrent (double, double, double, double vp) const override
    {
        // The load current cancels in the node equation and leaves f = v^3 - 2v + 2. From 0: f =
        // 2, slope -2, next 1. From 1: f = 1, slope 1, next 0.
        return (supply - vp) / load + vp * vp * vp - 2.0 * vp + 2.0;
    }
    double getPlateDerivative (double, double, double, double vp) const override
    {
        // The -1 / load cancels the load's own slope, leaving 3v^2 - 2.
        return -1.0 / load + 3.0 * vp * vp - 2.0;
    }
};

// A plate current that keeps changing with the drive however far it goes.
struct LinearPlate final : ZeroLaw<PentodePlateCurrentModel>
{
    // The offset of 2000 keeps the current positive for drives within the 470 V bounds, and each
    // 0.1 V step moves the plate by about 2.5 mV, so the curve does not flatten out.
    double getCurrent (double vg1, double vk, double, double) const override { return 1e-5 * (vg1 - vk + 2000.0); }
    double getGridDerivative (double, double, double, double) const override { return 1e-5; }
    double getCathodeDerivative (double, double, double, double) const override { return -1e-5; }
};

using NoScreenCurrent = ZeroLaw<PentodeScreenCurrentModel>;

struct NoGridCurrent final : ZeroLaw<PentodeGridCurrentModel>
{
    double getAmplificationFactor() const override { return 0.0; }
};
} // namespace

TEST (PentodeStage, SolverStopsAtItsIterationLimitWithTheLastIterate)
{
    const CyclingPlate plate;
    const NoScreenCurrent screen;
    const NoGridCurrent grid;
    const PentodeTubes tubes { &grid, &screen, &plate, 5000.0, 1e-12, 1e-12, 1e-12 };
    const PushPullPentodeStage stage (tubes, herbertCircuit, 44100.0);

    PentodeOperatingPoint point;
    // Grid and screen start at their solution, since without current neither resistor drops any
    // voltage. The plate cycle is then what prevents convergence.
    point.gridVoltage = -10.0;
    point.screenVoltage = 465.0;
    point.plateVoltage = 0.0;
    stage.solveOperatingPoint (-10.0, point);

    // An even number of steps of the cycle: back at 0, far from a root.
    EXPECT_NEAR (point.plateVoltage, 0.0, 1e-9);
    // The reported current comes from the load resistor at the last iterate, 470 / 2500 = 0.188 A.
    // The law itself would give 2.188 A at 0 V.
    EXPECT_EQ (point.plateCurrent, (470.0 - point.plateVoltage) / 2500.0);
    EXPECT_DOUBLE_EQ (point.gridVoltage, -10.0);
    EXPECT_DOUBLE_EQ (point.screenVoltage, 465.0);
    EXPECT_EQ (point.inputVoltage, -10.0);
}

TEST (PentodeStage, DownwardSweepEndsAtMinusThePlateSupply)
{
    const LinearPlate plate;
    const NoScreenCurrent screen;
    const NoGridCurrent grid;
    const PentodeTubes tubes { &grid, &screen, &plate, 5000.0, 1e-12, 1e-12, 1e-12 };
    const PushPullPentodeStage stage (tubes, herbertCircuit, 44100.0);

    auto point = stage.getQuiescentPoint();
    // The sweep moves the point along from the quiescent input in 0.1 V steps and returns the
    // input at which it stopped.
    const double lower = stage.sweepToLimit (-45.0, point, -0.1);
    EXPECT_GE (lower, -470.0);
    EXPECT_LE (lower, -469.0);
    EXPECT_TRUE (std::isfinite (point.plateVoltage));

    // The first sweep left the point at its far end, so the upward one needs a fresh start that
    // matches -45 V.
    point = stage.getQuiescentPoint();
    const double upper = stage.sweepToLimit (-45.0, point, 0.1);
    EXPECT_GE (upper, 469.0);
    EXPECT_LE (upper, 470.0);
}
