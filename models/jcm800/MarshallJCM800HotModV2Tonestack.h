#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"
#include "dsp/toolkit/filters/PolynomialMatrix.h"

namespace Ferrox
{

/** The passive bass / middle / treble network with the volume pot behind it
    and the next stage's input impedance on the volume wiper, driven through a
    small source resistance: one order-6 transfer function from the source to
    the wiper. Parameters 0 bass, 1 middle, 2 treble, 3 volume (normalised).

    The coefficients come from nodal analysis of the network with polynomial
    entries, on the thread that sets the parameters; nothing is allocated. */
class MarshallJCM800HotModV2Tonestack final : public ParametricIIRFilter<double, 6, 4, TDFII>
{
public:
    /** Bass, middle and treble at 0.5, volume at 1.0; the coefficients are
        computed at once. */
    explicit MarshallJCM800HotModV2Tonestack (float sampleRate, double sourceResistance = 500.0);

    void updateCoefficients() override;

    double getSourceResistance() const noexcept { return sourceResistance; }

    /** Pot positions of the controls, clamped to 0.005..0.995 in single
        precision: the log taper of bass and volume and the linear taper of
        middle and treble. NaN gives 0.995. */
    static float logTaper (float x) noexcept;
    static float linearTaper (float x) noexcept;

    // The load on the volume wiper: Z0 (1 + L1 s + L2 s^2 + L3 s^3) / (1 + M1 s + M2 s^2 + M3 s^3).
    static constexpr double loadResistance = 2252186.0117;
    static constexpr double loadNumerator[4] = { 1.0, 3.2084812757e-6, 3.9749741277e-13, 1.6931365059e-21 };
    static constexpr double loadDenominator[4] = { 1.0, 1.1365916150e-4, 4.8132938080e-11, 9.4683239113e-19 };

private:
    // Nodes: input, treble top, treble wiper, treble bottom, slope, middle
    // junction, volume wiper; ground is the reference.
    static constexpr int numNodes = 7;
    PolynomialMatrix<numNodes, 9> network;
    double sourceResistance;
};

} // namespace Ferrox
