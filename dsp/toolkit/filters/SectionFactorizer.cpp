/*
 * Splits a transfer function into a cascade of first- and second-order sections. Roots are found
 * and, if asked, sorted by magnitude; pairRoots() then gives each zero a pole where it can, and
 * buildSectionPolynomials() reads that map to form one numerator and denominator per section.
 * stageGains() comes last, on sections whose analog coefficients are already filled in, and
 * spreads the overall gain before going to the digital domain. The pairing relies on a complex
 * root standing next to its conjugate, and on counts that do not exceed maxOrder.
 */
#include "dsp/toolkit/filters/SectionFactorizer.h"

#include "dsp/toolkit/filters/BilinearTransform.h"
#include "dsp/toolkit/filters/PolynomialRoots.h"

#include <cmath>

namespace Ferrox::SectionFactorization
{
namespace
{
template <typename T> T magnitude (const Root<T>& r) noexcept
{
    return std::sqrt (r.re * r.re + r.im * r.im);
}

template <typename T> bool isReal (const Root<T>& r) noexcept
{
    return r.im == T (0);
}

/** The pairing walk's view of the roots, the map and what is taken. */
template <typename T> struct Pairing
{
    const Root<T>* zeros;
    int zeroCount;
    const Root<T>* poles;
    int poleCount;
    std::int32_t* map;
    bool zeroUsed[maxOrder] = {};
    bool poleUsed[maxOrder] = {};

    // Keeps the map and both flag arrays in step. It overwrites without a test, so the caller has
    // to pick a zero and a pole that are still free.
    void assign (int zero, int pole) noexcept
    {
        map[zero] = pole;
        zeroUsed[zero] = true;
        poleUsed[pole] = true;
    }

    // The lowest free index wins, so the order in which the roots were sorted decides which pole a
    // zero gets. An except of -1 excludes nothing.
    template <typename Predicate> int firstFreePole (Predicate accept, int except) const noexcept
    {
        for (int k = 0; k < poleCount; ++k)
            if (!poleUsed[k] && k != except && accept (poles[k]))
                return k;
        return -1;
    }

    int firstFreeRealZero (int except) const noexcept
    {
        for (int j = 0; j < zeroCount; ++j)
            if (!zeroUsed[j] && j != except && isReal (zeros[j]))
                return j;
        return -1;
    }

    // Takes the zeros in index order, offers each the first free pole of either kind, and then
    // looks for partners so that a complex pair is not split. Where no partner turns up the zero
    // stays free, and the last loop of pairRoots() deals with it.
    void pairRealRoots() noexcept
    {
        const auto any = [] (const Root<T>&) { return true; };
        for (int i = 0; i < zeroCount; ++i)
        {
            if (zeroUsed[i])
                continue;
            const int k = firstFreePole (any, -1);
            if (k < 0)
                continue;

            const bool zeroReal = isReal (zeros[i]);
            const bool poleReal = isReal (poles[k]);
            if (zeroReal && poleReal)
            {
                assign (i, k);
            }
            else if (zeroReal)
            {
                // Two real zeros go under a complex pole pair.
                const int j = firstFreeRealZero (i);
                // Zeros -1 and -2 over the poles -3 + 4i and -3 - 4i get poles 0 and 1. A lone
                // real zero is not assigned here.
                if (j >= 0 && k + 1 < poleCount)
                {
                    assign (i, k);
                    assign (j, k + 1);
                }
            }
            else if (i + 1 < zeroCount)
            {
                if (!poleReal)
                {
                    if (k + 1 < poleCount)
                    {
                        assign (i, k);
                        assign (i + 1, k + 1);
                    }
                }
                else
                {
                    // A complex zero pair over two real poles, else over the
                    // first free complex pair.
                    const int j = firstFreePole (isReal<T>, k);
                    // The second real pole need not be adjacent. With poles {-1, -2 + i, -2 - i,
                    // -5} and zeros 3i and -3i, k is 0 and j is 3, so the map becomes {0, 3}.
                    if (j >= 0)
                    {
                        assign (i, k);
                        assign (i + 1, j);
                    }
                    else
                    {
                        const int c = firstFreePole ([] (const Root<T>& r) { return !isReal (r); }, -1);
                        if (c >= 0 && c + 1 < poleCount)
                        {
                            assign (i, c);
                            assign (i + 1, c + 1);
                        }
                    }
                }
            }
        }
    }

    void matchZerosToPoles() noexcept
    {
        int i = 0;
        while (i < zeroCount)
        {
            if (zeroUsed[i])
            {
                ++i;
                continue;
            }
            if (!isReal (zeros[i]))
            {
                // Only two adjacent free poles of the same kind will do, so a real pole is never
                // joined with half of a complex pair.
                for (int j = 0; j + 1 < poleCount; ++j)
                {
                    const bool realPair = isReal (poles[j]) && isReal (poles[j + 1]);
                    const bool complexPair = !isReal (poles[j]) && !isReal (poles[j + 1]);
                    if ((realPair || complexPair) && !poleUsed[j] && !poleUsed[j + 1] && i + 1 < zeroCount)
                    {
                        assign (i, j);
                        assign (i + 1, j + 1);
                        break;
                    }
                }
                // Steps over the conjugate as well, matched or not; otherwise it would be taken
                // for the start of another pair.
                i += 2;
                continue;
            }
            if (i < zeroCount - 1)
            {
                for (int k = 0; k < poleCount; ++k)
                {
                    if (poleUsed[k])
                        continue;
                    if (isReal (poles[k]))
                    {
                        assign (i, k);
                        break;
                    }
                    // A complex pole pair is used only if the next zero is real and free too;
                    // otherwise the walk goes on to a later pole. Zeros {-1, -2} with poles {-3 +
                    // 4i, -3 - 4i, -5} fill the complex pair and leave -5 without a zero.
                    if (k + 1 < poleCount && !poleUsed[k + 1] && isReal (zeros[i + 1]) && !zeroUsed[i + 1])
                    {
                        assign (i, k);
                        assign (i + 1, k + 1);
                        break;
                    }
                }
            }
            else
            {
                const int k = firstFreePole (isReal<T>, -1);
                if (k >= 0)
                    assign (i, k);
            }
            ++i;
        }
    }
};

// Expands (s - r)(s - q) and keeps the real parts, which is exact for two real roots or a
// conjugate pair. The roots -3 + 4i and -3 - 4i give s^2 + 6s + 25.
template <typename T> void quadratic (FixedOrderPolynomial<T, 2>& p, const Root<T>& r, const Root<T>& q) noexcept
{
    p[2] = T (1);
    p[1] = -(r.re + q.re);
    p[0] = r.re * q.re - r.im * q.im;
}

template <typename T> void linear (FixedOrderPolynomial<T, 2>& p, const Root<T>& r) noexcept
{
    p[2] = T (0);
    p[1] = T (1);
    p[0] = -r.re;
}

template <typename T> void unity (FixedOrderPolynomial<T, 2>& p) noexcept
{
    p[2] = T (0);
    p[1] = T (0);
    p[0] = T (1);
}

int firstZeroMappedTo (const std::int32_t* map, int zeroCount, int pole) noexcept
{
    for (int j = 0; j < zeroCount; ++j)
        if (map[j] == pole)
            return j;
    return -1;
}
} // namespace

//==============================================================================
template <typename T> bool findRoots (T* c, int degree, Root<T>* roots) noexcept
{
    // Entries the root finder does not reach stay 0. A zero leading coefficient also counts as
    // failure: {2, 3, 0} with degree 2 yields the single root -2/3, so the result is false and the
    // second root reads 0.
    T raw[2 * maxOrder] = {};
    const bool ok = findPolynomialRoots (c, raw, degree) == degree;
    for (int i = 0; i < degree; ++i)
        roots[i] = Root<T> { raw[2 * i], raw[2 * i + 1] };
    return ok;
}

template <typename T> void sortRoots (Root<T>* roots, int count, RootOrder::Value order) noexcept
{
    if (order != RootOrder::AscendingMagnitude && order != RootOrder::DescendingMagnitude)
        return;
    // Neighbours swap only when strictly out of order. Equal magnitudes therefore keep their
    // places, which holds conjugates together and lets the loop end.
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i)
        {
            const T earlier = magnitude (roots[i]);
            const T later = magnitude (roots[i + 1]);
            if (order == RootOrder::AscendingMagnitude ? earlier > later : later > earlier)
            {
                const Root<T> t = roots[i];
                roots[i] = roots[i + 1];
                roots[i + 1] = t;
                swapped = true;
            }
        }
    }
}

