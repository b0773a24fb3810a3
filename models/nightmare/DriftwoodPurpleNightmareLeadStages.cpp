/*
 * Simulates four two-triode stages side by side, one in each lane of a vector. Component rows and
 * the gain pot are first only stored; refreshElements turns them into a linear network and a set
 * of precomputed coefficients. solveChain then picks the kernel for the processor, and a Run
 * object carries the samples through begin, iterate and finish. New components therefore need a
 * refreshElements before they take effect, and new operating points need a reset.
 */
#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"

#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"
#include "models/nightmare/DriftwoodPurpleNightmareLeadStagesRun.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

DriftwoodPurpleNightmareLeadStages::DriftwoodPurpleNightmareLeadStages (float rate)
    : grid (getDriftwoodPurpleNightmareDevices().vectorizedGrid)
    , plate (getDriftwoodPurpleNightmareDevices().vectorizedPlate)
    , gainUpper (conductanceOf (450000.0))
    , gainLower (conductanceOf (50000.0))
    , sampleRate (rate)
{
    // Gives every lane the same starting cell. It also sets elementsChanged, so the
    // refreshElements below is sure to build the network.
    for (int lane = 0; lane < numLanes; ++lane)
        setLaneComponents (lane, DriftwoodPurpleNightmareLeadCells::cellM1_1.fields);
    refreshElements();
}

void DriftwoodPurpleNightmareLeadStages::setLaneComponents (int lane, const double (&row)[28]) noexcept
{
    std::copy (row, row + 28, fields[lane]);
    if (lane == 0)
    {
        // Lane 0 holds the adjustable gain pot, so loading its row also moves the pot to that
        // row's setting. Without this, rebuild would keep the old pot values in place of fields 11
        // and 12.
        gainUpper.set (conductanceOf (row[11]));
        gainLower.set (conductanceOf (row[12]));
    }
    elementsChanged = true;
}

