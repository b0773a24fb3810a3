#pragma once

#include "dsp/toolkit/SpeakerLoad.h"
#include "dsp/toolkit/filters/PowerAmpFilter.h"

namespace Ferrox
{

/** The reactive load filter of the power amp: the order-9 transfer function
    of the power stage's linear network, following master, presence and deep
    and the speaker load. Variant 0 is the filter in front of the push-pull
    stage (preamp output to the phase inverter's drive, feedback loop closed),
    variant 2 the one behind it (drive to speaker); any other variant computes
    nothing and keeps its arrays.

    Parameters 0 to 4: "Master Select", "Master 1", "Master 2", "Presence",
    "Deep" (normalised). Coefficients are recomputed on the calling thread;
    calls on one filter must not overlap. */
class DiezelHerbertPowerAmpReactive final : public PowerAmpFilter<double, 9, 5, TDFII>
{
public:
    /** The source resistance both of the model's filters are built with. */
    static constexpr double defaultSourceResistance = 62670.594792579024;

    DiezelHerbertPowerAmpReactive (double sourceResistance, int variant, float sampleRate);

    void updateCoefficients() override;

    /** Copies the load record in; the caller then recomputes. */
    void setLoad (const SpeakerLoad& load) noexcept;
    SpeakerLoad getLoad() const noexcept;

    int getVariant() const noexcept { return getSection(); }
    double getSourceResistance() const noexcept { return sourceResistance; }

    /** The control resistances of the current parameters, in ohms. */
    struct Resistances
    {
        double presence, deep, master;
    };
    Resistances getResistances() const noexcept;

    /** A master control's position: p / (5.5 - 4.5 p), kept within 0.005 to
        0.995 (NaN gives 0.995). */
    static float masterPosition (float p) noexcept;
    /** The presence and deep taper: 0.9 at the middle, 1 at the top. */
    static float presenceDeepTaper (float p) noexcept;

private:
    const double sourceResistance;
};

} // namespace Ferrox
