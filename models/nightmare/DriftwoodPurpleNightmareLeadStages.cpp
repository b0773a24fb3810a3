#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"

#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

namespace
{
constexpr double damping = 0.72;

/** The Newton step d = J^-1 r of all lanes at x. The iterated nodes form a
    chain kA - pA - x1 - x2 - gB with the block gB, pB, kB at its end, so
    elimination from both ends touches no zero: the step is that elimination
    written out. red holds the injections with the leaves eliminated. */
template <bool WideRoot, typename Coefficients, typename Plate, typename Grid>
inline void newtonStep (const Coefficients& c, const Plate& plate, const Grid& grid, const LaneDouble4& in,
    const LaneDouble4 (&red)[7], const LaneDouble4 (&x)[7], LaneDouble4 (&d)[7]) noexcept
{
    enum
    {
        nKA,
        nPA,
        nX1,
        nX2,
        nGB,
        nPB,
        nKB
    };

    LaneDouble4 ipA, dpgA, dpkA, dppA, igA, dggA, dgkA, dgpA;
    LaneDouble4 ipB, dpgB, dpkB, dppB, igB, dggB, dgkB, dgpB;
    plate.template evaluate<WideRoot> (in, x[nKA], x[nPA], ipA, dpgA, dpkA, dppA);
    grid.evaluate (in, x[nKA], x[nPA], igA, dggA, dgkA, dgpA);
    plate.template evaluate<WideRoot> (x[nGB], x[nKB], x[nPB], ipB, dpgB, dpkB, dppB);
    grid.evaluate (x[nGB], x[nKB], x[nPB], igB, dggB, dgkB, dgpB);

    // Residuals: the elements' currents and the tubes'.
    const LaneDouble4 rK = c.yKK * x[nKA] - red[nKA] - (igA + ipA);
    const LaneDouble4 rP = c.yPP * x[nPA] + c.yP1 * x[nX1] - red[nPA] + ipA;
    const LaneDouble4 r1 = c.y1P * x[nPA] + c.y11 * x[nX1] + c.y12 * x[nX2] - red[nX1];
    const LaneDouble4 r2 = c.y21 * x[nX1] + c.y22 * x[nX2] + c.y2G * x[nGB] - red[nX2];
    const LaneDouble4 rG = c.yG2 * x[nX2] + c.yGG * x[nGB] + c.yGB * x[nPB] - red[nGB] + igB;
    const LaneDouble4 rB = c.yBG * x[nGB] + c.yBB * x[nPB] - red[nPB] + ipB;
    const LaneDouble4 rC = c.yCC * x[nKB] - red[nKB] - (igB + ipB);

    // Jacobian entries: tube A's block (kA, pA), tube B's block (gB, pB, kB).
    const LaneDouble4 aKK = c.yKK - (dgkA + dpkA);
    const LaneDouble4 aKP = LaneDouble4 {} - (dgpA + dppA);
    const LaneDouble4 aPK = dpkA;
    const LaneDouble4 aPP = c.yPP + dppA;
    const LaneDouble4 aGG = c.yGG + dggB;
    const LaneDouble4 aGB = c.yGB + dgpB;
    const LaneDouble4 aGC = dgkB;
    const LaneDouble4 aBG = c.yBG + dpgB;
    const LaneDouble4 aBB = c.yBB + dppB;
    const LaneDouble4 aBC = dpkB;
    const LaneDouble4 aCG = LaneDouble4 {} - (dggB + dpgB);
    const LaneDouble4 aCB = LaneDouble4 {} - (dgpB + dppB);
    const LaneDouble4 aCC = c.yCC - (dgkB + dpkB);

    // The rows of x1 and x2 hold no tube: eliminated once per build, they
    // leave constant couplings of pA and gB and their share of the
    // residuals.
    const LaneDouble4 rPs = rP - (c.qP1 * r1 + c.qP2 * r2);
    const LaneDouble4 rGs = rG - (c.qG1 * r1 + c.qG2 * r2);

    // Elimination from both blocks towards pA and gB at once (kA into pA;
    // kB into pB and gB, pB into gB), without divisions (each row is scaled
    // by the pivot before the one above is subtracted), so the pivots'
    // reciprocals form off the critical path.
    const LaneDouble4 bPP = aKK * (aPP - c.cPP) - aPK * aKP;
    const LaneDouble4 bPG = aKK * c.cPG;
    const LaneDouble4 sP = aKK * rPs - aPK * rK;

    const LaneDouble4 bBG = aCC * aBG - aBC * aCG;
    const LaneDouble4 bBB = aCC * aBB - aBC * aCB;
    const LaneDouble4 sB = aCC * rB - aBC * rC;
    const LaneDouble4 bGG = aCC * (aGG - c.cGG) - aGC * aCG;
    const LaneDouble4 bGB = aCC * aGB - aGC * aCB;
    const LaneDouble4 bGP = aCC * c.cGP;
    const LaneDouble4 sG = aCC * rGs - aGC * rC;
    const LaneDouble4 eGG = bBB * bGG - bGB * bBG;
    const LaneDouble4 eGP = bBB * bGP;
    const LaneDouble4 tG = bBB * sG - bGB * sB;

    // pA and gB from their two rows (the couplings enter with a minus).
    const LaneDouble4 inverseDet = 1.0 / (bPP * eGG - bPG * eGP);
    d[nPA] = (sP * eGG + bPG * tG) * inverseDet;
    d[nGB] = (bPP * tG + eGP * sP) * inverseDet;

    // Back substitution outwards, each step one product and one difference;
    // x1 and x2 from their rows.
    const LaneDouble4 inverseK = 1.0 / aKK;
    const LaneDouble4 inverseB = 1.0 / bBB;
    const LaneDouble4 inverseC = 1.0 / aCC;
    d[nKA] = rK * inverseK - (aKP * inverseK) * d[nPA];
    d[nPB] = sB * inverseB - (bBG * inverseB) * d[nGB];
    d[nKB] = (rC * inverseC - (aCG * inverseC) * d[nGB]) - (aCB * inverseC) * d[nPB];
    const LaneDouble4 u1 = r1 - c.y1P * d[nPA];
    const LaneDouble4 u2 = r2 - c.y2G * d[nGB];
    d[nX1] = c.m11 * u1 + c.m12 * u2;
    d[nX2] = c.m21 * u1 + c.m22 * u2;
}
} // namespace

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
    for (int i = 0; i < networkNodes; ++i)
    {
        c.constant[i] = n.supplyInjection (i);
        c.inputGain[i] = n.inputConductance (i);
    }
    for (int k = 0; k < capacitors; ++k)
        c.gc[k] = n.capacitorConductance (k);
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
    c.m11 = c.y22 * inverseDetM;
    c.m12 = (LaneDouble4 {} - c.y12) * inverseDetM;
    c.m21 = (LaneDouble4 {} - c.y21) * inverseDetM;
    c.m22 = c.y11 * inverseDetM;
    c.qP1 = c.yP1 * c.m11;
    c.qP2 = c.yP1 * c.m12;
    c.qG1 = c.yG2 * c.m21;
    c.qG2 = c.yG2 * c.m22;
    c.cPP = c.qP1 * c.y1P;
    c.cPG = c.qP2 * c.y2G;
    c.cGP = c.qG1 * c.y1P;
    c.cGG = c.qG2 * c.y2G;
}

