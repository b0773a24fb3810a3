/*
 * Sets second-order analog coefficients from the source resistance, then converts them to digital
 * ones.
 */
#include "models/jcm800/MarshallJCM800HotModV2InputFilter.h"

namespace Ferrox
{

MarshallJCM800HotModV2InputFilter::MarshallJCM800HotModV2InputFilter (double rs, float rate)
    : IIRFilter<double, 2, TDFII> (rate), sourceResistance (rs)
{
    analogNumerator[0] = 428830573248.40765;
    analogNumerator[1] = 286731056.4076433;
    analogNumerator[2] = 25.785859872611468;
    // Only the denominator depends on rs: at rs = 1e6 its constant term doubles, giving a DC gain
    // of 0.5.
    analogDenominator[0] = 428830573248.40765 + 428830.5732484075 * rs;
    analogDenominator[1] = 288329092.5126115 + 311.82962346802555 * rs;
    analogDenominator[2] = 2878.06962955414 + 0.04482341918369427 * rs;
    updateDigitalCoefficients();
}

} // namespace Ferrox
