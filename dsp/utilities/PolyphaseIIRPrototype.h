#pragma once

#include <complex>
#include <vector>

namespace Ferrox
{

/** One 2x stage of the polyphase IIR oversampler: a half-band low-pass made of
    two parallel branches of first-order all-pass sections in z^-2, with an
    elliptic response.

    The transition band runs from 0.25 - transitionBandwidth to
    0.25 + transitionBandwidth of the stage's higher rate (0 < value < 0.25).
    With coefficientCount 0 the section count is derived from the stop-band
    attenuation (dB). */
template <typename T> struct PolyphaseIIRPrototype
{
    T transitionBandwidth = 0;
    T attenuation = 0;
    int coefficientCount = 0;

    bool operator== (const PolyphaseIIRPrototype& other) const noexcept
    {
        return transitionBandwidth == other.transitionBandwidth && attenuation == other.attenuation
            && coefficientCount == other.coefficientCount;
    }
    bool operator!= (const PolyphaseIIRPrototype& other) const noexcept { return !operator== (other); }

    /** Sections per branch: coefficientCount, or the count derived from the
        attenuation and the transition band (always even). */
    int getCoefficientCount() const noexcept;

    /** Fills branch A (the odd-numbered coefficients 1, 3, ...) and branch B
        (the even-numbered ones 2, 4, ...), getCoefficientCount() values each. */
    void computeCoefficients (T* branchA, T* branchB) const noexcept;
};

extern template struct PolyphaseIIRPrototype<double>;

/** A polynomial in z^-1, as the stage design composes its branches: degree d
    and d + 1 coefficients, lowest power first (coefficient i multiplies z^-i).
    Default-constructed it is the constant 1. */
template <typename T> class Polynomial
{
public:
    Polynomial();
    /** The polynomial with the given coefficients, lowest power first (at least one). */
    explicit Polynomial (std::vector<T> coefficientsLowestFirst);
    virtual ~Polynomial() = default;

    Polynomial (const Polynomial&) = default;
    Polynomial& operator= (const Polynomial&) = default;

    int getDegree() const noexcept { return (int) coefficients.size() - 1; }
    const T& operator[] (int i) const noexcept { return coefficients[(std::size_t) i]; }
    T& operator[] (int i) noexcept { return coefficients[(std::size_t) i]; }

    /** Replaces this polynomial by its product with the other. */
    void multiply (const Polynomial& other);
    /** The sum of both, of the larger degree. */
    Polynomial add (const Polynomial& other) const;
    /** Divides every coefficient by the value. */
    void scale (T divisor);

    /** The value for z^-1 = zInverse. */
    std::complex<T> evaluate (std::complex<T> zInverse) const;

private:
    std::vector<T> coefficients;
};

extern template class Polynomial<double>;

} // namespace Ferrox
