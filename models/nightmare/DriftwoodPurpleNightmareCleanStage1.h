#pragma once

#include "dsp/toolkit/devices/TriodeModels.h"
#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/common/ElementGlide.h"
#include "models/nightmare/CircuitElements.h"
#include "models/nightmare/NodalCircuitState.h"

#include <cstdint>

namespace Ferrox
{

/** First block of the clean channel: the first triode, the passive tone
    stack, the gain pot with its mode capacitor, and the second triode as the
    load of the gain pot. The input is the first grid; the result is the
    second grid. Solved per sample by damped Newton iteration; the cathodes
    follow their tube currents explicitly.

    The pots are set from any thread and taken up at the next block
    (refreshElements), where a new pot position glides in over that block: a
    tone-stack wiper that jumps would click. */
class DriftwoodPurpleNightmareCleanStage1
{
public:
    enum Node
    {
        p1, // plate of triode 1
        k1, // its cathode
        ts, // tone-stack input
        tt, // top of the treble pot
        tw, // treble wiper
        tb, // bottom of the treble pot
        sl, // slope-resistor node
        mb, // bottom of the bass pot
        g2, // gain wiper, grid of triode 2 (the output)
        p2, // plate of triode 2
        k2, // its cathode
        o2, // after the second coupling capacitor
        numNodes
    };

    static constexpr double operatingPoint[numNodes]
        = { 168.74709969920457, 1.466614638828678, -1.09748e-9, -7.620099e-16, 1.272083e-17, 7.842314e-17, -1.09748e-9,
              3.549127e-18, 7.463602e-16, 244.11860525240536, 2.049865105458545, 2.261146e-10 };

    explicit DriftwoodPurpleNightmareCleanStage1 (float sampleRate);

    //==========================================================================
    // Any thread.

    void setTreblePot (double upperOhms, double lowerOhms) noexcept;
    void setGainPot (double upperOhms, double lowerOhms) noexcept;
    void setBassPot (double ohms) noexcept;
    void setMidPot (double ohms) noexcept;
    void setModeCapacitor (double farads) noexcept;

    //==========================================================================
    // Audio thread.

    void setSampleRate (float rate) noexcept;
    /** Takes up the element values set since the last call; a pot that moved
        reaches its new value over the next rampLength samples (at once for 1
        or less). */
    void refreshElements (int rampLength = 1) noexcept;
    /** For a start afresh: the next refreshElements takes every element at
        once, whatever glide ran. */
    void restartElements() noexcept { elements.restart(); }
    void resetToOperatingPoint() noexcept;

    /** One sample: returns the second grid's voltage. A failed solve returns
        the circuit to its operating point and yields that point's voltage. */
    double solve (double input) noexcept;

    /** The node voltages of the last sample (the operating point after a
        failure or reset). */
    const double* getSolution() const noexcept { return solution; }
    int getOutputIndex() const noexcept { return outputIndex; }

    /** Newton iterations and samples since construction. */
    std::int64_t getIterationCount() const noexcept { return circuit.getIterationCount(); }
    std::int64_t getSampleCount() const noexcept { return circuit.getSampleCount(); }

    /** The largest current balance error (A) of any node at the operating
        point with zero input and settled capacitors. */
    double getOperatingPointResidual() noexcept;

    static constexpr int outputIndex = g2;

private:
    // Network order: the iterated nodes, then the leaves.
    enum NetworkNode
    {
        nP1,
        nTs,
        nTw,
        nTb,
        nSl,
        nG2,
        nP2,
        nTt,
        nMb,
        nO2,
        networkNodes
    };
    static constexpr int iterated = 7;
    static constexpr int capacitors = 10;
    static constexpr int networkToNode[networkNodes] = { p1, ts, tw, tb, sl, g2, p2, tt, mb, o2 };

    struct System;

    void rebuild() noexcept;

    const QuadraticToLinearTriodeGridCurrentModel& grid;
    const FerroxTriodePlateCurrentModel& plate;

    SharedElement trebleUpper, trebleLower, gainUpper, gainLower, bass, mid, modeCapacitor;
    static constexpr int numElements = 7;
    ElementGlide<numElements> elements; // in the network now, gliding to the shared values
    float sampleRate;
    float builtRate = 0.0f;

    NodalCircuitState<double, networkNodes, iterated, capacitors> circuit;
    NewtonRaphsonSolver<iterated> solver;

    // The cathodes outside the network: previous and older voltage, capacitor current.
    double cathode1[2] = {}, cathode2[2] = {};
    double cathodeHistory1 = 0.0, cathodeHistory2 = 0.0;
    double solution[numNodes] = {};
};

} // namespace Ferrox
