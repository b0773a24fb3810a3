#pragma once

#include "dsp/toolkit/filters/IIRFilter.h"

namespace Ferrox
{

/** The fixed input network ahead of the first triode, driven by a guitar of
    the given source resistance: a gentle second-order low-pass whose DC gain
    is 1e6 / (1e6 + Rs). Its analog coefficients are fixed at construction; a
    new sample rate only re-discretises them. */
class MarshallJCM800HotModV2InputFilter final : public IIRFilter<double, 2, TDFII>
{
public:
    MarshallJCM800HotModV2InputFilter (double sourceResistance, float sampleRate);

    double getSourceResistance() const noexcept { return sourceResistance; }

private:
    double sourceResistance;
};

} // namespace Ferrox