// Replaces the records with the new magnitudes and returns the largest change, so the records must
// hold values beforehand. Records {1, 2} and magnitudes {1.5, 2.1} return 0.5.
template <typename T> T recordMagnitudes (const Root<T>* roots, int count, T* records) noexcept
{
    T largest = T (0);
    for (int i = 0; i < count; ++i)
    {
        const T m = magnitude (roots[i]);
        const T d = std::abs (records[i] - m);
        records[i] = m;
        if (d > largest)
            largest = d;
    }
    return largest;
}

template <typename T>
void pairRoots (ZeroPolePairing::Value mode, const Root<T>* zeros, int zeroCount, const Root<T>* poles, int poleCount,
    std::int32_t* map, int mapSize) noexcept
{
    if (mode != ZeroPolePairing::MatchZerosToPoles && mode != ZeroPolePairing::PairRealRoots)
        return;

    // Every entry is reassigned below; clearing them all keeps a zero that
    // finds no pole from pointing at a pole of an older set.
    for (int i = 0; i < mapSize; ++i)
        map[i] = -1;

    if (zeroCount <= 0)
        return;

    Pairing<T> pairing { zeros, zeroCount, poles, poleCount, map };
    if (mode == ZeroPolePairing::PairRealRoots)
        pairing.pairRealRoots();
    else
        pairing.matchZerosToPoles();

    // Zeros the chosen walk left over take whatever pole is free, regardless of kind. Once the
    // poles run out, the remaining zeros keep -1.
    if (poleCount >= 1)
        for (int i = 0; i < zeroCount; ++i)
            if (!pairing.zeroUsed[i])
            {
                const int k = pairing.firstFreePole ([] (const Root<T>&) { return true; }, -1);
                if (k < 0)
                    break;
                pairing.assign (i, k);
            }
}

