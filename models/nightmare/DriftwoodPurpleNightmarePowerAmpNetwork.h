#pragma once

namespace Ferrox
{

/** The small-signal network of the power amplifier: master potentiometer,
    long-tailed-pair driver, output stage, output transformer with its
    feedback tap, the speaker load, and the negative-feedback path with the
    Sharp and Rumble branches. Two views of it give the two reactive load
    filters; both are order 10. */
namespace DriftwoodPurpleNightmarePowerAmpNetwork
{
/** Element values of one evaluation (ohm, farad, henry; RX in A/V). */
struct Inputs
{
    double R1, R2, R3, R4, RP, RX, C1, L1, L2, L3;
    double Rsrc; // resistance of the stage feeding the master
    double RmA;  // master potentiometer, wiper to ground
    double RmB;  // master potentiometer, top to wiper
    double Rsh;  // Sharp resistance
    double Rru;  // Rumble resistance
    double Csh;  // SharpCap capacitor
};

constexpr int order = 10;

/** Coefficients of s^0 ... s^10, denominator and numerator. */
struct Coefficients
{
    double denominator[order + 1];
    double numerator[order + 1];
};

/** From the signal at the master to the drive of the output valves, with the
    feedback loop closed. */
Coefficients masterToDrive (const Inputs& inputs) noexcept;

/** From an imposed drive of the output valves to the voltage on the speaker
    winding; everything behind the feedback tap only loads the winding. */
Coefficients outputStageLoad (const Inputs& inputs) noexcept;

/** Port functions of the long-tailed-pair driver, as quadratics in s
    (ascending powers). With the drive node open they share the denominator
    D: port admittances y11 = N11/D, y12, y21, y22, and the drive U = (Na VW +
    Nb VF)/D; the combinations NDelta, NJ and NK are the exact quotients of
    N11 N22 - N12 N21, Na N22 - Nb N21 and N11 Nb - N12 Na by D. With the
    drive node held they share the denominator d (degree 1). */
namespace DriverStage
{
using Quadratic = double[3];

inline constexpr Quadratic D = { 1.0, 3.29319600964e-6, 2.3162488994e-13 };
inline constexpr Quadratic N11 = { 5.44506555657e-7, 6.56382762251e-11, 1.83923482735e-17 };
inline constexpr Quadratic N12 = { -5.356619157e-7, -6.32760013332e-11, -1.09614424753e-17 };
inline constexpr Quadratic N21 = { -4.60048373287e-5, -1.50453031054e-10, -1.09614424753e-17 };
inline constexpr Quadratic N22 = { 2.59663650727e-4, 8.54009680793e-10, 6.02432290969e-17 };
inline constexpr Quadratic Na = { 24.7272361711, -8.32408041389e-7, 2.3162488994e-13 };
inline constexpr Quadratic Nb = { -24.6985444819, 9.59383674989e-7, 0.0 };
inline constexpr Quadratic NDelta = { 1.16745520792e-10, 1.41328283117e-14, 4.26491829005e-21 };
inline constexpr Quadratic NJ = { 5.28451189546e-3, -1.73615118539e-10, 6.02432290969e-17 };
inline constexpr Quadratic NK = { -2.03080688177e-7, -5.57839702016e-11, 1.09614424753e-17 };

inline constexpr double heldDenominator[2] = { 1.0, 2.14468730482e-6 };
/** Wiper admittance y_W = WW/d, feedback-node admittance y_F = WF/d,
    y_W y_F - y_WF y_FW = WDelta/d, the current the drive pushes into the
    feedback node i_F = WI/d, and y_W i_F - y_FW i_W = WJ/d. */
inline constexpr Quadratic WW = { 6.92128334786e-7, 8.35081966223e-11, 4.91591247397e-18 };
inline constexpr Quadratic WF = { 2.44771151135e-4, 5.57810901408e-10, 0.0 };
inline constexpr Quadratic WDelta = { 1.4817164339e-10, 1.7917815632e-14, 1.27857779648e-21 };
inline constexpr Quadratic WI = { 6.02970737928e-7, 1.92704540734e-12, 0.0 };
inline constexpr Quadratic WJ = { 6.02970731899e-13, 7.48638229105e-17, 2.32641197633e-22 };
} // namespace DriverStage
} // namespace DriftwoodPurpleNightmarePowerAmpNetwork

} // namespace Ferrox
