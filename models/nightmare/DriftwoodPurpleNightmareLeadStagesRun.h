#pragma once

#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"

namespace Ferrox
{

namespace DriftwoodPurpleNightmareLeadDetail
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
    written out. red holds the injections with the leaves eliminated. The
    builds without fused multiply-add; newtonStepFused is the fused one. */
template <bool WideRoot, typename Coefficients, typename Plate, typename Grid>
inline Iterated newtonStep (const Coefficients& c, const Plate& plate, const Grid& grid, const LaneDouble4& in,
    const Iterated& red, const Iterated& x) noexcept
{
    using V = LaneDouble4;
    using A = Lanes::Arithmetic<false>;

    // Each tube's laws and then what the step takes of them, tube A before
    // tube B, so that few values are live at once.
    const V hA = 1.0 / plate.kneeDenominator (x.kA, x.pA);
    const V hB = 1.0 / plate.kneeDenominator (x.kB, x.pB);

    V ipA, dpgA, dpkA, dppA, igA, dggA, dgkA, dgpA;
    plate.template evaluate<WideRoot> (in, x.kA, x.pA, hA, ipA, dpgA, dpkA, dppA);
    grid.template evaluate<false> (in, x.kA, x.pA, igA, dggA, dgkA, dgpA);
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
    plate.template evaluate<WideRoot> (x.gB, x.kB, x.pB, hB, ipB, dpgB, dpkB, dppB);
    grid.template evaluate<false> (x.gB, x.kB, x.pB, igB, dggB, dgkB, dgpB);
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
    const V inverseK = 1.0 / aKK;
    const V inverseB = 1.0 / bBB;
    const V inverseC = 1.0 / aCC;
    d.kA = A::subMul (rK * inverseK, aKP * inverseK, d.pA);
    d.pB = A::subMul (sB * inverseB, bBG * inverseB, d.gB);
    d.kB = A::subMul (A::subMul (rC * inverseC, aCG * inverseC, d.gB), aCB * inverseC, d.pB);
    const V u1 = A::subMul (r1, c.y1P, d.pA);
    const V u2 = A::subMul (r2, c.y2G, d.gB);
    d.x1 = A::mulAdd (c.m11, u1, c.m12 * u2);
    d.x2 = A::mulAdd (c.m21, u1, c.m22 * u2);
    return d;
}

/** newtonStep's fused build, formed for a short chain from the estimate to
    the step: each tube's current and slopes are one product after its root,
    the Jacobian entries take the laws' own relations (the grid current does
    not depend on the plate, each law's cathode slope is minus the sum of its
    others) instead of sums with zero and negations, and every unknown is a
    value known before the last division plus one product with its result. */
template <typename Coefficients, typename Plate, typename Grid>
inline Iterated newtonStepFused (const Coefficients& c, const Plate& plate, const Grid& grid, const LaneDouble4& in,
    const Iterated& red, const Iterated& x) noexcept
{
    using V = LaneDouble4;
    using A = Lanes::Arithmetic<true>;

    // One division for both knees.
    const V denominatorA = plate.kneeDenominator (x.kA, x.pA);
    const V denominatorB = plate.kneeDenominator (x.kB, x.pB);
    const V inverseKnees = 1.0 / (denominatorA * denominatorB);
    const auto lawA = plate.rootFactorsFused (in, x.kA, x.pA, denominatorB * inverseKnees);
    const auto lawB = plate.rootFactorsFused (x.gB, x.kB, x.pB, denominatorA * inverseKnees);
    // The grid currents and their slopes (to the grid; to the cathode minus
    // that, to the plate none).
    V igA, gridA, igB, gridB, unused1, unused2;
    grid.template evaluate<true> (in, x.kA, x.pA, igA, gridA, unused1, unused2);
    grid.template evaluate<true> (x.gB, x.kB, x.pB, igB, gridB, unused1, unused2);

    // The residuals' parts without the plate currents; x1 and x2, eliminated
    // once per build, leave their share in those of pA and gB.
    const V r1 = A::mulAdd (c.y12, x.x2, A::mulAdd (c.y11, x.x1, c.y1P * x.pA)) - red.x1;
    const V r2 = A::mulAdd (c.y2G, x.gB, A::mulAdd (c.y22, x.x2, c.y21 * x.x1)) - red.x2;
    const V linearK = A::mulSub (c.yKK, x.kA, red.kA) - igA;
    const V linearP = (A::mulAdd (c.yPP, x.pA, c.yP1 * x.x1) - red.pA) - A::mulAdd (c.qP1, r1, c.qP2 * r2);
    const V rGs = ((A::mulAdd (c.yGB, x.pB, A::mulAdd (c.yGG, x.gB, c.yG2 * x.x2)) - red.gB) + igB)
        - A::mulAdd (c.qG1, r1, c.qG2 * r2);
    const V linearB = A::mulSub (c.yBB, x.pB, A::subMul (red.pB, c.yBG, x.gB));
    const V linearC = A::mulSub (c.yCC, x.kB, red.kB) - igB;

    // The plate currents and their slopes to the grid (mutual), to the plate
    // and to both (minus the slope to the cathode).
    const V ipA = lawA.root * lawA.current;
    const V plateA = lawA.root * lawA.plate;
    const V bothA = lawA.root * (lawA.grid + lawA.plate);
    const V ipB = lawB.root * lawB.current;
    const V mutualB = lawB.root * lawB.grid;
    const V plateB = lawB.root * lawB.plate;
    const V bothB = lawB.root * (lawB.grid + lawB.plate);
    const V gridToCathodeB = gridB + mutualB;

    const V rK = linearK - ipA;
    const V rPs = linearP + ipA;
    const V rB = linearB + ipB;
    const V rC = linearC - ipB;

    // The Jacobian's rows (nodes kA, pA; gB, pB, kB), the couplings through
    // x1 and x2 in those of pA and gB: kA (yKK + gridA + bothA, -plateA),
    // pA (-bothA, yPP + plateA); gB (yGG + gridB, yGB, -gridB), pB (yBG +
    // mutualB, yBB + plateB, -bothB), kB (-(gridB + mutualB), -plateB, yCC +
    // gridB + bothB). kA is eliminated into pA, kB into gB and pB, pB into
    // gB, each row scaled by the pivot instead of divided.
    const V aKK = (c.yKK + gridA) + bothA;
    const V bPP = A::mulSub (aKK, c.yPPc + plateA, bothA * plateA);
    const V bPG = aKK * c.cPG;
    const V sP = A::mulAdd (aKK, rPs, bothA * rK);

    const V aCC = (c.yCC + gridB) + bothB;
    const V bBG = A::mulSub (aCC, c.yBG + mutualB, bothB * gridToCathodeB);
    const V bBB = A::mulSub (aCC, c.yBB + plateB, bothB * plateB);
    const V tB = A::mulAdd (aCC, rB, bothB * rC);
    const V bGG = A::mulSub (aCC, c.yGGc + gridB, gridB * gridToCathodeB);
    const V bGB = A::mulSub (aCC, c.yGB, gridB * plateB);
    const V bGP = aCC * c.cGP;
    const V tGs = A::mulAdd (aCC, rGs, gridB * rC);
    const V eGG = A::mulSub (bBB, bGG, bGB * bBG);
    const V eGP = bBB * bGP;
    const V tG = A::mulSub (bBB, tGs, bGB * tB);

    // pA and gB from their two rows.
    const V det = A::mulSub (bPP, eGG, bPG * eGP);
    const V numeratorA = A::mulAdd (sP, eGG, bPG * tG);
    const V numeratorG = A::mulAdd (bPP, tG, eGP * sP);

    // The pivots' reciprocals, each its own division: they run beside the
    // elimination, where a shared one would lengthen the chain to the step.
    const V inverseK = 1.0 / aKK;
    const V inverseC = 1.0 / aCC;
    const V inverseB = 1.0 / bBB;

    // Back substitution, each step a value plus a product with 1 / det:
    // dkA = (rK + plateA dpA) / aKK, dpB = (tB - bBG dgB) / bBB, dkB = (rC +
    // gridToCathodeB dgB + plateB dpB) / aCC.
    const V kA0 = rK * inverseK;
    const V kA1 = (plateA * inverseK) * numeratorA;
    const V pB0 = tB * inverseB;
    const V pB1 = (bBG * inverseB) * numeratorG;
    const V kBgB = gridToCathodeB * inverseC;
    const V kBpB = plateB * inverseC;
    const V kB0 = A::mulAdd (kBpB, pB0, rC * inverseC);
    const V kB1 = A::subMul (kBgB * numeratorG, kBpB, pB1);

    const V inverseDet = 1.0 / det;
    Iterated d;
    d.pA = numeratorA * inverseDet;
    d.gB = numeratorG * inverseDet;
    d.kA = A::mulAdd (kA1, inverseDet, kA0);
    d.pB = A::subMul (pB0, pB1, inverseDet);
    d.kB = A::mulAdd (kB1, inverseDet, kB0);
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
} // namespace DriftwoodPurpleNightmareLeadDetail

/* One sample is the nodal solve of the network with the companion sources of
   the previous sample: the capacitors' history currents are injected, the
   leaves eliminated, the iterated nodes solved by damped Newton (passes of
   10, 19 and 37 iterations from the prediction, then from the previous
   sample), the leaves evaluated and the histories moved on. A run holds one
   record's state in locals over a block; the sample is cut into begin,
   Newton steps and finish so that a lane kernel can share the loop with
   other work (the preamp's with the boost), and the caller holds the Newton
   state so that it stays in registers. */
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
    static constexpr LaneMask4 laneMasks[numLanes]
        = { { -1, 0, 0, 0 }, { 0, -1, 0, 0 }, { 0, 0, -1, 0 }, { 0, 0, 0, -1 } };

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
    DriftwoodPurpleNightmareLeadDetail::Iterated red;

