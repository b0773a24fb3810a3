#include "models/jcm800/MarshallJCM800HotModV2Tonestack.h"

namespace Ferrox
{

namespace
{
enum Node
{
    input,
    trebleTop,
    trebleWiper,
    trebleBottom,
    slope,
    middleJunction,
    volumeWiper
};

constexpr int ground = -1;

constexpr double trebleCapacitor = 470e-12;
constexpr double slopeResistor = 33000.01;
constexpr double bassCapacitor = 22e-9;
constexpr double middleCapacitor = 22e-9;
constexpr double bassPot = 1e6;
constexpr double middlePot = 22000.0;
constexpr double treblePot = 220000.0;
constexpr double volumePot = 1e6;

float clampPosition (float p) noexcept
{
    if (!(p < 0.995f))
        p = 0.995f;
    if (p < 0.005f)
        p = 0.005f;
    return p;
}
} // namespace

MarshallJCM800HotModV2Tonestack::MarshallJCM800HotModV2Tonestack (float rate, double rs)
    : ParametricIIRFilter<double, 6, 4, TDFII> (rate), sourceResistance (rs)
{
    parameters[3] = 1.0f;
    updateCoefficients();
}

float MarshallJCM800HotModV2Tonestack::logTaper (float x) noexcept
{
    const float p = x / (5.5f - 4.5f * x);
    return clampPosition (p);
}

float MarshallJCM800HotModV2Tonestack::linearTaper (float x) noexcept
{
    return clampPosition (x);
}

void MarshallJCM800HotModV2Tonestack::updateCoefficients()
{
    const double b = logTaper (parameters[0]);
    const double m = linearTaper (parameters[1]);
    const double t = linearTaper (parameters[2]);
    const double v = logTaper (parameters[3]);

    const double bassAndUpperMiddle = b * bassPot + (1.0 - m) * middlePot;
    const double lowerMiddle = m * middlePot;
    const double upperTreble = (1.0 - t) * treblePot;
    const double lowerTreble = t * treblePot;
    const double upperVolume = (1.0 - v) * volumePot;
    const double lowerVolume = v * volumePot;

    network.clear();
    network.addAdmittance (input, trebleTop, 0.0, trebleCapacitor);
    network.addAdmittance (trebleTop, trebleWiper, 1.0 / upperTreble);
    network.addAdmittance (trebleWiper, trebleBottom, 1.0 / lowerTreble);
    network.addAdmittance (input, slope, 1.0 / slopeResistor);
    network.addAdmittance (slope, trebleBottom, 0.0, bassCapacitor);
    network.addAdmittance (slope, middleJunction, 0.0, middleCapacitor);
    network.addAdmittance (trebleBottom, middleJunction, 1.0 / bassAndUpperMiddle);
    network.addAdmittance (middleJunction, ground, 1.0 / lowerMiddle);
    network.addAdmittance (trebleWiper, volumeWiper, 1.0 / upperVolume);
    network.addAdmittance (volumeWiper, ground, 1.0 / lowerVolume);

    // The wiper's load admittance M(s) / (Z0 L(s)): its row is cleared of the
    // denominator.
    double clearing[4];
    for (int k = 0; k < 4; ++k)
        clearing[k] = loadResistance * loadNumerator[k];
    network.multiplyRow (volumeWiper, clearing, 3);
    network.add (volumeWiper, volumeWiper, loadDenominator, 3);

    // The source drives the input node through Rs: that row is taken times Rs,
    // so that Rs = 0 drives the node ideally.
    network.multiplyRow (input, &sourceResistance, 0);
    network.add (input, input, 1.0);

    // Cramer's rule for the wiper with the source on the input row: the
    // cofactor of (input, wiper) over the determinant; (-1)^(0 + 6) = 1.
    double denominator[10];
    double numerator[10];
    network.determinant (denominator);
    network.determinant (numerator, input, volumeWiper);

    for (int k = 0; k <= 6; ++k)
    {
        analogDenominator[k] = denominator[k];
        analogNumerator[k] = numerator[k];
    }
    // Every path to the wiper passes a capacitor: no DC gain.
    analogNumerator[0] = 0.0;

    updateDigitalCoefficients();
}

} // namespace Ferrox
