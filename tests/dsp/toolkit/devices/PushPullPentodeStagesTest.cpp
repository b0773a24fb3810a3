/*
 * Checks the push-pull output pair from its shared curve tables to its filtered output. Tube A
 * gets the input and tube B the input times the inverter gain, both shifted by the bias and the
 * variant's offset; the difference of the two plate curves then passes a 10 Hz high-pass. Tables
 * come from a cache keyed by circuits and variant and have to be installed before a stage gives
 * any output. Installing them also primes the filter with the difference at zero drive, the state
 * that reset returns to.
 */
#include "dsp/toolkit/devices/PushPullPentodeStages.h"

#include "tests/dsp/toolkit/devices/TestCircuits.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

using namespace Ferrox;
using FerroxTest::herbertCircuit;
using FerroxTest::jcm800Circuit;
using FerroxTest::nightmareCircuit;

namespace
{
constexpr double bias = -36.0;
constexpr double inverterGain = -1.06;
constexpr double sampleRate = 192000.0;

std::unique_ptr<ParametricPushPullPentodeCoupledStages> makeHerbertStage (int variant = 1)
{
    // The last argument, false, constructs the stages without tables, so the shared ones are
    // installed in a separate step.
    auto stages = std::make_unique<ParametricPushPullPentodeCoupledStages> (
        herbertCircuit, herbertCircuit, variant, bias, inverterGain, sampleRate, false);
    stages->installSharedTables();
    return stages;
}

std::vector<double> sine (int count, double amplitude, double frequency)
{
    std::vector<double> x (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
        x[static_cast<size_t> (n)] = amplitude * std::sin (6.283185307179586 * frequency * n / sampleRate);
    return x;
}
} // namespace

TEST (PushPullPentodeTables, AllSixTubesHaveTheirRanges)
{
    struct Expected
    {
        const char* amplifier;
        PentodeStageCircuit circuit;
        int variant;
        double lowA, highA;
        int knotsA, gridKnotsA;
        double lowB, highB;
        int knotsB, gridKnotsB;
    };
    // Knot counts follow from the ranges at 0.1 V spacing: -288 to 132 is 420 V, hence 4201 knots.
    // The grid tables end at the same voltage but start just below zero: 132 - 1342 * 0.1 = -2.2
    // for that tube.
    const Expected amplifiers[] = {
        { "first", herbertCircuit, 1, -265.0, 147.0, 4121, 1490, -288.0, 132.0, 4201, 1343 },
        { "second", nightmareCircuit, 1, -285.0, 192.0, 4771, 1940, -312.0, 168.0, 4801, 1702 },
        { "third", jcm800Circuit, 0, -215.0, 286.0, 5011, 2880, -235.0, 242.0, 4771, 2443 },
    };

    for (const auto& e : amplifiers)
    {
        SCOPED_TRACE (e.amplifier);
        const auto tables = PushPullPentodeTables::getShared (e.circuit, e.circuit, e.variant);
        const struct
        {
            const PushPullPentodeTables::TablePointer &transfer, &auxiliary, &grid;
            double low, high;
            int knots, gridKnots;
        } tubes[] = { { tables->transferA, tables->auxiliaryA, tables->gridCurrentA, e.lowA, e.highA, e.knotsA,
                          e.gridKnotsA },
            { tables->transferB, tables->auxiliaryB, tables->gridCurrentB, e.lowB, e.highB, e.knotsB, e.gridKnotsB } };
        for (const auto& t : tubes)
        {
            ASSERT_NE (t.transfer, nullptr);
            // The first knot is set directly and compares exactly; the last is reached by adding
            // up steps and needs a tolerance.
            EXPECT_EQ (t.transfer->getFirstKnot(), t.low);
            EXPECT_NEAR (t.transfer->getLastKnot(), t.high, 1e-9);
            EXPECT_EQ (t.transfer->getCount(), t.knots);
            EXPECT_EQ (t.auxiliary->getCount(), t.knots);
            // At the lowest input the tube is cut off, so no current loads the plate resistor and
            // the plate sits at its supply.
            EXPECT_NEAR (t.transfer->getInterpolator().getOrdinates()[0], e.circuit.plateSupplyVoltage, 1e-10);

            ASSERT_NE (t.grid, nullptr);
            EXPECT_EQ (t.grid->getCount(), t.gridKnots);
            const double* gx = t.grid->getInterpolator().getAbscissae();
            const double* gy = t.grid->getInterpolator().getOrdinates();
            EXPECT_EQ (gy[0], 0.0);
            // One zero knot leads the table and the next already carries a current above 1e-18, so
            // there is no long run of zeros.
            EXPECT_GT (gy[1], 1e-18);
            EXPECT_NEAR (gx[1] - gx[0], 0.1, 1e-9);
            EXPECT_NEAR (t.grid->getLastKnot(), t.high, 1e-9);
        }
    }
}

TEST (PushPullPentodeTables, SharedOncePerCircuitAndVariant)
{
    const auto first = PushPullPentodeTables::getShared (herbertCircuit, herbertCircuit, 1);
    // Pointers are compared, not contents: a repeated request must return the very same set, and
    // another variant a different one.
    EXPECT_EQ (PushPullPentodeTables::getShared (herbertCircuit, herbertCircuit, 1), first);
    EXPECT_NE (PushPullPentodeTables::getShared (herbertCircuit, herbertCircuit, 2), first);

    const auto a = makeHerbertStage();
    const auto b = makeHerbertStage();
    // Both stages must hold the tables of the set fetched above, which works because
    // makeHerbertStage defaults to the same variant, 1.
    EXPECT_EQ (a->getStage (1)->getStageA().getTransferTable(), first->transferA);
    EXPECT_EQ (b->getStage (1)->getStageB().getTransferTable(), first->transferB);
    EXPECT_EQ (b->getStage (1)->getStageB().getGridCurrentTable(), first->gridCurrentB);
    EXPECT_TRUE (b->getStage (1)->getStageA().hasGridCurrentTable());
}

TEST (PushPullPentodeStages, ZeroDriveGivesExactZerosAfterPrimingAndAfterReset)
{
    for (int variant : { 1, 2 })
    {
        const auto stages = makeHerbertStage (variant);
        std::vector<double> block (4096, 0.0);
        // The mismatched tubes rest at different plate voltages. Because the filter starts with
        // that difference as its previous input, a silent block yields exactly 0.0 from the first
        // sample instead of a decaying thump.
        stages->process (block.data(), block.data(), static_cast<int> (block.size()));
        for (double y : block)
            ASSERT_EQ (y, 0.0);

        // Moves the filter away from its primed state, so the second silent block tests reset
        // itself. Two samples are summed below because a single one might fall on a zero crossing.
        auto drive = sine (20000, 30.0, 440.0);
        stages->process (drive.data(), drive.data(), static_cast<int> (drive.size()));
        EXPECT_GT (std::fabs (drive.back()) + std::fabs (drive[drive.size() / 2]), 0.0);

        stages->reset();
        std::fill (block.begin(), block.end(), 0.0);
        stages->process (block.data(), block.data(), static_cast<int> (block.size()));
        for (double y : block)
            ASSERT_EQ (y, 0.0);
    }
}

TEST (PushPullPentodeStages, DriveReachesBothTubesWithBiasAndInverterGain)
{
    for (int variant : { 1, 2 })
    {
        SCOPED_TRACE (variant);
        const auto stages = makeHerbertStage (variant);
        const auto& tables = *PushPullPentodeTables::getShared (herbertCircuit, herbertCircuit, variant);
        // Variant 2 shifts both grids by -12 V, to a total of -48 V.
        const double offset = variant == 2 ? -12.0 : 0.0;
        EXPECT_EQ (stages->getBiasOffset (variant), offset);

        RCHighPassFilter reference (10.0, sampleRate);
        // Starts the reference filter as the stage does, at the zero-drive difference with no
        // previous output. Any other start would add an offset that fades slowly at 10 Hz and
        // fails the 1e-9 tolerance.
        reference.setState (
            tables.transferA->evaluate (bias + offset) - tables.transferB->evaluate (bias + offset), 0.0, true);

        const auto x = sine (4000, 25.0, 200.0);
        std::vector<double> y (x.size());
        stages->process (x.data(), y.data(), static_cast<int> (x.size()));
        for (size_t n = 0; n < x.size(); ++n)
        {
            // The bias is added after the inverter gain. An input of 25 V gives -11 V on tube A
            // and -26.5 - 36 = -62.5 V on tube B for variant 1; adding it before the gain would
            // turn tube B's bias positive.
            const double a = tables.transferA->evaluate (x[n] + bias + offset);
            const double b = tables.transferB->evaluate (inverterGain * x[n] + bias + offset);
            ASSERT_NEAR (y[n], reference.processSample (a - b), 1e-9) << n;
        }
    }
}

TEST (PushPullPentodeStages, OppositeDrivesMoveThePlatesApart)
{
    const auto stages = makeHerbertStage();
    std::vector<double> up (2000, 5.0), down (2000, -5.0);
    stages->process (up.data(), up.data(), 2000);
    // Without the reset the second run would start from the state that the first one left behind.
    stages->reset();
    stages->process (down.data(), down.data(), 2000);
    // More drive on tube A pulls its plate down: the difference goes negative.
    EXPECT_LT (up[10], -50.0);
    // Sample 10 is early enough to see the step: the filter keeps about 0.99967 per sample at 192
    // kHz, so about 99.6 percent is left after eleven.
    EXPECT_GT (down[10], 50.0);
}

TEST (PushPullPentodeStages, DriveBeyondTheTablesFollowsTheEndLinesWithoutNaN)
{
    const auto stages = makeHerbertStage();
    // With the bias, 400 V puts tube A at 364 V, beyond its last knot at 147, and tube B at -460
    // V, below its first at -288. The negative inputs swap the two sides.
    std::vector<double> x { 400.0, 600.0, 1e6, -1e6, -600.0, 0.0 };
    std::vector<double> y (x.size());
    stages->process (x.data(), y.data(), static_cast<int> (x.size()));
    for (double v : y)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_NE (y[0], y[1]); // not clipped at the last knot
}

TEST (PushPullPentodeStages, EmptyBlockLeavesTheDestinationAlone)
{
    const auto stages = makeHerbertStage();
    double destination[2] = { 7.0, 8.0 };
    const double source[2] = { 1.0, 2.0 };
    stages->process (source, destination, 0);
    // A negative count is treated like zero, so nothing is written.
    stages->process (source, destination, -3);
    EXPECT_EQ (destination[0], 7.0);
    EXPECT_EQ (destination[1], 8.0);
}

TEST (PushPullPentodeStages, VariantsBuildTheirMismatchedTubePairs)
{
    struct Variant
    {
        double mu, ex, kG1, kG2, kP, kVB;
        double internalPlateResistance, gridCathodeCapacitance, gridPlateCapacitance, plateCathodeCapacitance;
        double biasOffset;
    };
    // Nominal values before the mismatch, one row per variant in index order.
    const Variant expected[] = {
        { 11.0, 1.35, 650.0, 4200.0, 60.0, 24.0, 4700.0, 2.3e-12, 2.4e-12, 9e-13, 0.0 },
        { 8.7, 1.35, 1460.0, 4500.0, 48.0, 12.0, 4700.0, 2.3e-12, 2.4e-12, 9e-13, 0.0 },
        { 8.8, 1.35, 730.0, 4200.0, 32.0, 16.0, 4700.0, 2.3e-12, 2.4e-12, 9e-13, -12.0 },
        { 12.49, 1.487, 1058.5, 4500.0, 56.64, 19.4, 4700.0, 1.65e-11, 1e-12, 9e-12, 8.0 },
        { 21.29, 1.24, 401.7, 4500.0, 111.04, 17.9, 4700.0, 1e-11, 6e-13, 5.1e-12, 0.0 },
        { 12.67, 1.198, 915.0, 4500.0, 38.07, 30.2, 1000.0, 1.4e-11, 8.5e-13, 1.2e-11, 0.0 },
        { 8.45, 1.247, 642.5, 4500.0, 48.92, 20.9, 16000.0, 1.5e-11, 1e-11, 1.3e-12, 0.0 },
    };

    // Variant 1 is the active one, yet the pairs of all variants exist after construction and can
    // be inspected.
    const ParametricPushPullPentodeCoupledStages stages (
        herbertCircuit, herbertCircuit, 1, bias, inverterGain, sampleRate, false);
    for (int v = 0; v < ParametricPushPullPentodeCoupledStages::numVariants; ++v)
    {
        SCOPED_TRACE (v);
        const auto& e = expected[v];
        EXPECT_EQ (stages.getBiasOffset (v), e.biasOffset);
        // Tube A scales its values by 1.025 and tube B by 0.975, so a nominal mu of 8.7 becomes
        // 8.9175 and 8.4825. Exact comparison works because both sides form the same single
        // product.
        for (const auto& [stage, factor] : { std::pair { &stages.getStage (v)->getStageA(), 1.025 },
                 std::pair { &stages.getStage (v)->getStageB(), 0.975 } })
        {
            const auto& tubes = stage->getTubes();
            EXPECT_EQ (tubes.internalPlateResistance, e.internalPlateResistance * factor);
            EXPECT_EQ (tubes.gridCathodeCapacitance, e.gridCathodeCapacitance * factor);
            EXPECT_EQ (tubes.gridPlateCapacitance, e.gridPlateCapacitance * factor);
            EXPECT_EQ (tubes.plateCathodeCapacitance, e.plateCathodeCapacitance * factor);

            // The tube record holds base class pointers, so the casts here and below depend on
            // every variant using these three laws.
            const auto& plate
                = static_cast<const KorenPentodePlateCurrentModel*> (tubes.plateModel)->getParameterRecord();
            EXPECT_EQ (plate.mu, e.mu * factor);
            EXPECT_EQ (plate.ex, e.ex * factor);
            EXPECT_EQ (plate.kG1, e.kG1 * factor);
            EXPECT_EQ (plate.kG2, e.kG2 * factor);
            EXPECT_EQ (plate.kP, e.kP * factor);
            EXPECT_EQ (plate.kVB, e.kVB * factor);
            EXPECT_EQ (plate.vct, 0.0);

            const auto& screen
                = static_cast<const KorenPentodeScreenCurrentModel*> (tubes.screenModel)->getParameterRecord();
            // The screen law must see the same scaled tube as the plate law, or the two currents
            // would belong to different tubes.
            EXPECT_EQ (screen.mu, plate.mu);
            EXPECT_EQ (screen.ex, plate.ex);
            EXPECT_EQ (screen.kG2, plate.kG2);

            const auto& grid
                = static_cast<const ZoelzerPentodeGridCurrentModel*> (tubes.gridModel)->getParameterRecord();
            // The grid law has the same nominal values in all variants; the mismatch factor alone
            // tells the tubes apart.
            EXPECT_EQ (grid.gg, 3.263e-4 * factor);
            EXPECT_EQ (grid.cg, 11.99 * factor);
            EXPECT_EQ (grid.xi, 1.156 * factor);
            EXPECT_EQ (grid.ig0, 0.0);
        }
    }
}

TEST (PushPullPentodeStages, VariantWithoutTablesIsSilent)
{
    ParametricPushPullPentodeCoupledStages stages (
        herbertCircuit, herbertCircuit, 4, bias, inverterGain, sampleRate, false);
    EXPECT_FALSE (stages.getStage (4)->hasTransferTables());
    // Uses float samples in place, unlike the double blocks elsewhere. A missing table must give
    // zeros, not the 0.3 input passed through.
    std::vector<float> block (64, 0.3f);
    stages.process (block.data(), block.data(), 64);
    for (float y : block)
        EXPECT_EQ (y, 0.0f);
    // Valid indices run from 0 to 6; the first one past them returns null.
    EXPECT_EQ (stages.getStage (7), nullptr);
}

TEST (PushPullPentodeStages, PrepareAndResetKeepTheTablesAndThePrimedState)
{
    const auto stages = makeHerbertStage();
    const auto table = stages->getStage (1)->getStageA().getTransferTable();
    // The stored value is the plate difference at zero drive. It does not depend on the sample
    // rate, so it has to survive prepare unchanged.
    const double primed = stages->getStage (1)->getOutputFilter().getInitialPreviousInput();
    stages->prepare (96000.0);
    stages->reset();
    EXPECT_EQ (stages->getStage (1)->getStageA().getTransferTable(), table);
    EXPECT_EQ (stages->getStage (1)->getOutputFilter().getPreviousInput(), primed);
    EXPECT_EQ (stages->getStage (1)->getOutputFilter().getSampleRate(), 96000.0);
    EXPECT_EQ (stages->getStage (1)->getOutputFilter().getCutoffFrequency(), 10.0);
}

TEST (PushPullPentodeStages, ProcessingAllocatesNothing)
{
    const auto stages = makeHerbertStage();
    auto drive = sine (8192, 40.0, 110.0);
    FerroxTest::ScopedAllocationCounter counter;
    // Sixteen blocks of 512 cover the 8192 samples exactly, each processed in place. Stage and
    // signal are set up before the counter starts because both allocate.
    for (int block = 0; block < 16; ++block)
        stages->process (drive.data() + 512 * block, drive.data() + 512 * block, 512);
    stages->reset();
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
}

TEST (PushPullPentodeTablesStress, ConcurrentFirstRequestsShareOneComputation)
{
    // A circuit no other test uses, so that both threads race for the first build.
    auto circuit = herbertCircuit;
    circuit.screenResistance = 2000.0;
    std::shared_ptr<const PushPullPentodeTables> results[4];
    std::vector<std::thread> threads;
    // Each of the four threads writes its own slot, so the results need no lock. The circuit is
    // captured by value, and the array outlives the threads because they are joined below.
    for (auto& r : results)
        threads.emplace_back ([&r, circuit] { r = PushPullPentodeTables::getShared (circuit, circuit, 1); });
    // Joining first makes the written pointers visible to this thread before they are compared.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
    {
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r, results[0]);
    }
    EXPECT_GT (results[0]->transferA->getCount(), 1000);
}