// Walks the poles and closes one section for each real pole or pair, returning the number of
// sections; the output arrays need room for up to poleCount. Poles {-3 + 4i, -3 - 4i, -1} with
// zero -2 mapped to pole 2 give 1 / (s^2 + 6s + 25) and (s + 2) / (s + 1).
template <typename T>
int buildSectionPolynomials (const Root<T>* zeros, int zeroCount, const Root<T>* poles, int poleCount,
    const std::int32_t* map, FixedOrderPolynomial<T, 2>* numerators, FixedOrderPolynomial<T, 2>* denominators) noexcept
{
    if (poleCount <= 0)
        return 0;

    bool taken[maxOrder] = {};
    int s = 0;
    for (int p = 0; p < poleCount; ++p)
    {
        if (taken[p])
            continue;
        auto& num = numerators[s];
        auto& den = denominators[s];
        const int j = firstZeroMappedTo (map, zeroCount, p);
        const bool poleComplex = !isReal (poles[p]) && p + 1 < poleCount;

        if (j < 0)
        {
            unity (num);
            if (poleComplex)
            {
                quadratic (den, poles[p], poles[p + 1]);
                taken[p + 1] = true;
            }
            else
            {
                linear (den, poles[p]);
            }
            taken[p] = true;
        }
        else if (poleComplex)
        {
            quadratic (den, poles[p], poles[p + 1]);
            // The second zero is the one mapped to the conjugate pole. Without it, a real zero
            // stands alone in a first-order numerator, and a complex zero is completed with its
            // own conjugate to keep the coefficients real.
            const int j2 = firstZeroMappedTo (map, zeroCount, p + 1);
            if (j2 >= 0)
                quadratic (num, zeros[j], zeros[j2]);
            else if (isReal (zeros[j]))
                linear (num, zeros[j]);
            else
                quadratic (num, zeros[j], Root<T> { zeros[j].re, -zeros[j].im });
            taken[p] = true;
            taken[p + 1] = true;
        }
        else if (!isReal (zeros[j]))
        {
            int conjugate = -1;
            // The exact comparison works because the root finder writes both halves of a pair from
            // the same two values.
            for (int c = 0; c < zeroCount; ++c)
                if (zeros[c].re == zeros[j].re && zeros[c].im == -zeros[j].im)
                    conjugate = c;
            const int q = conjugate >= 0 ? map[conjugate] : -1;
            if (q >= 0 && q < poleCount && q != p && !taken[q])
            {
                // Marking q as taken keeps it from opening a section of its own. Zeros 3i and -3i
                // mapped to the poles -1 and -5 give (s^2 + 9) / (s^2 + 6s + 5).
                quadratic (num, zeros[j], zeros[conjugate]);
                quadratic (den, poles[p], poles[q]);
                taken[q] = true;
            }
            else
            {
                // A broken pairing: keep the pole, drop the zero.
                unity (num);
                linear (den, poles[p]);
            }
            taken[p] = true;
        }
        else
        {
            linear (num, zeros[j]);
            linear (den, poles[p]);
            taken[p] = true;
        }
        ++s;
    }
    return s;
}

