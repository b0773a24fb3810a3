#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"

#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

namespace
{
constexpr double damping = 0.72;

} // namespace

struct DriftwoodPurpleNightmareLeadStages::System
{
    DriftwoodPurpleNightmareLeadStages& stages;

    void startEstimate (LaneDouble4 (&x)[iterated]) noexcept { stages.circuit.predict (x); }
    void restartEstimate (LaneDouble4 (&x)[iterated]) noexcept { stages.circuit.restart (x); }

    /** The iterated nodes form a chain kA - pA - x1 - x2 - gB with the block
        gB, pB, kB at its end, so Gaussian elimination in that order touches
        no zero: the step is that elimination written out. */
    void newtonStep (const LaneDouble4 (&x)[iterated], LaneDouble4 (&d)[iterated]) noexcept
    {
        const auto& n = stages.circuit.network;
        auto y = [&n] (int i, int j) -> const LaneDouble4& { return n.jacobian (i, j); };
        auto b = [&n] (int i) -> const LaneDouble4& { return n.reducedInjectionInto (i); };

        LaneDouble4 ipA, dpgA, dpkA, dppA, igA, dggA, dgkA, dgpA;
        LaneDouble4 ipB, dpgB, dpkB, dppB, igB, dggB, dgkB, dgpB;
        stages.plate.evaluate (stages.laneInput, x[nKA], x[nPA], ipA, dpgA, dpkA, dppA);
        stages.grid.evaluate (stages.laneInput, x[nKA], x[nPA], igA, dggA, dgkA, dgpA);
        stages.plate.evaluate (x[nGB], x[nKB], x[nPB], ipB, dpgB, dpkB, dppB);
        stages.grid.evaluate (x[nGB], x[nKB], x[nPB], igB, dggB, dgkB, dgpB);

        // Residuals: the elements' currents and the tubes'.
        LaneDouble4 rK = y (nKA, nKA) * x[nKA] - b (nKA) - (igA + ipA);
        LaneDouble4 rP = y (nPA, nPA) * x[nPA] + y (nPA, nX1) * x[nX1] - b (nPA) + ipA;
        LaneDouble4 r1 = y (nX1, nPA) * x[nPA] + y (nX1, nX1) * x[nX1] + y (nX1, nX2) * x[nX2] - b (nX1);
        LaneDouble4 r2 = y (nX2, nX1) * x[nX1] + y (nX2, nX2) * x[nX2] + y (nX2, nGB) * x[nGB] - b (nX2);
        LaneDouble4 rG = y (nGB, nX2) * x[nX2] + y (nGB, nGB) * x[nGB] + y (nGB, nPB) * x[nPB] - b (nGB) + igB;
        LaneDouble4 rB = y (nPB, nGB) * x[nGB] + y (nPB, nPB) * x[nPB] - b (nPB) + ipB;
        LaneDouble4 rC = y (nKB, nKB) * x[nKB] - b (nKB) - (igB + ipB);

        // Jacobian entries on the chain.
        const LaneDouble4 aKK = y (nKA, nKA) - (dgkA + dpkA);
        const LaneDouble4 aKP = LaneDouble4 {} - (dgpA + dppA);
        const LaneDouble4 aPK = dpkA;
        LaneDouble4 aPP = y (nPA, nPA) + dppA;
        const LaneDouble4 aP1 = y (nPA, nX1);
        const LaneDouble4 a1P = y (nX1, nPA);
        LaneDouble4 a11 = y (nX1, nX1);
        const LaneDouble4 a12 = y (nX1, nX2);
        const LaneDouble4 a21 = y (nX2, nX1);
        LaneDouble4 a22 = y (nX2, nX2);
        const LaneDouble4 a2G = y (nX2, nGB);
        const LaneDouble4 aG2 = y (nGB, nX2);
        LaneDouble4 aGG = y (nGB, nGB) + dggB;
        const LaneDouble4 aGB = y (nGB, nPB) + dgpB;
        const LaneDouble4 aGC = dgkB;
        const LaneDouble4 aBG = y (nPB, nGB) + dpgB;
        LaneDouble4 aBB = y (nPB, nPB) + dppB;
        LaneDouble4 aBC = dpkB;
        LaneDouble4 aCG = LaneDouble4 {} - (dggB + dpgB);
        LaneDouble4 aCB = LaneDouble4 {} - (dgpB + dppB);
        LaneDouble4 aCC = y (nKB, nKB) - (dgkB + dpkB);

        // Forward elimination in node order without divisions (each row is
        // scaled by the pivot before the one above is subtracted), so the
        // pivots' reciprocals can be formed side by side afterwards: the
        // critical path holds multiplications only.
        aPP = aKK * aPP - aPK * aKP;
        const LaneDouble4 sP1 = aKK * aP1;
        rP = aKK * rP - aPK * rK;
        a11 = aPP * a11 - a1P * sP1;
        const LaneDouble4 s12 = aPP * a12;
        r1 = aPP * r1 - a1P * rP;
        a22 = a11 * a22 - a21 * s12;
        const LaneDouble4 s2G = a11 * a2G;
        r2 = a11 * r2 - a21 * r1;
        aGG = a22 * aGG - aG2 * s2G;
        const LaneDouble4 sGB = a22 * aGB;
        const LaneDouble4 sGC = a22 * aGC;
        rG = a22 * rG - aG2 * r2;
        aBB = aGG * aBB - aBG * sGB;
        aBC = aGG * aBC - aBG * sGC;
        rB = aGG * rB - aBG * rG;
        aCB = aGG * aCB - aCG * sGB;
        aCC = aGG * aCC - aCG * sGC;
        rC = aGG * rC - aCG * rG;
        aCC = aBB * aCC - aCB * aBC;
        rC = aBB * rC - aCB * rB;

        const LaneDouble4 inverseK = 1.0 / aKK;
        const LaneDouble4 inverseP = 1.0 / aPP;
        const LaneDouble4 inverse1 = 1.0 / a11;
        const LaneDouble4 inverse2 = 1.0 / a22;
        const LaneDouble4 inverseG = 1.0 / aGG;
        const LaneDouble4 inverseB = 1.0 / aBB;
        const LaneDouble4 inverseC = 1.0 / aCC;

        // Back substitution.
        d[nKB] = rC * inverseC;
        d[nPB] = (rB - aBC * d[nKB]) * inverseB;
        d[nGB] = (rG - sGB * d[nPB] - sGC * d[nKB]) * inverseG;
        d[nX2] = (r2 - s2G * d[nGB]) * inverse2;
        d[nX1] = (r1 - s12 * d[nX2]) * inverse1;
        d[nPA] = (rP - sP1 * d[nX1]) * inverseP;
        d[nKA] = (rK - aKP * d[nPA]) * inverseK;
    }
};

