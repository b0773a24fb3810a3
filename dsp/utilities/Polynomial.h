#pragma once

#include <complex>
#include <vector>

namespace Ferrox
{

/** A polynomial in z^-1: degree d and d + 1 coefficients, lowest power first
    (coefficient i multiplies z^-i). Default-constructed it is the constant 1. */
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
