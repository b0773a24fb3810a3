#include "models/jcm800/MarshallJCM800HotModV2PreampSolver.h"

#include "core/StringBuilder.h"
#include "dsp/toolkit/filters/RCHighPassFilter.h"
#include "models/jcm800/MarshallJCM800HotModV2InputFilter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The per-sample helpers of solve(), compiled into each of its builds (flatten
// alone leaves them as out-of-line calls into the 128-bit build).
#define FERROX_LANE_INLINE [[gnu::always_inline]] inline

namespace Ferrox
{

namespace
{
using V = LaneDouble4;
using Solver = MarshallJCM800HotModV2PreampSolver;

// Capacitors, in the order of their stored currents.
enum Capacitor
{
    capPlate1,
    capGridPlate1,
    capCoupling1,
    capCathode1,
    capSeries1,
    capSeries2,
    capGridPlate2,
    capPlate2,
    capCoupling2,
    capCathode2
};

constexpr int capacitorComponents[] = { Solver::plateC1, Solver::gridPlateC1, Solver::couplingC1, Solver::cathodeC1,
    Solver::seriesC1, Solver::seriesC2, Solver::gridPlateC2, Solver::plateC2, Solver::couplingC2, Solver::cathodeC2 };

// The seven solved variables among the ten states.
constexpr int solvedStates[Solver::numSolved]
    = { Solver::vp1, Solver::vk1, Solver::vo1, Solver::vn2, Solver::vg2, Solver::vp2, Solver::vk2 };

bool isResistor (int component)
{
    switch (component)
    {
    case Solver::plateR1:
    case Solver::cathodeR1:
    case Solver::couplingR1:
    case Solver::seriesR1:
    case Solver::seriesR2:
    case Solver::shuntR1:
    case Solver::shuntR2:
    case Solver::gridR2:
    case Solver::plateR2:
    case Solver::cathodeR2:
    case Solver::cathodeLoadR2:
    case Solver::loadR2:
        return true;
    default:
        return false;
    }
}

constexpr double gainPotResistance = 1e6;
} // namespace

Solver::MarshallJCM800HotModV2PreampSolver (const VectorizedQuadraticToLinearTriodeGridCurrentModel& gridModel,
    const VectorizedFerroxTriodePlateCurrentModelV2& plateModel, float rate)
    : grid (&gridModel), plate (&plateModel), sampleRate (rate)
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& p = *static_cast<const VectorizedFerroxTriodePlateParametersV2*> (plate->getParameters (lane));
        laws.mu[lane] = p.mu;
        laws.kg[lane] = p.perveanceSlope;
        laws.c[lane] = p.kneeVoltage;
        laws.k0[lane] = p.perveance;
        laws.V0[lane] = p.offsetVoltage;
        laws.muAndHalf[lane] = 1.5 * p.mu;
        const auto& g
            = *static_cast<const VectorizedQuadraticToLinearTriodeGridParameters*> (grid->getParameters (lane));
        laws.a[lane] = g.a;
        laws.b[lane] = g.b;
        laws.c0[lane] = g.c;
        laws.knee[lane] = g.kneeVoltage;
        laws.kneeSlope[lane] = 2.0 * g.a * g.kneeVoltage + g.b;
        laws.kneeCurrent[lane] = g.a * g.kneeVoltage * g.kneeVoltage + g.b * g.kneeVoltage + g.c;
    }
    restartFactor = Lanes::broadcast<V> (0.72);
    schedule.firstIterationLimit = 9;
    schedule.tolerance = 0.001f;
}

//==============================================================================
void Solver::setLaneComponents (int lane, const double (&values)[numComponents])
{
    constantsRate = 0.0f;
    for (int c = 0; c < numComponents; ++c)
    {
        const double v = isResistor (c) ? conductance (values[c]) : values[c];
        components[c][lane] = v;
        for (int e = 0; e < numControlledEntries; ++e)
            if (controlledEntries[e].lane == lane && controlledEntries[e].component == c)
                controlled[e].store (v, std::memory_order_relaxed);
    }
}

void Solver::setLaneOperatingPoint (int lane, const double (&values)[numStates], bool reset)
{
    for (int s = 0; s < numStates; ++s)
        operatingPoint[s][lane] = values[s];
    if (reset)
        resetToOperatingPoint();
}

