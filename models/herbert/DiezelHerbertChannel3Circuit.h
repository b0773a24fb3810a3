#pragma once

#include "models/herbert/DiezelHerbertNodalCircuit.h"
#include "models/herbert/DiezelHerbertTubes.h"

#include <atomic>

namespace Ferrox
{

/** The preamp circuit of channel 3: four common-cathode stages and a cathode
    follower as four chained lanes solved in lock-step (see the channel-2
    circuit for the lane scheme). Each lane is a stage with a coupling
    capacitor, one divider and a grid series resistor into the next triode;
    lane 3 is V4 direct-coupled to the follower V5, whose cathode is the
    output.

    The gain leg may be set from any thread; the circuit takes it at its next
    sample. */
class DiezelHerbertChannel3Circuit
{
public:
    static constexpr int numLanes = 4;
    static constexpr int numNodes = 9;
    static constexpr int numComponents = 22;
    static constexpr int outputNodes[numLanes] = { 4, 4, 4, 6 };
    static constexpr double restOutput = 198.5913219120992;

    DiezelHerbertChannel3Circuit();

    void prepare (float sampleRate) noexcept;
    void reset() noexcept;

    /** One sample into lane 0; returns lane 3's output node, its rest voltage
        when the sample does not converge. */
    double processSample (double input) noexcept;

    /** Conductance of lane 0's grid leg B ("Ch3 Gain"). */
    void setGainLegConductance (double conductance) noexcept;

    void setLaneComponents (int lane, const double (&record)[numComponents]) noexcept;
    void setLaneRestValues (int lane, const double (&values)[numNodes], bool alsoHistory) noexcept;

    double getNode (int lane, int node) const noexcept { return Lanes::get (network.getNode (node), lane); }
    double getRestValue (int lane, int node) const noexcept { return Lanes::get (network.getRestValue (node), lane); }
    double getComponent (int lane, int index) const noexcept { return Lanes::get (network.getComponent (index), lane); }
    double getLaneInput (int lane) const noexcept { return Lanes::get (laneInputs, lane); }
    const NewtonOutcome& getLastOutcome() const noexcept { return lastOutcome; }
    long long getIterationCount() const noexcept { return iterations; }

    struct Topology
    {
        static constexpr int numNodes = 9;
        static constexpr int numSupplies = 2;
        static constexpr int g = 9, in = 10, supplyA = 11, supplyB = 12;
        using E = HerbertNetwork::Element;
        static constexpr auto S = HerbertNetwork::Kind::supply;
        static constexpr auto R = HerbertNetwork::Kind::resistor;
        static constexpr auto C = HerbertNetwork::Kind::capacitor;
        static constexpr std::array<E, 22> elements { {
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
            { R, 3, g },
            { R, 3, 4 },
            { R, 4, g },
            { S, supplyB, supplyB },
            { R, supplyB, 5 },
            { R, 6, g },
            { C, 5, g },
            { C, 4, 5 },
            { C, 6, 7 },
            { R, 7, g },
            { C, 5, 8 },
            { R, 8, g },
        } };
        // The coupling node (2) is linear: the tube nodes' system is solved
        // alone, the lane's stage and the next triode side by side, the two
        // grids-and-plates they share through node 2 last.
        static constexpr bool reduceLinearNodes = true;
        static constexpr std::array<int, 6> iterated { 1, 5, 6, 0, 4, 2 };
        static constexpr std::array<int, 3> eliminated { 3, 7, 8 };
        static constexpr std::array<HerbertNetwork::Triode, 2> triodes { { { in, 1, 0 }, { 4, 6, 5 } } };
    };

    static constexpr int gainLegComponent = 12;

private:
    void takeControls() noexcept;
    // One build of the solve per register width, the widest with fused
    // multiply-add, and their common body.
    double processSampleNarrow (double input) noexcept;
    double processSampleWide (double input) noexcept;
    double processSampleFused (double input) noexcept;
    template <bool Fused, typename Tubes> double processLanes (double input, const Tubes& laneTubes) noexcept;

    HerbertNodalCircuit<Topology, LaneDouble4> network;
    LaneDouble4 laneInputs {};
    HerbertLaneTriodes tubes;
    std::atomic<double> gainLeg;
    NewtonOutcome lastOutcome;
    long long iterations = 0;
};

} // namespace Ferrox
