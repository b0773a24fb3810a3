#include "dsp/utilities/Polynomial.h"

#include <algorithm>

namespace Ferrox
{

template <typename T> const Polynomial<T>& Polynomial<T>::one()
{
    static const Polynomial constant (std::vector<T> { T (1) });
    return constant;
}

template <typename T> Polynomial<T>::Polynomial() : Polynomial (one()) { }

template <typename T>
Polynomial<T>::Polynomial (std::vector<T> coefficientsLowestFirst)
    : degree ((int) coefficientsLowestFirst.size() - 1), coefficients (std::move (coefficientsLowestFirst))
{
    if (coefficients.empty())
    {
        coefficients.push_back (T (0));
        degree = 0;
    }
}

template <typename T> void Polynomial<T>::multiply (const Polynomial& other)
{
    std::vector<T> product ((std::size_t) (degree + other.degree + 1), T (0));
    for (int i = 0; i <= degree; ++i)
        for (int j = 0; j <= other.degree; ++j)
            product[(std::size_t) (i + j)] += coefficients[(std::size_t) i] * other.coefficients[(std::size_t) j];
    coefficients = std::move (product);
    degree += other.degree;
}

template <typename T> Polynomial<T> Polynomial<T>::add (const Polynomial& other) const
{
    std::vector<T> sum ((std::size_t) (std::max (degree, other.degree) + 1), T (0));
    for (int i = 0; i <= degree; ++i)
        sum[(std::size_t) i] += coefficients[(std::size_t) i];
    for (int i = 0; i <= other.degree; ++i)
        sum[(std::size_t) i] += other.coefficients[(std::size_t) i];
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
    for (int i = 0; i <= degree; ++i)
    {
        sum += coefficients[(std::size_t) i] * power;
        power *= zInverse;
    }
    return sum;
}

template class Polynomial<double>;

} // namespace Ferrox
