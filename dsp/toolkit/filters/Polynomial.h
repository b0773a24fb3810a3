#pragma once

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

} // namespace Ferrox
