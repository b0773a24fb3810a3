#pragma once

#include "dsp/toolkit/devices/VectorizedTriodeModels.h"
#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/nightmare/CircuitElements.h"
#include "models/nightmare/DriftwoodPurpleNightmareLeadCells.h"
#include "models/nightmare/NodalCircuitState.h"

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

    /** Node voltage of a lane after the last solve. */
    double getSolution (int lane, int node) const noexcept { return Lanes::get (solution[node], lane); }
    /** A lane's voltage at its output index. */
    double getOutput (int lane) const noexcept { return getSolution (lane, outputIndices[lane]); }
    double getOperatingPoint (int lane, int node) const noexcept { return Lanes::get (operatingPoint[node], lane); }

    std::int64_t getIterationCount() const noexcept { return circuit.getIterationCount(); }
    std::int64_t getSampleCount() const noexcept { return circuit.getSampleCount(); }

    /** The largest current balance error (A) of any node of any lane at the
        operating points, with lane inputs at the previous lane's rest
        voltage and settled capacitors. */
    double getOperatingPointResidual() noexcept;

private:
    // One build of the solve per register width, and their common body.
    void solveNarrow (double input) noexcept;
    void solveWide (double input) noexcept;
    void solveLanes (double input) noexcept;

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

    struct System;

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

    NodalCircuitState<LaneDouble4, networkNodes, iterated, capacitors> circuit;
    NewtonRaphsonSolver<iterated, LaneDouble4> solver;

    LaneDouble4 operatingPoint[numNodes] = {};
    LaneDouble4 laneInput {};
    LaneDouble4 solution[numNodes] = {};
    int outputIndices[numLanes] = { gB, gB, gB, kB };
};

} // namespace Ferrox