DriftwoodPurpleNightmareLeadStages::DriftwoodPurpleNightmareLeadStages (float rate)
    : grid (getDriftwoodPurpleNightmareDevices().vectorizedGrid)
    , plate (getDriftwoodPurpleNightmareDevices().vectorizedPlate)
    , gainUpper (conductanceOf (450000.0))
    , gainLower (conductanceOf (50000.0))
    , sampleRate (rate)
{
    for (int lane = 0; lane < numLanes; ++lane)
        setLaneComponents (lane, DriftwoodPurpleNightmareLeadCells::cellM1_1.fields);
    refreshElements();
}

void DriftwoodPurpleNightmareLeadStages::setLaneComponents (int lane, const double (&row)[28]) noexcept
{
    std::copy (row, row + 28, fields[lane]);
    if (lane == 0)
    {
        gainUpper.set (conductanceOf (row[11]));
        gainLower.set (conductanceOf (row[12]));
    }
    elementsChanged = true;
}

void DriftwoodPurpleNightmareLeadStages::setLaneOperatingPoint (
    int lane, const double (&voltages)[numNodes], bool apply) noexcept
{
    for (int node = 0; node < numNodes; ++node)
        Lanes::set (operatingPoint[node], lane, voltages[node]);
    if (apply)
        resetToOperatingPoint();
}

