#pragma once

#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"

#include <array>
#include <emmintrin.h>
#include <type_traits>
#include <utility>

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

/** Products with a sum or difference: with Fused (four lanes in
    FERROX_FUSED_LANE_KERNEL builds only) each rounded once, else the plain
    expression. */
template <bool Fused> struct Arithmetic
{
    template <typename V> static V mulAdd (const V& a, const V& b, const V& c) noexcept
    {
        if constexpr (Fused && std::is_same_v<V, LaneDouble4>)
            return Lanes::Arithmetic<true>::mulAdd (a, b, c);
        else
            return a * b + c;
    }

    template <typename V> static V mulSub (const V& a, const V& b, const V& c) noexcept
    {
        if constexpr (Fused && std::is_same_v<V, LaneDouble4>)
            return Lanes::Arithmetic<true>::mulSub (a, b, c);
        else
            return a * b - c;
    }

    template <typename V> static V subMul (const V& c, const V& a, const V& b) noexcept
    {
        if constexpr (Fused && std::is_same_v<V, LaneDouble4>)
            return Lanes::Arithmetic<true>::subMul (c, a, b);
        else
            return c - a * b;
    }
};

/** Calls f (std::integral_constant<int, i>) for i = 0 .. N-1, unrolled. */
template <int N, typename F> inline void forEach (F&& f)
{
    [&]<int... I> (std::integer_sequence<int, I...>)
    {
        (f (std::integral_constant<int, I> {}), ...);
    }
    (std::make_integer_sequence<int, N> {});
}

/** The reciprocals of x[0] .. x[N-1] for one division: each is the product
    of the others over the product of all (a few roundings more than a
    division of its own). The processor's divider takes one value at a time,
    so every division saved shortens an iteration. */
template <int N, typename V> inline void reciprocals (const V (&x)[N], V (&out)[N]) noexcept
{
    V prefix[N];
    prefix[0] = x[0];
    forEach<N - 1> ([&] (auto i) { prefix[i + 1] = prefix[i] * x[i + 1]; });
    V r = 1.0 / prefix[N - 1];
    forEach<N - 1> (
        [&] (auto q)
        {
            constexpr int i = N - 1 - q;
            out[i] = r * prefix[i - 1];
            r = r * x[i];
        });
    out[0] = r;
}

/** True when every |step| of every lane is within the limit; a NaN fails. */
template <int N> inline bool allWithin (const double (&steps)[N], double limit) noexcept
{
    bool within = true;
    for (int k = 0; k < N; ++k)
        within = within && Lanes::allWithin (steps[k], limit);
    return within;
}

template <int N> inline bool allWithin (const LaneDouble4 (&steps)[N], double limit) noexcept
{
    LaneMask4 within = Lanes::abs (steps[0]) <= limit;
    forEach<N - 1> ([&] (auto k) { within = within & (Lanes::abs (steps[k + 1]) <= limit); });
    // The halves joined in registers, then one test of both lanes' signs.
    const __m128i half = reinterpret_cast<__m128i> (
        __builtin_shufflevector (within, within, 0, 1) & __builtin_shufflevector (within, within, 2, 3));
    return _mm_movemask_pd (reinterpret_cast<__m128d> (half)) == 3;
}
} // namespace HerbertNetwork

/** A triode network solved sample by sample: resistors as conductances,
    capacitors as trapezoidal companion models, triodes from their current
    laws. Nodes are iterated (the Newton unknowns) or eliminated (joined only to
    linear elements and not to each other; each follows from its current
    balance). The linear part is condensed onto the iterated nodes once per
    component set and rate; the residual is summed element by element, so wires
    between high-voltage nodes keep their precision.

    Topology provides numNodes, numSupplies, elements (one per component),
    iterated, eliminated and triodes. V is double (one network) or LaneDouble4
    (four networks of this topology in lock-step). Tubes evaluates the triodes:
    evaluate (grid, cathode, plate, results): arrays of one entry per triode.

    The Jacobian is eliminated in the order of iterated. Listing the nodes of
    each side of a separating node first and the separator last keeps the
    sides' eliminations independent, so the processor runs them side by side:
    the chain of dependent divisions an iteration waits for is shorter. */
