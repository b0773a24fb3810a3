/*
 * Keeps the coefficients in a vector that is never empty, so the degree is at least 0, and does
 * the arithmetic with plain loops over it.
 */
#include "dsp/utilities/Polynomial.h"

#include <algorithm>

namespace Ferrox
{

template <typename T> Polynomial<T>::Polynomial() : coefficients { T (1) } { }

template <typename T>
Polynomial<T>::Polynomial (std::vector<T> coefficientsLowestFirst) : coefficients (std::move (coefficientsLowestFirst))
{
    if (coefficients.empty())
        coefficients.push_back (T (0));
}

template <typename T> void Polynomial<T>::multiply (const Polynomial& other)
{
    // Built apart from both operands, so a polynomial can be multiplied by itself. {1, 2} times
    // {3, 1} gives {3, 7, 2}.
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

// The divisor is a copy, so it may come from this polynomial's own coefficients without changing
// halfway through the loop.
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
        // Here power is zInverse to the i, starting from 1 for the constant term.
        sum += c * power;
        power *= zInverse;
    }
    return sum;
}

template class Polynomial<double>;

} // namespace Ferrox