void Solver::resetToOperatingPoint() noexcept
{
    previousInputs = V {};
    laneInputs = V {};
    for (int s = 0; s < numStates; ++s)
        histories[0][s] = histories[1][s] = operatingPoint[s];
    for (auto& i : currents)
        i = V {};
}

void Solver::setGainPot (double t) noexcept
{
    controlled[0].store (conductance ((1.0 - t) * gainPotResistance), std::memory_order_relaxed);
    controlled[1].store (conductance (t * gainPotResistance), std::memory_order_relaxed);
}

void Solver::setHotModGain (bool on) noexcept
{
    controlled[2].store (conductance (on ? 268000.0 : 203000.0), std::memory_order_relaxed);
    controlled[3].store (conductance (on ? 1100000.0 : 200000.0), std::memory_order_relaxed);
}

void Solver::setHotModDeep (bool on) noexcept
{
    const double c = on ? 6.9e-9 : 2.2e-9;
    controlled[4].store (c, std::memory_order_relaxed);
    controlled[5].store (c, std::memory_order_relaxed);
}

double Solver::getComponent (int lane, int component) const noexcept
{
    for (int e = 0; e < numControlledEntries; ++e)
        if (controlledEntries[e].lane == lane && controlledEntries[e].component == component)
            return controlled[e].load (std::memory_order_relaxed);
    return components[component][lane];
}

void Solver::copyLastAccepted (Lanes4 (&values)[numStates]) const noexcept
{
    for (int s = 0; s < numStates; ++s)
        values[s] = previous()[s];
}

//==============================================================================
FERROX_LANE_INLINE void Solver::readControls() noexcept
{
    double now[numControlledEntries];
#pragma GCC unroll 8
    for (int e = 0; e < numControlledEntries; ++e)
        now[e] = controlled[e].load (std::memory_order_relaxed);
    // At almost every sample nothing has moved: the values' bits are compared
    // whole first (once constants exist, the glide has taken its targets).
    if (constantsRate == sampleRate && !controls.isGliding()
        && std::memcmp (now, controls.getTargets(), sizeof now) == 0)
        return;
    bool changed = controls.retarget (now, glideLength, switchedEntries) || !(constantsRate == sampleRate);
    if (controls.isGliding())
    {
        controls.advance();
        changed = true;
    }
    if (!changed)
        return;
    for (int e = 0; e < numControlledEntries; ++e)
        components[controlledEntries[e].component][controlledEntries[e].lane] = controls[e];
    updateCircuitConstants();
}

void Solver::updateCircuitConstants() noexcept
{
    auto& k = companions;
    const V* c = components;
    const double twoFs = 2.0 * static_cast<double> (sampleRate);
    for (int i = 0; i < numCapacitors; ++i)
        k.g[i] = c[capacitorComponents[i]] * twoFs;

    k.gA = c[seriesR1] + k.g[capSeries1];
    k.gB = c[seriesR2] + k.g[capSeries2];
    k.inverseSum = 1.0 / (k.gA + k.gB);
    k.seriesCoupling = k.gA * k.gB * k.inverseSum;
    k.inverseCathodeLoad = 1.0 / (c[cathodeLoadR2] + k.g[capCathode2]);
    k.inverseCouplingLoad = 1.0 / (c[loadR2] + k.g[capCoupling2]);
    k.cathodeSlope = c[cathodeLoadR2] * k.g[capCathode2] * k.inverseCathodeLoad;
    k.couplingSlope = c[loadR2] * k.g[capCoupling2] * k.inverseCouplingLoad;

    k.coupling1 = k.g[capCoupling1] + c[couplingR1];
    k.l0 = c[plateR1] + k.g[capGridPlate1] + k.g[capPlate1] + k.coupling1;
    k.l1 = c[cathodeR1] + k.g[capCathode1];
    k.l3 = k.seriesCoupling + c[shuntR1] + c[gridR2];
    k.gridLink = c[gridR2];
    k.gridPlate2 = k.g[capGridPlate2];
    k.l4 = c[gridR2] + c[shuntR2] + k.g[capGridPlate2];
    k.l5 = c[plateR2] + k.g[capGridPlate2] + k.g[capPlate2] + k.couplingSlope;
    k.l6 = c[cathodeR2] + k.cathodeSlope;

    // The vo1 and vn2 rows, [-(coupling1 + sc) sc; sc -l3], inverted.
    k.couplingSum = k.coupling1 + k.seriesCoupling;
    const V sc = k.seriesCoupling;
    const V det = k.couplingSum * k.l3 - sc * sc;
    const V inverseDet = 1.0 / det;
    k.w22 = -(k.l3 * inverseDet);
    k.w23 = -(sc * inverseDet);
    k.w32 = k.w23;
    k.w33 = -(k.couplingSum * inverseDet);
    k.alpha20 = (k.l3 * k.coupling1) * inverseDet;
    k.alpha24 = (sc * k.gridLink) * inverseDet;
    k.alpha30 = (sc * k.coupling1) * inverseDet;
    k.alpha34 = (k.couplingSum * k.gridLink) * inverseDet;
    k.own0 = k.coupling1 * k.alpha20 - k.l0;
    k.link04 = k.coupling1 * k.alpha24;
    k.link40 = k.gridLink * k.alpha30;
    k.own4 = k.gridLink * k.alpha34 - k.l4;
    constantsRate = sampleRate;
}

