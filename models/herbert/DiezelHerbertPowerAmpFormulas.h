#pragma once

#include "dsp/toolkit/filters/SpeakerLoadPolynomials.h"

namespace Ferrox::HerbertPowerAmp
{

/** The presence and deep branches of the feedback shunt: its admittance is
    q(s) / p(s) (ascending powers, degree 3). */
struct ShuntPolynomials
{
    double p[4] {};
    double q[4] {};
};

ShuntPolynomials computeShuntPolynomials (double presenceResistance, double deepResistance) noexcept;

/** The nine load-free feedback polynomials of the power stage's network. */
enum class Feedback
{
    A, // mode 2 numerator, factor of the load numerator
    B, // mode 2 denominator, factor of the load numerator
    C, // mode 2 denominator, factor of the load denominator
    D, // mode 0 numerator, factor of Rmaster times the load numerator
    E, // mode 0 numerator, factor of Rmaster times the load denominator
    F, // mode 0 denominator, master node grounded, load numerator
    G, // mode 0 denominator, master node grounded, load denominator
    H, // mode 0 denominator, master node open, load numerator
    I  // mode 0 denominator, master node open, load denominator
};

/** F_X (degree 5, 1 at s^0) and its scale S_X. */
void computeFeedbackPolynomial (Feedback x, const ShuntPolynomials& shunt, double (&f)[6]) noexcept;
double getFeedbackScale (Feedback x) noexcept;

/** The analog arrays (ascending powers) of the filter behind the output
    stage: from the drive to the speaker. */
void computeModeTwoCoefficients (double presenceResistance, double deepResistance, const SpeakerLoadPolynomials& load,
    double (&a)[10], double (&b)[10]) noexcept;

/** The numerator of the filter in front of the output stage: from the preamp
    output to the phase inverter's drive, the feedback loop closed. */
void computeModeZeroNumerator (double masterResistance, double presenceResistance, double deepResistance,
    const SpeakerLoadPolynomials& load, double (&b)[10]) noexcept;

/** The factors by which the master and source resistances weight the
    denominator's master-grounded and master-open parts. */
struct ModeZeroGains
{
    double grounded; // g0 = 1 + (Rsource + Rmaster) / 220 k
    double open;     // g1 = Rmaster (220 k + Rsource)
};
ModeZeroGains computeModeZeroGains (double masterResistance, double sourceResistance) noexcept;

/** Its denominator; the source resistance enters through Rsource + 220 k. */
void computeModeZeroDenominator (double masterResistance, double sourceResistance, double presenceResistance,
    double deepResistance, const SpeakerLoadPolynomials& load, double (&a)[10]) noexcept;

} // namespace Ferrox::HerbertPowerAmp
