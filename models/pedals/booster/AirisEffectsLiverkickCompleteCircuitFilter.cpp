/*
 * Turns three knob positions into the coefficients of a filter. The tapers map each position to a
 * pot proportion, updateCoefficients turns the proportions into resistances, and
 * circuitPolynomials evaluates the circuit's polynomials at them. The results, with the volume
 * multiplied into the numerator, fill the base class's analog arrays, and only then are the
 * digital coefficients derived. Nothing here limits a position, so the callers must keep it within
 * 0..1 for the resistances to stay non-negative.
 */
#include "models/pedals/booster/AirisEffectsLiverkickCompleteCircuitFilter.h"

namespace Ferrox
{

AirisEffectsLiverkickCompleteCircuitFilter::AirisEffectsLiverkickCompleteCircuitFilter (float sampleRate)
    : ParametricIIRFilter (sampleRate)
{
    // The base constructor cannot reach this class's override, so the first design has to be made
    // here.
    updateCoefficients();
}

// Two straight lines that meet at (0.5, 0.9): the first half of the travel covers 90 % of the pot
// and the second half the last 10 %. For example 0.25 gives 0.45 and 0.75 gives about 0.95.
float AirisEffectsLiverkickCompleteCircuitFilter::toneTaper (float x) noexcept
{
    if (x <= 0.5f)
        return (x + x) * 0.9f;
    return (x - 0.5f) * 0.20000005f + 0.9f;
}

float AirisEffectsLiverkickCompleteCircuitFilter::volumeTaper (float x) noexcept
{
    if (x <= 0.5f)
        return (x + x) * 0.135f;
    return (x - 0.5f) * 1.73f + 0.135f;
}

void AirisEffectsLiverkickCompleteCircuitFilter::updateCoefficients()
{
    const double bass = toneTaper (parameters[0]);
    const double treble = toneTaper (parameters[1]);
    const double volume = volumeTaper (parameters[2]);

    // 50 kOhm pots; the treble pot's lower section has 470 Ohm in series. The
    // volume pot's sections always add up to the same total, so its wiper
    // section only scales the numerator.
    const double p = 50000.0 * bass;
    // p and r always share 50 kOhm, so they are never both zero. With the bass knob at 0.5 the
    // taper gives 0.9, hence p = 45000 and r = 5000.
    const double r = 50000.0 * (1.0 - bass);
    const double t = 50000.0 * treble;
    // The series resistor keeps u at about 470 or more even at full treble; at 0.5 it is 5000 +
    // 470 = 5470.
    const double u = 50000.0 * (1.0 - treble) + 470.0;
    // Zero volume clears the whole numerator, which silences the output while the denominator, and
    // so the poles, stay as they were.
    const double e = 50000.0 * volume;

    double n[8] = {};
    double d[8] = {};
    circuitPolynomials (p, r, t, u, n, d);

    // Numerator and denominator carry the same factor, so it cancels in the response; changing it
    // on one side alone would change the gain.
    constexpr double scale = 5000.0005;
    for (int k = 0; k <= 7; ++k)
        analogDenominator[k] = scale * d[k];
    // With no constant term the circuit passes no DC, and with no seventh-order term the response
    // falls off at the highest frequencies.
    analogNumerator[0] = 0.0;
    for (int k = 1; k <= 6; ++k)
        analogNumerator[k] = scale * e * n[k];
    analogNumerator[7] = 0.0;

    // Has to come last, after both analog arrays are complete.
    updateDigitalCoefficients();
}

// Straight-line evaluation of the circuit analysis, one term per product of
// pot sections (each section appears at most once per term).
void AirisEffectsLiverkickCompleteCircuitFilter::circuitPolynomials (
    double P, double R, double T, double U, double* numerator, double* denominator)
{
    // Every term in these sums is positive for valid knob positions, so nothing cancels and no
    // precision is lost to subtraction. numerator[0] and numerator[7] are not written.
    numerator[1] = 0.022090047 + 4.7e-6 * P + 5.7e-6 * R;
    numerator[2] = 0.005050495172 + 1.075057136e-6 * P + 1.102707597e-6 * R + 1.038232209e-10 * T + 1.038232209e-9 * U
        + 6.10709e-12 * P * R + 2.209e-14 * P * T + 2.209e-13 * P * U + 2.679e-14 * R * T + 2.679e-13 * R * U;
    numerator[3] = 2.060274666e-6 + 5.494662731e-10 * P + 1.800717019e-9 * R + 2.37324746e-11 * T + 2.369731379e-10 * U
        + 3.14123129e-13 * P * R + 5.051736049e-15 * P * T + 5.044255041e-14 * P * U + 5.181101427e-15 * R * T
        + 5.16933252e-14 * R * U + 4.879691382e-18 * T * U + 2.857741e-20 * P * R * T + 2.7665093e-19 * P * R * U
        + 1.03823e-21 * P * T * U + 1.25913e-21 * R * T * U;
    numerator[4] = 4.532604266e-14 * P + 4.532604266e-13 * R + 8.802974389e-15 * T + 8.803165432e-15 * U
        + 1.360539579e-16 * P * R + 2.395083731e-18 * P * T + 7.08641897e-18 * P * U + 8.167645855e-18 * R * T
        + 5.508065572e-17 * R * U + 1.113545671e-18 * T * U + 1.453274268e-21 * P * R * T + 1.245800477e-20 * P * R * U
        + 2.3703146e-22 * P * T * U + 2.428822872e-22 * R * T * U + 1.29434146e-27 * P * R * T * U;
    numerator[5] = 9.971729386e-21 * P * R + 1.936654366e-22 * P * T + 1.936696395e-22 * P * U + 1.936654366e-21 * R * T
        + 1.936696395e-21 * R * U + 5.917414524e-25 * P * R * T + 1.623836612e-24 * P * R * U
        + 2.449800476e-26 * P * T * U + 2.449800476e-25 * R * T * U + 5.746671381e-29 * P * R * T * U;
    // Each term holds P * R, so this coefficient vanishes when either bass section is zero,
    // together with denominator[7]; the function then drops to sixth order.
    numerator[6] = 4.260639604e-29 * P * R * T + 4.260732069e-29 * P * R * U + 5.389561048e-33 * P * R * T * U;
    // P + R is constant, so this is about 104920 at any bass setting.
    denominator[0] = 54920.01 + P + R;
    denominator[1] = 1585.331486 + 0.2461246667 * P + 0.3142861352 * R + 0.000258124047 * T + 0.00258124047 * U
        + 1.2937e-6 * P * R + 4.7e-9 * P * T + 4.7e-8 * P * U + 4.7e-9 * R * T + 4.7e-8 * R * U;
    denominator[2] = 9.612183221 + 0.002077945629 * P + 0.05548848695 * R + 7.435895869e-6 * T + 7.351576855e-5 * U
        + 3.093035965e-7 * P * R + 1.155495436e-9 * P * T + 1.154974551e-8 * P * U + 1.476859874e-9 * R * T
        + 1.463201623e-8 * R * U + 1.213183021e-11 * T * U + 6.0583e-15 * P * R * T + 5.85949e-14 * P * R * U
        + 2.209e-16 * P * T * U + 2.209e-16 * R * T * U;
    denominator[3] = 0.009621488898 + 2.25858698e-6 * P + 5.335090337e-6 * R + 4.493120863e-8 * T + 4.316354022e-7 * U
        + 1.919857417e-9 * P * R + 9.71370284e-12 * P * T + 9.336139884e-11 * P * U + 2.607103027e-10 * R * T
        + 2.601004114e-9 * R * U + 3.448114928e-13 * T * U + 1.447060738e-15 * P * R * T + 1.400824641e-14 * P * R * U
        + 5.422315051e-17 * P * T * U + 6.87570831e-17 * R * T * U + 2.743578e-22 * P * R * T * U;
    denominator[4] = 2.071217007e-10 + 2.117168241e-10 * P + 2.116796885e-9 * R + 1.006939491e-12 * T
        + 4.517581222e-10 * U + 5.677435303e-13 * P * R + 1.202720063e-15 * P * T + 1.056145152e-13 * P * U
        + 1.022161695e-14 * R * T + 2.461679013e-13 * R * U + 2.017216368e-15 * T * U + 7.862718022e-18 * P * R * T
        + 8.912694451e-17 * P * R * U + 4.363445133e-19 * P * T * U + 1.222072841e-17 * R * T * U
        + 6.552789892e-23 * P * R * T * U;
    denominator[5] = 4.556677415e-18 * P + 4.556677415e-17 * R + 8.841707476e-19 * T + 8.841707476e-19 * U
        + 4.65792265e-17 * P * R + 2.234078985e-20 * P * T + 9.93886681e-18 * P * U + 2.218226347e-19 * R * T
        + 9.938708284e-17 * R * U + 4.520455266e-20 * T * U + 2.720298785e-22 * P * R * T + 2.656179478e-20 * P * R * U
        + 5.399672957e-23 * P * T * U + 4.589051647e-22 * R * T * U + 3.643530542e-25 * P * R * T * U;
    denominator[6] = 1.002469031e-24 * P * R + 1.945175645e-26 * P * T + 1.945175645e-26 * P * U
        + 1.945175645e-25 * R * T + 1.945175645e-25 * R * U + 4.921484592e-27 * P * R * T + 2.186557209e-24 * P * R * U
        + 9.945001585e-28 * P * T * U + 9.945001585e-27 * R * T * U + 1.22118669e-29 * P * R * T * U;
    // At centred knobs this is about 1.2e-17, nearly all of it from the four-way product, against
    // 1e5 for denominator[0]; that spread is why the coefficients need their full digits.
    denominator[7] = 4.279386419e-33 * P * R * T + 4.279386419e-33 * P * R * U + 2.187900349e-34 * P * R * T * U;
}

} // namespace Ferrox