template <bool fused> FERROX_LANE_INLINE void Solver::prepareCompanions() noexcept
{
    using A = Lanes::Arithmetic<fused>;
    auto& k = companions;
    const V* p = previous();
    const V across[numCapacitors] = { p[vp1], previousInputs - p[vp1], p[vp1] - p[vo1], p[vk1], p[vo1] - p[vn1],
        p[vn1] - p[vn2], p[vg2] - p[vp2], p[vp2], p[vp2] - p[vo2], p[vk2] - p[vlk2] };
#pragma GCC unroll 10
    for (int i = 0; i < numCapacitors; ++i)
        k.h[i] = A::mulAdd (k.g[i], across[i], currents[i]);

    // The parts of the residuals that stay fixed over the sample's iterations.
    const V* c = components;
    k.k0 = c[plateR1] * c[supply1] + k.g[capGridPlate1] * inputs - k.h[capGridPlate1] + k.h[capPlate1]
        + k.h[capCoupling1];
    k.k1 = k.h[capCathode1];
    const V seriesHistory = (k.h[capSeries1] - k.h[capSeries2]) * k.inverseSum;
    k.k2 = k.h[capSeries1] - k.h[capCoupling1] - k.gA * seriesHistory;
    k.k3 = -k.gB * seriesHistory - k.h[capSeries2];
    k.k4 = k.h[capGridPlate2];
    k.k5 = c[plateR2] * c[supply2] - k.h[capGridPlate2] + k.h[capPlate2]
        + c[loadR2] * k.h[capCoupling2] * k.inverseCouplingLoad;
    k.k6 = c[cathodeLoadR2] * k.h[capCathode2] * k.inverseCathodeLoad;
}

