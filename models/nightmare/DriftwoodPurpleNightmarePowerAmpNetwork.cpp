/*
 * Turns one set of element values into two rational functions of s with eleven coefficients above
 * and below, using fixed-size polynomial arithmetic. Both entry points first call buildNetwork(),
 * which reduces the load, the feedback path, the Sharp and Rumble branches and the master to
 * numerators over shared denominators. They then weight the driver's quadratics with those parts
 * and pass the result to store(). Degrees live in the array types, so a changed product that no
 * longer comes to eleven coefficients fails to compile. Nothing is kept between calls.
 */
#include "models/nightmare/DriftwoodPurpleNightmarePowerAmpNetwork.h"

#include "dsp/toolkit/filters/SpeakerLoadPolynomials.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Ferrox::DriftwoodPurpleNightmarePowerAmpNetwork
{

namespace
{
// Polynomials in s, lowest power first, of fixed size.
template <std::size_t A, std::size_t B>
constexpr std::array<double, A + B - 1> mul (const std::array<double, A>& p, const std::array<double, B>& q) noexcept
{
    // Must start at zero because the loop accumulates: (1 + 2s)(3 + 4s) collects 4 + 6 at index 1
    // and gives 3 + 10s + 8s^2.
    std::array<double, A + B - 1> r {};
    for (std::size_t i = 0; i < A; ++i)
        for (std::size_t j = 0; j < B; ++j)
            r[i + j] += p[i] * q[j];
    return r;
}

template <std::size_t A, std::size_t B>
constexpr std::array<double, std::max (A, B)> add (
    const std::array<double, A>& p, const std::array<double, B>& q) noexcept
{
    // The shorter operand counts as having zero high powers, so polynomials of different degree
    // can be added directly.
    std::array<double, std::max (A, B)> r {};
    for (std::size_t i = 0; i < A; ++i)
        r[i] += p[i];
    for (std::size_t i = 0; i < B; ++i)
        r[i] += q[i];
    return r;
}

template <std::size_t A> constexpr std::array<double, A> scale (double k, const std::array<double, A>& p) noexcept
{
    std::array<double, A> r {};
    for (std::size_t i = 0; i < A; ++i)
        r[i] = k * p[i];
    return r;
}

constexpr std::array<double, 3> quadratic (const DriverStage::Quadratic& q) noexcept
{
    return { q[0], q[1], q[2] };
}

constexpr double feedbackResistance = 15000.01;
// The square of 1.414, as 625 below is the square of 25: impedances scale with the square of the
// turns ratio, voltages with the ratio itself. Change the matching constants together.
constexpr double tapImpedanceRatio = 1.999396;
constexpr double primaryImpedanceRatio = 625.0;
constexpr double primaryToTap = 35.35; // 25 x 1.414
constexpr double tapToSpeaker = 1.414;
constexpr double sharpSeriesResistance = 470.01;
constexpr double sharpCoupling = 1e-6;
constexpr double rumbleCapacitor = 3.3e-6;
constexpr double rumbleInductor = 0.6;
constexpr double masterShunt = 1e6;

// The parts both views share.
struct Network
{
    // Yd and Yn have degree 4 and G degree 8, so G times a driver quadratic reaches degree 10, the
    // filter's order.
    std::array<double, 5> Zn, Pd, Rn, Yd, Yn;
    std::array<double, 9> G;
    double M1, M2;
};

Network buildNetwork (const Inputs& in) noexcept
{
    Network n;

    // Speaker load Z_L = Zn / Zd.
    const auto load = computeLoadPolynomials (in.R1, in.R2, in.R3, in.R4, in.C1, in.L1, in.L2, in.L3);
    std::array<double, 5> Zd;
    // std::copy takes its length from the source, so the load polynomials must have exactly five
    // terms to fill these arrays.
    std::copy (std::begin (load.denominator), std::end (load.denominator), Zd.begin());
    std::copy (std::begin (load.numerator), std::end (load.numerator), n.Zn.begin());

    // Speaker winding Z_s = RP Zn / Pd; feedback path R_e = Rn / Pd.
    n.Pd = add (scale (in.RP, Zd), scale (primaryImpedanceRatio, n.Zn));
    n.Rn = add (scale (feedbackResistance, n.Pd), scale (tapImpedanceRatio * in.RP, n.Zn));

    // Sharp and Rumble branches: Y_F = Yn / Yd.
    const double sharpTime = in.Csh * (in.Rsh + sharpSeriesResistance);
    const std::array<double, 3> ns { 0.0, sharpCoupling, sharpCoupling * sharpTime };
    const std::array<double, 3> ds { 1.0, sharpTime + sharpCoupling * in.Rsh,
        sharpSeriesResistance * sharpCoupling * in.Rsh * in.Csh };
    const std::array<double, 2> nr { 0.0, rumbleCapacitor };
    const std::array<double, 3> dr { 1.0, rumbleCapacitor * in.Rru, rumbleCapacitor * rumbleInductor };
    n.Yd = mul (ds, dr);
    n.Yn = add (mul (ns, dr), mul (nr, ds));
    // G / (Pd Yd) is 1 + R_e Y_F, the loading of the feedback node by the two branches.
    n.G = add (mul (n.Pd, n.Yd), mul (n.Rn, n.Yn));

    // Master block as a Thevenin source at the wiper: T = RmA / M1, Z_th = M2 / M1.
    const double shuntFactor = 1.0 + in.Rsrc / masterShunt;
    // With Rsrc = 0, RmA = 100 kOhm and RmB = 900 kOhm, M1 is 1e6 and M2 is 9e10, so T is 0.1 and
    // Z_th is 90 kOhm.
    n.M1 = in.Rsrc + (in.RmA + in.RmB) * shuntFactor;
    n.M2 = in.RmA * (in.Rsrc + in.RmB * shuntFactor);
    return n;
}

void store (const std::array<double, 11>& a, const std::array<double, 11>& b, double factor, Coefficients& c) noexcept
{
    for (int k = 0; k <= order; ++k)
    {
        // One factor scales both polynomials, so it changes the size of the coefficients but not
        // their ratio.
        c.denominator[k] = factor * a[static_cast<std::size_t> (k)];
        c.numerator[k] = factor * b[static_cast<std::size_t> (k)];
    }
}
} // namespace

Coefficients masterToDrive (const Inputs& in) noexcept
{
    using namespace DriverStage;
    const Network n = buildNetwork (in);
    const auto RnYd = mul (n.Rn, n.Yd);

    const auto B = scale (in.RmA, add (mul (quadratic (Na), n.G), mul (quadratic (NJ), RnYd)));

    // Each sum is a driver quadratic with the master's source impedance folded in, multiplied
    // through by M1 to avoid dividing by it.
    const auto wiper = add (scale (n.M1, quadratic (D)), scale (n.M2, quadratic (N11)));
    const auto feedback = add (scale (n.M1, quadratic (N22)), scale (n.M2, quadratic (NDelta)));
    const auto loop = add (scale (n.M1, quadratic (Nb)), scale (n.M2, quadratic (NK)));
    // The last product closes the loop through the output stage. Nb and NK have negative constant
    // terms, so its minus sign makes the feedback add to the denominator there instead of
    // cancelling it.
    const auto A = add (add (mul (wiper, n.G), mul (feedback, RnYd)),
        scale (-primaryToTap * in.RX * in.RP, mul (mul (n.Zn, loop), n.Yd)));

    Coefficients c;
    store (A, B, 2.12449756697659e30, c);
    return c;
}

Coefficients outputStageLoad (const Inputs& in) noexcept
{
    using namespace DriverStage;
    const Network n = buildNetwork (in);
    const std::array<double, 2> d { heldDenominator[0], heldDenominator[1] };

    // The same folding for the held drive node, where d takes the place of D and has one term
    // fewer.
    const auto omega = add (scale (n.M2, quadratic (WW)), scale (n.M1, d));
    const auto gamma = add (scale (n.M2, quadratic (WDelta)), scale (n.M1, quadratic (WF)));
    const auto lambda = add (scale (n.M2, quadratic (WJ)), scale (n.M1, quadratic (WI)));

    const auto A = add (mul (gamma, mul (n.Rn, n.Yd)), mul (omega, n.G));

    const auto drive = add (
        scale (feedbackResistance, mul (gamma, n.Yd)), mul (omega, add (n.Yd, scale (feedbackResistance, n.Yn))));
    // Divided by 1.414, the weights become 25 RX for the valves' current and 1.414 for the current
    // the drive pushes through the feedback node.
    const auto B = scale (in.RP / tapToSpeaker,
        mul (n.Zn, add (scale (primaryToTap * in.RX, drive), scale (tapImpedanceRatio, mul (lambda, n.Yd)))));

    Coefficients c;
    store (A, B, 1.00100747873824e35, c);
    return c;
}

} // namespace Ferrox::DriftwoodPurpleNightmarePowerAmpNetwork
