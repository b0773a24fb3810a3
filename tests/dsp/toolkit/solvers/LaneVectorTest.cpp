// The fused lane operations: products and sums rounded once, and the
// four-lane exponential against an extended-precision one and the C library's.
#include "dsp/toolkit/solvers/LaneVector.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using Ferrox::LaneDouble4;
namespace Lanes = Ferrox::Lanes;

namespace
{
// Kernels as the library builds them: the lane code in an inline body,
// compiled into the kernel.
inline void expLanes (const double* x, double* y, int n)
{
    for (int i = 0; i + 4 <= n; i += 4)
    {
        LaneDouble4 out;
        Lanes::expFused (Lanes::load<LaneDouble4> (x + i), out);
        Lanes::store (y + i, out);
    }
}

FERROX_FUSED_LANE_KERNEL void fusedExp (const double* x, double* y, int n)
{
    expLanes (x, y, n);
}

inline void mulAddLanes (const double* a, const double* b, const double* c, double* y)
{
    const auto v = [] (const double* p) { return Lanes::load<LaneDouble4> (p); };
    Lanes::store (y, Lanes::Arithmetic<true>::mulAdd (v (a), v (b), v (c)));
    Lanes::store (y + 4, Lanes::Arithmetic<true>::mulSub (v (a), v (b), v (c)));
    Lanes::store (y + 8, Lanes::Arithmetic<true>::subMul (v (c), v (a), v (b)));
}

FERROX_FUSED_LANE_KERNEL void fusedMulAdd (const double* a, const double* b, const double* c, double* y)
{
    mulAddLanes (a, b, c, y);
}

/** The distance in units in the last place of the exact value. */
double ulpsFrom (double y, long double exact)
{
    const double rounded = static_cast<double> (exact);
    const double ulp
        = std::nextafter (std::fabs (rounded), std::numeric_limits<double>::infinity()) - std::fabs (rounded);
    return static_cast<double> (std::fabs (static_cast<long double> (y) - exact) / ulp);
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (LaneVector, FusedOperationsRoundOnce)
{
    if (Lanes::processorKernels() < Lanes::Kernels::fused)
        GTEST_SKIP() << "no fused multiply-add here";
    // a b is not a double: a single rounding of a b + c differs from two.
    const double a[4] = { 1.0 + 0x1p-30, 3.0, -1.0 - 0x1p-29, 0.1 };
    const double b[4] = { 1.0 - 0x1p-30, 1.0 / 3.0, 1.0 + 0x1p-29, 10.0 };
    const double c[4] = { -1.0, -1.0, 1.0, -1.0 };
    double y[12];
    fusedMulAdd (a, b, c, y);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE (sameBits (y[k], std::fma (a[k], b[k], c[k]))) << k;
        EXPECT_TRUE (sameBits (y[4 + k], std::fma (a[k], b[k], -c[k]))) << k;
        EXPECT_TRUE (sameBits (y[8 + k], std::fma (-a[k], b[k], c[k]))) << k;
    }
    EXPECT_NE (y[0], a[0] * b[0] + c[0]);
}

TEST (LaneVector, FusedExponentialIsWithinOneUlp)
{
    if (Lanes::processorKernels() < Lanes::Kernels::fused)
        GTEST_SKIP() << "no fused multiply-add here";
    std::mt19937_64 rng (11);
    std::vector<double> x;
    for (double range : { 708.0, 60.0, 1.0, 1e-6 })
    {
        std::uniform_real_distribution<double> d (-range, range);
        for (int i = 0; i < 100000; ++i)
            x.push_back (d (rng));
    }
    const std::size_t zeroAt = x.size();
    for (double v : { 0.0, -0.0, 1e-300, -1e-300, 0.5, -0.5, 0.34657359027997264, -0.34657359027997264, 708.0, -708.0 })
        x.push_back (v);
    while (x.size() % 4 != 0)
        x.push_back (1.0);

    std::vector<double> y (x.size());
    fusedExp (x.data(), y.data(), static_cast<int> (x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_LE (ulpsFrom (y[i], std::exp (static_cast<long double> (x[i]))), 1.0) << "exp (" << x[i] << ")";
    EXPECT_EQ (y[zeroAt], 1.0);
}

TEST (LaneVector, FusedExponentialBeyondItsRangeIsTheLibrarys)
{
    if (Lanes::processorKernels() < Lanes::Kernels::fused)
        GTEST_SKIP() << "no fused multiply-add here";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Lanes beyond +-708 (subnormal results, overflow, infinities, NaN) are
    // the library's; the lanes beside them what they are among their own.
    const double x[] = { 709.0, 1.0, 2.0, 3.0, -740.0, -1.0, 0.5, 0.0, nan, 1.0, -7.5, 1.0, inf, -inf, 1e3, -1e3 };
    constexpr int n = sizeof x / sizeof x[0];
    double y[n];
    fusedExp (x, y, n);
    for (int i = 0; i < n; ++i)
    {
        if (!(std::fabs (x[i]) <= 708.0))
        {
            EXPECT_TRUE (sameBits (y[i], std::exp (x[i]))) << "exp (" << x[i] << ")";
            continue;
        }
        const double alone[4] = { x[i], x[i], x[i], x[i] };
        double expected[4];
        fusedExp (alone, expected, 4);
        EXPECT_TRUE (sameBits (y[i], expected[0])) << "exp (" << x[i] << ")";
    }
}