template <typename Topology, typename V> class HerbertNodalCircuit
{
    using Kind = HerbertNetwork::Kind;

public:
    static constexpr int numNodes = Topology::numNodes;
    static constexpr int numComponents = static_cast<int> (Topology::elements.size());
    static constexpr int numIterated = static_cast<int> (Topology::iterated.size());
    static constexpr int numEliminated = static_cast<int> (Topology::eliminated.size());
    static constexpr int numTriodes = static_cast<int> (Topology::triodes.size());
    static constexpr int numTerminals = numNodes + 2 + Topology::numSupplies;
    static constexpr int ground = numNodes;
    static constexpr int inputTerminal = numNodes + 1;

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
    void setSchedule (const NewtonSchedule& newSchedule) noexcept { schedule = newSchedule; }

    void setLaneRestValue (int lane, int node, double value) noexcept { Lanes::set (rest[node], lane, value); }
    const V& getRestValue (int node) const noexcept { return rest[node]; }

    /** Both history rows (the node array among them) at the rest values, the previous
        input and every capacitor current at 0. */
    void resetToRest() noexcept
    {
        for (int n = 0; n < numNodes; ++n)
            nodeRows[0][n] = nodeRows[1][n] = rest[n];
        previousInput = V {};
        for (auto& i : capacitorCurrents)
            i = V {};
    }

    //==========================================================================
    // Processing.

    /** Solves one sample for this input; on convergence the histories advance
        and the node array holds the solution. Otherwise the network returns to
        its rest point (the node array holds the rest values). */
    template <bool Fused = false, typename Tubes> NewtonOutcome solve (const V& input, const Tubes& tubes) noexcept
    {
        if (dirty)
            condense();

        currentInput = input;
        formSources<Fused>();

        V x[numIterated];
        const auto outcome = iterate<Fused> (x, tubes);
        if (outcome.converged)
            commit<Fused> (x);
        else
            resetToRest();
        return outcome;
    }

    const V& getNode (int node) const noexcept { return previous()[node]; }
    const V& getPreviousInput() const noexcept { return previousInput; }

private:
    //==========================================================================
    // Compile-time structure.

    static constexpr bool isNode (int terminal) { return terminal < numNodes; }

    static constexpr int positionOf (int node)
    {
        for (int i = 0; i < numIterated; ++i)
            if (Topology::iterated[i] == node)
                return i;
        return -1;
    }

    static constexpr int eliminatedIndexOf (int node)
    {
        for (int k = 0; k < numEliminated; ++k)
            if (Topology::eliminated[k] == node)
                return k;
        return -1;
    }

    static constexpr bool isSupplyTerminal (int terminal) { return terminal > inputTerminal; }

    static constexpr int supplyComponentOf (int terminal)
    {
        for (int c = 0; c < numComponents; ++c)
            if (Topology::elements[c].kind == Kind::supply && Topology::elements[c].a == terminal)
                return c;
        return -1;
    }

    static constexpr int countCapacitors()
    {
        int n = 0;
        for (const auto& e : Topology::elements)
            n += e.kind == Kind::capacitor ? 1 : 0;
        return n;
    }
    static constexpr int numCapacitors = countCapacitors();

    static constexpr int capacitorSlot (int component)
    {
        int slot = 0;
        for (int c = 0; c < component; ++c)
            slot += Topology::elements[c].kind == Kind::capacitor ? 1 : 0;
        return slot;
    }

    static constexpr bool eliminatedAreLeaves()
    {
        for (const auto& e : Topology::elements)
            if (e.kind != Kind::supply && eliminatedIndexOf (e.a) >= 0 && eliminatedIndexOf (e.b) >= 0)
                return false;
        for (const auto& t : Topology::triodes)
            for (int terminal : { t.grid, t.cathode, t.plate })
                if (isNode (terminal) && positionOf (terminal) < 0)
                    return false;
        for (int n = 0; n < numNodes; ++n)
            if ((positionOf (n) >= 0) == (eliminatedIndexOf (n) >= 0))
                return false;
        return true;
    }
    static_assert (
        eliminatedAreLeaves(), "eliminated nodes must be linear leaves, and every node iterated or eliminated");

    template <int Size> struct SquarePattern
    {
        bool entry[Size][Size] {};
    };
    using Pattern = SquarePattern<numIterated>;

    /** Marks the entries that terminals a and b couple. */
    static constexpr void link (Pattern& p, int a, int b)
    {
        const int pa = isNode (a) ? positionOf (a) : -1;
        const int pb = isNode (b) ? positionOf (b) : -1;
        if (pa >= 0)
            p.entry[pa][pa] = true;
        if (pb >= 0)
            p.entry[pb][pb] = true;
        if (pa >= 0 && pb >= 0)
            p.entry[pa][pb] = p.entry[pb][pa] = true;
    }

    /** The condensed linear matrix's own non-zeros. */
    static constexpr Pattern makeLinearPattern()
    {
        Pattern p;
        for (const auto& e : Topology::elements)
            if (e.kind != Kind::supply)
                link (p, e.a, e.b);
        // Nodes joined through an eliminated node are coupled.
        for (int k = 0; k < numEliminated; ++k)
        {
            const int n = Topology::eliminated[k];
            for (const auto& e1 : Topology::elements)
                for (const auto& e2 : Topology::elements)
                {
                    if (e1.kind == Kind::supply || e2.kind == Kind::supply)
                        continue;
                    const int o1 = e1.a == n ? e1.b : (e1.b == n ? e1.a : -1);
                    const int o2 = e2.a == n ? e2.b : (e2.b == n ? e2.a : -1);
                    if (o1 >= 0 && o2 >= 0)
                        link (p, o1, o2);
                }
        }
        return p;
    }
    static constexpr Pattern linearPattern = makeLinearPattern();

    /** Which entries of the condensed matrix (tube terms included) and of its
        elimination can be non-zero: the solve skips the others. */
    static constexpr Pattern makePattern()
    {
        Pattern p = makeLinearPattern();
        for (const auto& t : Topology::triodes)
        {
            link (p, t.grid, t.cathode);
            link (p, t.plate, t.cathode);
            link (p, t.plate, t.grid);
        }
        // Fill-in of the elimination in natural order.
        for (int k = 0; k < numIterated; ++k)
            for (int r = k + 1; r < numIterated; ++r)
                if (p.entry[r][k])
                    for (int c = k + 1; c < numIterated; ++c)
                        if (p.entry[k][c])
                            p.entry[r][c] = true;
        return p;
    }
    static constexpr Pattern pattern = makePattern();

    //==========================================================================
    // Linear iterated nodes (no triode terminal: their Jacobian rows and
    // columns are the condensed matrix's own) can be eliminated once per
    // component set, so that an iteration solves the tube nodes' system only:
    // a topology asks for it with reduceLinearNodes. The tube nodes take the
    // Schur complement S = J_TT - J_TL J_LL^-1 J_LT and the residual r_T -
    // J_TL J_LL^-1 r_L; the linear nodes' steps follow as J_LL^-1 r_L -
    // J_LL^-1 J_LT d_T. The same Newton step, rounded differently.

    static constexpr bool reducesLinearNodes()
    {
        if constexpr (requires { Topology::reduceLinearNodes; })
            return Topology::reduceLinearNodes;
        else
            return false;
    }

    static constexpr bool isTriodeTerminal (int node)
    {
        for (const auto& t : Topology::triodes)
            if (t.grid == node || t.cathode == node || t.plate == node)
                return true;
        return false;
    }

    static constexpr int countLinearPositions()
    {
        int n = 0;
        for (int i = 0; i < numIterated; ++i)
            n += isTriodeTerminal (Topology::iterated[i]) ? 0 : 1;
        return n;
    }
    static constexpr int numLinear = reducesLinearNodes() ? countLinearPositions() : 0;
    static constexpr int numTube = numIterated - numLinear;

    /** The positions (in iterated order) of the linear nodes, then of the
        tube nodes. */
    static constexpr auto makePositions (bool linear)
    {
        std::array<int, numIterated> at {};
        int n = 0;
        for (int i = 0; i < numIterated; ++i)
            if (isTriodeTerminal (Topology::iterated[i]) != linear)
                at[n++] = i;
        return at;
    }
    static constexpr auto linearAt = makePositions (true);
    static constexpr auto tubeAt = makePositions (false);

    static constexpr int tubeIndexOf (int position)
    {
        for (int a = 0; a < numTube; ++a)
            if (tubeAt[a] == position)
                return a;
        return -1;
    }

    template <int Rows, int Columns> struct RectangularPattern
    {
        bool entry[Rows > 0 ? Rows : 1][Columns > 0 ? Columns : 1] {};
    };
    static constexpr int numLinearSlots = numLinear > 0 ? numLinear : 1;

    /** Linear nodes joined through linear nodes: J_LL^-1's entries. */
    static constexpr auto makeLinearInversePattern()
    {
        RectangularPattern<numLinear, numLinear> p;
        for (int k = 0; k < numLinear; ++k)
            for (int l = 0; l < numLinear; ++l)
                p.entry[k][l] = linearPattern.entry[linearAt[k]][linearAt[l]];
        for (int m = 0; m < numLinear; ++m)
            for (int k = 0; k < numLinear; ++k)
                for (int l = 0; l < numLinear; ++l)
                    if (p.entry[k][m] && p.entry[m][l])
                        p.entry[k][l] = true;
        return p;
    }
    static constexpr auto linearInversePattern = makeLinearInversePattern();

    /** J_TL J_LL^-1 (tube rows, linear columns). */
    static constexpr auto makeToTubePattern()
    {
        RectangularPattern<numTube, numLinear> p;
        for (int a = 0; a < numTube; ++a)
            for (int l = 0; l < numLinear; ++l)
                for (int k = 0; k < numLinear; ++k)
                    if (linearPattern.entry[tubeAt[a]][linearAt[k]] && linearInversePattern.entry[k][l])
                        p.entry[a][l] = true;
        return p;
    }
    static constexpr auto toTubePattern = makeToTubePattern();

    /** J_LL^-1 J_LT (linear rows, tube columns). */
    static constexpr auto makeFromTubePattern()
    {
        RectangularPattern<numLinear, numTube> p;
        for (int l = 0; l < numLinear; ++l)
            for (int b = 0; b < numTube; ++b)
                for (int k = 0; k < numLinear; ++k)
                    if (linearInversePattern.entry[l][k] && linearPattern.entry[linearAt[k]][tubeAt[b]])
                        p.entry[l][b] = true;
        return p;
    }
    static constexpr auto fromTubePattern = makeFromTubePattern();

    /** The tube nodes' system: the condensed matrix's tube entries, those
        the linear nodes join, the triodes' and the fill of its elimination
        in tube order. */
    static constexpr SquarePattern<numTube> makeTubePattern()
    {
        SquarePattern<numTube> p;
        for (int a = 0; a < numTube; ++a)
            for (int b = 0; b < numTube; ++b)
            {
                p.entry[a][b] = linearPattern.entry[tubeAt[a]][tubeAt[b]];
                for (int l = 0; l < numLinear; ++l)
                    if (toTubePattern.entry[a][l] && linearPattern.entry[linearAt[l]][tubeAt[b]])
                        p.entry[a][b] = true;
            }
        for (const auto& t : Topology::triodes)
            for (auto [u, w] :
                { std::pair { t.grid, t.cathode }, std::pair { t.plate, t.cathode }, std::pair { t.plate, t.grid } })
            {
                const int pu = isNode (u) ? tubeIndexOf (positionOf (u)) : -1;
                const int pw = isNode (w) ? tubeIndexOf (positionOf (w)) : -1;
                if (pu >= 0)
                    p.entry[pu][pu] = true;
                if (pw >= 0)
                    p.entry[pw][pw] = true;
                if (pu >= 0 && pw >= 0)
                    p.entry[pu][pw] = p.entry[pw][pu] = true;
            }
        for (int k = 0; k < numTube; ++k)
            for (int r = k + 1; r < numTube; ++r)
                if (p.entry[r][k])
                    for (int c = k + 1; c < numTube; ++c)
                        if (p.entry[k][c])
                            p.entry[r][c] = true;
        return p;
    }
    static constexpr SquarePattern<numTube> tubePattern = makeTubePattern();

    /** Whether an element joins eliminated node k and iterated node i. */
    static constexpr bool joinsEliminated (int k, int i)
    {
        const int e = Topology::eliminated[k];
        const int n = Topology::iterated[i];
        for (const auto& el : Topology::elements)
            if (el.kind != Kind::supply && ((el.a == e && el.b == n) || (el.a == n && el.b == e)))
                return true;
        return false;
    }

    //==========================================================================
    // Condensation (per component set and rate).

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
        if constexpr (numLinear > 0)
            reduceLinearNodes();
        dirty = false;
    }

    /** J_LL^-1, J_TL J_LL^-1, J_LL^-1 J_LT and the Schur complement of the
        condensed matrix (the linear block is diagonally dominant: no
        pivoting). */
    void reduceLinearNodes() noexcept
    {
        V a[numLinearSlots][numLinearSlots] {}, inverse[numLinearSlots][numLinearSlots] {};
        for (int k = 0; k < numLinear; ++k)
        {
            for (int l = 0; l < numLinear; ++l)
                a[k][l] = condensed[linearAt[k]][linearAt[l]];
            inverse[k][k] = Lanes::broadcast<V> (1.0);
        }
        for (int p = 0; p < numLinear; ++p)
        {
            const V r = 1.0 / a[p][p];
            for (int c = 0; c < numLinear; ++c)
            {
                a[p][c] = a[p][c] * r;
                inverse[p][c] = inverse[p][c] * r;
            }
            for (int q = 0; q < numLinear; ++q)
            {
                if (q == p)
                    continue;
                const V f = a[q][p];
                for (int c = 0; c < numLinear; ++c)
                {
                    a[q][c] = a[q][c] - f * a[p][c];
                    inverse[q][c] = inverse[q][c] - f * inverse[p][c];
                }
            }
        }
        for (int k = 0; k < numLinear; ++k)
            for (int l = 0; l < numLinear; ++l)
                linearInverse[k][l] = inverse[k][l];
        for (int t = 0; t < numTube; ++t)
            for (int l = 0; l < numLinear; ++l)
            {
                V sum {};
                for (int k = 0; k < numLinear; ++k)
                    sum = sum + condensed[tubeAt[t]][linearAt[k]] * inverse[k][l];
                toTube[t][l] = sum;
            }
        for (int l = 0; l < numLinear; ++l)
            for (int t = 0; t < numTube; ++t)
            {
                V sum {};
                for (int k = 0; k < numLinear; ++k)
                    sum = sum + inverse[l][k] * condensed[linearAt[k]][tubeAt[t]];
                fromTube[l][t] = sum;
            }
        for (int t = 0; t < numTube; ++t)
            for (int u = 0; u < numTube; ++u)
            {
                V sum = condensed[tubeAt[t]][tubeAt[u]];
                for (int l = 0; l < numLinear; ++l)
                    sum = sum - toTube[t][l] * condensed[linearAt[l]][tubeAt[u]];
                tubeSchur[t][u] = sum;
            }
    }

    void setFixedTerminals (V (&v)[numTerminals], const V& input) const noexcept
    {
        v[ground] = V {};
        v[inputTerminal] = input;
        HerbertNetwork::forEach<numTerminals - inputTerminal - 1> (
            [&] (auto s)
            {
                constexpr int terminal = inputTerminal + 1 + s;
                v[terminal] = components[supplyComponentOf (terminal)];
            });
    }

    //==========================================================================
    // Per sample.

    /** The capacitor histories and the eliminated nodes' known currents. */
    template <bool Fused> void formSources() noexcept
    {
        using A = HerbertNetwork::Arithmetic<Fused>;
        V history[numCapacitors > 0 ? numCapacitors : 1];

        HerbertNetwork::forEach<numEliminated> (
            [&] (auto k)
            {
                constexpr int n = Topology::eliminated[k];
                eliminatedSource[k] = A::mulAdd (inputSource[n], currentInput, constantSource[n]);
            });

        HerbertNetwork::forEach<numComponents> (
            [&] (auto c)
            {
                constexpr auto e = Topology::elements[c];
                if constexpr (e.kind == Kind::capacitor)
                {
                    const V h = A::mulAdd (elementConductance[c], previousVoltage<e.a>() - previousVoltage<e.b>(),
                        capacitorCurrents[capacitorSlot (c)]);
                    history[capacitorSlot (c)] = h;
                    constexpr int ka = isNode (e.a) ? eliminatedIndexOf (e.a) : -1;
                    constexpr int kb = isNode (e.b) ? eliminatedIndexOf (e.b) : -1;
                    if constexpr (ka >= 0)
                        eliminatedSource[ka] = eliminatedSource[ka] + h;
                    if constexpr (kb >= 0)
                        eliminatedSource[kb] = eliminatedSource[kb] - h;
                }
            });

        // The linear part of the residual at the previous solution, element by
        // element (differences first, so wires between high-voltage nodes keep
        // their precision); iterations add the condensed matrix times their
        // departure from it.
        V reference[numIterated];
        HerbertNetwork::forEach<numIterated> ([&] (auto i) { reference[i] = previous()[Topology::iterated[i]]; });
        V ve[numEliminated > 0 ? numEliminated : 1];
        eliminatedVoltages<Fused> (reference, ve);
        HerbertNetwork::forEach<numIterated> ([&] (auto i) { referenceResidual[i] = V {}; });
        HerbertNetwork::forEach<numComponents> (
            [&] (auto c)
            {
                constexpr auto e = Topology::elements[c];
                if constexpr (e.kind != Kind::supply)
                {
                    constexpr int pa = isNode (e.a) ? positionOf (e.a) : -1;
                    constexpr int pb = isNode (e.b) ? positionOf (e.b) : -1;
                    if constexpr (pa >= 0 || pb >= 0)
                    {
                        const V va = voltage<e.a> (reference, ve);
                        const V vb = voltage<e.b> (reference, ve);
                        V current;
                        if constexpr (e.kind == Kind::capacitor && e.b == ground)
                            current = A::mulSub (elementConductance[c], va, history[capacitorSlot (c)]);
                        else if constexpr (e.kind == Kind::capacitor && e.a == ground)
                            current = -(elementConductance[c] * vb) - history[capacitorSlot (c)];
                        else if constexpr (e.kind == Kind::capacitor)
                            current = A::mulSub (elementConductance[c], va - vb, history[capacitorSlot (c)]);
                        else if constexpr (e.b == ground)
                            current = elementConductance[c] * va;
                        else if constexpr (e.a == ground)
                            current = -(elementConductance[c] * vb);
                        else
                            current = elementConductance[c] * (va - vb);
                        if constexpr (pa >= 0)
                            referenceResidual[pa] = referenceResidual[pa] + current;
                        if constexpr (pb >= 0)
                            referenceResidual[pb] = referenceResidual[pb] - current;
                    }
                }
            });
    }

    /** A source terminal's voltage: the input (this sample's or the
        previous one's) or a supply. */
    template <int terminal> V sourceVoltage (bool previousSample) const noexcept
    {
        if constexpr (terminal == inputTerminal)
            return previousSample ? previousInput : currentInput;
        else
            return components[supplyComponentOf (terminal)];
    }

    template <int terminal> V previousVoltage() const noexcept
    {
        if constexpr (terminal == ground)
            return V {};
        else if constexpr (isNode (terminal))
            return previous()[terminal];
        else
            return sourceVoltage<terminal> (true);
    }

    /** A triode terminal's voltage: an iterated node or a fixed terminal. */
    template <int terminal> V tubeVoltage (const V (&x)[numIterated]) const noexcept
    {
        if constexpr (terminal == ground)
            return V {};
        else if constexpr (isNode (terminal))
            return x[positionOf (terminal)];
        else
            return sourceVoltage<terminal> (false);
    }

    /** A terminal's voltage for these iterated and eliminated values. */
    template <int terminal>
    V voltage (
        const V (&x)[numIterated], const V (&eliminatedVoltages)[numEliminated > 0 ? numEliminated : 1]) const noexcept
    {
        if constexpr (terminal == ground)
            return V {};
        else if constexpr (isNode (terminal) && positionOf (terminal) >= 0)
            return x[positionOf (terminal)];
        else if constexpr (isNode (terminal))
            return eliminatedVoltages[eliminatedIndexOf (terminal)];
        else
            return sourceVoltage<terminal> (false);
    }

    /** The eliminated nodes' voltages for these iterated values. */
    template <bool Fused>
    void eliminatedVoltages (const V (&x)[numIterated], V (&ve)[numEliminated > 0 ? numEliminated : 1]) const noexcept
    {
        using A = HerbertNetwork::Arithmetic<Fused>;
        HerbertNetwork::forEach<numEliminated> (
            [&] (auto k)
            {
                V sum = eliminatedSource[k];
                HerbertNetwork::forEach<numIterated> (
                    [&] (auto i)
                    {
                        if constexpr (joinsEliminated (k, i))
                            sum = A::subMul (sum, toEliminated[k][i], x[i]);
                    });
                ve[k] = sum * inverseSelf[k];
            });
    }

    /** The damped Newton iteration of the schedule: attempts of limit + 1
        iterations, the first from the prediction 2 x[n-1] - x[n-2], each
        later one from x[n-1] with the lanes' step factors multiplied by their
        damping; converged when every undamped step of every lane is within
        the tolerance (a step that is not a number never is). */
    template <bool Fused, typename Tubes> NewtonOutcome iterate (V (&x)[numIterated], const Tubes& tubes) const noexcept
    {
        using A = HerbertNetwork::Arithmetic<Fused>;
        const double tolerance = static_cast<double> (schedule.tolerance);
        NewtonOutcome outcome;
        V stepFactor = Lanes::broadcast<V> (1.0);
        int limit = schedule.firstIterationLimit;

        HerbertNetwork::forEach<numIterated> (
            [&] (auto i)
            {
                constexpr int n = Topology::iterated[i];
                x[i] = 2.0 * previous()[n] - earlier()[n];
            });
        for (;;)
        {
            ++outcome.attempts;
            for (int i = 0; i <= limit; ++i)
            {
                V d[numIterated];
                // The network's constants and the laws' parameters are read
                // from memory in every iteration: hoisted out of the loop,
                // they would not fit the registers and be copied to the stack
                // at every sample.
                const HerbertNodalCircuit* self = this;
                const Tubes* laws = &tubes;
                asm("" : "+r"(self), "+r"(laws));
                self->template newtonStep<Fused> (x, d, *laws);
                // The first attempt's factor is 1: the step is taken whole
                // (the same value) without a multiplication to wait for.
                if (outcome.attempts == 1)
                    HerbertNetwork::forEach<numIterated> ([&] (auto k) { x[k] = x[k] - d[k]; });
                else
                    HerbertNetwork::forEach<numIterated> ([&] (auto k) { x[k] = A::subMul (x[k], stepFactor, d[k]); });
                ++outcome.iterations;
                if (HerbertNetwork::allWithin (d, tolerance))
                {
                    outcome.converged = true;
                    return outcome;
                }
            }

            limit *= 2;
            if (limit >= schedule.limitCeiling)
                return outcome;
            stepFactor = stepFactor * damping;
            HerbertNetwork::forEach<numIterated> ([&] (auto i) { x[i] = previous()[Topology::iterated[i]]; });
        }
    }

    /** One Newton step d = J^-1 r at x: the residual of the iterated nodes
        and its exact Jacobian (companion conductances, conductances, the tube
        laws' derivatives and the eliminated nodes' dependence on the iterated
        ones), solved exactly. Everything stays in locals, so that the
        compiler keeps it in registers. */
    template <bool Fused, typename Tubes>
    void newtonStep (const V (&x)[numIterated], V (&d)[numIterated], const Tubes& tubes) const noexcept
    {
        using A = HerbertNetwork::Arithmetic<Fused>;
        V grid[numTriodes], cathode[numTriodes], plate[numTriodes];
        HerbertNetwork::forEach<numTriodes> (
            [&] (auto t)
            {
                grid[t] = tubeVoltage<Topology::triodes[t].grid> (x);
                cathode[t] = tubeVoltage<Topology::triodes[t].cathode> (x);
                plate[t] = tubeVoltage<Topology::triodes[t].plate> (x);
            });
        HerbertNetwork::TriodeCurrents<V> currents[numTriodes];
        tubes.template evaluate<Fused> (grid, cathode, plate, currents);

        V dx[numIterated];
        HerbertNetwork::forEach<numIterated> ([&] (auto i) { dx[i] = x[i] - previous()[Topology::iterated[i]]; });
        HerbertNetwork::forEach<numIterated> (
            [&] (auto row)
            {
                V sum = referenceResidual[row];
                HerbertNetwork::forEach<numIterated> (
                    [&] (auto c)
                    {
                        if constexpr (linearPattern.entry[row][c])
                            sum = A::mulAdd (condensed[row][c], dx[c], sum);
                    });
                d[row] = sum;
            });

        if constexpr (numLinear == 0)
        {
            V j[numIterated][numIterated];
            HerbertNetwork::forEach<numIterated> (
                [&] (auto row)
                {
                    HerbertNetwork::forEach<numIterated> (
                        [&] (auto c)
                        {
                            if constexpr (pattern.entry[row][c])
                                j[row][c] = condensed[row][c];
                        });
                });
            addTriodes<false> (currents, d, j);
            eliminate<Fused, numIterated, pattern> (j, d);
        }
        else
        {
            // The tube nodes' system, then the linear nodes' steps from it.
            V j[numTube][numTube], b[numTube];
            HerbertNetwork::forEach<numTube> (
                [&] (auto row)
                {
                    b[row] = d[tubeAt[row]];
                    HerbertNetwork::forEach<numTube> (
                        [&] (auto c)
                        {
                            if constexpr (tubePattern.entry[row][c])
                                j[row][c] = tubeSchur[row][c];
                        });
                });
            addTriodes<true> (currents, b, j);
            HerbertNetwork::forEach<numTube> (
                [&] (auto row)
                {
                    HerbertNetwork::forEach<numLinear> (
                        [&] (auto l)
                        {
                            if constexpr (toTubePattern.entry[row][l])
                                b[row] = A::subMul (b[row], toTube[row][l], d[linearAt[l]]);
                        });
                });
            eliminate<Fused, numTube, tubePattern> (j, b);

            V linearSteps[numLinearSlots];
            HerbertNetwork::forEach<numLinear> (
                [&] (auto l)
                {
                    V sum {};
                    HerbertNetwork::forEach<numLinear> (
                        [&] (auto k)
                        {
                            if constexpr (linearInversePattern.entry[l][k])
                                sum = A::mulAdd (linearInverse[l][k], d[linearAt[k]], sum);
                        });
                    HerbertNetwork::forEach<numTube> (
                        [&] (auto c)
                        {
                            if constexpr (fromTubePattern.entry[l][c])
                                sum = A::subMul (sum, fromTube[l][c], b[c]);
                        });
                    linearSteps[l] = sum;
                });
            HerbertNetwork::forEach<numLinear> ([&] (auto l) { d[linearAt[l]] = linearSteps[l]; });
            HerbertNetwork::forEach<numTube> ([&] (auto t) { d[tubeAt[t]] = b[t]; });
        }
    }

    /** The triodes' currents into the residual rows and their derivatives
        into the Jacobian: rows and columns of the iterated nodes, or of the
        tube nodes' system when Reduced. Grid and plate currents leave their
        nodes and enter the cathode. */
    template <bool Reduced, int Size>
    static void addTriodes (
        const HerbertNetwork::TriodeCurrents<V> (&currents)[numTriodes], V (&d)[Size], V (&j)[Size][Size]) noexcept
    {
        HerbertNetwork::forEach<numTriodes> (
            [&] (auto t)
            {
                constexpr auto tube = Topology::triodes[t];
                constexpr auto at = [] (int position) { return Reduced ? tubeIndexOf (position) : position; };
                constexpr int g = isNode (tube.grid) ? at (positionOf (tube.grid)) : -1;
                constexpr int k = at (positionOf (tube.cathode));
                constexpr int p = isNode (tube.plate) ? at (positionOf (tube.plate)) : -1;
                const auto& i = currents[t];
                if constexpr (g >= 0)
                {
                    d[g] = d[g] + i.gridCurrent;
                    j[g][g] = j[g][g] + i.gridDg;
                    j[g][k] = j[g][k] + i.gridDk;
                }
                if constexpr (p >= 0)
                {
                    d[p] = d[p] + i.plateCurrent;
                    j[p][p] = j[p][p] + i.plateDp;
                    j[p][k] = j[p][k] + i.plateDk;
                    if constexpr (g >= 0)
                        j[p][g] = j[p][g] + i.plateDg;
                }
                d[k] = d[k] - i.gridCurrent - i.plateCurrent;
                j[k][k] = j[k][k] - i.gridDk - i.plateDk;
                if constexpr (g >= 0)
                    j[k][g] = j[k][g] - i.gridDg - i.plateDg;
                if constexpr (p >= 0)
                    j[k][p] = j[k][p] - i.plateDp;
            });
    }

    /** Whether the back-substitution of unknown p of a system of that
        size and fill reaches the last one. */
    template <int Size, const SquarePattern<Size>& P> static constexpr bool reachesLast (int p)
    {
        constexpr int last = Size - 1;
        if (p == last || P.entry[p][last])
            return true;
        for (int c = p + 1; c < last; ++c)
            if (P.entry[p][c] && reachesLast<Size, P> (c))
                return true;
        return false;
    }

    /** Gaussian elimination in natural order over the entries the network's
        structure can fill: b receives the solution of a x = b.

        The forward pass divides by nothing (row r becomes a[p][p] row r -
        a[r][p] row p), so no pivot waits for the reciprocal of the one
        before. The back-substitution writes every other unknown as w - v
        x_last while the last one's reciprocal is in flight, so that the
        last unknown is followed by one step, not a chain of them. */
    template <bool Fused, int Size, const SquarePattern<Size>& P>
    static void eliminate (V (&a)[Size][Size], V (&b)[Size]) noexcept
    {
        using A = HerbertNetwork::Arithmetic<Fused>;
        constexpr int last = Size - 1;
        V pivots[last > 0 ? last : 1];
        HerbertNetwork::forEach<Size> (
            [&] (auto p)
            {
                const V pivot = a[p][p];
                if constexpr (p < last)
                    pivots[p] = pivot;
                HerbertNetwork::forEach<Size> (
                    [&] (auto r)
                    {
                        if constexpr (r > p && P.entry[r][p])
                        {
                            const V f = a[r][p];
                            HerbertNetwork::forEach<Size> (
                                [&] (auto c)
                                {
                                    if constexpr (c > p && P.entry[p][c])
                                        a[r][c] = A::mulSub (pivot, a[r][c], f * a[p][c]);
                                    else if constexpr (c > p && P.entry[r][c])
                                        a[r][c] = pivot * a[r][c];
                                });
                            b[r] = A::mulSub (pivot, b[r], f * b[p]);
                        }
                    });
            });

        // The last pivot's reciprocal on its own: the last unknown waits for it.
        const V inverseLast = 1.0 / a[last][last];
        V inverse[last > 0 ? last : 1];
        HerbertNetwork::reciprocals (pivots, inverse);

        V w[Size], v[Size];
        HerbertNetwork::forEach<last> (
            [&] (auto q)
            {
                constexpr int p = last - 1 - q;
                V sumW = b[p];
                V sumV {};
                if constexpr (P.entry[p][last])
                    sumV = a[p][last];
                HerbertNetwork::forEach<last> (
                    [&] (auto c)
                    {
                        if constexpr (c > p && P.entry[p][c])
                        {
                            sumW = A::subMul (sumW, a[p][c], w[c]);
                            if constexpr (reachesLast<Size, P> (c))
                                sumV = A::subMul (sumV, a[p][c], v[c]);
                        }
                    });
                w[p] = sumW * inverse[p];
                if constexpr (reachesLast<Size, P> (p))
                    v[p] = sumV * inverse[p];
            });
        b[last] = b[last] * inverseLast;
        HerbertNetwork::forEach<last> (
            [&] (auto p)
            {
                if constexpr (reachesLast<Size, P> (p))
                    b[p] = A::subMul (w[p], v[p], b[last]);
                else
                    b[p] = w[p];
            });
    }

    template <bool Fused> void commit (const V (&x)[numIterated]) noexcept
    {
        using A = HerbertNetwork::Arithmetic<Fused>;
        V ve[numEliminated > 0 ? numEliminated : 1];
        eliminatedVoltages<Fused> (x, ve);

        HerbertNetwork::forEach<numComponents> (
            [&] (auto c)
            {
                constexpr auto e = Topology::elements[c];
                if constexpr (e.kind == Kind::capacitor)
                {
                    auto& current = capacitorCurrents[capacitorSlot (c)];
                    const V now = voltage<e.a> (x, ve) - voltage<e.b> (x, ve);
                    const V before = previousVoltage<e.a>() - previousVoltage<e.b>();
                    current = A::mulSub (elementConductance[c], now - before, current);
                }
            });

        // The solution goes over x[n-2], which becomes x[n-1].
        V* next = nodeRows[1 - newest];
        HerbertNetwork::forEach<numIterated> (
            [&] (auto i)
            {
                constexpr int n = Topology::iterated[i];
                next[n] = x[i];
            });
        HerbertNetwork::forEach<numEliminated> (
            [&] (auto k)
            {
                constexpr int n = Topology::eliminated[k];
                next[n] = ve[k];
            });
        newest = 1 - newest;
        previousInput = currentInput;
    }

    NewtonSchedule schedule;
    V damping = Lanes::broadcast<V> (0.72);

    V components[numComponents] {};
    V rest[numNodes] {};
    // The histories x[n-1] (row newest), which is also the node array, and
    // x[n-2] (the other row).
    V nodeRows[2][numNodes] {};
    int newest = 0;
    const V* previous() const noexcept { return nodeRows[newest]; }
    const V* earlier() const noexcept { return nodeRows[1 - newest]; }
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
    // The linear nodes' elimination (reduceLinearNodes).
    V linearInverse[numLinearSlots][numLinearSlots] {};
    V toTube[numTube][numLinearSlots] {};
    V fromTube[numLinearSlots][numTube] {};
    V tubeSchur[numTube][numTube] {};
    V constantSource[numNodes] {};
    V inputSource[numNodes] {};

    // Per sample.
    V referenceResidual[numIterated] {};
    V eliminatedSource[numEliminated > 0 ? numEliminated : 1] {};
};

} // namespace Ferrox