void DriftwoodPurpleNightmareLeadStages::setGainPot (double upperOhms, double lowerOhms) noexcept
{
    gainUpper.set (conductanceOf (upperOhms));
    gainLower.set (conductanceOf (lowerOhms));
}

void DriftwoodPurpleNightmareLeadStages::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    refreshElements();
}

void DriftwoodPurpleNightmareLeadStages::refreshElements() noexcept
{
    const double upper = gainUpper.get();
    const double lower = gainLower.get();
    if (!elementsChanged && builtRate == sampleRate && upper == builtGain[0] && lower == builtGain[1])
        return;
    builtGain[0] = upper;
    builtGain[1] = lower;
    builtRate = sampleRate;
    elementsChanged = false;
    rebuild();
}

void DriftwoodPurpleNightmareLeadStages::rebuild() noexcept
{
    // Field k of every lane as one vector; resistances as conductances.
    auto value = [this] (int field)
    {
        LaneDouble4 v;
        for (int lane = 0; lane < numLanes; ++lane)
            Lanes::set (v, lane, fields[lane][field]);
        return v;
    };
    auto conductance = [this] (int field)
    {
        LaneDouble4 v;
        for (int lane = 0; lane < numLanes; ++lane)
            Lanes::set (v, lane, conductanceOf (fields[lane][field]));
        return v;
    };

    LaneDouble4 gainUpperG = conductance (11);
    LaneDouble4 gainLowerG = conductance (12);
    Lanes::set (gainUpperG, 0, builtGain[0]);
    Lanes::set (gainLowerG, 0, builtGain[1]);

    const double fs = sampleRate;
    auto& n = circuit.network;
    constexpr int gnd = decltype (circuit)::Network::ground;
    constexpr int in = decltype (circuit)::Network::input;

    n.clear();
    n.addSupply (nPA, conductance (1), value (0));
    n.addConductance (nKA, gnd, conductance (2));
    n.addCapacitor (nPA, gnd, value (3), fs);
    n.addCapacitor (in, nPA, value (4), fs);
    n.addCapacitor (nKA, gnd, value (5), fs);
    n.addConductance (nPA, nX1, conductance (6));
    n.addCapacitor (nPA, nX1, value (7), fs);
    n.addConductance (nX1, gnd, conductance (8));
    n.addConductance (nX1, nX2, conductance (9));
    n.addConductance (nX2, gnd, conductance (10));
    n.addConductance (nX2, nX3, gainUpperG);
    n.addConductance (nX3, gnd, gainLowerG);
    n.addCapacitor (nX1, nX2, value (13), fs);
    n.addCapacitor (nX2, nX3, value (14), fs);
    n.addCapacitor (nGB, gnd, value (15), fs);
    n.addConductance (nX3, nGB, conductance (16));
    n.addSupply (nPB, conductance (18), value (17));
    n.addConductance (nKB, gnd, conductance (19));
    n.addCapacitor (nPB, gnd, value (20), fs);
    n.addCapacitor (nGB, nPB, value (21), fs);
    n.addCapacitor (nKB, nKx, value (22), fs);
    n.addCapacitor (nPB, nOx, value (23), fs);
    n.addConductance (nOx, gnd, conductance (24));
    n.addConductance (nKx, gnd, conductance (25));
    n.addCapacitor (nKx, gnd, value (26), fs);
    n.finish();
}