// With apply false a caller can fill several lanes first and reset once at the end. The reset
// restarts all lanes, not just the one given here.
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
    // Exact comparison is enough, since the built values are plain copies of what was read. An
    // unchanged call costs no rebuild.
    if (!elementsChanged && builtRate == sampleRate && upper == builtGain[0] && lower == builtGain[1])
        return;
    // Latched before rebuild, which reads these copies and not the shared values, so a pot moved
    // meanwhile is noticed at the next call.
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
    // Only lane 0 follows the pot; the other lanes keep the resistances of their own rows.
    Lanes::set (gainUpperG, 0, builtGain[0]);
    Lanes::set (gainLowerG, 0, builtGain[1]);

    const double fs = sampleRate;
    auto& n = network;
    constexpr int gnd = decltype (network)::ground;
    constexpr int in = decltype (network)::input;

    n.clear();
    // The rows store a supply's voltage before its resistor, here fields 0 and 1 and below 17 and
    // 18, while addSupply takes the conductance first.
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

    // The values one sample reads, formed as the network formed them.
    auto& c = coefficients;
    auto y = [&n] (int i, int j) { return n.jacobian (i, j); };
    c.yKK = y (nKA, nKA);
    c.yPP = y (nPA, nPA);
    c.yP1 = y (nPA, nX1);
    c.y1P = y (nX1, nPA);
    c.y11 = y (nX1, nX1);
    c.y12 = y (nX1, nX2);
    c.y21 = y (nX2, nX1);
    c.y22 = y (nX2, nX2);
    c.y2G = y (nX2, nGB);
    c.yG2 = y (nGB, nX2);
    c.yGG = y (nGB, nGB);
    c.yGB = y (nGB, nPB);
    c.yBG = y (nPB, nGB);
    c.yBB = y (nPB, nPB);
    c.yCC = y (nKB, nKB);
    // Stays true only if no node but the two plates has a supply injection or an input conductance
    // in any lane. The elements above meet this: both supplies feed plates, and the input reaches
    // nPA alone through its capacitor. It is tested, not assumed, so a source added at another
    // node turns it false.
    c.sourcesAtPlatesOnly = true;
    for (int i = 0; i < networkNodes; ++i)
    {
        c.constant[i] = n.supplyInjection (i);
        c.inputGain[i] = n.inputConductance (i);
        if (i != nPA && i != nPB)
            for (int lane = 0; lane < numLanes; ++lane)
                c.sourcesAtPlatesOnly
                    = c.sourcesAtPlatesOnly && c.constant[i][lane] == 0.0 && c.inputGain[i][lane] == 0.0;
    }
    for (int k = 0; k < capacitors; ++k)
        c.gc[k] = n.capacitorConductance (k);
    // nX3, nKx and nOx are leaves outside the iteration. Each factor is the coupling to a leaf
    // times the inverse of the leaf's own entry, which is what elimination needs to carry a source
    // at the leaf into its neighbour's row. nX3 lies between nX2 and nGB and so has two factors.
    c.factorX2 = n.entry (nX2, nX3) * n.leafInverseOf (nX3);
    c.factorGB = n.entry (nGB, nX3) * n.leafInverseOf (nX3);
    c.factorKB = n.entry (nKB, nKx) * n.leafInverseOf (nKx);
    c.factorPB = n.entry (nPB, nOx) * n.leafInverseOf (nOx);
    c.gX3X2 = n.entry (nX3, nX2);
    c.gX3GB = n.entry (nX3, nGB);
    c.gKxKB = n.entry (nKx, nKB);
    c.gOxPB = n.entry (nOx, nPB);
    c.inverseX3 = n.leafInverseOf (nX3);
    c.inverseKx = n.leafInverseOf (nKx);
    c.inverseOx = n.leafInverseOf (nOx);

    // x1 and x2 eliminated: M = [y11 y12; y21 y22], its inverse, and what
    // its rows leave in the rows of pA and gB.
    const LaneDouble4 inverseDetM = 1.0 / (c.y11 * c.y22 - c.y12 * c.y21);
    // No tube current reaches x1 or x2, so this inverse holds until the next rebuild and need not
    // be formed in each iteration. For example y11 = 3, y22 = 2 and y12 = y21 = -1 give a
    // determinant of 5 and the inverse [0.4 0.2; 0.2 0.6].
    c.m11 = c.y22 * inverseDetM;
    c.m12 = (LaneDouble4 {} - c.y12) * inverseDetM;
    c.m21 = (LaneDouble4 {} - c.y21) * inverseDetM;
    c.m22 = c.y11 * inverseDetM;
    // Row pA touches only x1 and so takes the first row of the inverse; row gB touches only x2 and
    // takes the second. A further element from nPA to nX2 or from nX1 to nGB would need more terms
    // here.
    c.qP1 = c.yP1 * c.m11;
    c.qP2 = c.yP1 * c.m12;
    c.qG1 = c.yG2 * c.m21;
    c.qG2 = c.yG2 * c.m22;
    c.cPP = c.qP1 * c.y1P;
    // cPG and cGP couple pA and gB, which have no direct element between them; the link arises
    // from the elimination.
    c.cPG = c.qP2 * c.y2G;
    c.cGP = c.qG1 * c.y1P;
    c.cGG = c.qG2 * c.y2G;
    // The diagonals without their tube derivatives, which change with the voltages and cannot be
    // included here.
    c.yPPc = c.yPP - c.cPP;
    c.yGGc = c.yGG - c.cGG;
}

void DriftwoodPurpleNightmareLeadStages::resetToOperatingPoint() noexcept
{
    // Equal previous and older voltages give the circuit no slope to start from.
    for (int i = 0; i < networkNodes; ++i)
        previous[i] = older[i] = operatingPoint[networkToNode[i]];
    for (auto& h : history)
        h = LaneDouble4 {};
    // At rest the grid of triode A is at 0 V in every lane, the same input that
    // getOperatingPointResidual assumes.
    previousInput = LaneDouble4 {};
    laneInput = LaneDouble4 {};
    for (int node = 0; node < numNodes; ++node)
        solution[node] = operatingPoint[node];
}

