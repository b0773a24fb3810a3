/*
 * Turns a transition bandwidth and an attenuation into all-pass coefficients for a 2x half-band
 * stage, and supplies a small polynomial type. The bandwidth yields k and q, which feed both the
 * derived section count and the coefficient series. computeCoefficients writes as many values per
 * branch as getCoefficientCount returns, so callers must size their arrays with that method.
 */
#include "dsp/utilities/PolyphaseIIRPrototype.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ferrox
{

namespace
{
// Squares x once per bit of the exponent: for 6, binary 110, the result collects x^2 and x^4.
// Exponent 0 gives 1.
template <typename T> T integerPower (T x, long long exponent) noexcept
{
    T result = 1;
    while (exponent > 0)
    {
        if ((exponent & 1) != 0)
            result *= x;
        x *= x;
        exponent >>= 1;
    }
    return result;
}

template <typename T> struct TransitionParameters
{
    T k;
    T q;
};

// k nears 1 as the transition band narrows; q is the elliptic nome, summed from its series in e. A
// bandwidth of 0.1 gives k of about 0.528 and q of about 0.0204.
template <typename T> TransitionParameters<T> transitionParameters (T transitionBandwidth) noexcept
{
    const T tangent = std::tan ((1 - 2 * transitionBandwidth) * std::numbers::pi_v<T> / 4);
    const T k = tangent * tangent;
    const T kk = std::pow (1 - k * k, T (0.25));
    const T e = T (0.5) * (1 - kk) / (1 + kk);
    const T e4 = e * e * e * e;
    const T q = e * (1 + e4 * (2 + e4 * (15 + 150 * e4)));
    return { k, q };
}

template <typename T> T designCoefficient (int index, int order, T k, T q) noexcept
{
    const T pi = std::numbers::pi_v<T>;

    T num = 0;
    for (long long i = 0;; ++i)
    {
        const T sign = (i & 1) != 0 ? T (-1) : T (1);
        const T term = sign * integerPower (q, i * (i + 1)) * std::sin ((T) (2 * i + 1) * (T) index * pi / (T) order);
        num += term;
        // The exponents 0, 2, 6, 12 grow quickly, so few terms are needed. The negated test also
        // ends the loop on a NaN term.
        if (!(std::abs (term) > T (1e-100)))
            break;
    }

    T den = 0;
    for (long long i = 1;; ++i)
    {
        const T sign = (i & 1) != 0 ? T (-1) : T (1);
        const T term = sign * integerPower (q, i * i) * std::cos ((T) (2 * i) * (T) index * pi / (T) order);
        den += term;
        if (!(std::abs (term) > T (1e-100)))
            break;
    }

    const T ww = num * std::pow (q, T (0.25)) / (den + T (0.5));
    const T w2 = ww * ww;
    // While w2 lies between 0 and k, x lies between 0 and 1, and so does the coefficient.
    const T x = std::sqrt ((1 - w2 * k) * (1 - w2 / k)) / (1 + w2);
    return (1 - x) / (1 + x);
}
} // namespace

template <typename T> int PolyphaseIIRPrototype<T>::getCoefficientCount() const noexcept
{
    // An explicit count is used as it is, odd or even, and the attenuation then plays no part.
    if (coefficientCount != 0)
        return coefficientCount;

    const T q = transitionParameters (transitionBandwidth).q;
    const T p = std::pow (T (10), -attenuation / 10);
    const T a = p / (1 - p);
    // For a bandwidth of 0.1 and 100 dB, r is 12, h is 6 and n is 3, which is then raised to 4.
    const int r = (int) (std::log (a * a / 16) / std::log (q));
    const int h = (unsigned) r < 2u ? 1 : r >> 1;
    int n = (h + (h % 2)) / 2;
    if ((n % 2) != 0)
        ++n;
    return n;
}

template <typename T> void PolyphaseIIRPrototype<T>::computeCoefficients (T* branchA, T* branchB) const noexcept
{
    const int n = getCoefficientCount();
    const auto [k, q] = transitionParameters (transitionBandwidth);
    // The branches share 2n indices in turn: for n = 4 the order is 17, A takes 1, 3, 5, 7 and B
    // takes 2, 4, 6, 8.
    const int order = 4 * n + 1;

    for (int m = 0; m < n; ++m)
    {
        branchA[m] = designCoefficient (2 * m + 1, order, k, q);
        branchB[m] = designCoefficient (2 * m + 2, order, k, q);
    }
}

template struct PolyphaseIIRPrototype<double>;

//==============================================================================
template <typename T> Polynomial<T>::Polynomial() : coefficients { T (1) } { }

template <typename T>
Polynomial<T>::Polynomial (std::vector<T> coefficientsLowestFirst) : coefficients (std::move (coefficientsLowestFirst))
{
    // multiply() and getDegree() subtract 1 from sizes, so at least one coefficient must exist.
    if (coefficients.empty())
        coefficients.push_back (T (0));
}

template <typename T> void Polynomial<T>::multiply (const Polynomial& other)
{
    // A separate result lets a polynomial be multiplied by itself. (1, 2) times (3, 4) gives (3,
    // 10, 8).
    std::vector<T> product (coefficients.size() + other.coefficients.size() - 1, T (0));
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        for (std::size_t j = 0; j < other.coefficients.size(); ++j)
            product[i + j] += coefficients[i] * other.coefficients[j];
    coefficients = std::move (product);
}

template <typename T> Polynomial<T> Polynomial<T>::add (const Polynomial& other) const
{
    std::vector<T> sum (std::max (coefficients.size(), other.coefficients.size()), T (0));
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        sum[i] += coefficients[i];
    for (std::size_t i = 0; i < other.coefficients.size(); ++i)
        sum[i] += other.coefficients[i];
    return Polynomial (std::move (sum));
}

template <typename T> void Polynomial<T>::scale (T divisor)
{
    for (auto& c : coefficients)
        c /= divisor;
}

template <typename T> std::complex<T> Polynomial<T>::evaluate (std::complex<T> zInverse) const
{
    std::complex<T> sum (0), power (1);
    for (const T c : coefficients)
    {
        sum += c * power;
        power *= zInverse;
    }
    return sum;
}

template class Polynomial<double>;

} // namespace Ferrox
