#pragma once

#include "models/common/ElementGlide.h"
#include "models/herbert/DiezelHerbertNodalCircuit.h"
#include "models/herbert/DiezelHerbertTubes.h"

#include <atomic>

namespace Ferrox
{

/** The preamp circuit of channel 2: three common-cathode stages and a cathode
    follower, cut into chained lanes solved in lock-step. Each lane is one stage
    with its coupling network, loaded by the next triode; the next lane drives
    that triode again one sample later with the grid voltage the lane computed
    (rounded to single precision). Lane 0: V1 through a 1 nF coupling capacitor
    and a bridged 1 M / 100 p ladder into V2's grid; lane 1: V2 into V3's grid;
    lane 2: V3 direct-coupled to the follower V4, whose cathode is the output.
    Lane 3 repeats lane 2 with no input and is never read.

    The gain leg and the mode switch may be set from any thread; the circuit
    takes them at its next sample (the mode's three capacitors together), the
    gain leg gliding in over the owner's block (a gain wiper that jumps would
    click). */
class DiezelHerbertChannel2Circuit
{
public:
    static constexpr int numLanes = 4;
    static constexpr int numNodes = 11;
    static constexpr int numComponents = 28;
    static constexpr int outputNodes[numLanes] = { 6, 6, 8, 8 };
    static constexpr double restOutput = 198.59132191207965;

    DiezelHerbertChannel2Circuit();

    void prepare (float sampleRate) noexcept;
    /** Back to the rest point; the gain leg takes its value at once. */
    void reset() noexcept;

    /** One sample into lane 0; returns lane 2's output node (the follower's
        cathode), its rest voltage when the sample does not converge. */
    double processSample (double input) noexcept;

    /** Conductance of lane 0's grid leg B ("Ch2 Gain"). */
    void setGainLegConductance (double conductance) noexcept;
    /** Processing thread: the samples over which a new gain leg glides in
        (the block about to run; 1, at once, until set). */
    void setGlideLength (int samples) noexcept { glideLength = samples; }
    /** "Ch2 Mode": lane 0's bridging capacitor 1 uF (else 12 pF) and the
        second triode's cathode bypass 2.2 uF (else none), in lanes 0 and 1. */
    void setMode (bool on) noexcept;

    /** A lane's component record in table order: volts, ohms, farads. */
    void setLaneComponents (int lane, const double (&record)[numComponents]) noexcept;
    /** A lane's rest values; with alsoHistory also both history rows, and the
        input history and capacitor currents of every lane cleared. */
    void setLaneRestValues (int lane, const double (&values)[numNodes], bool alsoHistory) noexcept;

    double getNode (int lane, int node) const noexcept { return Lanes::get (network.getNode (node), lane); }
    double getRestValue (int lane, int node) const noexcept { return Lanes::get (network.getRestValue (node), lane); }
    double getComponent (int lane, int index) const noexcept { return Lanes::get (network.getComponent (index), lane); }
    /** The input each lane gets at the next sample. */
    double getLaneInput (int lane) const noexcept { return Lanes::get (laneInputs, lane); }
    const NewtonOutcome& getLastOutcome() const noexcept { return lastOutcome; }
    long long getIterationCount() const noexcept { return iterations; }

    struct Topology
    {
        static constexpr int numNodes = 11;
        static constexpr int numSupplies = 2;
        static constexpr int g = 11, in = 12, supplyA = 13, supplyB = 14;
        using E = HerbertNetwork::Element;
        static constexpr auto S = HerbertNetwork::Kind::supply;
        static constexpr auto R = HerbertNetwork::Kind::resistor;
        static constexpr auto C = HerbertNetwork::Kind::capacitor;
        static constexpr std::array<E, 28> elements { {
            { S, supplyA, supplyA },
            { R, supplyA, 0 },
            { R, 1, g },
            { C, 0, g },
            { C, in, 0 },
            { C, 1, g },
            { C, 0, 2 },
            { R, 0, 2 },
            { R, 2, g },
            { R, 2, 3 },
            { R, 3, 4 },
            { R, 4, 5 },
            { R, 6, g },
            { R, 3, g },
            { R, 5, 6 },
            { C, 2, 3 },
            { C, 3, 4 },
            { C, 4, 5 },
            { C, 2, 5 },
            { S, supplyB, supplyB },
            { R, supplyB, 7 },
            { R, 8, g },
            { C, 7, g },
            { C, 6, 7 },
            { C, 8, 9 },
            { R, 9, g },
            { C, 7, 10 },
            { R, 10, g },
        } };
        // Elimination order: the lane's stage and its ladder, the next triode, then
        // node 5 between them.
        static constexpr std::array<int, 8> iterated { 1, 0, 2, 3, 8, 7, 6, 5 };
        static constexpr std::array<int, 3> eliminated { 4, 9, 10 };
        static constexpr std::array<HerbertNetwork::Triode, 2> triodes { { { in, 1, 0 }, { 6, 8, 7 } } };
    };

    static constexpr int gainLegComponent = 12;
    static constexpr int bridgingComponent = 18;
    static constexpr int bypassAComponent = 5;
    static constexpr int bypassBComponent = 24;

private:
    void takeControls() noexcept;
    // One build of the solve per register width, and their common body.
    double processSampleNarrow (double input) noexcept;
    double processSampleWide (double input) noexcept;
    template <typename Tubes> double processLanes (double input, const Tubes& laneTubes) noexcept;

    HerbertNodalCircuit<Topology, LaneDouble4> network;
    LaneDouble4 laneInputs {};
    HerbertLaneTriodes tubes;
    std::atomic<double> gainLeg;
    ElementGlide<1, GlideLaw::resistance> gain; // lane 0's leg in the network now
    int glideLength = 1;
    std::atomic<bool> mode { false };
    NewtonOutcome lastOutcome;
    long long iterations = 0;
};

} // namespace Ferrox
