#pragma once

#include "dsp/toolkit/filters/Polynomial.h"
#include "dsp/toolkit/filters/SectionFilters.h"

#include <cstdint>

namespace Ferrox
{

/** How the factorisation pairs zeros with poles; any other value keeps the
    previous pairing. */
namespace ZeroPolePairing
{
enum Value : int
{
    MatchZerosToPoles = 0,
    PairRealRoots = 1
};
}

/** The order of the roots before pairing; any other value leaves them in the
    order the root finder gave. */
namespace RootOrder
{
enum Value : int
{
    AscendingMagnitude = 0,
    DescendingMagnitude = 1
};
}

/** The steps that split an analog transfer function into sections of order 1
    and 2, on the caller's storage: counts are run-time values of at most
    maxOrder. Nothing allocates, locks or keeps state. */
namespace SectionFactorization
{
constexpr int maxOrder = 16;

template <typename T> struct Root
{
    T re = T (0);
    T im = T (0);
};

/** The index of the highest non-zero coefficient of c[0..order]; 0 for a constant. */
template <typename T> int degreeOf (const T* c, int order) noexcept
{
    for (int k = order; k >= 1; --k)
        if (c[k] != T (0))
            return k;
    return 0;
}

/** Finds the roots of c[0..degree] into roots[0..degree - 1]; c is working
    storage (deflated in place). False when the root finder gave up; the roots
    found before are written. */
template <typename T> bool findRoots (T* c, int degree, Root<T>* roots) noexcept;

/** Bubble-sorts the roots by magnitude; equal magnitudes keep their order. */
template <typename T> void sortRoots (Root<T>* roots, int count, RootOrder::Value order) noexcept;

/** Stores the magnitudes of the roots in records and returns the largest
    change against the values stored before (NaN changes ignored). */
template <typename T> T recordMagnitudes (const Root<T>* roots, int count, T* records) noexcept;

/** Writes the pole index of each zero (-1: none) into map[0..mapSize - 1],
    walking the sorted roots; any other pairing mode leaves the map alone. */
template <typename T>
void pairRoots (ZeroPolePairing::Value mode, const Root<T>* zeros, int zeroCount, const Root<T>* poles, int poleCount,
    std::int32_t* map, int mapSize) noexcept;

/** One section per pole not yet taken, in sorted pole order (a complex pole
    takes its partner; a real pole whose zero is complex takes the pole of the
    partner zero). Writes every coefficient of each section's polynomials;
    returns the number of sections. */
template <typename T>
int buildSectionPolynomials (const Root<T>* zeros, int zeroCount, const Root<T>* poles, int poleCount,
    const std::int32_t* map, FixedOrderPolynomial<T, 2>* numerators, FixedOrderPolynomial<T, 2>* denominators) noexcept;

/** Spreads the overall gain over sections filled with the section
    polynomials: each is first scaled to unity gain figure, then given
    |g|^(order / poleCount) of g = (numeratorLead / a) / (denominatorLead / b),
    the first taking g's sign; then each is discretised at the rate. */
template <typename T>
void stageGains (TBaseFilter<T>* const* sections, int count, T numeratorLead, T denominatorLead, int poleCount,
    float sampleRate) noexcept;
} // namespace SectionFactorization

/** The factorisation of one order-N transfer function and the records a later
    one is compared with: the sorted roots and their magnitudes, the
    zero-to-pole map and the one before it, and the section polynomials. */
template <typename T, int N> class SectionFactorizer
{
    static_assert (N >= 1 && N <= SectionFactorization::maxOrder, "filter order out of range");

public:
    using Root = SectionFactorization::Root<T>;

    SectionFactorizer (ZeroPolePairing::Value pairingModeToUse, RootOrder::Value sortModeToUse) noexcept
        : pairingMode (pairingModeToUse), sortMode (sortModeToUse)
    {
        for (int i = 0; i < N; ++i)
        {
            zeroPoleMap[i] = -1;
            previousZeroPoleMap[i] = -1;
            zeroMagnitudes[i] = T (0);
            poleMagnitudes[i] = T (0);
        }
    }

    /** Takes numerator and denominator[0..N], finds their degrees and roots
        and sorts them; false when the root finder gave up (the roots are
        then incomplete). */
    bool analyse (const T* numerator, const T* denominator) noexcept
    {
        for (int i = 0; i <= N; ++i)
        {
            numeratorPolynomial[i] = numerator[i];
            denominatorPolynomial[i] = denominator[i];
        }
        zeroCount = SectionFactorization::degreeOf (numerator, N);
        poleCount = SectionFactorization::degreeOf (denominator, N);

        for (int i = 0; i < N; ++i)
        {
            zeros[i] = Root {};
            poles[i] = Root {};
        }
        bool ok = true;
        if (zeroCount >= 1)
            ok = SectionFactorization::findRoots (numeratorPolynomial.coefficients, zeroCount, zeros);
        if (ok && poleCount >= 1)
            ok = SectionFactorization::findRoots (denominatorPolynomial.coefficients, poleCount, poles);
        if (!ok)
            return false;

        SectionFactorization::sortRoots (zeros, zeroCount, sortMode);
        SectionFactorization::sortRoots (poles, poleCount, sortMode);
        return true;
    }

    /** The largest change of a zero's magnitude since the last record. */
    T recordZeroMagnitudes() noexcept
    {
        return SectionFactorization::recordMagnitudes (zeros, zeroCount, zeroMagnitudes);
    }
    /** The largest change of a pole's magnitude since the last record. */
    T recordPoleMagnitudes() noexcept
    {
        return SectionFactorization::recordMagnitudes (poles, poleCount, poleMagnitudes);
    }

    /** Keeps the map as the previous one and pairs the analysed roots. */
    void pair() noexcept
    {
        for (int i = 0; i < N; ++i)
            previousZeroPoleMap[i] = zeroPoleMap[i];
        SectionFactorization::pairRoots (pairingMode, zeros, zeroCount, poles, poleCount, zeroPoleMap, N);
    }

    bool pairingChanged() const noexcept
    {
        for (int i = 0; i < N; ++i)
            if (zeroPoleMap[i] != previousZeroPoleMap[i])
                return true;
        return false;
    }

    /** The section polynomials of the paired roots; returns their number. */
    int buildSectionPolynomials() noexcept
    {
        return SectionFactorization::buildSectionPolynomials (
            zeros, zeroCount, poles, poleCount, zeroPoleMap, sectionNumerators, sectionDenominators);
    }

    const FixedOrderPolynomial<T, 2>& getSectionNumerator (int section) const noexcept
    {
        return sectionNumerators[section];
    }
    const FixedOrderPolynomial<T, 2>& getSectionDenominator (int section) const noexcept
    {
        return sectionDenominators[section];
    }

    /** Stages the gain of the analysed function over sections filled with the
        section polynomials and discretises them. */
    void stageGains (TBaseFilter<T>* const* sections, int count, float sampleRate) const noexcept
    {
        SectionFactorization::stageGains (
            sections, count, numeratorPolynomial[zeroCount], denominatorPolynomial[poleCount], poleCount, sampleRate);
    }

    ZeroPolePairing::Value getPairingMode() const noexcept { return pairingMode; }
    RootOrder::Value getSortMode() const noexcept { return sortMode; }
    int getNumZeros() const noexcept { return zeroCount; }
    int getNumPoles() const noexcept { return poleCount; }
    const Root& getZero (int index) const noexcept { return zeros[index]; }
    const Root& getPole (int index) const noexcept { return poles[index]; }
    const std::int32_t* getZeroPoleMap() const noexcept { return zeroPoleMap; }
    const std::int32_t* getPreviousZeroPoleMap() const noexcept { return previousZeroPoleMap; }

private:
    ZeroPolePairing::Value pairingMode;
    RootOrder::Value sortMode;

    FixedOrderPolynomial<T, N> numeratorPolynomial;
    FixedOrderPolynomial<T, N> denominatorPolynomial;
    FixedOrderPolynomial<T, 2> sectionNumerators[N];
    FixedOrderPolynomial<T, 2> sectionDenominators[N];
    Root zeros[N];
    Root poles[N];
    int zeroCount = 0;
    int poleCount = 0;

    std::int32_t zeroPoleMap[N];
    std::int32_t previousZeroPoleMap[N];
    T zeroMagnitudes[N];
    T poleMagnitudes[N];
};

} // namespace Ferrox
