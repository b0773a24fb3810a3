#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"

#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

namespace
{
constexpr double damping = 0.72;

/** The iterated nodes of every lane (or their steps), in network order. */
struct Iterated
{
    LaneDouble4 kA, pA, x1, x2, gB, pB, kB;
};

/** The Newton step d = J^-1 r of all lanes at x. The iterated nodes form a
    chain kA - pA - x1 - x2 - gB with the block gB, pB, kB at its end, so
    elimination from both ends touches no zero: the step is that elimination
    written out. red holds the injections with the leaves eliminated. With
    Fused, products and their sums are rounded once. */
template <bool WideRoot, bool Fused, typename Coefficients, typename Plate, typename Grid>
inline Iterated newtonStep (const Coefficients& c, const Plate& plate, const Grid& grid, const LaneDouble4& in,
    const Iterated& red, const Iterated& x) noexcept
{
    using V = LaneDouble4;
    using A = Lanes::Arithmetic<Fused>;

    // Each tube's laws and then what the step takes of them, tube A before
    // tube B, so that few values are live at once. The fused build shares
    // one division between the two plate laws.
    V hA, hB;
    if constexpr (Fused)
    {
        const V denominatorA = plate.kneeDenominator (x.kA, x.pA);
        const V denominatorB = plate.kneeDenominator (x.kB, x.pB);
        const V inverse = 1.0 / (denominatorA * denominatorB);
        hA = denominatorB * inverse;
        hB = denominatorA * inverse;
    }
    else
    {
        hA = 1.0 / plate.kneeDenominator (x.kA, x.pA);
        hB = 1.0 / plate.kneeDenominator (x.kB, x.pB);
    }

    V ipA, dpgA, dpkA, dppA, igA, dggA, dgkA, dgpA;
    plate.template evaluate<WideRoot, Fused> (in, x.kA, x.pA, hA, ipA, dpgA, dpkA, dppA);
    grid.template evaluate<Fused> (in, x.kA, x.pA, igA, dggA, dgkA, dgpA);
    // Residuals (the elements' currents and the tubes') and Jacobian entries
    // of tube A's block (kA, pA).
    const V rK = A::mulSub (c.yKK, x.kA, red.kA) - (igA + ipA);
    const V rP = (A::mulAdd (c.yPP, x.pA, c.yP1 * x.x1) - red.pA) + ipA;
    const V aKK = c.yKK - (dgkA + dpkA);
    const V aKP = V {} - (dgpA + dppA);
    const V aPK = dpkA;
    const V aPP = c.yPP + dppA;

    const V r1 = A::mulAdd (c.y12, x.x2, A::mulAdd (c.y11, x.x1, c.y1P * x.pA)) - red.x1;
    const V r2 = A::mulAdd (c.y2G, x.gB, A::mulAdd (c.y22, x.x2, c.y21 * x.x1)) - red.x2;

    // Tube B's block (gB, pB, kB).
    V ipB, dpgB, dpkB, dppB, igB, dggB, dgkB, dgpB;
    plate.template evaluate<WideRoot, Fused> (x.gB, x.kB, x.pB, hB, ipB, dpgB, dpkB, dppB);
    grid.template evaluate<Fused> (x.gB, x.kB, x.pB, igB, dggB, dgkB, dgpB);
    const V rG = (A::mulAdd (c.yGB, x.pB, A::mulAdd (c.yGG, x.gB, c.yG2 * x.x2)) - red.gB) + igB;
    const V rB = (A::mulAdd (c.yBB, x.pB, c.yBG * x.gB) - red.pB) + ipB;
    const V rC = A::mulSub (c.yCC, x.kB, red.kB) - (igB + ipB);
    const V aGG = c.yGG + dggB;
    const V aGB = c.yGB + dgpB;
    const V aGC = dgkB;
    const V aBG = c.yBG + dpgB;
    const V aBB = c.yBB + dppB;
    const V aBC = dpkB;
    const V aCG = V {} - (dggB + dpgB);
    const V aCB = V {} - (dgpB + dppB);
    const V aCC = c.yCC - (dgkB + dpkB);

    // The rows of x1 and x2 hold no tube: eliminated once per build, they
    // leave constant couplings of pA and gB and their share of the
    // residuals.
    const V rPs = rP - A::mulAdd (c.qP1, r1, c.qP2 * r2);
    const V rGs = rG - A::mulAdd (c.qG1, r1, c.qG2 * r2);

    // Elimination from both blocks towards pA and gB at once (kA into pA;
    // kB into pB and gB, pB into gB), without divisions (each row is scaled
    // by the pivot before the one above is subtracted), so the pivots'
    // reciprocals form off the critical path.
    const V bPP = A::mulSub (aKK, aPP - c.cPP, aPK * aKP);
    const V bPG = aKK * c.cPG;
    const V sP = A::mulSub (aKK, rPs, aPK * rK);

    const V bBG = A::mulSub (aCC, aBG, aBC * aCG);
    const V bBB = A::mulSub (aCC, aBB, aBC * aCB);
    const V sB = A::mulSub (aCC, rB, aBC * rC);
    const V bGG = A::mulSub (aCC, aGG - c.cGG, aGC * aCG);
    const V bGB = A::mulSub (aCC, aGB, aGC * aCB);
    const V bGP = aCC * c.cGP;
    const V sG = A::mulSub (aCC, rGs, aGC * rC);
    const V eGG = A::mulSub (bBB, bGG, bGB * bBG);
    const V eGP = bBB * bGP;
    const V tG = A::mulSub (bBB, sG, bGB * sB);

    // pA and gB from their two rows (the couplings enter with a minus).
    Iterated d;
    const V inverseDet = 1.0 / A::mulSub (bPP, eGG, bPG * eGP);
    d.pA = A::mulAdd (sP, eGG, bPG * tG) * inverseDet;
    d.gB = A::mulAdd (bPP, tG, eGP * sP) * inverseDet;

    // Back substitution outwards, each step one product and one difference;
    // x1 and x2 from their rows.
    V inverseK, inverseB, inverseC;
    if constexpr (Fused)
    {
        // The three pivots' reciprocals from one division.
        const V kc = aKK * aCC;
        const V inverse = 1.0 / (kc * bBB);
        const V inverseKC = inverse * bBB;
        inverseB = inverse * kc;
        inverseK = inverseKC * aCC;
        inverseC = inverseKC * aKK;
    }
    else
    {
        inverseK = 1.0 / aKK;
        inverseB = 1.0 / bBB;
        inverseC = 1.0 / aCC;
    }
    d.kA = A::subMul (rK * inverseK, aKP * inverseK, d.pA);
    d.pB = A::subMul (sB * inverseB, bBG * inverseB, d.gB);
    d.kB = A::subMul (A::subMul (rC * inverseC, aCG * inverseC, d.gB), aCB * inverseC, d.pB);
    const V u1 = A::subMul (r1, c.y1P, d.pA);
    const V u2 = A::subMul (r2, c.y2G, d.gB);
    d.x1 = A::mulAdd (c.m11, u1, c.m12 * u2);
    d.x2 = A::mulAdd (c.m21, u1, c.m22 * u2);
    return d;
}

/** True when every lane's step is within the tolerance in every node; a
    step that is not a number is not. */
inline bool within (const Iterated& d, const LaneDouble4& tolerance) noexcept
{
    using Lanes::abs;
    const LaneMask4 small = ((abs (d.kA) <= tolerance) & (abs (d.pA) <= tolerance))
        & ((abs (d.x1) <= tolerance) & (abs (d.x2) <= tolerance))
        & ((abs (d.gB) <= tolerance) & (abs (d.pB) <= tolerance)) & (abs (d.kB) <= tolerance);
    return Lanes::allSet (small);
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
    c.sourcesAtPlatesOnly = true;
    for (int i = 0; i < networkNodes; ++i)
    {
        c.constant[i] = n.supplyInjection (i);
        c.inputGain[i] = n.inputConductance (i);
        if (i != nPA && i != nPB)
            for (int lane = 0; lane < numLanes; ++lane)
                c.sourcesAtPlatesOnly = c.sourcesAtPlatesOnly && c.constant[i][lane] == 0.0 && c.inputGain[i][lane] == 0.0;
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

// The four lanes run in 256-bit registers where the processor has them, with
// fused multiply-add where it has that too.
void DriftwoodPurpleNightmareLeadStages::solveChain (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    if (numSamples <= 0)
        return;
    switch (Lanes::availableKernels())
    {
    case Lanes::Kernels::fused:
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

void DriftwoodPurpleNightmareLeadStages::solveChainPair (DriftwoodPurpleNightmareLeadStages& first,
    const double* firstInput, double* firstOutput, DriftwoodPurpleNightmareLeadStages& second,
    const double* secondInput, double* secondOutput, int numSamples, int lastLane) noexcept
{
    if (numSamples <= 0)
        return;
    switch (Lanes::availableKernels())
    {
    case Lanes::Kernels::fused:
        solvePairFused (first, firstInput, firstOutput, second, secondInput, secondOutput, numSamples, lastLane);
        break;
    case Lanes::Kernels::wide:
        solvePairWide (first, firstInput, firstOutput, second, secondInput, secondOutput, numSamples, lastLane);
        break;
    case Lanes::Kernels::narrow:
        solvePairNarrow (first, firstInput, firstOutput, second, secondInput, secondOutput, numSamples, lastLane);
        break;
    }
}

/* One sample is the nodal solve of the network with the companion sources of
   the previous sample: the capacitors' history currents are injected, the
   leaves eliminated, the iterated nodes solved by damped Newton (passes of
   10, 19 and 37 iterations from the prediction, then from the previous
   sample), the leaves evaluated and the histories moved on. A run holds one
   record's state in locals over a block, and its iterate over the Newton
   loop; the sample is cut into begin, steps and finish so that two records
   can share one loop, each taking its own steps. */
template <bool WideRoot, bool Fused> struct DriftwoodPurpleNightmareLeadStages::Run
{
    using V = LaneDouble4;
    using A = Lanes::Arithmetic<Fused>;

    DriftwoodPurpleNightmareLeadStages& stages;
    const Coefficients& c;
    const V tolerance;
    const V damp;
    const int firstLimit;
    const int ceiling;
    const int lastLane;
    LaneMask4 handedOn {};
    int outputNode[numLanes];
    static constexpr LaneMask4 laneMasks[numLanes] = { { -1, 0, 0, 0 }, { 0, -1, 0, 0 }, { 0, 0, -1, 0 }, { 0, 0, 0, -1 } };

    // The last two samples' nodes; each sample writes its own over the older
    // and the two swap.
    V nodesOf[2][networkNodes];
    V hist[capacitors];
    V* prev = nodesOf[0];
    V* old = nodesOf[1];
    V prevIn, laneIn;
    std::int64_t iterations = 0;

    // The sample being solved.
    V in;
    V j[capacitors];
    V leafX3, leafKx, leafOx; // the leaves' injections
    Iterated red;

    /** Where the Newton loop of a sample stands: held by the caller, apart
        from the record's state, so that it stays in registers. */
    struct Newton
    {
        Iterated x;
        V stepFactor;
        int step, limit, iterations;
        bool damped, converged;
    };

    Run (DriftwoodPurpleNightmareLeadStages& s, int last) noexcept
        : stages (s)
        , c (s.coefficients)
        , tolerance (Lanes::broadcast<V> (static_cast<double> (s.schedule.tolerance)))
        , damp (Lanes::broadcast<V> (damping))
        , firstLimit (s.schedule.firstIterationLimit)
        , ceiling (s.schedule.limitCeiling)
        , lastLane (last)
        , prevIn (s.previousInput)
        , laneIn (s.laneInput)
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            handedOn[lane] = lane >= 1 && lane <= lastLane ? -1 : 0;
            outputNode[lane] = nodeToNetwork[s.outputIndices[lane]];
        }
        for (int i = 0; i < networkNodes; ++i)
        {
            prev[i] = s.previous[i];
            old[i] = s.older[i];
        }
        for (int k = 0; k < capacitors; ++k)
            hist[k] = s.history[k];
    }

    /** Back into the record. */
    void store() noexcept
    {
        for (int i = 0; i < networkNodes; ++i)
        {
            stages.previous[i] = prev[i];
            stages.older[i] = old[i];
            stages.solution[networkToNode[i]] = prev[i];
        }
        for (int k = 0; k < capacitors; ++k)
            stages.history[k] = hist[k];
        stages.previousInput = prevIn;
        stages.laneInput = laneIn;
        stages.iterationCount += iterations;
    }

    /** Injections and prediction for a sample with this input in lane 0. */
    Newton begin (double input) noexcept
    {
        const LaneMask4 firstLane = { -1, 0, 0, 0 };
        laneIn = firstLane ? Lanes::broadcast<V> (input) : laneIn;
        in = laneIn;

        // Injections: the supplies, the input and the capacitors' companion
        // sources, summed in the order the capacitors were built. The
        // supplies and the input reach the plates alone in these cells; the
        // other nodes start from 0, as their zero terms would give them.
        V inj[networkNodes];
        if (c.sourcesAtPlatesOnly)
        {
            for (auto& v : inj)
                v = V {};
            inj[nPA] = A::mulAdd (c.inputGain[nPA], in, c.constant[nPA]);
            inj[nPB] = A::mulAdd (c.inputGain[nPB], in, c.constant[nPB]);
        }
        else
            for (int i = 0; i < networkNodes; ++i)
                inj[i] = A::mulAdd (c.inputGain[i], in, c.constant[i]);
        j[0] = A::mulAdd (c.gc[0], prev[nPA], hist[0]);
        j[1] = A::mulAdd (c.gc[1], prevIn - prev[nPA], hist[1]);
        j[2] = A::mulAdd (c.gc[2], prev[nKA], hist[2]);
        j[3] = A::mulAdd (c.gc[3], prev[nPA] - prev[nX1], hist[3]);
        j[4] = A::mulAdd (c.gc[4], prev[nX1] - prev[nX2], hist[4]);
        j[5] = A::mulAdd (c.gc[5], prev[nX2] - prev[nX3], hist[5]);
        j[6] = A::mulAdd (c.gc[6], prev[nGB], hist[6]);
        j[7] = A::mulAdd (c.gc[7], prev[nPB], hist[7]);
        j[8] = A::mulAdd (c.gc[8], prev[nGB] - prev[nPB], hist[8]);
        j[9] = A::mulAdd (c.gc[9], prev[nKB] - prev[nKx], hist[9]);
        j[10] = A::mulAdd (c.gc[10], prev[nPB] - prev[nOx], hist[10]);
        j[11] = A::mulAdd (c.gc[11], prev[nKx], hist[11]);
        inj[nPA] = ((inj[nPA] + j[0]) - j[1]) + j[3];
        inj[nKA] = inj[nKA] + j[2];
        inj[nX1] = (inj[nX1] - j[3]) + j[4];
        inj[nX2] = (inj[nX2] - j[4]) + j[5];
        inj[nX3] = inj[nX3] - j[5];
        inj[nGB] = (inj[nGB] + j[6]) + j[8];
        inj[nPB] = ((inj[nPB] + j[7]) - j[8]) + j[10];
        inj[nKB] = inj[nKB] + j[9];
        inj[nKx] = (inj[nKx] - j[9]) + j[11];
        inj[nOx] = inj[nOx] - j[10];
        leafX3 = inj[nX3];
        leafKx = inj[nKx];
        leafOx = inj[nOx];

        red = { inj[nKA], inj[nPA], inj[nX1], A::subMul (inj[nX2], c.factorX2, inj[nX3]),
            A::subMul (inj[nGB], c.factorGB, inj[nX3]), A::subMul (inj[nPB], c.factorPB, inj[nOx]),
            A::subMul (inj[nKB], c.factorKB, inj[nKx]) };

        // From the prediction, whole steps.
        return { { 2.0 * prev[nKA] - old[nKA], 2.0 * prev[nPA] - old[nPA], 2.0 * prev[nX1] - old[nX1],
                     2.0 * prev[nX2] - old[nX2], 2.0 * prev[nGB] - old[nGB], 2.0 * prev[nPB] - old[nPB],
                     2.0 * prev[nKB] - old[nKB] },
            V {}, 0, firstLimit, 0, false, false };
    }

    /** One Newton iteration; false once the sample has converged or failed.
        A pass that ends unconverged starts the next from the previous
        sample at a smaller step factor. */
    bool iterate (Newton& s) const noexcept
    {
        // The element values and tube parameters are read where they are
        // used, inside the loop: held out of it, they would not fit the
        // registers and would be copied to the stack and back every sample.
        const Coefficients* elements = &c;
        const auto* plateLaw = &stages.plate;
        const auto* gridLaw = &stages.grid;
        asm volatile ("" : "+r"(elements), "+r"(plateLaw), "+r"(gridLaw));

        Iterated& x = s.x;
        const Iterated d = newtonStep<WideRoot, Fused> (*elements, *plateLaw, *gridLaw, in, red, x);
        if (!s.damped)
            x = { x.kA - d.kA, x.pA - d.pA, x.x1 - d.x1, x.x2 - d.x2, x.gB - d.gB, x.pB - d.pB, x.kB - d.kB };
        else
        {
            const V& f = s.stepFactor;
            x = { A::subMul (x.kA, f, d.kA), A::subMul (x.pA, f, d.pA), A::subMul (x.x1, f, d.x1),
                A::subMul (x.x2, f, d.x2), A::subMul (x.gB, f, d.gB), A::subMul (x.pB, f, d.pB),
                A::subMul (x.kB, f, d.kB) };
        }
        s.converged = within (d, tolerance);
        ++s.iterations;
        if (s.converged)
            return false;
        if (++s.step <= s.limit)
            return true;
        s.limit = s.damped ? s.limit * 2 : firstLimit * 2;
        if (s.limit >= ceiling)
            return false;
        s.stepFactor = s.damped ? s.stepFactor * damp : Lanes::broadcast<V> (1.0) * damp;
        s.damped = true;
        s.step = 0;
        x = { prev[nKA], prev[nPA], prev[nX1], prev[nX2], prev[nGB], prev[nPB], prev[nKB] };
        return true;
    }

    /** The sample's nodes and histories, or the operating point after a
        failure; returns the last lane's output and hands each lane's on. */
    double finish (const Newton& s) noexcept
    {
        const Iterated& x = s.x;
        iterations += s.iterations;
        V* const nodes = old;
        if (s.converged)
        {
            // The leaves from the iterated nodes, then the capacitor currents
            // of this sample into their histories.
            nodes[nKA] = x.kA;
            nodes[nPA] = x.pA;
            nodes[nX1] = x.x1;
            nodes[nX2] = x.x2;
            nodes[nGB] = x.gB;
            nodes[nPB] = x.pB;
            nodes[nKB] = x.kB;
            nodes[nX3] = A::subMul (A::subMul (leafX3, c.gX3X2, x.x2), c.gX3GB, x.gB) * c.inverseX3;
            nodes[nKx] = A::subMul (leafKx, c.gKxKB, x.kB) * c.inverseKx;
            nodes[nOx] = A::subMul (leafOx, c.gOxPB, x.pB) * c.inverseOx;
            hist[0] = A::mulSub (c.gc[0], nodes[nPA], j[0]);
            hist[1] = A::mulSub (c.gc[1], in - nodes[nPA], j[1]);
            hist[2] = A::mulSub (c.gc[2], nodes[nKA], j[2]);
            hist[3] = A::mulSub (c.gc[3], nodes[nPA] - nodes[nX1], j[3]);
            hist[4] = A::mulSub (c.gc[4], nodes[nX1] - nodes[nX2], j[4]);
            hist[5] = A::mulSub (c.gc[5], nodes[nX2] - nodes[nX3], j[5]);
            hist[6] = A::mulSub (c.gc[6], nodes[nGB], j[6]);
            hist[7] = A::mulSub (c.gc[7], nodes[nPB], j[7]);
            hist[8] = A::mulSub (c.gc[8], nodes[nGB] - nodes[nPB], j[8]);
            hist[9] = A::mulSub (c.gc[9], nodes[nKB] - nodes[nKx], j[9]);
            hist[10] = A::mulSub (c.gc[10], nodes[nPB] - nodes[nOx], j[10]);
            hist[11] = A::mulSub (c.gc[11], nodes[nKx], j[11]);
            prevIn = in;
        }
        else
        {
            // Every lane back to its operating point.
            for (int i = 0; i < networkNodes; ++i)
                nodes[i] = prev[i] = stages.operatingPoint[networkToNode[i]];
            for (auto& h : hist)
                h = V {};
            prevIn = V {};
            laneIn = V {};
        }
        ++stages.sampleCount;
        old = prev;
        prev = nodes;

        // Each lane's output; the next lanes take theirs in single precision.
        V out = nodes[outputNode[0]];
        for (int lane = 1; lane < numLanes; ++lane)
            out = laneMasks[lane] ? nodes[outputNode[lane]] : out;
        const V shifted = __builtin_shufflevector (Lanes::roundToSingle (out), out, 0, 0, 1, 2);
        laneIn = handedOn ? shifted : laneIn;
        return out[lastLane];
    }
};

template <bool WideRoot, bool Fused>
inline void DriftwoodPurpleNightmareLeadStages::solveLanes (
    const double* input, double* output, int numSamples, int lastLane) noexcept
{
    Run<WideRoot, Fused> run (*this, lastLane);
    for (int n = 0; n < numSamples; ++n)
    {
        auto newton = run.begin (input[n]);
        while (run.iterate (newton))
        {
        }
        output[n] = run.finish (newton);
    }
    run.store();
}

/* Two records in one loop: while both iterate, each one's step hides the
   other's latency. Each takes exactly the steps it takes alone. */
template <bool WideRoot, bool Fused>
inline void DriftwoodPurpleNightmareLeadStages::solvePairLanes (DriftwoodPurpleNightmareLeadStages& first,
    const double* firstInput, double* firstOutput, DriftwoodPurpleNightmareLeadStages& second,
    const double* secondInput, double* secondOutput, int numSamples, int lastLane) noexcept
{
    Run<WideRoot, Fused> a (first, lastLane);
    Run<WideRoot, Fused> b (second, lastLane);
    for (int n = 0; n < numSamples; ++n)
    {
        auto newtonA = a.begin (firstInput[n]);
        auto newtonB = b.begin (secondInput[n]);
        bool activeA = true, activeB = true;
        while (activeA && activeB)
        {
            activeA = a.iterate (newtonA);
            activeB = b.iterate (newtonB);
        }
        while (activeA)
            activeA = a.iterate (newtonA);
        while (activeB)
            activeB = b.iterate (newtonB);
        firstOutput[n] = a.finish (newtonA);
        secondOutput[n] = b.finish (newtonB);
    }
    a.store();
    b.store();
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

FERROX_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solvePairNarrow (
    DriftwoodPurpleNightmareLeadStages& first, const double* firstInput, double* firstOutput,
    DriftwoodPurpleNightmareLeadStages& second, const double* secondInput, double* secondOutput, int numSamples,
    int lastLane) noexcept
{
    solvePairLanes<false, false> (
        first, firstInput, firstOutput, second, secondInput, secondOutput, numSamples, lastLane);
}

FERROX_WIDE_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solvePairWide (
    DriftwoodPurpleNightmareLeadStages& first, const double* firstInput, double* firstOutput,
    DriftwoodPurpleNightmareLeadStages& second, const double* secondInput, double* secondOutput, int numSamples,
    int lastLane) noexcept
{
    solvePairLanes<true, false> (first, firstInput, firstOutput, second, secondInput, secondOutput, numSamples, lastLane);
}

FERROX_FUSED_LANE_KERNEL void DriftwoodPurpleNightmareLeadStages::solvePairFused (
    DriftwoodPurpleNightmareLeadStages& first, const double* firstInput, double* firstOutput,
    DriftwoodPurpleNightmareLeadStages& second, const double* secondInput, double* secondOutput, int numSamples,
    int lastLane) noexcept
{
    solvePairLanes<true, true> (first, firstInput, firstOutput, second, secondInput, secondOutput, numSamples, lastLane);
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
