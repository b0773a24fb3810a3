/*
 * Fills a fourth-order analog transfer function for a given source resistance and converts it to
 * digital coefficients.
 */
#include "models/nightmare/DriftwoodPurpleNightmareFxLoopFilter.h"

namespace Ferrox
{

DriftwoodPurpleNightmareFxLoopFilter::DriftwoodPurpleNightmareFxLoopFilter (double resistance, float sampleRate)
    : IIRFilter<double, 4, TDFII> (sampleRate), sourceResistance (resistance)
{
    const double R = sourceResistance;
    analogDenominator[0] = 393631.423611161;
    // The factor of R is analogDenominator[0] times 47 nF, the coupling capacitor.
    analogDenominator[1] = 0.01850067690972457 * R + 1017.5376000483881 + 39702.6104526347;
    analogDenominator[2] = 0.0018660226912738309 * R + 82.48403597537566 + 656.968582691508;
    analogDenominator[3] = 3.0877523386500876e-05 * R + 1.2779448135917364 + 0.00203881703313674;
    analogDenominator[4] = 9.582440055742678e-11 * R + 2.1648415202254766e-06;
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 0.0;
    analogNumerator[2] = -787.3857830197776;
    // Against analogDenominator[3], 1.299 at 615 Ohm, this gives the midrange gain of -29.3.
    analogNumerator[3] = -38.10963975281482;
    analogNumerator[4] = 5.670374971808475e-08;
    updateDigitalCoefficients();
}

} // namespace Ferrox
