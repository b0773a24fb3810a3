#pragma once

#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/nightmare/NodalNetwork.h"

#include <cstdint>

namespace Ferrox
{

/** A nodal network with what its circuit carries from sample to sample: the
    node voltages of the two previous samples, the capacitor currents and the
    previous input; and the Newton iterations it has taken. The circuit
    solvers build on it. */
template <typename V, int Nodes, int Iterated, int Capacitors> class NodalCircuitState
{
public:
    using Network = NodalNetwork<V, Nodes, Iterated, Capacitors>;

    /** Every node at its operating point (network order), no capacitor
        current, the input at 0. */
    void restAt (const V (&operatingPoint)[Nodes]) noexcept
    {
        for (int i = 0; i < Nodes; ++i)
            previous[i] = older[i] = operatingPoint[i];
        for (auto& h : history)
            h = V {};
        previousInput = V {};
    }

    /** The first estimate of a sample: the linear extrapolation of the
        iterated nodes. */
    void predict (V (&x)[Iterated]) const noexcept
    {
        for (int i = 0; i < Iterated; ++i)
            x[i] = 2.0 * previous[i] - older[i];
    }

    /** The estimate a restarted attempt begins from: the previous sample. */
    void restart (V (&x)[Iterated]) const noexcept
    {
        for (int i = 0; i < Iterated; ++i)
            x[i] = previous[i];
    }

    void beginSample (V in) noexcept { network.beginSample (in, previous, history, previousInput); }

    /** After a converged solve: every node of the sample (network order) from
        the iterated ones, the capacitor currents, and the history moved on. */
    void finishSample (V in, const V (&x)[Iterated], V (&nodes)[Nodes]) noexcept
    {
        network.finishSample (in, x, nodes, history);
        for (int i = 0; i < Nodes; ++i)
        {
            older[i] = previous[i];
            previous[i] = nodes[i];
        }
        previousInput = in;
    }

    void count (const NewtonOutcome& outcome) noexcept
    {
        iterationCount += outcome.iterations;
        ++sampleCount;
    }

    /** Newton iterations and samples solved since construction. */
    std::int64_t getIterationCount() const noexcept { return iterationCount; }
    std::int64_t getSampleCount() const noexcept { return sampleCount; }

    Network network;
    V previous[Nodes] {};
    V older[Nodes] {};

private:
    V history[Capacitors] {};
    V previousInput {};
    std::int64_t iterationCount = 0;
    std::int64_t sampleCount = 0;
};

} // namespace Ferrox