    /** Where the Newton loop of a sample stands: held by the caller, apart
        from the record's state, so that it stays in registers. */
    struct Newton
    {
        DriftwoodPurpleNightmareLeadDetail::Iterated x;
        V stepFactor;
        int step, limit, iterations;
        bool damped, converged;
    };

    Run (DriftwoodPurpleNightmareLeadStages& s, int last) noexcept
        : stages (s)
        , c (s.coefficients)
        , tolerance (Lanes::broadcast<V> (static_cast<double> (s.schedule.tolerance)))
        , damp (Lanes::broadcast<V> (DriftwoodPurpleNightmareLeadDetail::damping))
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
        asm volatile("" : "+r"(elements), "+r"(plateLaw), "+r"(gridLaw));

        DriftwoodPurpleNightmareLeadDetail::Iterated& x = s.x;
        DriftwoodPurpleNightmareLeadDetail::Iterated d;
        if constexpr (Fused)
            d = DriftwoodPurpleNightmareLeadDetail::newtonStepFused (*elements, *plateLaw, *gridLaw, in, red, x);
        else
            d = DriftwoodPurpleNightmareLeadDetail::newtonStep<WideRoot> (*elements, *plateLaw, *gridLaw, in, red, x);
        if (!s.damped)
            x = { x.kA - d.kA, x.pA - d.pA, x.x1 - d.x1, x.x2 - d.x2, x.gB - d.gB, x.pB - d.pB, x.kB - d.kB };
        else
        {
            const V& f = s.stepFactor;
            x = { A::subMul (x.kA, f, d.kA), A::subMul (x.pA, f, d.pA), A::subMul (x.x1, f, d.x1),
                A::subMul (x.x2, f, d.x2), A::subMul (x.gB, f, d.gB), A::subMul (x.pB, f, d.pB),
                A::subMul (x.kB, f, d.kB) };
        }
        s.converged = DriftwoodPurpleNightmareLeadDetail::within (d, tolerance);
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
        const DriftwoodPurpleNightmareLeadDetail::Iterated& x = s.x;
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

} // namespace Ferrox
