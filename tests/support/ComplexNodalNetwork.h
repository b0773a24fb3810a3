/*
 * Element calls only record entries in lists; solve() turns them into one dense linear system and
 * eliminates it. The unknowns are the voltages of the nodes above ground, then one branch current
 * per voltage source, then one per transformer. Since solve() is const and builds its matrix
 * afresh, elements can be added and the network solved again. The frequency is fixed at
 * construction, so a sweep takes a network per point.
 */
#pragma once

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace FerroxTest
{

/** Modified nodal analysis of a linear network at one complex frequency:
    nodes 1..n (0 is ground), admittances, voltage-controlled current
    sources, ideal voltage sources and ideal transformers, solved by Gaussian
    elimination with partial pivoting. An independent oracle for transfer
    functions derived in closed form. */
class ComplexNodalNetwork
{
public:
    using Complex = std::complex<double>;

    // numNodes leaves ground out. Node numbers given later must lie in 0..numNodes, as solve()
    // indexes with them unchecked.
    ComplexNodalNetwork (int numNodes, Complex frequency) : nodes (numNodes), s (frequency) { }

    Complex getFrequency() const { return s; }

    void admittance (int a, int b, Complex y) { stamps.push_back ({ a, b, y }); }
    void resistor (int a, int b, double r) { admittance (a, b, 1.0 / r); }
    void capacitor (int a, int b, double c) { admittance (a, b, s * c); }
    // At zero frequency this divides by zero, whereas a capacitor merely becomes an open circuit.
    void inductor (int a, int b, double l) { admittance (a, b, 1.0 / (s * l)); }
    void impedance (int a, int b, Complex z) { admittance (a, b, 1.0 / z); }

    /** A current g (v(cp) - v(cn)) flowing through the source from node
        `from` to node `to`. */
    void transconductance (int from, int to, int cp, int cn, double g) { sources.push_back ({ from, to, cp, cn, g }); }

    /** v(p) - v(n) = v. */
    void voltageSource (int p, int n, Complex v) { voltageSources.push_back ({ p, n, v }); }

    /** Both windings to ground: v(secondary) = ratio v(primary), and the
        primary carries ratio times the secondary's current. */
    void transformer (int primary, int secondary, double ratio)
    {
        transformers.push_back ({ primary, secondary, ratio });
    }

    /** Node voltages, index 0 being ground. */
    std::vector<Complex> solve() const
    {
        const int extra = static_cast<int> (voltageSources.size() + transformers.size());
        const int n = nodes + extra;
        // Column n holds the right-hand side, so row swaps and eliminations carry it along.
        std::vector<std::vector<Complex>> a (
            static_cast<size_t> (n), std::vector<Complex> (static_cast<size_t> (n + 1)));
        auto at = [&] (int row, int column) -> Complex&
        { return a[static_cast<size_t> (row)][static_cast<size_t> (column)]; };
        auto add = [&] (int node, int column, Complex v)
        {
            // Ground has neither row nor column: its voltage is fixed at 0. A resistor of 0.5 from
            // node 1 to ground thus adds only 2 at (0, 0).
            if (node > 0 && column >= 0)
                at (node - 1, column) += v;
        };
        auto nodeColumn = [] (int node) { return node > 0 ? node - 1 : -1; };

        for (const auto& y : stamps)
        {
            add (y.a, nodeColumn (y.a), y.y);
            add (y.b, nodeColumn (y.b), y.y);
            add (y.a, nodeColumn (y.b), -y.y);
            add (y.b, nodeColumn (y.a), -y.y);
        }
        for (const auto& g : sources)
        {
            // Each node row sums the currents leaving that node, hence plus at from and minus at
            // to.
            add (g.from, nodeColumn (g.cp), g.g);
            add (g.from, nodeColumn (g.cn), -g.g);
            add (g.to, nodeColumn (g.cp), -g.g);
            add (g.to, nodeColumn (g.cn), g.g);
        }
        int k = nodes;
        for (const auto& v : voltageSources)
        {
            // Unknown k is the current entering the source at p and leaving it at n; row k states
            // the voltage equation.
            add (v.p, k, 1.0);
            add (v.n, k, -1.0);
            if (v.p > 0)
                at (k, v.p - 1) += 1.0;
            if (v.n > 0)
                at (k, v.n - 1) -= 1.0;
            at (k, n) = v.v;
            ++k;
        }
        for (const auto& t : transformers)
        {
            add (t.secondary, k, 1.0);
            add (t.primary, k, -t.ratio);
            // Indexed without the ground check, so both windings need nodes above 0.
            at (k, t.secondary - 1) += 1.0;
            at (k, t.primary - 1) -= t.ratio;
            ++k;
        }

        for (int c = 0; c < n; ++c)
        {
            // Source and transformer rows start with a zero on the diagonal, so elimination
            // without row swaps could divide by zero.
            int pivot = c;
            for (int r = c + 1; r < n; ++r)
                if (std::abs (at (r, c)) > std::abs (at (pivot, c)))
                    pivot = r;
            std::swap (a[static_cast<size_t> (c)], a[static_cast<size_t> (pivot)]);
            for (int r = c + 1; r < n; ++r)
            {
                const Complex f = at (r, c) / at (c, c);
                if (f == 0.0)
                    continue;
                for (int j = c; j <= n; ++j)
                    at (r, j) -= f * at (c, j);
            }
        }
        std::vector<Complex> x (static_cast<size_t> (n));
        for (int r = n - 1; r >= 0; --r)
        {
            Complex sum = at (r, n);
            for (int j = r + 1; j < n; ++j)
                sum -= at (r, j) * x[static_cast<size_t> (j)];
            // A node with nothing attached leaves a zero pivot, and the results are then not
            // finite; no error is raised.
            x[static_cast<size_t> (r)] = sum / at (r, r);
        }

        // The branch currents behind the node voltages in x are dropped.
        std::vector<Complex> v (static_cast<size_t> (nodes + 1));
        for (int i = 1; i <= nodes; ++i)
            v[static_cast<size_t> (i)] = x[static_cast<size_t> (i - 1)];
        return v;
    }

private:
    struct Admittance
    {
        int a, b;
        Complex y;
    };
    struct Transconductance
    {
        int from, to, cp, cn;
        double g;
    };
    struct VoltageSource
    {
        int p, n;
        Complex v;
    };
    struct Transformer
    {
        int primary, secondary;
        double ratio;
    };

    int nodes;
    Complex s;
    std::vector<Admittance> stamps;
    std::vector<Transconductance> sources;
    std::vector<VoltageSource> voltageSources;
    std::vector<Transformer> transformers;
};

} // namespace FerroxTest
