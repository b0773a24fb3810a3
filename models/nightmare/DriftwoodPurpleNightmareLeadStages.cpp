#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"

#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

namespace
{
constexpr double damping = 0.72;

const double* data (const LaneDouble4& v) noexcept
{
    return reinterpret_cast<const double*> (&v);
}

double* data (LaneDouble4& v) noexcept
{
    return reinterpret_cast<double*> (&v);
}
} // namespace

struct DriftwoodPurpleNightmareLeadStages::System
{
    DriftwoodPurpleNightmareLeadStages& stages;

    void startEstimate (LaneDouble4 (&x)[iterated]) noexcept
    {
        for (int i = 0; i < iterated; ++i)
            x[i] = 2.0 * stages.previous[i] - stages.older[i];
    }

    void restartEstimate (LaneDouble4 (&x)[iterated]) noexcept
    {
        for (int i = 0; i < iterated; ++i)
            x[i] = stages.previous[i];
    }

    void evaluate (
        const LaneDouble4 (&x)[iterated], LaneDouble4 (&r)[iterated], LaneDouble4 (&j)[iterated][iterated]) noexcept
    {
        const auto& net = stages.network;
        for (int row = 0; row < iterated; ++row)
        {
            r[row] = net.residual (row, x);
            for (int column = 0; column < iterated; ++column)
                j[row][column] = net.jacobian (row, column);
        }
        stages.evaluateTubes (stages.laneInput, x, r, j);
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
    auto& n = network;
    constexpr int gnd = decltype (network)::ground;
    constexpr int in = decltype (network)::input;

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
    for (int i = 0; i < networkNodes; ++i)
        previous[i] = older[i] = operatingPoint[networkToNode[i]];
    laneInput = LaneDouble4 {};
    previousInput = LaneDouble4 {};
    for (auto& h : history)
        h = LaneDouble4 {};
    for (int node = 0; node < numNodes; ++node)
        solution[node] = operatingPoint[node];
}

void DriftwoodPurpleNightmareLeadStages::evaluateTubes (const LaneDouble4& in, const LaneDouble4 (&x)[iterated],
    LaneDouble4 (&r)[iterated], LaneDouble4 (&j)[iterated][iterated]) const noexcept
{
    LaneDouble4 ip, dpg, dpk, dpp, ig, dgg, dgk, dgp;

    // Triode A: grid at the lane input; cathode and plate iterated.
    plate.evaluate (data (in), data (x[nKA]), data (x[nPA]), data (ip), data (dpg), data (dpk), data (dpp));
    grid.evaluate (data (in), data (x[nKA]), data (x[nPA]), data (ig), data (dgg), data (dgk), data (dgp));
    r[nPA] += ip;
    j[nPA][nPA] += dpp;
    j[nPA][nKA] += dpk;
    r[nKA] -= ig + ip;
    j[nKA][nKA] -= dgk + dpk;
    j[nKA][nPA] -= dgp + dpp;

    // Triode B: grid, cathode and plate iterated.
    plate.evaluate (data (x[nGB]), data (x[nKB]), data (x[nPB]), data (ip), data (dpg), data (dpk), data (dpp));
    grid.evaluate (data (x[nGB]), data (x[nKB]), data (x[nPB]), data (ig), data (dgg), data (dgk), data (dgp));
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

void DriftwoodPurpleNightmareLeadStages::solve (double input) noexcept
{
    Lanes::set (laneInput, 0, input);
    network.beginSample (laneInput, previous, history, previousInput);
    System system { *this };

    LaneDouble4 x[iterated];
    const auto outcome = solver.solve (system, x, Lanes::broadcast<LaneDouble4> (damping));
    iterationCount += outcome.iterations;
    ++sampleCount;

    if (!outcome.converged)
    {
        resetToOperatingPoint();
        return;
    }

    LaneDouble4 nodes[networkNodes];
    network.finishSample (laneInput, x, nodes, history);
    for (int i = 0; i < networkNodes; ++i)
    {
        older[i] = previous[i];
        previous[i] = nodes[i];
        solution[networkToNode[i]] = nodes[i];
    }
    previousInput = laneInput;
}

double DriftwoodPurpleNightmareLeadStages::getOperatingPointResidual() noexcept
{
    LaneDouble4 op[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        op[i] = operatingPoint[networkToNode[i]];
    const LaneDouble4 settled[capacitors] = {};
    const LaneDouble4 zero {};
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
