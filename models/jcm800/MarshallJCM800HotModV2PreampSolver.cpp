#include "models/jcm800/MarshallJCM800HotModV2PreampSolver.h"

#include "core/StringBuilder.h"

#include <cstdio>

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
    for (int e = 0; e < numControlledEntries; ++e)
        components[controlledEntries[e].component][controlledEntries[e].lane]
            = controlled[e].load (std::memory_order_relaxed);
}

void Solver::prepareCompanions() noexcept
{
    auto& k = companions;
    const double twoFs = 2.0 * static_cast<double> (sampleRate);
    for (int c = 0; c < numCapacitors; ++c)
        k.g[c] = components[capacitorComponents[c]] * twoFs;

    const V* p = previous;
    const V across[numCapacitors] = { p[vp1], previousInputs - p[vp1], p[vp1] - p[vo1], p[vk1], p[vo1] - p[vn1],
        p[vn1] - p[vn2], p[vg2] - p[vp2], p[vp2], p[vp2] - p[vo2], p[vk2] - p[vlk2] };
    for (int c = 0; c < numCapacitors; ++c)
        k.h[c] = k.g[c] * across[c] + currents[c];

    k.gA = components[seriesR1] + k.g[capSeries1];
    k.gB = components[seriesR2] + k.g[capSeries2];
    k.inverseSum = 1.0 / (k.gA + k.gB);
    k.seriesCoupling = k.gA * k.gB * k.inverseSum;

    const V cathodeNode = components[cathodeLoadR2] + k.g[capCathode2];
    const V couplingNode = components[loadR2] + k.g[capCoupling2];
    k.inverseCathodeLoad = 1.0 / cathodeNode;
    k.inverseCouplingLoad = 1.0 / couplingNode;
    k.cathodeSlope = components[cathodeLoadR2] * k.g[capCathode2] * k.inverseCathodeLoad;
    k.couplingSlope = components[loadR2] * k.g[capCoupling2] * k.inverseCouplingLoad;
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

void Solver::evaluate (const Lanes4 (&x)[numSolved], Lanes4 (&f)[numSolved], Lanes4 (&j)[numSolved][numSolved]) noexcept
{
    const auto& k = companions;
    const V* c = components;
    const V& p1 = x[0];
    const V& k1 = x[1];
    const V& o1 = x[2];
    const V& n2 = x[3];
    const V& g2 = x[4];
    const V& p2 = x[5];
    const V& k2 = x[6];

    // The triodes of all four lanes at once: the first is driven by the lane
    // input, the second by its own grid.
    alignas (32) double grid1[4], cathode1[4], plate1[4], grid2[4], cathode2[4], plate2[4];
    Lanes::store (grid1, inputs);
    Lanes::store (cathode1, k1);
    Lanes::store (plate1, p1);
    Lanes::store (grid2, g2);
    Lanes::store (cathode2, k2);
    Lanes::store (plate2, p2);
    Triode ip1, ig1, ip2, ig2;
    plate->evaluate (grid1, cathode1, plate1, ip1.current, ip1.dGrid, ip1.dCathode, ip1.dPlate);
    grid->evaluate (grid1, cathode1, plate1, ig1.current, ig1.dGrid, ig1.dCathode, ig1.dPlate);
    plate->evaluate (grid2, cathode2, plate2, ip2.current, ip2.dGrid, ip2.dCathode, ip2.dPlate);
    grid->evaluate (grid2, cathode2, plate2, ig2.current, ig2.dGrid, ig2.dCathode, ig2.dPlate);
    const V Ip1 = Lanes::load<V> (ip1.current);
    const V Ip1k = Lanes::load<V> (ip1.dCathode);
    const V Ip1p = Lanes::load<V> (ip1.dPlate);
    const V Ig1 = Lanes::load<V> (ig1.current);
    const V Ig1k = Lanes::load<V> (ig1.dCathode);
    const V Ip2 = Lanes::load<V> (ip2.current);
    const V Ip2g = Lanes::load<V> (ip2.dGrid);
    const V Ip2k = Lanes::load<V> (ip2.dCathode);
    const V Ip2p = Lanes::load<V> (ip2.dPlate);
    const V Ig2 = Lanes::load<V> (ig2.current);
    const V Ig2g = Lanes::load<V> (ig2.dGrid);
    const V Ig2k = Lanes::load<V> (ig2.dCathode);

    // The linear nodes.
    const V n1 = (k.gA * o1 + k.gB * n2 - k.h[capSeries1] + k.h[capSeries2]) * k.inverseSum;
    const V lk2 = (k.g[capCathode2] * k2 - k.h[capCathode2]) * k.inverseCathodeLoad;
    const V out2 = (k.g[capCoupling2] * p2 - k.h[capCoupling2]) * k.inverseCouplingLoad;

    // Capacitor currents in their reference directions.
    const V iGridPlate1 = k.g[capGridPlate1] * (inputs - p1) - k.h[capGridPlate1];
    const V iPlate1 = k.g[capPlate1] * p1 - k.h[capPlate1];
    const V iCoupling1 = k.g[capCoupling1] * (p1 - o1) - k.h[capCoupling1];
    const V iCathode1 = k.g[capCathode1] * k1 - k.h[capCathode1];
    const V iSeries1 = k.g[capSeries1] * (o1 - n1) - k.h[capSeries1];
    const V iSeries2 = k.g[capSeries2] * (n1 - n2) - k.h[capSeries2];
    const V iGridPlate2 = k.g[capGridPlate2] * (g2 - p2) - k.h[capGridPlate2];
    const V iPlate2 = k.g[capPlate2] * p2 - k.h[capPlate2];

    // Currents into each node minus currents out.
    f[0] = c[plateR1] * (c[supply1] - p1) + iGridPlate1 - Ip1 - iPlate1 - iCoupling1 - c[couplingR1] * (p1 - o1);
    f[1] = Ip1 + Ig1 - c[cathodeR1] * k1 - iCathode1;
    f[2] = iCoupling1 + c[couplingR1] * (p1 - o1) - c[seriesR1] * (o1 - n1) - iSeries1;
    f[3] = c[seriesR2] * (n1 - n2) + iSeries2 - c[shuntR1] * n2 - c[gridR2] * (n2 - g2);
    f[4] = c[gridR2] * (n2 - g2) - c[shuntR2] * g2 - iGridPlate2 - Ig2;
    f[5] = c[plateR2] * (c[supply2] - p2) + iGridPlate2 - Ip2 - iPlate2 - c[loadR2] * out2;
    f[6] = Ip2 + Ig2 - c[cathodeR2] * k2 - c[cathodeLoadR2] * lk2;

    for (auto& row : j)
        for (auto& e : row)
            e = V {};
    const V coupling1 = k.g[capCoupling1] + c[couplingR1];
    j[0][0] = -c[plateR1] - k.g[capGridPlate1] - Ip1p - k.g[capPlate1] - coupling1;
    j[0][1] = -Ip1k;
    j[0][2] = coupling1;

    j[1][0] = Ip1p;
    j[1][1] = Ip1k + Ig1k - c[cathodeR1] - k.g[capCathode1];

    j[2][0] = coupling1;
    j[2][2] = -coupling1 - k.seriesCoupling;
    j[2][3] = k.seriesCoupling;

    j[3][2] = k.seriesCoupling;
    j[3][3] = -k.seriesCoupling - c[shuntR1] - c[gridR2];
    j[3][4] = c[gridR2];

    j[4][3] = c[gridR2];
    j[4][4] = -c[gridR2] - c[shuntR2] - k.g[capGridPlate2] - Ig2g;
    j[4][5] = k.g[capGridPlate2];
    j[4][6] = -Ig2k;

    j[5][4] = k.g[capGridPlate2] - Ip2g;
    j[5][5] = -c[plateR2] - k.g[capGridPlate2] - Ip2p - k.g[capPlate2] - k.couplingSlope;
    j[5][6] = -Ip2k;

    j[6][4] = Ip2g + Ig2g;
    j[6][5] = Ip2p;
    j[6][6] = Ip2k + Ig2k - c[cathodeR2] - k.cathodeSlope;
}

//==============================================================================
bool Solver::solve (double input) noexcept
{
    readControls();
    prepareCompanions();
    laneInputs[0] = input;
    inputs = laneInputs;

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
