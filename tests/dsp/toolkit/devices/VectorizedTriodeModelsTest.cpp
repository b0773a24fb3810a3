/*
 * Checks the four-lane plate and grid current laws against a scalar law, against fixed numbers and
 * against their own lane-vector form. The tests place four operating points side by side, one per
 * index, and read the current and three slopes back at the same index. The helper evaluate() runs
 * the array entry point, and the last test requires the lane-vector entry point to give the same
 * values. Cut-off, past-knee, negative-plate and NaN points sit next to ordinary ones, so a lane
 * whose branch disturbed its neighbours would show up.
 */
#include "dsp/toolkit/devices/VectorizedTriodeModels.h"

#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
// Index n of the vg, vk and vp arrays together forms operating point n, so the three must be
// filled in the same order.
struct alignas (16) LaneArray
{
    double v[4];
};

struct Outputs
{
    LaneArray current, vg, vk, vp;
};

template <typename Model>
Outputs evaluate (const Model& model, const LaneArray& vg, const LaneArray& vk, const LaneArray& vp)
{
    Outputs o {};
    model.getCurrentsAndDerivatives (vg.v, vk.v, vp.v, o.current.v, o.vg.v, o.vk.v, o.vp.v);
    return o;
}
} // namespace

TEST (VectorizedTriodeModels, PlateLanesMatchTheScalarLawAndStayIndependent)
{
    const FerroxTriodePlateParameters p { 110.0, 4.171717e-8, 4.2, 1.09433e-6, 50.5, 0.16 };
    const FerroxTriodePlateCurrentModel scalar (p);
    const VectorizedFerroxTriodePlateCurrentModel vectorized (VectorizedFerroxTriodePlateParameters {
        p.mu, p.perveanceSlope, p.kneeVoltage, p.perveance, p.offsetVoltage, p.quadraticGridGain });

    // lane 2 is cut off (D <= 0), lane 3 has a slightly negative plate
    const LaneArray vg { { -1.0, -0.3, -6.0, 1.0 } };
    const LaneArray vk { { 1.1, 0.9, 1.0, 1.0 } };
    const LaneArray vp { { 210.0, 150.0, 200.0, 0.6 } };
    const auto o = evaluate (vectorized, vg, vk, vp);

    // Lanes 0 and 1 conduct, so a relative tolerance works. The bound 1e-12 * i has no fabs and
    // therefore needs a positive current; the other two lanes are checked separately below.
    for (int lane : { 0, 1 })
    {
        double i, dg, dk, dp;
        scalar.getCurrentAndDerivatives (vg.v[lane], vk.v[lane], vp.v[lane], i, dg, dk, dp);
        EXPECT_NEAR (o.current.v[lane], i, 1e-12 * i);
        EXPECT_NEAR (o.vg.v[lane], dg, 1e-12 * std::fabs (dg));
        EXPECT_NEAR (o.vk.v[lane], dk, 1e-12 * std::fabs (dk));
        EXPECT_NEAR (o.vp.v[lane], dp, 1e-12 * std::fabs (dp));
    }
    EXPECT_EQ (o.current.v[2], 0.0);
    EXPECT_EQ (o.vg.v[2], 0.0);
    EXPECT_EQ (o.vk.v[2], 0.0);
    EXPECT_EQ (o.vp.v[2], 0.0);
    // Plate to cathode is 0.6 - 1.0 = -0.4 V in this lane, and the current must take that sign
    // instead of being clamped to zero.
    EXPECT_LT (o.current.v[3], 0.0);
}

TEST (VectorizedTriodeModels, PlateLawWithoutQuadraticTerm)
{
    const AmplifierDeviceModels shared;
    const auto& lane
        = *static_cast<const VectorizedFerroxTriodePlateParametersV2*> (shared.vectorizedPlate.getParameters (3));
    // The scalar law takes its numbers from the record of lane 3, with the quadratic gain set to
    // 0, and the loop below compares it with all four lanes. Agreement therefore also requires
    // lanes 0 to 2 to behave as lane 3 does.
    const FerroxTriodePlateCurrentModel scalar (
        { lane.mu, lane.perveanceSlope, lane.kneeVoltage, lane.perveance, lane.offsetVoltage, 0.0 });
    EXPECT_EQ (lane.mu, 79.334984);
    EXPECT_EQ (lane.offsetVoltage, 14.645);

    const LaneArray vg { { -1.0, -0.5, 0.0, -0.1 } };
    const LaneArray vk { { 1.0, 1.0, 1.0, 0.0 } };
    const LaneArray vp { { 200.0, 180.0, 120.0, 90.0 } };
    const auto o = evaluate (shared.vectorizedPlate, vg, vk, vp);
    for (int l = 0; l < 4; ++l)
    {
        double i, dg, dk, dp;
        scalar.getCurrentAndDerivatives (vg.v[l], vk.v[l], vp.v[l], i, dg, dk, dp);
        EXPECT_NEAR (o.current.v[l], i, 1e-12 * i) << l;
        EXPECT_NEAR (o.vg.v[l], dg, 1e-12 * std::fabs (dg)) << l;
        EXPECT_NEAR (o.vk.v[l], dk, 1e-12 * std::fabs (dk)) << l;
        EXPECT_NEAR (o.vp.v[l], dp, 1e-12 * std::fabs (dp)) << l;
    }
}

