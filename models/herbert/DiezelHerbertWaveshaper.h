#pragma once

namespace Ferrox
{

/** The static waveshaper of the preamp chain: a falling curve in volts from
    316.85 V at -4.3 V to 18.37 V at 17.5 V, as a natural cubic spline on 219
    knots 0.1 V apart, constant beyond both ends. The knot values follow a
    monotone interpolant through the curve's measured points. Built once per
    process; shared read-only. */
class DiezelHerbertWaveshaper
{
public:
    static constexpr int numKnots = 219;
    static constexpr int numSegments = numKnots - 1;
    static constexpr double lowLimit = -4.300000000000001;
    static constexpr double highLimit = 17.499999999999982;
    static constexpr double lowValue = 316.84768512552296;
    static constexpr double highValue = 18.365050401152725;
    /** The curve at 0 V: the output of a preamp at rest. */
    static constexpr double restValue = 171.4071370774241;

    struct Segment
    {
        double c0, c1, c2, c3;
    };

    static const DiezelHerbertWaveshaper& get();

    double process (double a) const noexcept
    {
        if (a <= lowLimit)
            return lowValue;
        if (a >= highLimit)
            return highValue;
        if (!(a == a))
            return restValue;
        int k = static_cast<int> ((a + 4.3) * 10.0);
        k = k < numSegments ? k : numSegments - 1;
        const double t = (a - knots[k]) * 10.0;
        const auto& s = segments[k];
        return s.c0 + t * (s.c1 + t * (s.c2 + t * s.c3));
    }

    double getKnot (int k) const noexcept { return knots[k]; }
    const Segment& getSegment (int k) const noexcept { return segments[k]; }
    /** The knot value of knot k (k = 0 .. 218). */
    double getKnotValue (int k) const noexcept;

private:
    DiezelHerbertWaveshaper();

    double knots[numKnots];
    Segment segments[numSegments];
};

} // namespace Ferrox