namespace
{
/** A triode's plate and grid currents and their slopes: Ip, dIp/dvg, dIp/dvp
    (dIp/dvk = -(dIp/dvg + dIp/dvp)), Ig, dIg/dvg (dIg/dvk = -dIg/dvg,
    dIg/dvp = 0). */
struct TriodeCurrents
{
    V ip, ipGrid, ipPlate, ig, igGrid;
};

/** The square root of every lane: one 256-bit instruction in the wide build,
    whose root unit takes a 256-bit root in the time of a 128-bit one. */
template <bool wide> FERROX_LANE_INLINE V laneSqrt (V x) noexcept
{
    if constexpr (wide)
        return Lanes::sqrtWide (x);
    else
        return Lanes::sqrt (x);
}

/** Whether every lane of the mask is set: the sign bits in one instruction in
    the wide build (GCC). */
template <bool wide> FERROX_LANE_INLINE bool allLanes (LaneMask4 mask) noexcept
{
#if defined(__GNUC__) && !defined(__clang__)
    if constexpr (wide)
    {
        int bits;
        asm("vmovmskpd %1, %0" : "=r"(bits) : "x"(mask));
        return bits == 0xf;
    }
#endif
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
}

/** The laws at grid-cathode vgk and plate-cathode vpk, with h = 1 / (c + vpk)
    given. Arranged for a short dependency chain: the root, the reciprocal and
    the grid term run side by side. */
template <bool wide, bool fused, typename Laws>
FERROX_LANE_INLINE TriodeCurrents triode (const Laws& t, V vgk, V vpk, V h) noexcept
{
    using A = Lanes::Arithmetic<fused>;
    const V e = Lanes::positivePart (A::mulAdd (t.mu, vgk, vpk + t.V0));
    const V root = laneSqrt<wide> (e);
    const V gridTerm = A::mulAdd (t.kg, vgk, t.k0);
    const V q = vpk * h;
    // Each current is a factor made while the root is taken, times the root:
    // Ip = q G E sqrt(E), dIp/dvg = q (kg E + 1.5 mu G) sqrt(E) and
    // dIp/dvp = G h (c h E + 1.5 vpk) sqrt(E), with G = kg vgk + k0.
    TriodeCurrents i;
    i.ip = (q * (gridTerm * e)) * root;
    i.ipGrid = (q * A::mulAdd (t.kg, e, t.muAndHalf * gridTerm)) * root;
    i.ipPlate = ((gridTerm * h) * A::mulAdd (t.c * e, h, 1.5 * vpk)) * root;

    const V v = Lanes::positivePart (vgk);
    const auto below = v < t.knee;
    const V av = t.a * v, slope = av + t.b;
    i.ig = below ? A::mulAdd (slope, v, t.c0) : A::mulAdd (v - t.knee, t.kneeSlope, t.kneeCurrent);
    i.igGrid = below ? av + slope : t.kneeSlope;
    return i;
}
} // namespace

FERROX_LANE_INLINE Solver::TriodeVoltages Solver::triodeVoltages (const Lanes4 (&x)[numSolved]) const noexcept
{
    // The first triode is driven by the lane input, the second by its own
    // grid.
    return { inputs - x[1], x[0] - x[1], x[4] - x[6], x[5] - x[6] };
}

