#pragma once

#include "dsp/toolkit/filters/PowerAmpFilter.h"
#include "models/nightmare/DriftwoodPurpleNightmarePowerAmpNetwork.h"

namespace Ferrox
{

/** The power amplifier driving its speaker load, as an order-10 filter whose
    analog coefficients follow six controls and the load: 0 "Master Select",
    1 "Master 1", 2 "Master 2", 3 "Sharp", 4 "Rumble", 5 "SharpCap".

    Section 0 is the network from the master to the drive of the output valves
    with its feedback loop closed; section 2 is the same network driven at the
    output valves, up to the speaker winding. */
class DriftwoodPurpleNightmarePowerAmpReactive final : public PowerAmpFilter<double, 10, 6, TDFII>
{
public:
    static constexpr int masterToDrive = 0;
    static constexpr int outputStageLoad = 2;

    DriftwoodPurpleNightmarePowerAmpReactive (double sourceResistance, int section, float sampleRate);

    void updateCoefficients() override;

    /** The element values the controls and the load give now. */
    DriftwoodPurpleNightmarePowerAmpNetwork::Inputs getNetworkInputs() const noexcept
    {
        return getNetworkInputs (getLoad());
    }

    /** The element values of the controls with this load. */
    DriftwoodPurpleNightmarePowerAmpNetwork::Inputs getNetworkInputs (const SpeakerLoad& load) const noexcept;

    /** The analog coefficients of these inputs in this filter's section, with
        the Sharp numerator scaling of the current controls. */
    DriftwoodPurpleNightmarePowerAmpNetwork::Coefficients computeCoefficients (
        const DriftwoodPurpleNightmarePowerAmpNetwork::Inputs& inputs) const noexcept;

    double getSourceResistance() const noexcept { return sourceResistance; }

    //==========================================================================
    // The control tapers, in single precision like the controls.

    /** Tapered and limited master position, 0.005 to 0.995. */
    static float masterPosition (float control) noexcept;
    /** Sharp position limited to 0.005 .. 0.995. */
    static float sharpPosition (float control) noexcept;
    /** Rumble position limited to 0.1 .. 0.9. */
    static float rumblePosition (float control) noexcept;
    /** The SharpCap capacitor of the three-position switch. */
    static double sharpCapacitor (float control) noexcept;
    /** Numerator factor: 1 below Sharp 0.9, falling to 0.905 at the limit. */
    static double sharpGain (float sharp) noexcept;

private:
    const double sourceResistance;
};

} // namespace Ferrox
