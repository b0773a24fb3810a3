#pragma once

#include "dsp/toolkit/devices/TriodeModels.h"
#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/common/ElementGlide.h"
#include "models/nightmare/CircuitElements.h"
#include "models/nightmare/NodalCircuitState.h"

#include <cstdint>

namespace Ferrox
{

/** Second block of the clean channel: the second triode with its plate
    network, the volume pot and a cathode follower. The input is the second
    grid (the first block's result); the result is the follower's cathode.
    Solved per sample by damped Newton iteration.

    The volume pot is set from any thread and taken up at the next block
    (refreshElements), where a new position glides in over that block: a
    volume wiper that jumps would click. */
class DriftwoodPurpleNightmareCleanStage2
{
public:
    enum Node
    {
        p2, // plate of triode 2
        k2, // its cathode
        c2, // after the plate coupling capacitor
        vt, // top of the volume pot
        vw, // volume wiper
        g3, // grid of the cathode follower
        k3, // the follower's cathode (the output)
        o3, // after the follower's coupling capacitor
        numNodes
    };

    static constexpr double operatingPoint[numNodes] = { 244.11860525229974, 2.049865105456785, 2.623533e-10,
        1.850611e-10, 4.591321e-11, 190.4999999998021, 191.4935004452138, -5.407126e-12 };

    explicit DriftwoodPurpleNightmareCleanStage2 (float sampleRate);

    /** Any thread. */
    void setVolumePot (double upperOhms, double lowerOhms) noexcept;

    //==========================================================================
    // Audio thread.

    void setSampleRate (float rate) noexcept;
    /** Takes up the pot set since the last call; a pot that moved reaches its
        new position over the next rampLength samples (at once for 1 or
        less). */
    void refreshElements (int rampLength = 1) noexcept;
    /** For a start afresh: the next refreshElements takes every element at
        once, whatever glide ran. */
    void restartElements() noexcept { elements.restart(); }
    void resetToOperatingPoint() noexcept;

    /** One sample: returns the follower's cathode voltage. A failed solve
        returns the circuit to its operating point and yields that point's
        voltage. */
    double solve (double input) noexcept;

    const double* getSolution() const noexcept { return solution; }

    std::int64_t getIterationCount() const noexcept { return circuit.getIterationCount(); }
    std::int64_t getSampleCount() const noexcept { return circuit.getSampleCount(); }

    /** The largest current balance error (A) of any node at the operating
        point with the input at the first block's rest voltage. */
    double getOperatingPointResidual() noexcept;

    static constexpr int outputIndex = k3;

private:
    enum NetworkNode
    {
        nP2,
        nK2,
        nVt,
        nG3,
        nK3,
        nC2,
        nVw,
        nO3,
        networkNodes
    };
    static constexpr int iterated = 5;
    static constexpr int capacitors = 7;
    static constexpr int networkToNode[networkNodes] = { p2, k2, vt, g3, k3, c2, vw, o3 };

    struct System;

    void rebuild() noexcept;

    const QuadraticToLinearTriodeGridCurrentModel& grid;
    const FerroxTriodePlateCurrentModel& plate;

    SharedElement volumeUpper, volumeLower;
    ElementGlide<2, GlideLaw::resistance> elements; // in the network now, gliding to the shared values
    float sampleRate;
    float builtRate = 0.0f;

    NodalCircuitState<double, networkNodes, iterated, capacitors> circuit;
    NewtonRaphsonSolver<iterated> solver;
    double solution[numNodes] = {};
};

} // namespace Ferrox
