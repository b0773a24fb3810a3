#pragma once

#include <complex>
#include <memory>

namespace Ferrox
{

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

/** findPolynomialRoots into a new array of count complex values, for callers
    that want one: the order is trimmed to the highest non-zero coefficient of
    coefficients[0..count]; entries beyond the roots found are 0. Null for
    count 0. Allocates. */
std::unique_ptr<std::complex<double>[]> computePolynomialRoots (double* coefficients, int count);
std::unique_ptr<std::complex<float>[]> computePolynomialRoots (float* coefficients, int count);

} // namespace Ferrox
