#include "models/jcm800/MarshallJCM800HotModV2PreampSolver.h"

#include "core/StringBuilder.h"

#include <cstdio>
#include <cstring>

namespace Ferrox
{

namespace
{
using V = LaneDouble4;
typedef double Pair __attribute__ ((vector_size (16)));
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

struct Triode
{
    alignas (32) double current[4];
    alignas (32) double dGrid[4];
    alignas (32) double dCathode[4];
    alignas (32) double dPlate[4];
};

constexpr double gainPotResistance = 1e6;
} // namespace

Solver::MarshallJCM800HotModV2PreampSolver (const VectorizedQuadraticToLinearTriodeGridCurrentModel& gridModel,
    const VectorizedFerroxTriodePlateCurrentModelV2& plateModel, float rate)
    : grid (&gridModel), plate (&plateModel), sampleRate (rate)
{
    restartFactor = Lanes::broadcast<V> (0.72);
    NewtonSchedule schedule;
    schedule.firstIterationLimit = 9;
    schedule.tolerance = 0.001f;
    newton.setSchedule (schedule);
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
    {
        previous[s] = operatingPoint[s];
        beforePrevious[s] = operatingPoint[s];
        outputs[s] = operatingPoint[s];
    }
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
        values[s] = previous[s];
}

//==============================================================================
void Solver::readControls() noexcept
{
    double now[numControlledEntries];
    for (int e = 0; e < numControlledEntries; ++e)
        now[e] = controlled[e].load (std::memory_order_relaxed);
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
    constantsRate = sampleRate;
}

void Solver::prepareCompanions() noexcept
{
    auto& k = companions;
    const V* p = previous;
    const V across[numCapacitors] = { p[vp1], previousInputs - p[vp1], p[vp1] - p[vo1], p[vk1], p[vo1] - p[vn1],
        p[vn1] - p[vn2], p[vg2] - p[vp2], p[vp2], p[vp2] - p[vo2], p[vk2] - p[vlk2] };
    for (int i = 0; i < numCapacitors; ++i)
        k.h[i] = k.g[i] * across[i] + currents[i];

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

void Solver::startEstimate (Lanes4 (&x)[numSolved]) noexcept
{
    for (int i = 0; i < numSolved; ++i)
        x[i] = 2.0 * previous[solvedStates[i]] - beforePrevious[solvedStates[i]];
}

void Solver::restartEstimate (Lanes4 (&x)[numSolved]) noexcept
{
    for (int i = 0; i < numSolved; ++i)
        x[i] = previous[solvedStates[i]];
}

void Solver::newtonStep (const Lanes4 (&x)[numSolved], Lanes4 (&d)[numSolved]) noexcept
{
    const auto& k = companions;

    // The triodes of all four lanes at once: the first is driven by the lane
    // input, the second by its own grid.
    alignas (32) double grid1[4], cathode1[4], plate1[4], grid2[4], cathode2[4], plate2[4];
    Lanes::store (grid1, inputs);
    Lanes::store (cathode1, x[1]);
    Lanes::store (plate1, x[0]);
    Lanes::store (grid2, x[4]);
    Lanes::store (cathode2, x[6]);
    Lanes::store (plate2, x[5]);
    Triode ip1, ig1, ip2, ig2;
    plate->evaluate (grid1, cathode1, plate1, ip1.current, ip1.dGrid, ip1.dCathode, ip1.dPlate);
    grid->evaluate (grid1, cathode1, plate1, ig1.current, ig1.dGrid, ig1.dCathode, ig1.dPlate);
    plate->evaluate (grid2, cathode2, plate2, ip2.current, ip2.dGrid, ip2.dCathode, ip2.dPlate);
    grid->evaluate (grid2, cathode2, plate2, ig2.current, ig2.dGrid, ig2.dCathode, ig2.dPlate);
    // The rest runs on each pair of lanes as a native two-wide vector; the
    // two pairs are independent, so they interleave.
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h)
    {
        const auto at = [h] (const V& v)
        {
            Pair w;
            std::memcpy (&w, reinterpret_cast<const char*> (&v) + 16 * h, sizeof (w));
            return w;
        };
        const auto of = [h] (const double* a)
        {
            Pair w;
            std::memcpy (&w, a + 2 * h, sizeof (w));
            return w;
        };
        const Pair p1 = at (x[0]);
        const Pair k1 = at (x[1]);
        const Pair o1 = at (x[2]);
        const Pair n2 = at (x[3]);
        const Pair g2 = at (x[4]);
        const Pair p2 = at (x[5]);
        const Pair k2 = at (x[6]);
        const Pair Ip1 = of (ip1.current);
        const Pair Ip1k = of (ip1.dCathode);
        const Pair Ip1p = of (ip1.dPlate);
        const Pair Ig1 = of (ig1.current);
        const Pair Ig1k = of (ig1.dCathode);
        const Pair Ip2 = of (ip2.current);
        const Pair Ip2g = of (ip2.dGrid);
        const Pair Ip2k = of (ip2.dCathode);
        const Pair Ip2p = of (ip2.dPlate);
        const Pair Ig2 = of (ig2.current);
        const Pair Ig2g = of (ig2.dGrid);
        const Pair Ig2k = of (ig2.dCathode);
        const Pair coupling1 = at (k.coupling1);
        const Pair sc = at (k.seriesCoupling);
        const Pair gridLink = at (k.gridLink);
        const Pair gridPlate2 = at (k.gridPlate2);
        const Pair l0 = at (k.l0), l1 = at (k.l1), l3 = at (k.l3), l4 = at (k.l4), l5 = at (k.l5), l6 = at (k.l6);

        // Residuals (currents into each node minus currents out) with the linear
        // nodes vn1, vlk2 and vo2 eliminated.
        const Pair f0 = at (k.k0) - l0 * p1 + coupling1 * o1 - Ip1;
        const Pair f1 = Ip1 + Ig1 - l1 * k1 + at (k.k1);
        const Pair f2 = coupling1 * p1 - (coupling1 + sc) * o1 + sc * n2 + at (k.k2);
        const Pair f3 = sc * o1 - l3 * n2 + gridLink * g2 + at (k.k3);
        const Pair f4 = gridLink * n2 - l4 * g2 + gridPlate2 * p2 + at (k.k4) - Ig2;
        const Pair f5 = at (k.k5) + gridPlate2 * g2 - l5 * p2 - Ip2;
        const Pair f6 = Ip2 + Ig2 - l6 * k2 + at (k.k6);

        // Their Jacobian, row by row (aRC: row R, solved variable C).
        const Pair a00 = -l0 - Ip1p;
        const Pair a01 = -Ip1k;
        const Pair a02 = coupling1;
        const Pair a10 = Ip1p;
        const Pair a11 = Ip1k + Ig1k - l1;
        const Pair a20 = coupling1;
        const Pair a22 = -(coupling1 + sc);
        const Pair a23 = sc;
        const Pair a32 = sc;
        const Pair a33 = -l3;
        const Pair a34 = gridLink;
        const Pair a43 = gridLink;
        const Pair a44 = -l4 - Ig2g;
        const Pair a45 = gridPlate2;
        const Pair a46 = -Ig2k;
        const Pair a54 = gridPlate2 - Ip2g;
        const Pair a55 = -l5 - Ip2p;
        const Pair a56 = -Ip2k;
        const Pair a64 = Ip2g + Ig2g;
        const Pair a65 = Ip2p;
        const Pair a66 = Ip2k + Ig2k - l6;

        // J d = f, eliminated without division down the chain (each row scaled
        // by the previous pivot): vk1 into the vp1 row, then vp1, vo1 and vn2
        // into the rows below, leaving three rows in vg2, vp2, vk2 for Cramer's
        // rule. The pivots' reciprocals are then independent of each other.
        const Pair e0 = a00 * a11 - a01 * a10;
        const Pair q0 = a11 * a02;
        const Pair h0 = a11 * f0 - a01 * f1;
        const Pair e2 = e0 * a22 - a20 * q0;
        const Pair q2 = e0 * a23;
        const Pair h2 = e0 * f2 - a20 * h0;
        const Pair e3 = e2 * a33 - a32 * q2;
        const Pair q3 = e2 * a34;
        const Pair h3 = e2 * f3 - a32 * h2;
        const Pair e4 = e3 * a44 - a43 * q3;
        const Pair q45 = e3 * a45;
        const Pair q46 = e3 * a46;
        const Pair h4 = e3 * f4 - a43 * h3;

        const Pair m44 = a55 * a66 - a56 * a65;
        const Pair m45 = a54 * a66 - a56 * a64;
        const Pair m46 = a54 * a65 - a55 * a64;
        const Pair determinant = e4 * m44 - q45 * m45 + q46 * m46;
        const Pair r = 1.0 / determinant;
        const Pair r3 = 1.0 / e3;
        const Pair r2 = 1.0 / e2;
        const Pair r0 = 1.0 / e0;
        const Pair r11 = 1.0 / a11;

        const Pair d4 = (h4 * m44 - q45 * (f5 * a66 - a56 * f6) + q46 * (f5 * a65 - a55 * f6)) * r;
        const Pair d5 = (e4 * (f5 * a66 - a56 * f6) - h4 * m45 + q46 * (a54 * f6 - f5 * a64)) * r;
        const Pair d6 = (e4 * (a55 * f6 - f5 * a65) - q45 * (a54 * f6 - f5 * a64) + h4 * m46) * r;
        const Pair d3 = (h3 - q3 * d4) * r3;
        const Pair d2 = (h2 - q2 * d3) * r2;
        const Pair d0 = (h0 - q0 * d2) * r0;
        const Pair d1 = (f1 - a10 * d0) * r11;

        const Pair steps[numSolved] = { d0, d1, d2, d3, d4, d5, d6 };
        for (int i = 0; i < numSolved; ++i)
            std::memcpy (reinterpret_cast<char*> (&d[i]) + 16 * h, &steps[i], sizeof (Pair));
    }
}

//==============================================================================
bool Solver::solve (double input) noexcept
{
    readControls();
    laneInputs[0] = input;
    inputs = laneInputs;
    prepareCompanions();

    V x[numSolved];
    const auto outcome = newton.solve (*this, x, restartFactor);
    lastIterations = outcome.iterations;
    if (!outcome.converged)
    {
        resetToOperatingPoint();
        return false;
    }
    accept (x);
    return true;
}

void Solver::passResultsOn() noexcept
{
    // Through plain arrays: reading the lanes by index and rounding them in
    // one loop lets the compiler (GCC 12) pack the reads and drop the
    // rounding.
    alignas (32) double next[numLanes];
    Lanes::store (next, laneInputs);
    for (int lane = 0; lane + 1 < numLanes; ++lane)
    {
        alignas (32) double result[numLanes];
        Lanes::store (result, outputs[outputIndices[lane]]);
        next[lane + 1] = static_cast<double> (static_cast<float> (result[lane]));
    }
    laneInputs = Lanes::load<V> (next);
}

void Solver::fail() noexcept
{
    lastIterations = 0;
    resetToOperatingPoint();
}

void Solver::accept (const Lanes4 (&x)[numSolved]) noexcept
{
    const auto& k = companions;
    V state[numStates];
    for (int i = 0; i < numSolved; ++i)
        state[solvedStates[i]] = x[i];
    state[vn1] = (k.gA * state[vo1] + k.gB * state[vn2] - k.h[capSeries1] + k.h[capSeries2]) * k.inverseSum;
    state[vlk2] = (k.g[capCathode2] * state[vk2] - k.h[capCathode2]) * k.inverseCathodeLoad;
    state[vo2] = (k.g[capCoupling2] * state[vp2] - k.h[capCoupling2]) * k.inverseCouplingLoad;

    const V* s = state;
    const V across[numCapacitors] = { s[vp1], inputs - s[vp1], s[vp1] - s[vo1], s[vk1], s[vo1] - s[vn1],
        s[vn1] - s[vn2], s[vg2] - s[vp2], s[vp2], s[vp2] - s[vo2], s[vk2] - s[vlk2] };
    for (int c = 0; c < numCapacitors; ++c)
        currents[c] = k.g[c] * across[c] - k.h[c];
    currents[capCathode2] = components[cathodeLoadR2] * state[vlk2];
    currents[capCoupling2] = components[loadR2] * state[vo2];

    for (int i = 0; i < numStates; ++i)
    {
        beforePrevious[i] = previous[i];
        previous[i] = state[i];
        outputs[i] = state[i];
    }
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
