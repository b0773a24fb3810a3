#pragma once

#include <cstddef>
#include <vector>

namespace Ferrox
{

/** A sampled curve: knots x[0] < ... < x[count - 1] and their values. */
class Interpolator
{
public:
    virtual ~Interpolator() = default;

    const double* getAbscissae() const noexcept { return abscissae.data(); }
    const double* getOrdinates() const noexcept { return ordinates.data(); }
    int getCount() const noexcept { return count; }

protected:
    Interpolator (std::vector<double>&& x, std::vector<double>&& y);

    std::vector<double> abscissae;
    std::vector<double> ordinates;
    int count;
};

/** A piecewise polynomial over equally spaced knots, with its coefficients
    stored per segment. */
class AbstractSplineInterpolator : public Interpolator
{
public:
    static constexpr int coefficientsPerSegment = 4;
    /** Index of the knot at and below which the holder's lower line takes over. */
    static constexpr int lowerKnotOffset = 0;
    /** Added to count - 1: the knot at and above which the holder's upper line takes over. */
    static constexpr int upperKnotOffset = 0;

    const double* getCoefficients() const noexcept { return coefficients.data(); }
    double getInverseSpacing() const noexcept { return inverseSpacing; }

protected:
    AbstractSplineInterpolator (std::vector<double>&& x, std::vector<double>&& y);

    std::vector<double> coefficients; // c0..c3 of segment k at 4k..4k+3; the last group stays zero
    double inverseSpacing;
};

class SplineInterpolator : public AbstractSplineInterpolator
{
protected:
    using AbstractSplineInterpolator::AbstractSplineInterpolator;
};

/** Natural cubic spline (second derivative 0 at both ends), read in constant
    time: the knots must be equally spaced. */
class CubicInterpolator final : public SplineInterpolator
{
public:
    /** Takes over both arrays; count (their size) must be at least 2. */
    CubicInterpolator (std::vector<double>&& x, std::vector<double>&& y);

    /** The spline at x, for x between the first and the last knot. The segment
        index is kept within the filled segments so that rounding near the
        last knot cannot reach the empty last group. */
    double evaluate (double x) const noexcept
    {
        int k = 0;
        if (x == x) // not NaN
        {
            const double position = (x - abscissae[0]) * inverseSpacing;
            const int last = count - 2;
            k = position >= static_cast<double> (last) ? last : (position > 0.0 ? static_cast<int> (position) : 0);
        }
        const double t = (x - abscissae[static_cast<std::size_t> (k)]) * inverseSpacing;
        const double* c = coefficients.data() + coefficientsPerSegment * k;
        return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
    }
};

} // namespace Ferrox
