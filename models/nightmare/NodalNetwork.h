#pragma once

#include <cmath>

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
    vector (several circuits of one topology side by side). Nothing is
    allocated. */
template <typename V, int Nodes, int Iterated, int Capacitors> class NodalNetwork
{
    static_assert (Iterated >= 1 && Iterated <= Nodes, "bad node split");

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

    /** Conductance g between two nodes (or a node and ground). */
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
        capacitors[capacitorCount++] = { a, b, gc };
    }

    /** Eliminates the leaves; call after the last element. */
    void finish() noexcept
    {
        for (int l = Iterated; l < Nodes; ++l)
        {
            const V inverse = 1.0 / y[l][l];
            leafInverse[l - Iterated] = inverse;
            for (int i = 0; i < Iterated; ++i)
                leafFactor[i][l - Iterated] = y[i][l] * inverse;
        }
        for (int i = 0; i < Iterated; ++i)
            for (int j = 0; j < Iterated; ++j)
            {
                V sum = y[i][j];
                for (int l = Iterated; l < Nodes; ++l)
                    sum = sum - leafFactor[i][l - Iterated] * y[l][j];
                effective[i][j] = sum;
            }
    }

    //==========================================================================
    // One sample.

    /** Forms the injections of this sample from the input and the previous
        node voltages, capacitor currents and input. */
    void beginSample (V in, const V (&previous)[Nodes], const V (&history)[Capacitors], V previousIn) noexcept
    {
        for (int i = 0; i < Nodes; ++i)
            injection[i] = constant[i] + inputGain[i] * in;
        for (int c = 0; c < capacitorCount; ++c)
        {
            const auto& cap = capacitors[c];
            const V va = cap.a == input ? previousIn : (cap.a == ground ? V {} : previous[cap.a]);
            const V vb = cap.b == input ? previousIn : (cap.b == ground ? V {} : previous[cap.b]);
            const V j = cap.gc * (va - vb) + history[c];
            if (cap.a >= 0)
                injection[cap.a] += j;
            if (cap.b >= 0)
                injection[cap.b] -= j;
            historySource[c] = j;
        }
        for (int i = 0; i < Iterated; ++i)
        {
            V sum = injection[i];
            for (int l = Iterated; l < Nodes; ++l)
                sum = sum - leafFactor[i][l - Iterated] * injection[l];
            reducedInjection[i] = sum;
        }
    }

    /** Row i of the residual: currents leaving iterated node i. */
    V residual (int i, const V (&x)[Iterated]) const noexcept
    {
        V sum = -reducedInjection[i];
        for (int j = 0; j < Iterated; ++j)
            sum = sum + effective[i][j] * x[j];
        return sum;
    }

    const V& jacobian (int i, int j) const noexcept { return effective[i][j]; }

    /** After the solve: the leaves from the iterated nodes, then the capacitor
        currents of this sample into history. */
    void finishSample (V in, const V (&x)[Iterated], V (&nodes)[Nodes], V (&history)[Capacitors]) const noexcept
    {
        for (int i = 0; i < Iterated; ++i)
            nodes[i] = x[i];
        for (int l = Iterated; l < Nodes; ++l)
        {
            V sum = injection[l];
            for (int j = 0; j < Iterated; ++j)
                sum = sum - y[l][j] * x[j];
            nodes[l] = sum * leafInverse[l - Iterated];
        }
        for (int c = 0; c < capacitorCount; ++c)
        {
            const auto& cap = capacitors[c];
            const V va = cap.a == input ? in : (cap.a == ground ? V {} : nodes[cap.a]);
            const V vb = cap.b == input ? in : (cap.b == ground ? V {} : nodes[cap.b]);
            history[c] = cap.gc * (va - vb) - historySource[c];
        }
    }

    /** The currents leaving node i (iterated or leaf) through the elements at
        the node voltages v and input in, with this sample's injections. */
    V nodeCurrent (int i, const V (&v)[Nodes]) const noexcept
    {
        V sum = -injection[i];
        for (int j = 0; j < Nodes; ++j)
            sum = sum + y[i][j] * v[j];
        return sum;
    }

private:
    struct Capacitor
    {
        int a = 0, b = 0;
        V gc {};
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
    V leafFactor[Iterated][Nodes - Iterated > 0 ? Nodes - Iterated : 1] {};
    V leafInverse[Nodes - Iterated > 0 ? Nodes - Iterated : 1] {};
    Capacitor capacitors[Capacitors];
    int capacitorCount = 0;

    V injection[Nodes] {};
    V reducedInjection[Iterated] {};
    V historySource[Capacitors] {};
};

} // namespace Ferrox