template <bool wide, bool fused>
FERROX_LANE_INLINE void Solver::newtonStep (
    const Lanes4 (&x)[numSolved], const TriodeVoltages& v, Lanes4 (&d)[numSolved]) const noexcept
{
    using A = Lanes::Arithmetic<fused>;
    const auto& k = companions;
    const V p1 = x[0], k1 = x[1], o1 = x[2], n2 = x[3], g2 = x[4], p2 = x[5], k2 = x[6];

    const TriodeCurrents t1 = triode<wide, fused> (laws, v.vgk1, v.vpk1, 1.0 / (laws.c + v.vpk1));
    const TriodeCurrents t2 = triode<wide, fused> (laws, v.vgk2, v.vpk2, 1.0 / (laws.c + v.vpk2));

    const V coupling1 = k.coupling1, sc = k.seriesCoupling, gridLink = k.gridLink, gridPlate2 = k.gridPlate2;
    const V l0 = k.l0, l1 = k.l1, l3 = k.l3, l4 = k.l4, l5 = k.l5, l6 = k.l6;

    // Residuals (currents into each node minus currents out) with the linear
    // nodes vn1, vlk2 and vo2 eliminated.
    const V f0 = (k.k0 - t1.ip) - A::mulSub (l0, p1, coupling1 * o1);
    const V f1 = (t1.ip + t1.ig) - A::mulSub (l1, k1, k.k1);
    const V f2 = A::mulAdd (coupling1, p1, k.k2) - A::mulSub (k.couplingSum, o1, sc * n2);
    const V f3 = A::mulAdd (sc, o1, k.k3) - A::mulSub (l3, n2, gridLink * g2);
    const V f4 = (A::mulAdd (gridLink, n2, gridPlate2 * p2) - A::mulSub (l4, g2, k.k4)) - t2.ig;
    const V f5 = (k.k5 - t2.ip) + A::mulSub (gridPlate2, g2, l5 * p2);
    const V f6 = (t2.ip + t2.ig) - A::mulSub (l6, k2, k.k6);

    // J d = f. The linear vo1 and vn2 rows give their steps in the vp1 and
    // vg2 steps (d2 = c2 + alpha20 d0 + alpha24 d4, d3 likewise), which leave
    // the vp1 row in d0, d1 and d4 and the vg2 row in d0, d4, d5 and d6; vk1
    // is eliminated from the vp1 row, vp2 and vk2 from the vg2 row, and the
    // two rows left in d0 and d4 are solved.
    const V ip1Sum = t1.ipGrid + t1.ipPlate;
    const V ip2Sum = t2.ipGrid + t2.ipPlate;
    const V a00 = k.own0 - t1.ipPlate; // with vo1's share
    const V a01 = ip1Sum;
    const V a10 = t1.ipPlate;
    const V a11 = -(ip1Sum + (t1.igGrid + l1));
    const V a44 = k.own4 - t2.igGrid; // with vn2's share
    const V a46 = t2.igGrid;
    const V a54 = gridPlate2 - t2.ipGrid;
    const V a55 = -l5 - t2.ipPlate;
    const V a56 = ip2Sum;
    const V a64 = t2.ipGrid + t2.igGrid;
    const V a65 = t2.ipPlate;
    const V a66 = -(ip2Sum + (t2.igGrid + l6));

    const V c2 = A::mulAdd (k.w22, f2, k.w23 * f3);
    const V c3 = A::mulAdd (k.w32, f2, k.w33 * f3);

    const V e0 = A::mulSub (a00, a11, a01 * a10);
    const V q0 = a11 * k.link04;
    const V h0 = A::mulSub (a11, A::subMul (f0, coupling1, c2), a01 * f1);

    const V m44 = A::mulSub (a55, a66, a56 * a65);
    const V m45 = A::mulSub (a54, a66, a56 * a64);
    const V n46 = A::mulSub (a55, a64, a65 * a54);
    const V p5 = A::mulSub (f5, a66, a56 * f6);
    const V p6 = A::mulSub (a55, f6, a65 * f5);
    const V b0 = k.link40 * m44;
    const V b4 = A::subMul (A::mulSub (a44, m44, gridPlate2 * m45), a46, n46);
    const V g4 = A::subMul (A::mulSub (A::subMul (f4, gridLink, c3), m44, gridPlate2 * p5), a46, p6);

    // The vk1 pivot's and the vp2/vk2 block's reciprocals from the one of
    // their product, and the last 2 x 2 system's.
    const V r = 1.0 / (a11 * m44);
    const V rD = 1.0 / A::mulSub (e0, b4, q0 * b0);
    const V d0 = A::mulSub (h0, b4, q0 * g4) * rD;
    const V d4 = A::mulSub (e0, g4, b0 * h0) * rD;
    d[0] = d0;
    d[4] = d4;
    d[1] = A::subMul (f1, a10, d0) * (m44 * r);
    d[2] = c2 + A::mulAdd (k.alpha20, d0, k.alpha24 * d4);
    d[3] = c3 + A::mulAdd (k.alpha30, d0, k.alpha34 * d4);
    const V r44 = a11 * r;
    d[5] = A::subMul (p5, m45, d4) * r44;
    d[6] = A::subMul (p6, n46, d4) * r44;
}

template <bool damped, bool wide, bool fused>
FERROX_LANE_INLINE bool Solver::attempt (
    Lanes4 (&x)[numSolved], const Lanes4& stepFactor, int limit, int& iterations) const noexcept
{
    using A = Lanes::Arithmetic<fused>;
    const double tolerance = static_cast<double> (schedule.tolerance);
    TriodeVoltages v = triodeVoltages (x);
    for (int i = 0; i <= limit; ++i)
    {
        V d[numSolved];
        // The circuit's constants are read from memory in every iteration:
        // hoisted out of the loop, they would not fit the registers and be
        // copied to the stack at every sample.
        const Solver* self = this;
        asm("" : "+r"(self));
        self->newtonStep<wide, fused> (x, v, d);
        LaneMask4 within = ~LaneMask4 {};
#pragma GCC unroll 10
        for (int k = 0; k < numSolved; ++k)
        {
            if constexpr (damped)
                x[k] = A::subMul (x[k], stepFactor, d[k]);
            else
                x[k] = x[k] - d[k];
            within &= Lanes::abs (d[k]) <= tolerance;
        }
        v = triodeVoltages (x);
        ++iterations;
        if (allLanes<wide> (within))
            return true;
    }
    return false;
}