void DriftwoodPurpleNightmareLeadStages::resetToOperatingPoint() noexcept
{
    LaneDouble4 rest[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        rest[i] = operatingPoint[networkToNode[i]];
    circuit.restAt (rest);
    laneInput = LaneDouble4 {};
    for (int node = 0; node < numNodes; ++node)
        solution[node] = operatingPoint[node];
}

void DriftwoodPurpleNightmareLeadStages::evaluateTubes (const LaneDouble4& in, const LaneDouble4 (&x)[iterated],
    LaneDouble4 (&r)[iterated], LaneDouble4 (&j)[iterated][iterated]) const noexcept
{
    LaneDouble4 ip, dpg, dpk, dpp, ig, dgg, dgk, dgp;

    // Triode A: grid at the lane input; cathode and plate iterated.
    plate.evaluate (in, x[nKA], x[nPA], ip, dpg, dpk, dpp);
    grid.evaluate (in, x[nKA], x[nPA], ig, dgg, dgk, dgp);
    r[nPA] += ip;
    j[nPA][nPA] += dpp;
    j[nPA][nKA] += dpk;
    r[nKA] -= ig + ip;
    j[nKA][nKA] -= dgk + dpk;
    j[nKA][nPA] -= dgp + dpp;

    // Triode B: grid, cathode and plate iterated.
    plate.evaluate (x[nGB], x[nKB], x[nPB], ip, dpg, dpk, dpp);
    grid.evaluate (x[nGB], x[nKB], x[nPB], ig, dgg, dgk, dgp);
    r[nGB] += ig;
    j[nGB][nGB] += dgg;
    j[nGB][nKB] += dgk;
    j[nGB][nPB] += dgp;
    r[nPB] += ip;
    j[nPB][nGB] += dpg;
    j[nPB][nKB] += dpk;
    j[nPB][nPB] += dpp;
    r[nKB] -= ig + ip;
    j[nKB][nGB] -= dgg + dpg;
    j[nKB][nKB] -= dgk + dpk;
    j[nKB][nPB] -= dgp + dpp;
}

// The four lanes run in 256-bit registers where the processor has them.
void DriftwoodPurpleNightmareLeadStages::solve (double input) noexcept
{
    if (Lanes::haveWideRegisters())
        solveWide (input);
    else
        solveNarrow (input);
}

FERROX_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solveNarrow (double input) noexcept
{
    solveLanes (input);
}

FERROX_WIDE_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solveWide (double input) noexcept
{
    solveLanes (input);
}

inline void DriftwoodPurpleNightmareLeadStages::solveLanes (double input) noexcept
{
    Lanes::set (laneInput, 0, input);
    circuit.beginSample (laneInput);
    System system { *this };

    LaneDouble4 x[iterated];
    const auto outcome = solver.solve (system, x, Lanes::broadcast<LaneDouble4> (damping));
    circuit.count (outcome);

    if (!outcome.converged)
    {
        resetToOperatingPoint();
        return;
    }

    LaneDouble4 nodes[networkNodes];
    circuit.finishSample (laneInput, x, nodes);
    for (int i = 0; i < networkNodes; ++i)
        solution[networkToNode[i]] = nodes[i];
}

double DriftwoodPurpleNightmareLeadStages::getOperatingPointResidual() noexcept
{
    LaneDouble4 op[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        op[i] = operatingPoint[networkToNode[i]];
    const LaneDouble4 settled[capacitors] = {};
    const LaneDouble4 zero {};
    auto& network = circuit.network;
    network.beginSample (zero, op, settled, zero);

    LaneDouble4 currents[iterated];
    LaneDouble4 ignored[iterated][iterated];
    for (int i = 0; i < iterated; ++i)
        currents[i] = network.nodeCurrent (i, op);
    LaneDouble4 x[iterated];
    std::copy (op, op + iterated, x);
    evaluateTubes (zero, x, currents, ignored);

    double worst = 0.0;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        for (const auto& c : currents)
            worst = std::max (worst, std::fabs (Lanes::get (c, lane)));
        for (int leaf = iterated; leaf < networkNodes; ++leaf)
            worst = std::max (worst, std::fabs (Lanes::get (network.nodeCurrent (leaf, op), lane)));
    }
    return worst;
}

} // namespace Ferrox
