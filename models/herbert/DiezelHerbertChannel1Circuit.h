#pragma once

#include "models/common/ElementGlide.h"
#include "models/herbert/DiezelHerbertNodalCircuit.h"
#include "models/herbert/DiezelHerbertTubes.h"

#include <atomic>

namespace Ferrox
{

/** The preamp circuit of channel 1: a common-cathode stage on the input, a
    470 k / 220 p ladder with the volume leg, a second common-cathode stage and
    a cathode follower direct-coupled to its plate; the output is the
    follower's cathode. Solved sample by sample as one network of eight
    iterated and three eliminated nodes.

    The volume leg may be set from any thread; the circuit takes it at its next
    sample and glides to it over the owner's block (a volume wiper that jumps
    would click). Everything else runs on the processing thread. */
class DiezelHerbertChannel1Circuit
{
public:
    static constexpr int numNodes = 11;
    static constexpr int outputNode = 9;
    /** The output node's voltage at the rest point. */
    static constexpr double restOutput = 200.37466897755027;
    /** Conductance of the volume leg at construction (22 k). */
    static constexpr double initialVolumeLeg = 1.0 / 22000.0;

    DiezelHerbertChannel1Circuit();

    void prepare (float sampleRate) noexcept;
    /** Back to the rest point: histories at the rest values, previous input
        and capacitor currents 0; the volume leg takes its value at once. */
    void reset() noexcept;

    /** One sample: the input is the first grid's voltage; returns the output
        node's voltage, or its rest voltage when the sample does not converge
        (the circuit then returns to its rest point). */
    double processSample (double input) noexcept;

    /** Conductance of the leg from the volume node to ground. */
    void setVolumeLegConductance (double conductance) noexcept;
    /** Processing thread: the samples over which a new volume leg glides in
        (the block about to run; 1, at once, until set). */
    void setGlideLength (int samples) noexcept { glideLength = samples; }

    double getNode (int node) const noexcept { return network.getNode (node); }
    double getRestValue (int node) const noexcept { return network.getRestValue (node); }
    double getComponent (int index) const noexcept { return network.getComponent (index); }
    const NewtonOutcome& getLastOutcome() const noexcept { return lastOutcome; }
    /** Newton iterations since construction (for measurements). */
    long long getIterationCount() const noexcept { return iterations; }

    struct Topology
    {
        static constexpr int numNodes = 11;
        static constexpr int numSupplies = 3;
        static constexpr int g = 11, in = 12, supply1 = 13, supply2 = 14, supply3 = 15;
        using E = HerbertNetwork::Element;
        static constexpr auto S = HerbertNetwork::Kind::supply;
        static constexpr auto R = HerbertNetwork::Kind::resistor;
        static constexpr auto C = HerbertNetwork::Kind::capacitor;
        static constexpr std::array<E, 28> elements { {
            { S, supply1, supply1 },
            { S, supply2, supply2 },
            { S, supply3, supply3 }, // 408 V each
            { R, supply1, 0 },
            { C, 0, g },
            { C, in, 0 },
            { C, 0, 2 },
            { R, 1, g },
            { C, 1, g },
            { R, 2, g },
            { R, 2, 3 },
            { C, 2, 5 },
            { C, 2, 3 },
            { R, 3, g },
            { R, 3, 4 },
            { C, 3, 4 },
            { R, 4, 5 },
            { C, 4, 5 },
            { R, 5, 6 },
            { R, 5, g },
            { C, 6, 7 },
            { R, supply2, 7 },
            { C, 7, g },
            { R, 8, g },
            { C, 8, g },
            { R, 9, g },
            { C, 9, 10 },
            { R, 10, g },
        } };
        // Elimination order: the input stage and the ladder, the second stage and the
        // follower, then node 5 between them.
        static constexpr std::array<int, 8> iterated { 1, 0, 3, 8, 9, 7, 6, 5 };
        static constexpr std::array<int, 3> eliminated { 2, 4, 10 };
        static constexpr std::array<HerbertNetwork::Triode, 3> triodes { { { in, 1, 0 }, { 6, 8, 7 },
            { 7, 9, supply3 } } };
    };

    static constexpr int volumeLegComponent = 19;

private:
    HerbertNodalCircuit<Topology, double> network;
    HerbertScalarTriodes tubes;
    std::atomic<double> volumeLeg { initialVolumeLeg };
    ElementGlide<1, GlideLaw::resistance> volume; // the leg in the network now
    int glideLength = 1;
    NewtonOutcome lastOutcome;
    long long iterations = 0;
};

} // namespace Ferrox
