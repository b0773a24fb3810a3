#pragma once

#include "dsp/toolkit/solvers/LaneVector.h"

namespace Ferrox
{

/** The linear part of a circuit solved sample by sample: resistors, supplies
    and capacitors (trapezoidal companions: conductance 2 fs C beside a
    history current) between nodes, ground and one driving input.

    Nodes 0 .. Iterated - 1 are solved by the caller's Newton iteration; the
    nodes from Iterated on are leaves: only linear elements meet there and no
    two leaves are joined, so each one is eliminated exactly and evaluated
    after the solve. The network's residual of the iterated nodes is

        r = Yeff x - beff (currents leaving each node through the elements),

    to which the caller adds its devices' currents. V is double or a lane
    vector (several circuits of one topology side by side); the per-sample
    work visits only the entries that are not zero in every lane. Nothing is
    allocated. */
template <typename V, int Nodes, int Iterated, int Capacitors> class NodalNetwork
{
    static_assert (Iterated >= 1 && Iterated <= Nodes, "bad node split");
    static constexpr int leaves = Nodes - Iterated;

public:
    static constexpr int ground = -1;
    static constexpr int input = -2;

    //==========================================================================
    // Building (when element values or the rate change).

    void clear() noexcept
    {
        for (int i = 0; i < Nodes; ++i)
        {
            constant[i] = V {};
            inputGain[i] = V {};
            for (int j = 0; j < Nodes; ++j)
                y[i][j] = V {};
        }
        capacitorCount = 0;
    }

    /** Conductance g between two nodes (or a node and ground or the input). */
    void addConductance (int a, int b, V g) noexcept { stamp (a, b, g); }

    /** Conductance g from a fixed supply voltage to node a. */
    void addSupply (int a, V g, V volts) noexcept
    {
        y[a][a] += g;
        constant[a] += g * volts;
    }

    /** Capacitor c from a to b (nodes, ground or the input); its history
        current flows from a to b. */
    void addCapacitor (int a, int b, V c, double sampleRate) noexcept
    {
        const V gc = (2.0 * sampleRate) * c;
        stamp (a, b, gc);
        capacitors[capacitorCount++] = { slot (a), slot (b), gc };
    }

    /** Eliminates the leaves; call after the last element. */
    void finish() noexcept
    {
        leafTermCount = 0;
        leafRowTermCount = 0;
        for (int l = Iterated; l < Nodes; ++l)
        {
            leafInverse[l - Iterated] = 1.0 / y[l][l];
            for (int i = 0; i < Iterated; ++i)
                if (!isZero (y[i][l]))
                    leafTerms[leafTermCount++] = { i, l, y[i][l] * leafInverse[l - Iterated] };
            for (int j = 0; j < Iterated; ++j)
                if (!isZero (y[l][j]))
                    leafRowTerms[leafRowTermCount++] = { l, j, y[l][j] };
        }

        termCount = 0;
        for (int i = 0; i < Iterated; ++i)
        {
            rowStart[i] = termCount;
            for (int j = 0; j < Iterated; ++j)
            {
                V sum = y[i][j];
                for (int t = 0; t < leafTermCount; ++t)
                    if (leafTerms[t].i == i)
                        sum = sum - leafTerms[t].factor * y[leafTerms[t].l][j];
                effective[i][j] = sum;
                if (!isZero (sum))
                    terms[termCount++] = { j, sum };
            }
        }
        rowStart[Iterated] = termCount;
    }

    //==========================================================================
    // One sample.

    /** Forms the injections of this sample from the input and the previous
        node voltages, capacitor currents and input. */
    void beginSample (V in, const V (&previous)[Nodes], const V (&history)[Capacitors], V previousIn) noexcept
    {
        V v[Nodes + 2];
        for (int i = 0; i < Nodes; ++i)
        {
            v[i] = previous[i];
            injection[i] = constant[i] + inputGain[i] * in;
        }
        v[groundSlot] = V {};
        v[inputSlot] = previousIn;

        for (int c = 0; c < capacitorCount; ++c)
        {
            const auto& cap = capacitors[c];
            const V j = cap.gc * (v[cap.a] - v[cap.b]) + history[c];
            injection[cap.a] += j;
            injection[cap.b] -= j;
            historySource[c] = j;
        }

        for (int i = 0; i < Iterated; ++i)
            reducedInjection[i] = injection[i];
        for (int t = 0; t < leafTermCount; ++t)
            reducedInjection[leafTerms[t].i]
                = reducedInjection[leafTerms[t].i] - leafTerms[t].factor * injection[leafTerms[t].l];
    }

    /** Row i of the residual: currents leaving iterated node i. */
    V residual (int i, const V (&x)[Iterated]) const noexcept
    {
        V sum = -reducedInjection[i];
        for (int t = rowStart[i]; t < rowStart[i + 1]; ++t)
            sum = sum + terms[t].g * x[terms[t].j];
        return sum;
    }

    const V& jacobian (int i, int j) const noexcept { return effective[i][j]; }

    /** The whole residual and Jacobian of the network at x, to which the
        caller adds its devices' currents and derivatives. */
    void linearise (const V (&x)[Iterated], V (&r)[Iterated], V (&j)[Iterated][Iterated]) const noexcept
    {
        for (int row = 0; row < Iterated; ++row)
        {
            r[row] = residual (row, x);
            for (int column = 0; column < Iterated; ++column)
                j[row][column] = jacobian (row, column);
        }
    }

    /** The injection into iterated node i with the leaves eliminated: the
        residual is the matrix row times x less this. */
    const V& reducedInjectionInto (int i) const noexcept { return reducedInjection[i]; }

    /** After the solve: the leaves from the iterated nodes, then the capacitor
        currents of this sample into history. */
    void finishSample (V in, const V (&x)[Iterated], V (&nodes)[Nodes], V (&history)[Capacitors]) const noexcept
    {
        V v[Nodes + 2];
        for (int i = 0; i < Iterated; ++i)
            v[i] = x[i];
        for (int l = Iterated; l < Nodes; ++l)
            v[l] = injection[l];
        for (int t = 0; t < leafRowTermCount; ++t)
            v[leafRowTerms[t].l] = v[leafRowTerms[t].l] - leafRowTerms[t].g * x[leafRowTerms[t].j];
        for (int l = Iterated; l < Nodes; ++l)
            v[l] = v[l] * leafInverse[l - Iterated];
        v[groundSlot] = V {};
        v[inputSlot] = in;

        for (int i = 0; i < Nodes; ++i)
            nodes[i] = v[i];
        for (int c = 0; c < capacitorCount; ++c)
        {
            const auto& cap = capacitors[c];
            history[c] = cap.gc * (v[cap.a] - v[cap.b]) - historySource[c];
        }
    }

    //==========================================================================
    // The built values, for a solver that writes the per-sample work out for
    // its own topology.

    /** Element (i, j) of the node matrix before the leaves are eliminated. */
    const V& entry (int i, int j) const noexcept { return y[i][j]; }
    /** The supplies' fixed injection into node i, and the conductance from the input. */
    const V& supplyInjection (int i) const noexcept { return constant[i]; }
    const V& inputConductance (int i) const noexcept { return inputGain[i]; }
    /** Companion conductance of capacitor c, in the order they were added. */
    const V& capacitorConductance (int c) const noexcept { return capacitors[c].gc; }
    /** 1 / entry (l, l) of leaf l. */
    const V& leafInverseOf (int l) const noexcept { return leafInverse[l - Iterated]; }

    /** The currents leaving node i (iterated or leaf) through the elements at
        the node voltages v, with this sample's injections. */
    V nodeCurrent (int i, const V (&v)[Nodes]) const noexcept
    {
        V sum = -injection[i];
        for (int j = 0; j < Nodes; ++j)
            sum = sum + y[i][j] * v[j];
        return sum;
    }

private:
    static constexpr int groundSlot = Nodes;
    static constexpr int inputSlot = Nodes + 1;

    static constexpr int slot (int node) noexcept
    {
        return node == ground ? groundSlot : (node == input ? inputSlot : node);
    }

    static bool isZero (const V& v) noexcept
    {
        for (int lane = 0; lane < Lanes::count<V>; ++lane)
            if (Lanes::get (v, lane) != 0.0)
                return false;
        return true;
    }

    struct Capacitor
    {
        int a = 0, b = 0; // slots
        V gc {};
    };

    struct LeafTerm
    {
        int i = 0, l = 0;
        V factor {};
    };

    struct LeafRowTerm
    {
        int l = 0, j = 0;
        V g {};
    };

    struct Term
    {
        int j = 0;
        V g {};
    };

    void stamp (int a, int b, V g) noexcept
    {
        if (a >= 0)
            y[a][a] += g;
        if (b >= 0)
            y[b][b] += g;
        if (a >= 0 && b >= 0)
        {
            y[a][b] -= g;
            y[b][a] -= g;
        }
        if (a == input && b >= 0)
            inputGain[b] += g;
        if (b == input && a >= 0)
            inputGain[a] += g;
    }

    V y[Nodes][Nodes] {};
    V constant[Nodes] {};
    V inputGain[Nodes] {};
    V effective[Iterated][Iterated] {};
    V leafInverse[leaves > 0 ? leaves : 1] {};
    LeafTerm leafTerms[Iterated * (leaves > 0 ? leaves : 1)];
    LeafRowTerm leafRowTerms[Iterated * (leaves > 0 ? leaves : 1)];
    Term terms[Iterated * Iterated];
    int rowStart[Iterated + 1] = {};
    int leafTermCount = 0, leafRowTermCount = 0, termCount = 0;
    Capacitor capacitors[Capacitors];
    int capacitorCount = 0;

    // Injections into every node, with two scratch slots for ground and input.
    V injection[Nodes + 2] {};
    V reducedInjection[Iterated] {};
    V historySource[Capacitors] {};
};

} // namespace Ferrox
