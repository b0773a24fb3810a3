#include "models/pedals/overdrive/MaxonApexToneLevelOutputBuffer.h"

namespace Ferrox
{

MaxonApexToneLevelOutputBuffer::MaxonApexToneLevelOutputBuffer (float sampleRate) : ParametricIIRFilter (sampleRate)
{
    updateCoefficients();
}

float MaxonApexToneLevelOutputBuffer::toneTaper (float t) noexcept
{
    const float f = 2.0f * t;
    if (t < 0.5f)
        return 0.5f * f / (6.0f - 5.0f * f);
    return 0.5f * (6.0f * (f - 1.0f) / (5.0f * (f - 1.0f) + 1.0f) + 1.0f);
}

void MaxonApexToneLevelOutputBuffer::updateCoefficients()
{
    const double g = toneTaper (parameters[0]);
    const double b = parameters[1];

    // Tone pot legs: h from its input end to the wiper, m from the wiper on.
    const double h = 20000.0 * g;
    const double m = 20000.0 * (1.0 - g);
    // Level pot with 6.8 kOhm above and 1 Ohm below it: c wiper to ground, r above.
    const double c = 1.0 + 100000.0 * b;
    const double r = 6800.0 + 100000.0 * (1.0 - b);
    const double C = 2.2e-7;

    // Tone section T = NT / DT around its op-amp.
    const double nt0 = 10000.0 * (h + m);
    const double nt1 = 10000.0 * C * (220.0 * m + 1220.0 * h + h * m);
    const double dt0 = 11000.0 * (h + m);
    const double dt1 = C * (2200000.0 * (h + m) + 10220000.0 * h + 20220000.0 * m + 11000.0 * h * m);
    const double dt2 = C * C * 10000000.0 * (220.0 * (h + m) + h * m);

    // Output coupling 0.047 s / (1 + 0.048034 s) and level section
    // 1e-7 c s^2 / (1 + l1 s + l2 s^2).
    const double f1 = 0.048034;
    const double l1 = 1e-6 * (r + 2.0 * c + 100000.0);
    const double l2 = 1e-12 * (r * c + 100000.0 * (r + c));

    // (dt0 + dt1 s + dt2 s^2)(1 + f1 s) first, then times (1 + l1 s + l2 s^2).
    const double p[4] = { dt0, dt1 + dt0 * f1, dt2 + dt1 * f1, dt2 * f1 };
    const double q[3] = { 1.0, l1, l2 };
    for (int k = 0; k <= 5; ++k)
        analogDenominator[k] = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            analogDenominator[i + j] += p[i] * q[j];

    const double scale = 4.7e-9 * c;
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 0.0;
    analogNumerator[2] = 0.0;
    analogNumerator[3] = scale * nt0;
    analogNumerator[4] = scale * nt1;
    analogNumerator[5] = 0.0;

    updateDigitalCoefficients();
}

} // namespace Ferrox