// The whole sample runs in 256-bit registers where the processor has them,
// with fused multiply-add where it has that too.
bool Solver::solve (double input) noexcept
{
    if (Lanes::haveFusedMultiplyAdd())
        return solveFused (input);
    return Lanes::haveWideRegisters() ? solveWide (input) : solveNarrow (input);
}

FERROX_LANE_KERNEL bool Solver::solveNarrow (double input) noexcept
{
    return solveLanes<false, false> (input);
}

FERROX_WIDE_LANE_KERNEL bool Solver::solveWide (double input) noexcept
{
    return solveLanes<true, false> (input);
}

FERROX_FUSED_LANE_KERNEL bool Solver::solveFused (double input) noexcept
{
    return solveLanes<true, true> (input);
}

template <bool wide, bool fused> FERROX_LANE_INLINE bool Solver::solveLanes (double input) noexcept
{
    readControls();
    // In registers: a narrow store under the wide load that follows would
    // stall it.
    V in = laneInputs;
    in[0] = input;
    laneInputs = in;
    inputs = in;
    prepareCompanions<fused>();

    // Damped Newton from the linear extrapolation of the last two samples;
    // each failed attempt restarts from the last sample with twice the
    // iterations and a smaller step: 10, 19 and 37 iterations at step factors
    // 1, 0.72 and 0.5184. Converged when every undamped step is within the
    // tolerance in every lane (a NaN never is).
    V x[numSolved];
#pragma GCC unroll 10
    for (int i = 0; i < numSolved; ++i)
        x[i] = 2.0 * previous()[solvedStates[i]] - earlier()[solvedStates[i]];
    int iterations = 0;
    // The first attempt takes whole steps (no multiplication on the way).
    bool converged = attempt<false, wide, fused> (x, V {}, schedule.firstIterationLimit, iterations);
    V stepFactor = Lanes::broadcast<V> (1.0);
    for (int limit = 2 * schedule.firstIterationLimit; !converged && limit < schedule.limitCeiling; limit *= 2)
    {
        stepFactor = stepFactor * restartFactor;
#pragma GCC unroll 10
        for (int i = 0; i < numSolved; ++i)
            x[i] = previous()[solvedStates[i]];
        converged = attempt<true, wide, fused> (x, stepFactor, limit, iterations);
    }
    lastIterations = iterations;
    if (converged)
    {
        accept<fused> (x);
        return true;
    }
    resetToOperatingPoint();
    return false;
}

