/*
 * Finds the roots of a real polynomial one at a time: an iteration started at zero settles on a
 * root of what is left, the root is divided out in place, and the search repeats until a linear or
 * quadratic rest can be solved directly. The live coefficients are a[lo..t]; lo climbs as roots
 * are removed while t stays put. One random state shared by all callers supplies new starting
 * points when the iteration stalls, so the path to a root can depend on earlier calls.
 */
#include "dsp/toolkit/filters/PolynomialRoots.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace Ferrox
{
namespace
{
// Restart values come from a private linear congruential generator; the C
// library's rand() takes a lock. Lock-free and shared by every thread.
std::atomic<std::uint32_t> randomState { 1 };

int nextRandom() noexcept
{
    auto state = randomState.load (std::memory_order_relaxed);
    std::uint32_t next;
    // A failed exchange reloads state, so next is worked out again from the value another thread
    // left. State 1 leads to 2745024, which yields 41.
    do
        next = state * 214013u + 2531011u;
    while (!randomState.compare_exchange_weak (state, next, std::memory_order_relaxed));
    return static_cast<int> ((next >> 16) & 0x7FFF);
}

template <typename T> struct Constants;

template <> struct Constants<double>
{
    static constexpr double initialTolerance = 1.0e-6 * 5.9604644775390625e-08;
    static constexpr double toleranceGrowth = 1.4142135;
};

template <> struct Constants<float>
{
    static constexpr float initialTolerance = 1.0e-6f * 5.9604644775390625e-08f;
    static constexpr float toleranceGrowth = 1.4142135f;
};

template <typename T> int findRoots (T* a, T* roots, int order) noexcept
{
    int t = order;
    // Zero coefficients at the top are skipped so that a[t] is non-zero for the divisions below;
    // no later step writes to a[t].
    while (t > 0 && a[t] == T (0))
        --t;
    if (t == 0)
        return 0;

    int written = 0;
    auto writeRoot = [&] (T re, T im)
    {
        roots[2 * written] = re;
        roots[2 * written + 1] = im;
        ++written;
    };

    int lo = 0;
    while (a[lo] == T (0) && lo < t)
    {
        writeRoot (T (0), T (0));
        ++lo;
    }
    int d = t - lo;

    long budget = 1000L * order;
    const T eps0 = Constants<T>::initialTolerance;

    while (d >= 3)
    {
        const T radius = T (1) + std::abs (a[lo]) / std::abs (a[t]);
        const T limit = T (4) * radius * radius;

        T xr = 0, xi = 0;
        T eps = eps0;
        int steps = 0;

        for (;;)
        {
            // P, P' and P''/2 at x, and P at x perturbed in its real part.
            const T pxr = xr * (T (1) + eps);
            T pr = a[t], pi = 0;
            T dr = 0, di = 0;
            T hr = 0, hi = 0;
            T qr = a[t], qi = 0;
            for (int j = t - 1; j >= lo; --j)
            {
                // Each derivative is advanced with the value the one below it had before this
                // coefficient, so the order h, d, p must stay.
                const T nhr = (hr * xr - hi * xi) + dr;
                const T nhi = (hr * xi + hi * xr) + di;
                hr = nhr;
                hi = nhi;
                const T ndr = (dr * xr - di * xi) + pr;
                const T ndi = (dr * xi + di * xr) + pi;
                dr = ndr;
                di = ndi;
                const T npr = (pr * xr - pi * xi) + a[j];
                const T npi = (pr * xi + pi * xr);
                pr = npr;
                pi = npi;
                const T nqr = (qr * pxr - qi * xi) + a[j];
                const T nqi = (qr * xi + qi * pxr);
                qr = nqr;
                qi = nqi;
            }

            // The change in P under a tiny relative shift of xr serves as the error scale; once
            // |P| is no larger, x is accepted. While xr is 0 the shift is 0 too, so only an exact
            // zero of P stops there.
            const T er = qr - pr;
            const T ei = qi - pi;
            if (pr * pr + pi * pi <= er * er + ei * ei)
                break;

            if (budget <= 0)
                return -1;

            bool restart = steps >= 1000;
            if (!restart)
            {
                const T fr = hr + hr;
                const T fi = hi + hi;
                const T dm1 = static_cast<T> (d - 1);
                const T dd = static_cast<T> (d);

                // Z = (d - 1) ((d - 1) G^2 - d P F)
                const T g2r = dr * dr - di * di;
                const T g2i = dr * di + di * dr;
                const T dpr = dd * pr;
                const T dpi = dd * pi;
                const T pfr = dpr * fr - dpi * fi;
                const T pfi = dpr * fi + dpi * fr;
                const T zr = dm1 * (dm1 * g2r - pfr);
                const T zi = dm1 * (dm1 * g2i - pfi);

                // Complex square root of Z by way of its modulus, with the sign of zi given to si.
                // For Z = -4, m is 4 and the root is 0 + 2i.
                const T m = std::sqrt (zr * zr + zi * zi);
                T sr = std::sqrt ((m + zr) / T (2));
                T si = std::sqrt ((m - zr) / T (2));
                if (zi < T (0))
                    si = -si;
                // Picks the sign that makes the denominator larger and the step shorter: G = 3
                // with a root of -2 is flipped to 2, for a denominator of 5 instead of 1.
                if (!(dr * sr + di * si >= T (0)))
                {
                    sr = -sr;
                    si = -si;
                }

                const T denr = dr + sr;
                const T deni = di + si;
                const T den2 = denr * denr + deni * deni;
                // The negated test also catches NaN. For x^4 + 1 at x = 0 both derivatives vanish
                // and the denominator is 0, so a new starting point is needed.
                if (!(den2 > T (0)))
                {
                    restart = true;
                }
                else
                {
                    // The tolerance loosens with each step, about 1024 times after 20 steps, so a
                    // root that rounding keeps from a tight match is still accepted.
                    eps = eps * Constants<T>::toleranceGrowth;
                    // x -= d P / D, as (d / |D|^2) P conj(D)
                    const T scale = dd / den2;
                    const T spr = scale * pr;
                    const T spi = scale * pi;
                    xr = xr - (spr * denr + spi * deni);
                    xi = xi - (spi * denr - spr * deni);
                    if (xr * xr + xi * xi > limit)
                        restart = true;
                    else
                        ++steps;
                }
                --budget;
            }

            if (restart)
            {
                xr = static_cast<T> (2 * nextRandom()) / T (32767) - T (1);
                xi = 0;
                steps = 0;
                eps = eps0;
            }
        }

        // An imaginary part this small beside the real part is taken as rounding. With eps at 1e-8
        // the bound is |xi| <= 1e-6 |xr|.
        if (xi * xi <= eps * std::sqrt (eps) * (xr * xr))
        {
            writeRoot (xr, T (0));
            // Synthetic division by x - xr leaves the quotient one place up, hence the step in lo.
            // Taking the root 1 out of {-6, 11, -6, 1} gives {0, 6, -5, 1}, that is x^2 - 5x + 6.
            for (int j = t - 1; j >= 0; --j)
                a[j] = a[j + 1] * xr + a[j];
            lo += 1;
            d -= 1;
        }
        else
        {
            writeRoot (xr, xi);
            writeRoot (xr, -xi);
            const T m2 = xr * xr + xi * xi;
            const T twoRe = T (2) * xr;
            // The same division by x^2 - twoRe x + m2, with the quotient two places up. Taking 1 +
            // i and 1 - i out of {-6, 8, -5, 1} gives {0, 0, -3, 1}, that is x - 3.
            for (int j = t - 1; j >= 1; --j)
            {
                a[j - 1] = a[j + 1] * -m2 + a[j - 1];
                a[j] = a[j + 1] * twoRe + a[j];
            }
            lo += 2;
            d -= 2;
        }
    }

    if (d == 1)
    {
        writeRoot (-a[lo] / a[t], T (0));
    }
    else if (d == 2)
    {
        const T a2 = a[t];
        const T a1 = a[t - 1];
        const T a0 = a[lo];
        const T delta = a1 * a1 + a2 * T (-4) * a0;
        const T h = T (-0.5) / a2;
        if (delta >= T (0))
        {
            const T root = std::sqrt (delta);
            writeRoot ((a1 - root) * h, T (0));
            writeRoot ((root + a1) * h, T (0));
        }
        else
        {
            // For a positive a2, h is negative, so x^2 + 1 yields -i before +i: the first of a
            // pair need not have the positive imaginary part.
            const T im = h * std::sqrt (-delta);
            writeRoot (a1 * h, im);
            writeRoot (a1 * h, -im);
        }
    }

    return t;
}

template <typename T>
std::unique_ptr<std::complex<T>[]> computeRoots (T* coefficients, int count)
{
    if (count <= 0)
        return nullptr;
    auto out = std::make_unique<std::complex<T>[]> (static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        out[i] = std::complex<T> (T (0), T (0));

    // The scan starts at coefficients[count], so the array needs count + 1 entries. It is handed
    // on without a copy, and deflation may overwrite it.
    int order = count;
    while (order > 0 && coefficients[order] == T (0))
        --order;

    // Room for at most 16 roots on the stack.
    constexpr int maxRoots = 16;
    T raw[2 * maxRoots] = {};
    if (order > maxRoots)
        order = maxRoots;
    // After a failure the roots written before it stand; the rest stay 0.
    findRoots (coefficients, raw, order);
    for (int i = 0; i < order && i < count; ++i)
        out[i] = std::complex<T> (raw[2 * i], raw[2 * i + 1]);
    return out;
}
} // namespace

int findPolynomialRoots (double* coefficients, double* roots, int order) noexcept
{
    return findRoots (coefficients, roots, order);
}

int findPolynomialRoots (float* coefficients, float* roots, int order) noexcept
{
    return findRoots (coefficients, roots, order);
}

std::unique_ptr<std::complex<double>[]> computePolynomialRoots (double* coefficients, int count)
{ return computeRoots (coefficients, count); }

std::unique_ptr<std::complex<float>[]> computePolynomialRoots (float* coefficients, int count)
{ return computeRoots (coefficients, count); }

} // namespace Ferrox
