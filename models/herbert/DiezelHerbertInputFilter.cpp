/*
 * Builds a third-order filter's analog coefficients from the source resistance, which enters
 * denominator terms 1 to 3 only, and converts them to digital form.
 */
#include "models/herbert/DiezelHerbertInputFilter.h"

namespace Ferrox
{

DiezelHerbertInputFilter::DiezelHerbertInputFilter (double r, float rate) : IIRFilter<double, 3, TDFII> (rate)
{
    analogDenominator[0] = 218452.7272727273;
    analogDenominator[1] = 5846.01267057586 + 0.00480596 * r;
    analogDenominator[2] = 22.5544677535633 + 2.28811587526688e-05 * r;
    analogDenominator[3] = 1.693830768e-05 + 3.20415270768e-09 * r;
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 4805.960000000001;
    analogNumerator[2] = 22.406604477440002;
    analogNumerator[3] = 1.9584e-06;
    // Comes last because it works from the arrays filled above.
    updateDigitalCoefficients();
}

} // namespace Ferrox