std::int64_t Solver::processBlock (const double* source, double* destination, int count,
    MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept
{
    if (Lanes::haveFusedMultiplyAdd())
        return processBlockFused (source, destination, count, inputFilter, dcBlocker);
    return Lanes::haveWideRegisters() ? processBlockWide (source, destination, count, inputFilter, dcBlocker)
                                      : processBlockNarrow (source, destination, count, inputFilter, dcBlocker);
}

FERROX_LANE_KERNEL std::int64_t Solver::processBlockNarrow (const double* source, double* destination, int count,
    MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept
{
    return processBlockLanes<false, false> (source, destination, count, inputFilter, dcBlocker);
}

FERROX_WIDE_LANE_KERNEL std::int64_t Solver::processBlockWide (const double* source, double* destination, int count,
    MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept
{
    return processBlockLanes<true, false> (source, destination, count, inputFilter, dcBlocker);
}

FERROX_FUSED_LANE_KERNEL std::int64_t Solver::processBlockFused (const double* source, double* destination, int count,
    MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept
{
    return processBlockLanes<true, true> (source, destination, count, inputFilter, dcBlocker);
}

// One loop, so that the two filters' recursions run beside the solver's.
template <bool wide, bool fused>
FERROX_LANE_INLINE std::int64_t Solver::processBlockLanes (const double* source, double* destination, int count,
    MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept
{
    std::int64_t iterations = 0;
    for (int i = 0; i < count; ++i)
    {
        const double x = inputFilter.processSample (source[i]);
        if (std::isfinite (x))
        {
            solveLanes<wide, fused> (x);
            iterations += lastIterations;
        }
        else
        {
            // A non-finite input would stay in the filter's state for good.
            inputFilter.reset();
            fail();
        }
        handResultsOn();
        // The preamp's lane 3 gives vk2.
        const double result
            = outputIndices[numLanes - 1] == vk2 ? previous()[vk2][numLanes - 1] : getLaneResult (numLanes - 1);
        destination[i] = dcBlocker.processSample (result);
    }
    return iterations;
}

void Solver::passResultsOn() noexcept
{
    handResultsOn();
}

FERROX_LANE_INLINE void Solver::handResultsOn() noexcept
{
    // Lane l's result moved up to lane l + 1, all in registers (going through
    // memory by element stalls the wide loads that follow); lane 0 keeps its
    // input.
    // input. The preamp's lanes 0 to 2 all hand on vg2, which the solve has
    // just left in a register.
    V results;
    if (outputIndices[0] == vg2 && outputIndices[1] == vg2 && outputIndices[2] == vg2)
        results = __builtin_shufflevector (previous()[vg2], previous()[vg2], 0, 0, 1, 2);
    else
    {
        const V* p = previous();
        const V a = p[outputIndices[0]], b = p[outputIndices[1]], c = p[outputIndices[2]];
        const V ab = __builtin_shufflevector (a, b, 0, 0, 5, 5);
        results = __builtin_shufflevector (ab, c, 0, 1, 2, 6);
    }
    typedef float Floats __attribute__ ((vector_size (16)));
    const V rounded = __builtin_convertvector(__builtin_convertvector(results, Floats), V);
    laneInputs = __builtin_shufflevector (laneInputs, rounded, 0, 5, 6, 7);
}

void Solver::fail() noexcept
{
    lastIterations = 0;
    resetToOperatingPoint();
}

template <bool fused> FERROX_LANE_INLINE void Solver::accept (const Lanes4 (&x)[numSolved]) noexcept
{
    using A = Lanes::Arithmetic<fused>;
    const auto& k = companions;
    // The new state goes over x[n-2], which becomes x[n-1].
    V* state = histories[1 - newest];
#pragma GCC unroll 10
    for (int i = 0; i < numSolved; ++i)
        state[solvedStates[i]] = x[i];
    state[vn1] = (A::mulAdd (k.gA, state[vo1], k.gB * state[vn2]) - k.h[capSeries1] + k.h[capSeries2]) * k.inverseSum;
    state[vlk2] = A::mulSub (k.g[capCathode2], state[vk2], k.h[capCathode2]) * k.inverseCathodeLoad;
    state[vo2] = A::mulSub (k.g[capCoupling2], state[vp2], k.h[capCoupling2]) * k.inverseCouplingLoad;

    const V* s = state;
    const V across[numCapacitors] = { s[vp1], inputs - s[vp1], s[vp1] - s[vo1], s[vk1], s[vo1] - s[vn1],
        s[vn1] - s[vn2], s[vg2] - s[vp2], s[vp2], s[vp2] - s[vo2], s[vk2] - s[vlk2] };
#pragma GCC unroll 10
    for (int c = 0; c < numCapacitors; ++c)
        currents[c] = A::mulSub (k.g[c], across[c], k.h[c]);
    currents[capCathode2] = components[cathodeLoadR2] * state[vlk2];
    currents[capCoupling2] = components[loadR2] * state[vo2];

    newest = 1 - newest;
    previousInputs = inputs;
}

//==============================================================================
String Solver::describeState (const Lanes4 (&values)[numStates])
{
    static const char* const labels[numStates] = { "] vp1 = ", "] vk1 = ", "] vo1 = ", "] vn1 = ", "] vn2 = ",
        "] vg2 = ", "] vp2 = ", "] vk2 = ", "] vlk2 = ", "] vo2 = " };
    StringBuilder text;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        for (int s = 0; s < numStates; ++s)
        {
            text.appendNewLines (1);
            // printf directly: String's number text writes zero as "0".
            char value[64];
            std::snprintf (value, sizeof (value), "%.15f", values[s][lane]);
            text.append (String ("[") + String (static_cast<std::int32_t> (lane), "%i") + labels[s] + value + ";");
        }
        text.appendNewLines (1);
    }
    return text.toString();
}

} // namespace Ferrox