TEST (VectorizedTriodeModels, GridLanes)
{
    const AmplifierDeviceModels shared;
    const LaneArray vg { { -1.0, 5.0, 6.0, 2.0 } };
    const LaneArray vk { { 0.0, 0.0, 0.0, 0.0 } };
    const LaneArray vp { { 100.0, 100.0, 100.0, 100.0 } };
    const auto o = evaluate (shared.vectorizedGrid, vg, vk, vp);

    EXPECT_EQ (o.current.v[0], 0.0);
    EXPECT_EQ (o.vg.v[0], 0.0); // b
    // The knee is at 5 V: 2.152147111422227e-4 * 25 gives the current there and 2 *
    // 2.152147111422227e-4 * 5 the slope. At 6 V the current has grown by one slope for the extra
    // volt, while 2 V still lies on the square part, hence the factor 4.
    EXPECT_DOUBLE_EQ (o.current.v[1], 0.005380367778555568);
    EXPECT_DOUBLE_EQ (o.vg.v[1], 0.002152147111422227);
    EXPECT_DOUBLE_EQ (o.current.v[2], 0.005380367778555568 + 0.002152147111422227);
    EXPECT_DOUBLE_EQ (o.current.v[3], 2.152147111422227e-4 * 4.0);
    for (int l = 0; l < 4; ++l)
    {
        // The current depends on the grid-to-cathode voltage, so raising the cathode acts like
        // lowering the grid by the same amount and the two slopes are exact opposites.
        EXPECT_EQ (o.vk.v[l], -o.vg.v[l]);
        EXPECT_EQ (o.vp.v[l], 0.0);
    }

    // Unlike the scalar law, the slope below zero grid voltage is b.
    const VectorizedQuadraticToLinearTriodeGridCurrentModel withSlope ({ 1e-4, 3e-5, 2e-7, 4.0 });
    const auto s = evaluate (withSlope, vg, vk, vp);
    // Lane 0 sits at -1 V. The expected current is the third parameter as it stands, with nothing
    // added for the slope of 3e-5.
    EXPECT_EQ (s.vg.v[0], 3e-5);
    EXPECT_EQ (s.current.v[0], 2e-7);
    const auto* record
        = static_cast<const VectorizedQuadraticToLinearTriodeGridParameters*> (withSlope.getParameters (2));
    EXPECT_EQ (record->kneeVoltage, 4.0);
}

TEST (VectorizedTriodeModels, NotANumberGridVoltageCountsAsZero)
{
    const AmplifierDeviceModels shared;
    // A NaN makes ordered comparisons false, so the branch it ends up in is not obvious. The grid
    // law must give exact zeros here, whereas the plate law lets a NaN through.
    const double nan = std::nan ("");
    const LaneArray vg { { nan, 1.0, 1.0, 1.0 } };
    const LaneArray vk { { 0.0, 0.0, 0.0, 0.0 } };
    const LaneArray vp { { 100.0, 100.0, 100.0, 100.0 } };
    const auto o = evaluate (shared.vectorizedGrid, vg, vk, vp);
    EXPECT_EQ (o.current.v[0], 0.0);
    EXPECT_EQ (o.vg.v[0], 0.0);
}

TEST (VectorizedTriodeModels, EvaluationAllocatesNothing)
{
    const AmplifierDeviceModels shared;
    LaneArray vg { { -1.0, -0.5, 0.0, 2.0 } }, vk { { 1.0, 1.0, 1.0, 0.0 } }, vp { { 200.0, 180.0, 120.0, 90.0 } };
    Outputs o {};
    // Created after the models and arrays, so that building them is not counted.
    FerroxTest::ScopedAllocationCounter counter;
    for (int n = 0; n < 1000; ++n)
    {
        shared.vectorizedStages[0].plateModel->getCurrentsAndDerivatives (
            vg.v, vk.v, vp.v, o.current.v, o.vg.v, o.vk.v, o.vp.v);
        shared.vectorizedStages[0].gridModel->getCurrentsAndDerivatives (
            vg.v, vk.v, vp.v, o.current.v, o.vg.v, o.vk.v, o.vp.v);
        // Moves lane 0 from -1.0 V to about -0.9 V over the run, so that the calls do not repeat
        // one single input.
        vg.v[0] += 1e-4;
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
}

TEST (VectorizedTriodeModels, LaneVectorEvaluationIsTheArrayEvaluation)
{
    const AmplifierDeviceModels models;
    // Conducting, cut off, beyond the grid knee, a NaN grid.
    const LaneArray vg { { -1.0, -8.0, 6.5, NAN } };
    const LaneArray vk { { 1.1, 1.0, 0.5, 1.0 } };
    const LaneArray vp { { 210.0, 200.0, 80.0, 150.0 } };
    auto asVector = [] (const LaneArray& a) { return Ferrox::Lanes::load<LaneDouble4> (a.v); };

    auto check = [&] (const auto& model)
    {
        // The array form supplies the expected values. One check therefore fits both the plate
        // laws, which give NaN in lane 3, and the grid law, which gives zero there.
        const auto o = evaluate (model, vg, vk, vp);
        LaneDouble4 current, dg, dk, dp;
        model.evaluate (asVector (vg), asVector (vk), asVector (vp), current, dg, dk, dp);
        for (int lane = 0; lane < 4; ++lane)
        {
            const double expected[] = { o.current.v[lane], o.vg.v[lane], o.vk.v[lane], o.vp.v[lane] };
            const double actual[] = { current[lane], dg[lane], dk[lane], dp[lane] };
            for (int k = 0; k < 4; ++k)
            {
                // NaN compares unequal to itself and needs its own branch; other values must match
                // exactly, without a tolerance.
                if (std::isnan (expected[k]))
                    EXPECT_TRUE (std::isnan (actual[k])) << lane << " " << k;
                else
                    EXPECT_EQ (actual[k], expected[k]) << lane << " " << k;
            }
        }
    };
    check (models.vectorizedPlate);
    check (models.vectorizedPlateMu110);
    check (models.vectorizedGrid);
}
