#pragma once

namespace Ferrox
{

/** The closed-form coefficients of the two reactive load filters of the
    power amp: polynomials in the presence resistance F, the source
    resistance K and the speaker-load values. Mode 0 is the drive of the output
    stage per unit of power-amp input with the feedback loop closed; mode 2
    the speaker voltage per unit of output-stage drive.

    Both arrays are built as a(s) = AN(s) ZN(s) + AD(s) ZD(s) and
    b(s) = BN(s) ZN(s) + BD(s) ZD(s), ZN / ZD being the cabinet impedance and
    AN .. BD power-stage polynomials of degree 4. Straight-line double
    arithmetic: no division, nothing checked, nothing allocated. */
struct MarshallJCM800HotModV2PowerAmpFormulas
{
    static constexpr int order = 8;

    struct Inputs
    {
        double F, K;
        double R1, R2, R3, R4, RP, RX, C1, L1, L2, L3;
    };

    /** Writes a[0..8] (denominator) and b[0..8] (numerator), ascending
        powers of s, for mode 0 or 2; any other mode writes nothing and
        returns false. */
    static bool compute (int mode, const Inputs& inputs, double (&a)[order + 1], double (&b)[order + 1]) noexcept;

    /** The power-stage polynomials of a mode, coefficients of s^0 .. s^4. */
    struct StagePolynomials
    {
        double AN[5], AD[5], BN[5], BD[5];
    };
    static bool computeStagePolynomials (int mode, const Inputs& inputs, StagePolynomials& result) noexcept;
};

} // namespace Ferrox
