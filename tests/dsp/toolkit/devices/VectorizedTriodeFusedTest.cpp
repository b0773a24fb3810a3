#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "dsp/toolkit/devices/VectorizedTriodeModels.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
struct Law
{
    double current[4], grid[4], cathode[4], plate[4];
};

// As the library builds its kernels: the lane code in an inline body,
// compiled into the kernel.
template <typename Model>
inline void rootFactorLanes (const Model& model, const double* vg, const double* vk, const double* vp, Law& out)
{
    using Lanes::load;
    const LaneDouble4 k = load<LaneDouble4> (vk);
    const LaneDouble4 p = load<LaneDouble4> (vp);
    const auto f = model.rootFactorsFused (load<LaneDouble4> (vg), k, p, 1.0 / model.kneeDenominator (k, p));
    const LaneDouble4 grid = f.root * f.grid;
    const LaneDouble4 plate = f.root * f.plate;
    Lanes::store (out.current, f.root * f.current);
    Lanes::store (out.grid, grid);
    Lanes::store (out.cathode, LaneDouble4 {} - (grid + plate));
    Lanes::store (out.plate, plate);
}

FERROX_FUSED_LANE_KERNEL void fusedRootFactors (const VectorizedFerroxTriodePlateCurrentModelV2& model,
    const double* vg, const double* vk, const double* vp, Law& out)
{
    rootFactorLanes (model, vg, vk, vp, out);
}
} // namespace

// The fused solvers' form of the plate law (each value its root times a
// factor) gives the law's current and slopes to within rounding, zeros when
// cut off and NaN for a NaN grid.
TEST (VectorizedTriodeModels, RootFactorsGiveTheLawsValues)
{
    if (!Lanes::haveFusedMultiplyAdd())
        GTEST_SKIP() << "no fused multiply-add here";
    const AmplifierDeviceModels models;
    const auto& model = models.vectorizedPlate;
    // Conducting, near the knee at a low plate voltage, cut off, a NaN grid.
    alignas (32) const double vg[4] = { -1.0, 0.2, -8.0, NAN };
    alignas (32) const double vk[4] = { 1.1, 0.9, 1.0, 1.0 };
    alignas (32) const double vp[4] = { 210.0, 12.0, 200.0, 150.0 };
    alignas (32) double expected[4][4];
    model.getCurrentsAndDerivatives (vg, vk, vp, expected[0], expected[1], expected[2], expected[3]);
    Law law {};
    fusedRootFactors (model, vg, vk, vp, law);
    const double* actual[4] = { law.current, law.grid, law.cathode, law.plate };
    for (int lane = 0; lane < 4; ++lane)
        for (int k = 0; k < 4; ++k)
        {
            const double e = expected[k][lane];
            const double a = actual[k][lane];
            if (std::isnan (e))
                EXPECT_TRUE (std::isnan (a)) << lane << " " << k;
            else
                EXPECT_NEAR (a, e, 1e-13 * std::fabs (e) + 1e-300) << lane << " " << k;
        }
    EXPECT_EQ (law.current[2], 0.0);
    EXPECT_EQ (law.plate[2], 0.0);
}