void DriftwoodPurpleNightmareLeadStages::resetToOperatingPoint() noexcept
{
    for (int i = 0; i < networkNodes; ++i)
        previous[i] = older[i] = operatingPoint[networkToNode[i]];
    for (auto& h : history)
        h = LaneDouble4 {};
    previousInput = LaneDouble4 {};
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

void DriftwoodPurpleNightmareLeadStages::solve (double input) noexcept
{
    double ignored;
    solveChain (&input, &ignored, 1, 0);
}

// The four lanes run in 256-bit registers where the processor has them.
void DriftwoodPurpleNightmareLeadStages::solveChain (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    if (numSamples <= 0)
        return;
    if (Lanes::haveWideRegisters())
        solveWide (input, output, numSamples, lastLane);
    else
        solveNarrow (input, output, numSamples, lastLane);
}

FERROX_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solveNarrow (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    solveLanes<false> (input, output, numSamples, lastLane);
}

FERROX_WIDE_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solveWide (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    solveLanes<true> (input, output, numSamples, lastLane);
}

/* One sample is the nodal solve of the network with the companion sources of
   the previous sample: the capacitors' history currents are injected, the
   leaves eliminated, the iterated nodes solved by damped Newton (passes of
   10, 19 and 37 iterations from the prediction, then from the previous
   sample), the leaves evaluated and the histories moved on. The state stays
   in registers over the block. */
template <bool WideRoot>
inline void DriftwoodPurpleNightmareLeadStages::solveLanes (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    using V = LaneDouble4;
    typedef float Float4 __attribute__ ((vector_size (16)));

    const Coefficients& c = coefficients;
    const double tolerance = static_cast<double> (schedule.tolerance);
    const V zero {};
    const V damp = Lanes::broadcast<V> (damping);
    const LaneMask4 firstLane = { -1, 0, 0, 0 };
    LaneMask4 handedOn {};
    int outputNode[numLanes];
    for (int lane = 0; lane < numLanes; ++lane)
    {
        handedOn[lane] = lane >= 1 && lane <= lastLane ? -1 : 0;
        outputNode[lane] = nodeToNetwork[outputIndices[lane]];
    }

    // The last two samples' nodes; each sample writes its own over the older
    // and the two swap.
    V nodesOf[2][networkNodes], hist[capacitors];
    V* prev = nodesOf[0];
    V* old = nodesOf[1];
    for (int i = 0; i < networkNodes; ++i)
    {
        prev[i] = previous[i];
        old[i] = older[i];
    }
    for (int k = 0; k < capacitors; ++k)
        hist[k] = history[k];
    V prevIn = previousInput;
    V laneIn = laneInput;
    std::int64_t iterations = 0;

    for (int n = 0; n < numSamples; ++n)
    {
        laneIn = firstLane ? Lanes::broadcast<V> (input[n]) : laneIn;
        const V in = laneIn;

        // Injections: the supplies, the input and the capacitors' companion
        // sources, summed in the order the capacitors were built.
        V inj[networkNodes];
        for (int i = 0; i < networkNodes; ++i)
            inj[i] = c.constant[i] + c.inputGain[i] * in;
        const V j0 = c.gc[0] * (prev[nPA] - zero) + hist[0];
        const V j1 = c.gc[1] * (prevIn - prev[nPA]) + hist[1];
        const V j2 = c.gc[2] * (prev[nKA] - zero) + hist[2];
        const V j3 = c.gc[3] * (prev[nPA] - prev[nX1]) + hist[3];
        const V j4 = c.gc[4] * (prev[nX1] - prev[nX2]) + hist[4];
        const V j5 = c.gc[5] * (prev[nX2] - prev[nX3]) + hist[5];
        const V j6 = c.gc[6] * (prev[nGB] - zero) + hist[6];
        const V j7 = c.gc[7] * (prev[nPB] - zero) + hist[7];
        const V j8 = c.gc[8] * (prev[nGB] - prev[nPB]) + hist[8];
        const V j9 = c.gc[9] * (prev[nKB] - prev[nKx]) + hist[9];
        const V j10 = c.gc[10] * (prev[nPB] - prev[nOx]) + hist[10];
        const V j11 = c.gc[11] * (prev[nKx] - zero) + hist[11];
        inj[nPA] = ((inj[nPA] + j0) - j1) + j3;
        inj[nKA] = inj[nKA] + j2;
        inj[nX1] = (inj[nX1] - j3) + j4;
        inj[nX2] = (inj[nX2] - j4) + j5;
        inj[nX3] = inj[nX3] - j5;
        inj[nGB] = (inj[nGB] + j6) + j8;
        inj[nPB] = ((inj[nPB] + j7) - j8) + j10;
        inj[nKB] = inj[nKB] + j9;
        inj[nKx] = (inj[nKx] - j9) + j11;
        inj[nOx] = inj[nOx] - j10;

        V red[iterated];
        for (int i = 0; i < iterated; ++i)
            red[i] = inj[i];
        red[nX2] = red[nX2] - c.factorX2 * inj[nX3];
        red[nGB] = red[nGB] - c.factorGB * inj[nX3];
        red[nKB] = red[nKB] - c.factorKB * inj[nKx];
        red[nPB] = red[nPB] - c.factorPB * inj[nOx];

        V x[iterated];
        for (int i = 0; i < iterated; ++i)
            x[i] = 2.0 * prev[i] - old[i];
        // One Newton iteration at the given step factor; true once every
        // lane's undamped step is within the tolerance.
        auto iterate = [&] (const V* stepFactor)
        {
            V d[iterated];
            newtonStep<WideRoot> (c, plate, grid, in, red, x, d);
            LaneMask4 within = Lanes::abs (d[0]) <= tolerance;
            for (int k = 0; k < iterated; ++k)
            {
                // A full step is x - d: no product by 1 on the dependent path.
                x[k] = stepFactor == nullptr ? x[k] - d[k] : x[k] - *stepFactor * d[k];
                within &= Lanes::abs (d[k]) <= tolerance;
            }
            ++iterations;
            return (within[0] & within[1] & within[2] & within[3]) != 0;
        };

        bool converged = false;
        for (int i = 0; i <= schedule.firstIterationLimit && !converged; ++i)
            converged = iterate (nullptr);
        V stepFactor = Lanes::broadcast<V> (1.0);
        for (int limit = schedule.firstIterationLimit * 2; !converged && limit < schedule.limitCeiling; limit *= 2)
        {
            stepFactor = stepFactor * damp;
            for (int i = 0; i < iterated; ++i)
                x[i] = prev[i];
            for (int i = 0; i <= limit && !converged; ++i)
                converged = iterate (&stepFactor);
        }

        V* const nodes = old;
        if (converged)
        {
            // The leaves from the iterated nodes, then the capacitor currents
            // of this sample into their histories.
            for (int i = 0; i < iterated; ++i)
                nodes[i] = x[i];
            nodes[nX3] = ((inj[nX3] - c.gX3X2 * x[nX2]) - c.gX3GB * x[nGB]) * c.inverseX3;
            nodes[nKx] = (inj[nKx] - c.gKxKB * x[nKB]) * c.inverseKx;
            nodes[nOx] = (inj[nOx] - c.gOxPB * x[nPB]) * c.inverseOx;
            hist[0] = c.gc[0] * (nodes[nPA] - zero) - j0;
            hist[1] = c.gc[1] * (in - nodes[nPA]) - j1;
            hist[2] = c.gc[2] * (nodes[nKA] - zero) - j2;
            hist[3] = c.gc[3] * (nodes[nPA] - nodes[nX1]) - j3;
            hist[4] = c.gc[4] * (nodes[nX1] - nodes[nX2]) - j4;
            hist[5] = c.gc[5] * (nodes[nX2] - nodes[nX3]) - j5;
            hist[6] = c.gc[6] * (nodes[nGB] - zero) - j6;
            hist[7] = c.gc[7] * (nodes[nPB] - zero) - j7;
            hist[8] = c.gc[8] * (nodes[nGB] - nodes[nPB]) - j8;
            hist[9] = c.gc[9] * (nodes[nKB] - nodes[nKx]) - j9;
            hist[10] = c.gc[10] * (nodes[nPB] - nodes[nOx]) - j10;
            hist[11] = c.gc[11] * (nodes[nKx] - zero) - j11;
            prevIn = in;
        }
        else
        {
            // Every lane back to its operating point.
            for (int i = 0; i < networkNodes; ++i)
                nodes[i] = prev[i] = operatingPoint[networkToNode[i]];
            for (auto& h : hist)
                h = zero;
            prevIn = zero;
            laneIn = zero;
        }
        ++sampleCount;
        old = prev;
        prev = nodes;

        // Each lane's output; the next lanes take theirs in single precision.
        V out;
        for (int lane = 0; lane < numLanes; ++lane)
            out[lane] = nodes[outputNode[lane]][lane];
        output[n] = out[lastLane];
        const V rounded = __builtin_convertvector(__builtin_convertvector(out, Float4), V);
        const V shifted = __builtin_shufflevector (rounded, rounded, 0, 0, 1, 2);
        laneIn = handedOn ? shifted : laneIn;
    }

    for (int i = 0; i < networkNodes; ++i)
    {
        previous[i] = prev[i];
        older[i] = old[i];
        solution[networkToNode[i]] = prev[i];
    }
    for (int k = 0; k < capacitors; ++k)
        history[k] = hist[k];
    previousInput = prevIn;
    laneInput = laneIn;
    iterationCount += iterations;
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
