#pragma once

#include "dsp/toolkit/devices/VectorizedTriodeModels.h"
#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/nightmare/CircuitElements.h"
#include "models/nightmare/DriftwoodPurpleNightmareLeadCells.h"
#include "models/nightmare/NodalNetwork.h"

#include <cstdint>

namespace Ferrox
{

/** Four two-triode cells of the lead channel solved side by side, one per
    lane, in lock-step: one Newton iteration count and restart decision for
    all, convergence only when every lane has converged. A cell holds a gain
    triode (A) with its plate load and interstage network and the next triode
    (B) that loads it; the caller hands each lane's result to the next lane's
    input one sample later.

    Lane 0's gain pot is set from any thread and taken up at the next block
    (refreshElements). */
class DriftwoodPurpleNightmareLeadStages
{
public:
    static constexpr int numLanes = 4;

    /** Node order of a lane's solution; the input is not in it. */
    enum Node
    {
        pA,
        kA,
        x1,
        x2,
        x3,
        gB,
        pB,
        kB,
        kx,
        ox,
        numNodes
    };

    explicit DriftwoodPurpleNightmareLeadStages (float sampleRate);

    //==========================================================================
    // Set-up.

    /** The elements of one lane from a cell's 28 fields. */
    void setLaneComponents (int lane, const double (&fields)[28]) noexcept;
    /** One lane's operating point; with apply, every lane returns to its own. */
    void setLaneOperatingPoint (int lane, const double (&voltages)[numNodes], bool apply) noexcept;
    void setOutputIndex (int lane, int node) noexcept { outputIndices[lane] = node; }
    int getOutputIndex (int lane) const noexcept { return outputIndices[lane]; }

    /** Lane 0's gain pot (its fields 11 and 12); any thread. */
    void setGainPot (double upperOhms, double lowerOhms) noexcept;

    //==========================================================================
    // Audio thread.

    void setSampleRate (float rate) noexcept;
    void refreshElements() noexcept;
    void resetToOperatingPoint() noexcept;

    /** The input of lane 1, 2 or 3 for the next solve. */
    void setLaneInput (int lane, double v) noexcept { Lanes::set (laneInput, lane, v); }

    /** Solves all lanes with this input in lane 0. A failed solve returns every
        lane to its operating point and leaves that in the solution. */
    void solve (double input) noexcept;

    /** solve() for each input sample, with the hand-over between samples:
        lanes 1 to lastLane take the previous lane's output in single
        precision. Writes lastLane's output per sample; output may be input. */
    void solveChain (const double* input, double* output, int numSamples, int lastLane) noexcept;

    /** A block's solve a sample at a time, each begun, iterated and finished
        (DriftwoodPurpleNightmareLeadStagesRun.h), for lane kernels that run
        the cells alongside other work. */
    template <bool WideRoot, bool Fused> struct Run;

    /** Node voltage of a lane after the last solve. */
    double getSolution (int lane, int node) const noexcept { return Lanes::get (solution[node], lane); }
    /** A lane's voltage at its output index. */
    double getOutput (int lane) const noexcept { return getSolution (lane, outputIndices[lane]); }
    double getOperatingPoint (int lane, int node) const noexcept { return Lanes::get (operatingPoint[node], lane); }

    std::int64_t getIterationCount() const noexcept { return iterationCount; }
    std::int64_t getSampleCount() const noexcept { return sampleCount; }

    /** The largest current balance error (A) of any node of any lane at the
        operating points, with lane inputs at the previous lane's rest
        voltage and settled capacitors. */
    double getOperatingPointResidual() noexcept;

private:
    // One build of the solve per register width (the widest with fused
    // multiply-add), and their common body.
    void solveNarrow (const double* input, double* output, int numSamples, int lastLane) noexcept;
    void solveWide (const double* input, double* output, int numSamples, int lastLane) noexcept;
    void solveFused (const double* input, double* output, int numSamples, int lastLane) noexcept;
    template <bool WideRoot, bool Fused>
    void solveLanes (const double* input, double* output, int numSamples, int lastLane) noexcept;

    // Network order: iterated nodes (a chain from kA to kB), then the leaves.
    enum NetworkNode
    {
        nKA,
        nPA,
        nX1,
        nX2,
        nGB,
        nPB,
        nKB,
        nX3,
        nKx,
        nOx,
        networkNodes
    };
    static constexpr int iterated = 7;
    static constexpr int capacitors = 12;
    static constexpr int networkToNode[networkNodes] = { kA, pA, x1, x2, gB, pB, kB, x3, kx, ox };
    static constexpr int nodeToNetwork[numNodes] = { nPA, nKA, nX1, nX2, nX3, nGB, nPB, nKB, nKx, nOx };

    /** What one sample needs of the built network, written out for this
        topology: the entries of the chain, the injections, the capacitors in
        the order they were built and the eliminated leaves. */
    struct Coefficients
    {
        LaneDouble4 yKK, yPP, yP1, y1P, y11, y12, y21, y22, y2G, yG2, yGG, yGB, yBG, yBB, yCC;
        LaneDouble4 constant[networkNodes], inputGain[networkNodes];
        LaneDouble4 gc[capacitors];
        LaneDouble4 factorX2, factorGB, factorKB, factorPB; // leaf terms (x3, x3, kx, ox)
        LaneDouble4 gX3X2, gX3GB, gKxKB, gOxPB;             // leaf rows
        LaneDouble4 inverseX3, inverseKx, inverseOx;
        // x1 and x2 eliminated: the inverse of their block, its share of the
        // residuals of pA and gB, and the couplings it leaves between them.
        LaneDouble4 m11, m12, m21, m22;
        LaneDouble4 qP1, qP2, qG1, qG2;
        LaneDouble4 cPP, cPG, cGP, cGG;
        LaneDouble4 yPPc, yGGc; // yPP - cPP, yGG - cGG
        // No supply or input reaches a node but the two plates.
        bool sourcesAtPlatesOnly;
    };

    void rebuild() noexcept;
    void evaluateTubes (const LaneDouble4& in, const LaneDouble4 (&x)[iterated], LaneDouble4 (&r)[iterated],
        LaneDouble4 (&j)[iterated][iterated]) const noexcept;

    const TVectorizedQuadraticToLinearTriodeGridCurrentModel<double, 2>& grid;
    const TVectorizedFerroxTriodePlateCurrentModelV2<double, 2>& plate;

    double fields[numLanes][28] = {};
    SharedElement gainUpper, gainLower;
    double builtGain[2] = { -1.0, -1.0 };
    float sampleRate;
    float builtRate = 0.0f;
    bool elementsChanged = true;

    NodalNetwork<LaneDouble4, networkNodes, iterated, capacitors> network;
    Coefficients coefficients;
    NewtonSchedule schedule;

    // Carried from sample to sample (network order).
    LaneDouble4 previous[networkNodes] = {};
    LaneDouble4 older[networkNodes] = {};
    LaneDouble4 history[capacitors] = {};
    LaneDouble4 previousInput {};
    std::int64_t iterationCount = 0;
    std::int64_t sampleCount = 0;

    LaneDouble4 operatingPoint[numNodes] = {};
    LaneDouble4 laneInput {};
    LaneDouble4 solution[numNodes] = {};
    int outputIndices[numLanes] = { gB, gB, gB, kB };
};

} // namespace Ferrox
