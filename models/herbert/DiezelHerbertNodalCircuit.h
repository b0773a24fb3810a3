#pragma once

#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"

#include <array>

namespace Ferrox
{

/** The parts of a preamp network as a circuit table lists them. */
namespace HerbertNetwork
{
enum class Kind
{
    supply,
    resistor,
    capacitor
};

/** One component: a supply (its value is the voltage of terminal a), a
    resistor (value: conductance) or a capacitor (value: capacitance) between
    terminals a and b. Terminals are the nodes 0 .. N-1, then ground (N), the
    input (N + 1) and the supplies (N + 2, ...). */
struct Element
{
    Kind kind;
    int a;
    int b;
};

struct Triode
{
    int grid, cathode, plate;
};

/** The lane results of the two laws of one triode. */
template <typename V> struct TriodeCurrents
{
    V gridCurrent, gridDg, gridDk;
    V plateCurrent, plateDg, plateDk, plateDp;
};
} // namespace HerbertNetwork

/** A triode network solved sample by sample: resistors as conductances,
    capacitors as trapezoidal companion models, triodes from their current
    laws. Nodes are iterated (the Newton unknowns) or eliminated (joined only to
    linear elements and not to each other; each follows from its current
    balance). The linear part is condensed onto the iterated nodes once per
    component set and rate.

    Topology provides numNodes, numSupplies, elements (one per component),
    iterated, eliminated and triodes. V is double (one network) or LaneDouble4
    (four networks of this topology in lock-step). Tubes evaluates the triodes:
    evaluate (grid, cathode, plate, results): arrays of one entry per triode. */
template <typename Topology, typename V> class HerbertNodalCircuit
{
public:
    static constexpr int numNodes = Topology::numNodes;
    static constexpr int numComponents = static_cast<int> (Topology::elements.size());
    static constexpr int numIterated = static_cast<int> (Topology::iterated.size());
    static constexpr int numEliminated = static_cast<int> (Topology::eliminated.size());
    static constexpr int numTriodes = static_cast<int> (Topology::triodes.size());
    static constexpr int numTerminals = numNodes + 2 + Topology::numSupplies;
    static constexpr int ground = numNodes;
    static constexpr int inputTerminal = numNodes + 1;

    static constexpr int countCapacitors()
    {
        int n = 0;
        for (const auto& e : Topology::elements)
            n += e.kind == HerbertNetwork::Kind::capacitor ? 1 : 0;
        return n;
    }
    static constexpr int numCapacitors = countCapacitors();

    HerbertNodalCircuit() = default;

    //==========================================================================
    // Set-up.

    void setSampleRate (float rate) noexcept
    {
        sampleRate = static_cast<double> (rate);
        dirty = true;
    }
    float getSampleRate() const noexcept { return static_cast<float> (sampleRate); }

    /** A component value as the network uses it: volts, siemens or farads. */
    void setComponent (int index, const V& value) noexcept
    {
        components[index] = value;
        dirty = true;
    }
    const V& getComponent (int index) const noexcept { return components[index]; }

    void setLaneComponent (int lane, int index, double value) noexcept
    {
        Lanes::set (components[index], lane, value);
        dirty = true;
    }

    void setDamping (const V& factor) noexcept { damping = factor; }
    void setSchedule (const NewtonSchedule& schedule) noexcept { solver.setSchedule (schedule); }

    void setLaneRestValue (int lane, int node, double value) noexcept { Lanes::set (rest[node], lane, value); }
    const V& getRestValue (int node) const noexcept { return rest[node]; }

    /** Both history rows and the node array at the rest values, the previous
        input and every capacitor current at 0. */
    void resetToRest() noexcept
    {
        for (int n = 0; n < numNodes; ++n)
        {
            previous[n] = rest[n];
            earlier[n] = rest[n];
            solution[n] = rest[n];
        }
        previousInput = V {};
        for (auto& i : capacitorCurrents)
            i = V {};
    }

    //==========================================================================
    // Processing.

    /** Solves one sample for this input; on convergence the histories advance
        and the node array holds the solution. Otherwise the network returns to
        its rest point (the node array holds the rest values). */
    template <typename Tubes> NewtonOutcome solve (const V& input, const Tubes& tubes) noexcept
    {
        if (dirty)
            condense();

        currentInput = input;
        formSources();

        System<Tubes> system { *this, tubes };
        V x[numIterated];
        const auto outcome = solver.solve (system, x, damping);
        if (outcome.converged)
            commit (x);
        else
            resetToRest();
        return outcome;
    }

    const V& getNode (int node) const noexcept { return solution[node]; }
    const V& getPreviousNode (int node) const noexcept { return previous[node]; }
    const V& getEarlierNode (int node) const noexcept { return earlier[node]; }
    const V& getPreviousInput() const noexcept { return previousInput; }
    const V& getCapacitorCurrent (int index) const noexcept { return capacitorCurrents[index]; }

private:
    using Kind = HerbertNetwork::Kind;

    static constexpr int positionOf (int node)
    {
        for (int i = 0; i < numIterated; ++i)
            if (Topology::iterated[i] == node)
                return i;
        return -1;
    }

    static constexpr bool isNode (int terminal) { return terminal < numNodes; }

    static constexpr bool eliminatedAreLeaves()
    {
        for (const auto& e : Topology::elements)
        {
            if (e.kind == Kind::supply)
                continue;
            bool aEliminated = false, bEliminated = false;
            for (int n : Topology::eliminated)
            {
                aEliminated = aEliminated || e.a == n;
                bEliminated = bEliminated || e.b == n;
            }
            if (aEliminated && bEliminated)
                return false;
        }
        for (const auto& t : Topology::triodes)
            for (int terminal : { t.grid, t.cathode, t.plate })
                if (isNode (terminal) && positionOf (terminal) < 0)
                    return false;
        return numIterated + numEliminated == numNodes;
    }
    static_assert (
        eliminatedAreLeaves(), "eliminated nodes must be linear leaves, and every node iterated or eliminated");

    /** Iterated position of each terminal, -1 for the others. */
    static constexpr std::array<int, numTerminals> makePositions()
    {
        std::array<int, numTerminals> p {};
        for (int t = 0; t < numTerminals; ++t)
            p[t] = isNode (t) ? positionOf (t) : -1;
        return p;
    }
    static constexpr std::array<int, numTerminals> positions = makePositions();

    /** Terminal voltages fixed for a whole sample: ground, input, supplies. */
    void setFixedTerminals (V (&v)[numTerminals], const V& input) const noexcept
    {
        v[ground] = V {};
        v[inputTerminal] = input;
        for (int c = 0; c < numComponents; ++c)
            if (Topology::elements[c].kind == Kind::supply)
                v[Topology::elements[c].a] = components[c];
    }

    /** Condenses the linear network onto the iterated nodes (the Jacobian's
        linear part and the eliminated nodes' dependence). */
    void condense() noexcept
    {
        V y[numNodes][numNodes] {};
        V fixed[numTerminals] {};
        setFixedTerminals (fixed, V {});
        for (int n = 0; n < numNodes; ++n)
        {
            constantSource[n] = V {};
            inputSource[n] = V {};
        }

        for (int c = 0; c < numComponents; ++c)
        {
            const auto& e = Topology::elements[c];
            if (e.kind == Kind::supply)
                continue;
            const V g = e.kind == Kind::capacitor ? 2.0 * components[c] * sampleRate : components[c];
            elementConductance[c] = g;
            const bool aNode = isNode (e.a), bNode = isNode (e.b);
            if (aNode)
                y[e.a][e.a] = y[e.a][e.a] + g;
            if (bNode)
                y[e.b][e.b] = y[e.b][e.b] + g;
            if (aNode && bNode)
            {
                y[e.a][e.b] = y[e.a][e.b] - g;
                y[e.b][e.a] = y[e.b][e.a] - g;
            }
            else if (aNode != bNode)
            {
                const int node = aNode ? e.a : e.b;
                const int other = aNode ? e.b : e.a;
                if (other == inputTerminal)
                    inputSource[node] = inputSource[node] + g;
                else
                    constantSource[node] = constantSource[node] + g * fixed[other];
            }
        }

        for (int i = 0; i < numIterated; ++i)
            for (int j = 0; j < numIterated; ++j)
                condensed[i][j] = y[Topology::iterated[i]][Topology::iterated[j]];

        for (int k = 0; k < numEliminated; ++k)
        {
            const int e = Topology::eliminated[k];
            inverseSelf[k] = 1.0 / y[e][e];
            for (int i = 0; i < numIterated; ++i)
                toEliminated[k][i] = y[e][Topology::iterated[i]];
        }
        for (int i = 0; i < numIterated; ++i)
            for (int k = 0; k < numEliminated; ++k)
            {
                const V f = y[Topology::iterated[i]][Topology::eliminated[k]] * inverseSelf[k];
                for (int j = 0; j < numIterated; ++j)
                    condensed[i][j] = condensed[i][j] - f * toEliminated[k][j];
            }
        dirty = false;
    }

    /** The capacitor histories and the eliminated nodes' known currents for
        this sample. */
    void formSources() noexcept
    {
        V before[numTerminals];
        setFixedTerminals (before, previousInput);
        for (int n = 0; n < numNodes; ++n)
            before[n] = previous[n];
        setFixedTerminals (terminals, currentInput);

        for (int c = 0; c < numComponents; ++c)
            if (Topology::elements[c].kind == Kind::capacitor)
            {
                const auto& e = Topology::elements[c];
                history[c] = elementConductance[c] * (before[e.a] - before[e.b]) + capacitorCurrents[capacitorSlot (c)];
            }

        for (int k = 0; k < numEliminated; ++k)
        {
            const int n = Topology::eliminated[k];
            V sum = constantSource[n] + inputSource[n] * currentInput;
            for (int c = 0; c < numComponents; ++c)
            {
                const auto& e = Topology::elements[c];
                if (e.kind != Kind::capacitor)
                    continue;
                if (e.a == n)
                    sum = sum + history[c];
                else if (e.b == n)
                    sum = sum - history[c];
            }
            eliminatedSource[k] = sum;
        }
    }

    static constexpr int capacitorSlot (int component)
    {
        int slot = 0;
        for (int c = 0; c < component; ++c)
            slot += Topology::elements[c].kind == Kind::capacitor ? 1 : 0;
        return slot;
    }

    /** Every node voltage for these iterated values. */
    void fillNodes (const V (&x)[numIterated], V (&v)[numTerminals]) const noexcept
    {
        for (int t = numNodes; t < numTerminals; ++t)
            v[t] = terminals[t];
        for (int i = 0; i < numIterated; ++i)
            v[Topology::iterated[i]] = x[i];
        for (int k = 0; k < numEliminated; ++k)
        {
            V sum = eliminatedSource[k];
            for (int i = 0; i < numIterated; ++i)
                sum = sum - toEliminated[k][i] * x[i];
            v[Topology::eliminated[k]] = sum * inverseSelf[k];
        }
    }

    template <typename Tubes> struct System
    {
        HerbertNodalCircuit& circuit;
        const Tubes& tubes;

        void startEstimate (V (&x)[numIterated]) const noexcept
        {
            for (int i = 0; i < numIterated; ++i)
            {
                const int n = Topology::iterated[i];
                x[i] = 2.0 * circuit.previous[n] - circuit.earlier[n];
            }
        }

        void restartEstimate (V (&x)[numIterated]) const noexcept
        {
            for (int i = 0; i < numIterated; ++i)
                x[i] = circuit.previous[Topology::iterated[i]];
        }

        void evaluate (const V (&x)[numIterated], V (&r)[numIterated], V (&j)[numIterated][numIterated]) const noexcept
        {
            V v[numTerminals];
            circuit.fillNodes (x, v);

            V grid[numTriodes], cathode[numTriodes], plate[numTriodes];
            for (int t = 0; t < numTriodes; ++t)
            {
                grid[t] = v[Topology::triodes[t].grid];
                cathode[t] = v[Topology::triodes[t].cathode];
                plate[t] = v[Topology::triodes[t].plate];
            }
            HerbertNetwork::TriodeCurrents<V> currents[numTriodes];
            tubes.evaluate (grid, cathode, plate, currents);

            // Residual: the currents leaving each iterated node, element by
            // element (differences first, so wires between high-voltage nodes
            // keep their precision).
            for (int i = 0; i < numIterated; ++i)
            {
                r[i] = V {};
                for (int c = 0; c < numIterated; ++c)
                    j[i][c] = circuit.condensed[i][c];
            }
            for (int c = 0; c < numComponents; ++c)
            {
                const auto& e = Topology::elements[c];
                if (e.kind == Kind::supply)
                    continue;
                V current = circuit.elementConductance[c] * (v[e.a] - v[e.b]);
                if (e.kind == Kind::capacitor)
                    current = current - circuit.history[c];
                if (positions[e.a] >= 0)
                    r[positions[e.a]] = r[positions[e.a]] + current;
                if (positions[e.b] >= 0)
                    r[positions[e.b]] = r[positions[e.b]] - current;
            }

            for (int t = 0; t < numTriodes; ++t)
            {
                const auto& tube = Topology::triodes[t];
                const auto& i = currents[t];
                const int g = positions[tube.grid];
                const int k = positions[tube.cathode];
                const int p = positions[tube.plate];
                // Grid and plate currents leave their nodes and enter the cathode.
                if (g >= 0)
                {
                    r[g] = r[g] + i.gridCurrent;
                    j[g][g] = j[g][g] + i.gridDg;
                    if (k >= 0)
                        j[g][k] = j[g][k] + i.gridDk;
                }
                if (p >= 0)
                {
                    r[p] = r[p] + i.plateCurrent;
                    j[p][p] = j[p][p] + i.plateDp;
                    if (g >= 0)
                        j[p][g] = j[p][g] + i.plateDg;
                    if (k >= 0)
                        j[p][k] = j[p][k] + i.plateDk;
                }
                if (k >= 0)
                {
                    r[k] = r[k] - i.gridCurrent - i.plateCurrent;
                    j[k][k] = j[k][k] - i.gridDk - i.plateDk;
                    if (g >= 0)
                        j[k][g] = j[k][g] - i.gridDg - i.plateDg;
                    if (p >= 0)
                        j[k][p] = j[k][p] - i.plateDp;
                }
            }
        }
    };

    void commit (const V (&x)[numIterated]) noexcept
    {
        V v[numTerminals];
        fillNodes (x, v);
        V before[numTerminals];
        setFixedTerminals (before, previousInput);
        for (int n = 0; n < numNodes; ++n)
            before[n] = previous[n];

        for (int c = 0; c < numComponents; ++c)
        {
            const auto& e = Topology::elements[c];
            if (e.kind != Kind::capacitor)
                continue;
            auto& current = capacitorCurrents[capacitorSlot (c)];
            current = elementConductance[c] * ((v[e.a] - v[e.b]) - (before[e.a] - before[e.b])) - current;
        }

        for (int n = 0; n < numNodes; ++n)
        {
            solution[n] = v[n];
            earlier[n] = previous[n];
            previous[n] = v[n];
        }
        previousInput = currentInput;
    }

    NewtonRaphsonSolver<numIterated, V> solver;
    V damping = Lanes::broadcast<V> (0.72);

    V components[numComponents] {};
    V rest[numNodes] {};
    V previous[numNodes] {};
    V earlier[numNodes] {};
    V solution[numNodes] {};
    V capacitorCurrents[numCapacitors > 0 ? numCapacitors : 1] {};
    V previousInput {};
    V currentInput {};
    double sampleRate = 44100.0;
    bool dirty = true;

    // The condensed linear network, rebuilt when a component or the rate changes.
    V elementConductance[numComponents] {};
    V condensed[numIterated][numIterated] {};
    V toEliminated[numEliminated > 0 ? numEliminated : 1][numIterated] {};
    V inverseSelf[numEliminated > 0 ? numEliminated : 1] {};
    V constantSource[numNodes] {};
    V inputSource[numNodes] {};

    // Per sample.
    V terminals[numTerminals] {};
    V history[numComponents] {};
    V eliminatedSource[numEliminated > 0 ? numEliminated : 1] {};
};

} // namespace Ferrox
