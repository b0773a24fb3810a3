/*
 * Turns an analog transfer function into digital coefficients by substituting s = K (z - 1) / (z +
 * 1) and clearing the fractions. One template does the arithmetic: it trims the order, builds both
 * polynomials in z one degree at a time, reverses and scales them, and writes the results last.
 * The exported overloads are thin wrappers that select the size of its stack arrays. They pass the
 * run-time order through, so the choice of wrapper sets the capacity and not the formula.
 */
#include "dsp/toolkit/filters/BilinearTransform.h"

namespace Ferrox
{
namespace
{
// MaxOrder only sizes the local arrays; order drives the loops, and the caller must keep it within
// 0 to MaxOrder. The inputs are last read before the first output is written, so the outputs may
// overlay them.
template <typename T, int MaxOrder>
void transform (
    float sampleRate, const T* a, const T* b, T* digitalDenominator, T* digitalNumerator, int order) noexcept
{
    // A power of s absent from both arrays would multiply both polynomials by (z + 1), adding a
    // cancelling pole and zero at z = -1. With a = {1, 1, 0} and b = {1, 0, 0}, m drops from 2 to
    // 1.
    int m = order;
    while (m > 0 && a[m] == T (0) && b[m] == T (0))
        --m;

    const float twiceRate = sampleRate + sampleRate;
    const T k = static_cast<T> (twiceRate);

    // D and N accumulate the numerator polynomials in z of the sum over i of
    // a[i] K^i (z - 1)^i (z + 1)^(m - i); C holds K^k (z - 1)^k.
    T d[MaxOrder + 1] = {};
    T n[MaxOrder + 1] = {};
    T c[MaxOrder + 1] = {};
    d[0] = a[0];
    n[0] = b[0];
    c[0] = T (1);
    T f = T (1);

    // Each pass multiplies D and N by (z + 1) and adds the new power's term. For K = 2, a = {1,
    // 1}, b = {1, 0}, the single pass leaves d = {-1, 3} and n = {1, 1}, lowest power of z first.
    for (int i = 1; i <= m; ++i)
    {
        const T p = a[i];
        const T q = b[i];

        c[i] = c[i - 1] * k;
        d[i] = p * c[i] + d[i - 1];
        n[i] = c[i] * q + n[i - 1];

        // Runs downwards so that index j - 1 still holds the previous pass's value; c[j] is
        // updated first because d[j] and n[j] need the new one.
        for (int j = i - 1; j >= 1; --j)
        {
            c[j] = (c[j - 1] - c[j]) * k;
            d[j] = p * c[j] + (d[j - 1] + d[j]);
            n[j] = c[j] * q + (n[j - 1] + n[j]);
        }

        // The constant term of C is (-K)^i, carried along in f.
        f = f * -k;
        c[0] = f;
        d[0] = d[0] + p * f;
        n[0] = n[0] + q * f;
    }

    // Ascending powers of z become ascending powers of z^-1: the example turns into d = {3, -1}, n
    // = {1, 1}.
    for (int lo = 0, hi = m; lo < hi; ++lo, --hi)
    {
        const T td = d[lo];
        d[lo] = d[hi];
        d[hi] = td;
        const T tn = n[lo];
        n[lo] = n[hi];
        n[hi] = tn;
    }

    // d[0] is now the analog denominator evaluated at s = K, which must not be zero. The example
    // ends as d = {1, -1/3}, n = {1/3, 1/3}, keeping its DC gain of 1.
    const T g = T (1) / d[0];
    for (int j = 0; j <= m; ++j)
    {
        d[j] = d[j] * g;
        n[j] = n[j] * g;
    }

    // Copies up to order, not m, so trimmed entries are overwritten with the zeros the arrays
    // started with.
    for (int j = 0; j <= order; ++j)
    {
        digitalDenominator[j] = d[j];
        digitalNumerator[j] = n[j];
    }
}

template <typename T>
void transformForOrder (float sampleRate, const T* a, const T* b, T* dd, T* dn, int order) noexcept
{
    switch (order)
    {
    case 1:
        transform<T, 1> (sampleRate, a, b, dd, dn, order);
        break;
    case 2:
        transform<T, 2> (sampleRate, a, b, dd, dn, order);
        break;
    case 3:
        transform<T, 3> (sampleRate, a, b, dd, dn, order);
        break;
    case 4:
        transform<T, 4> (sampleRate, a, b, dd, dn, order);
        break;
    case 5:
        transform<T, 5> (sampleRate, a, b, dd, dn, order);
        break;
    case 6:
        transform<T, 6> (sampleRate, a, b, dd, dn, order);
        break;
    // Takes order 0 as well as 7 to 16; at order 0 the result is just the gain b[0] / a[0].
    default:
        transform<T, 16> (sampleRate, a, b, dd, dn, order);
        break;
    }
}
} // namespace

#define FERROX_BILINEAR_FAMILY(T)                                                                                      \
    void bilinearTransformOrder1 (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                  \
    {                                                                                                                  \
        transform<T, 1> (fs, a, b, dd, dn, order);                                                                     \
    }                                                                                                                  \
    void bilinearTransformOrder2 (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                  \
    {                                                                                                                  \
        transform<T, 2> (fs, a, b, dd, dn, order);                                                                     \
    }                                                                                                                  \
    void bilinearTransformOrder3 (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                  \
    {                                                                                                                  \
        transform<T, 3> (fs, a, b, dd, dn, order);                                                                     \
    }                                                                                                                  \
    void bilinearTransformOrder4 (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                  \
    {                                                                                                                  \
        transform<T, 4> (fs, a, b, dd, dn, order);                                                                     \
    }                                                                                                                  \
    void bilinearTransformOrder5 (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                  \
    {                                                                                                                  \
        transform<T, 5> (fs, a, b, dd, dn, order);                                                                     \
    }                                                                                                                  \
    void bilinearTransformOrder6 (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                  \
    {                                                                                                                  \
        transform<T, 6> (fs, a, b, dd, dn, order);                                                                     \
    }                                                                                                                  \
    void bilinearTransform (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                        \
    {                                                                                                                  \
        transform<T, 16> (fs, a, b, dd, dn, order);                                                                    \
    }                                                                                                                  \
    void bilinearTransformForOrder (float fs, const T* a, const T* b, T* dd, T* dn, int order) noexcept                \
    {                                                                                                                  \
        transformForOrder<T> (fs, a, b, dd, dn, order);                                                                \
    }

// The two expansions differ only in T, and callers get one or the other by the pointer type of
// their arrays.
FERROX_BILINEAR_FAMILY (double)
FERROX_BILINEAR_FAMILY (float)

#undef FERROX_BILINEAR_FAMILY

} // namespace Ferrox
