#pragma once

#include <complex>
#include <memory>

namespace Ferrox
{

/** A polynomial of fixed maximum degree N held by value: N + 1 coefficients
    in ascending powers, all zero after construction. */
template <typename T, int N> class FixedOrderPolynomial
{
public:
    static constexpr int maxDegree = N;

    FixedOrderPolynomial() = default;
    FixedOrderPolynomial (const FixedOrderPolynomial&) = default;
    FixedOrderPolynomial& operator= (const FixedOrderPolynomial&) = default;
    virtual ~FixedOrderPolynomial() = default;

    T& operator[] (int i) noexcept { return coefficients[i]; }
    const T& operator[] (int i) const noexcept { return coefficients[i]; }

    void clear() noexcept
    {
        for (auto& c : coefficients)
            c = T (0);
    }

    T coefficients[N + 1] = {};
};

/** Finds all roots of the polynomial coefficients[0..order] (ascending powers)
    by Laguerre's method with deflation, finishing the last one or two roots in
    closed form. Roots are written as (real, imaginary) pairs, a conjugate pair
    as two consecutive roots; roots at zero come first.

    Returns the number of roots written, which is the index of the highest
    non-zero coefficient (0 for a constant), or -1 when the step budget of
    1000 steps per unit of order runs out. For a degree of 3 or more the
    coefficients are deflated in place. Allocates nothing and takes no lock. */
int findPolynomialRoots (double* coefficients, double* roots, int order) noexcept;
int findPolynomialRoots (float* coefficients, float* roots, int order) noexcept;

/** The roots of coefficients[0..count] as a new array of count complex values;
    entries beyond the roots found are 0. Null for count 0. */
std::unique_ptr<std::complex<double>[]> computePolynomialRoots (double* coefficients, int count);
std::unique_ptr<std::complex<float>[]> computePolynomialRoots (float* coefficients, int count);

/** What computePolynomialRoots computes, written into the caller's room for
    count roots instead of a new array. Allocates nothing. */
void computePolynomialRootsInto (double* coefficients, int count, std::complex<double>* roots) noexcept;
void computePolynomialRootsInto (float* coefficients, int count, std::complex<float>* roots) noexcept;

} // namespace Ferrox
