#pragma once

#include "dsp/toolkit/filters/PowerAmpFilter.h"

namespace Ferrox
{

/** One of the two reactive load filters around the push-pull output stage:
    an order-8 transfer function of the presence control (parameter 0) and the
    speaker load. Mode 0 sits ahead of the output stage and carries the
    feedback loop with the presence; mode 2 follows it and gives the speaker
    voltage. K is the resistance of the source that drives the power amp.

    The owner writes the load fields and calls updateCoefficients(); a mode
    other than 0 or 2 leaves every coefficient at zero. */
class MarshallJCM800HotModV2PowerAmpReactive final : public PowerAmpFilter<double, 8, 1, TDFII>
{
public:
    MarshallJCM800HotModV2PowerAmpReactive (double K, int mode, float sampleRate);

    void updateCoefficients() override;

    int getMode() const noexcept { return getSection(); }
    double getK() const noexcept { return sourceResistance; }

    /** The presence resistance of a normalised presence: (1 - p) 22 kohm with
        p clamped to 0.005..0.995 in single precision (NaN gives 0.995). */
    static double presenceResistance (float presence) noexcept;

private:
    const double sourceResistance;
};

} // namespace Ferrox