// Adds to r and j instead of setting them, so the linear part of the current balance has to be in
// r beforehand.
void DriftwoodPurpleNightmareLeadStages::evaluateTubes (const LaneDouble4& in, const LaneDouble4 (&x)[iterated],
    LaneDouble4 (&r)[iterated], LaneDouble4 (&j)[iterated][iterated]) const noexcept
{
    LaneDouble4 ip, dpg, dpk, dpp, ig, dgg, dgk, dgp;

    // Triode A: grid at the lane input; cathode and plate iterated.
    plate.evaluate (in, x[nKA], x[nPA], ip, dpg, dpk, dpp);
    grid.evaluate (in, x[nKA], x[nPA], ig, dgg, dgk, dgp);
    // Positive entries leave a node. Plate current leaves the plate; grid and plate current both
    // enter the cathode and are subtracted. The grid is the lane input, so it has no row and its
    // derivatives are not used.
    r[nPA] += ip;
    j[nPA][nPA] += dpp;
    j[nPA][nKA] += dpk;
    r[nKA] -= ig + ip;
    j[nKA][nKA] -= dgk + dpk;
    j[nKA][nPA] -= dgp + dpp;

    // Triode B: grid, cathode and plate iterated.
    plate.evaluate (x[nGB], x[nKB], x[nPB], ip, dpg, dpk, dpp);
    grid.evaluate (x[nGB], x[nKB], x[nPB], ig, dgg, dgk, dgp);
    // This grid is a network node, so its current loads the first triode's output, and the
    // derivatives by all three voltages enter j.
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
    // Runs a chain of one sample and drops the returned value; the state is kept as in any other
    // chain.
    double ignored;
    solveChain (&input, &ignored, 1, 0);
}

// The four lanes run in 256-bit registers where the processor has them, with
// fused multiply-add where it has that too.
void DriftwoodPurpleNightmareLeadStages::solveChain (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    // Returns before a Run is created, so an empty block leaves the state as it was.
    if (numSamples <= 0)
        return;
    switch (Lanes::availableKernels())
    {
    case Lanes::Kernels::fused:
        // The choice is made once per call, not per sample, so longer blocks spread its cost.
        solveFused (input, output, numSamples, lastLane);
        break;
    case Lanes::Kernels::wide:
        solveWide (input, output, numSamples, lastLane);
        break;
    case Lanes::Kernels::narrow:
        solveNarrow (input, output, numSamples, lastLane);
        break;
    }
}

// The common loop of the three kernels below. The flags have to suit the kernel that instantiates
// it: Fused is set only in solveFused, and WideRoot in both solveWide and solveFused.
template <bool WideRoot, bool Fused>
inline void DriftwoodPurpleNightmareLeadStages::solveLanes (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    Run<WideRoot, Fused> run (*this, lastLane);
    for (int n = 0; n < numSamples; ++n)
    {
        auto newton = run.begin (input[n]);
        // iterate does the work and reports whether another round is needed, hence the empty body.
        while (run.iterate (newton))
        {
        }
        // input[n] is handed over before output[n] is written, so both pointers may name the same
        // buffer.
        output[n] = run.finish (newton);
    }
    // Comes once, after the last sample, to write the state back to this object.
    run.store();
}

FERROX_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solveNarrow (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    solveLanes<false, false> (input, output, numSamples, lastLane);
}

FERROX_WIDE_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solveWide (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    solveLanes<true, false> (input, output, numSamples, lastLane);
}

FERROX_FUSED_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solveFused (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    solveLanes<true, true> (input, output, numSamples, lastLane);
}

double DriftwoodPurpleNightmareLeadStages::getOperatingPointResidual() noexcept
{
    LaneDouble4 op[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        op[i] = operatingPoint[networkToNode[i]];
    const LaneDouble4 settled[capacitors] = {};
    const LaneDouble4 zero {};
    // Zero capacitor currents and an unchanged input leave just the static currents.
    network.beginSample (zero, op, settled, zero);

    LaneDouble4 currents[iterated];
    LaneDouble4 ignored[iterated][iterated];
    for (int i = 0; i < iterated; ++i)
        currents[i] = network.nodeCurrent (i, op);
    LaneDouble4 x[iterated];
    // Works because the iterated nodes come first in network order.
    std::copy (op, op + iterated, x);
    evaluateTubes (zero, x, currents, ignored);

    double worst = 0.0;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        for (const auto& c : currents)
            worst = std::max (worst, std::fabs (Lanes::get (c, lane)));
        // The leaves carry no tube current, so the network's own balance is complete for them.
        for (int leaf = iterated; leaf < networkNodes; ++leaf)
            worst = std::max (worst, std::fabs (Lanes::get (network.nodeCurrent (leaf, op), lane)));
    }
    return worst;
}

} // namespace Ferrox