template <typename T>
void stageGains (TBaseFilter<T>* const* sections, int count, T numeratorLead, T denominatorLead, int poleCount,
    float sampleRate) noexcept
{
    if (count <= 0)
        return;

    // Each numerator is first divided by its section's getMaxGain(), and this must precede the
    // products below, which measure the gain that is left.
    for (int s = 0; s < count; ++s)
    {
        auto* section = sections[s];
        const T inverse = T (1) / section->getMaxGain();
        for (int i = 0; i <= section->order; ++i)
            section->analogNumerator[i] = section->analogNumerator[i] * inverse;
    }

    T a = T (1);
    T b = T (1);
    for (int s = 0; s < count; ++s)
    {
        const auto* section = sections[s];
        const int o = section->order;
        // A numerator may be of lower degree than its section, so the search goes down to the
        // highest non-zero coefficient: {2, 1, 0} at order 2 has the lead 1.
        T lead = section->analogNumerator[o];
        if (lead == T (0) && o >= 1)
            lead = section->analogNumerator[o - 1];
        if (lead == T (0) && o >= 2)
            lead = section->analogNumerator[o - 2];
        a = a * lead;
        b = b * section->analogDenominator[o];
    }

    // g is the factor still missing between the cascade and the wanted leading ratio. Each section
    // takes a share by its order, which multiplies back to g when the orders add up to poleCount.
    // With g = -8 and orders 2 and 1, base is 2 and the factors are -4 and 2; the first section
    // carries the sign.
    const T g = (numeratorLead / a) / (denominatorLead / b);
    const T base = std::pow (std::abs (g), T (1) / static_cast<T> (poleCount));

    for (int s = 0; s < count; ++s)
    {
        auto* section = sections[s];
        const T t = std::pow (base, static_cast<T> (section->order));
        const T factor = (s == 0 && g < T (0)) ? -t : t;
        for (int i = 0; i <= section->order; ++i)
            section->analogNumerator[i] = section->analogNumerator[i] * factor;
        // Runs after the scaling, since the digital coefficients are derived from the analog
        // numerator as it stands now.
        bilinearTransformForOrder (sampleRate, section->analogDenominator.get(), section->analogNumerator.get(),
            section->digitalDenominator.get(), section->digitalNumerator.get(), section->order);
    }
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated here. A new function template has to be added to this list.
#define FERROX_SECTION_FACTORIZATION(T)                                                                                \
    template bool findRoots<T> (T*, int, Root<T>*) noexcept;                                                           \
    template void sortRoots<T> (Root<T>*, int, RootOrder::Value) noexcept;                                             \
    template T recordMagnitudes<T> (const Root<T>*, int, T*) noexcept;                                                 \
    template void pairRoots<T> (                                                                                       \
        ZeroPolePairing::Value, const Root<T>*, int, const Root<T>*, int, std::int32_t*, int) noexcept;                \
    template int buildSectionPolynomials<T> (const Root<T>*, int, const Root<T>*, int, const std::int32_t*,            \
        FixedOrderPolynomial<T, 2>*, FixedOrderPolynomial<T, 2>*) noexcept;                                            \
    template void stageGains<T> (TBaseFilter<T>* const*, int, T, T, int, float) noexcept;

FERROX_SECTION_FACTORIZATION (double)
FERROX_SECTION_FACTORIZATION (float)

#undef FERROX_SECTION_FACTORIZATION

} // namespace Ferrox::SectionFactorization
