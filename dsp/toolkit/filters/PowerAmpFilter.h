#pragma once

#include "dsp/toolkit/SpeakerLoad.h"
#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** A power amplifier's reactive load filter: a parametric filter with a
    section selector and the speaker load it drives. The owning model writes
    the load and then recomputes the coefficients. */
template <typename T, int N, int P, template <typename> class Form, int Unused = 0>
class PowerAmpFilter : public ParametricIIRFilter<T, N, P, Form, Unused>
{
public:
    PowerAmpFilter (float rate, int sectionToUse)
        : ParametricIIRFilter<T, N, P, Form, Unused> (rate), section (sectionToUse)
    {
    }

    int getSection() const noexcept { return section; }

    /** Takes the eleven values of a load record; the owner then recomputes
        the coefficients. */
    void setLoad (const SpeakerLoad& load) noexcept
    {
        for (int i = 0; i < SpeakerLoad::numValues; ++i)
            this->*loadFields[i] = load[i];
    }

    SpeakerLoad getLoad() const noexcept
    {
        SpeakerLoad load;
        for (int i = 0; i < SpeakerLoad::numValues; ++i)
            load[i] = this->*loadFields[i];
        return load;
    }

    // Speaker and cabinet load network, in the order of a cabinet's load record.
    double R0 = 32.0;
    double R1 = 0.9425;
    double R2 = 63.685;
    double R3 = 8.84;
    double R4 = 3.75;
    double RP = 14382.0;
    double RX = 0.0105;
    double C1 = 0.00044;
    double L1 = 0.0004875;
    double L2 = 0.00275;
    double L3 = 0.003;

protected:
    const int section;

private:
    static constexpr double PowerAmpFilter::*loadFields[SpeakerLoad::numValues] = { &PowerAmpFilter::R0,
        &PowerAmpFilter::R1, &PowerAmpFilter::R2, &PowerAmpFilter::R3, &PowerAmpFilter::R4, &PowerAmpFilter::RP,
        &PowerAmpFilter::RX, &PowerAmpFilter::C1, &PowerAmpFilter::L1, &PowerAmpFilter::L2, &PowerAmpFilter::L3 };
};

} // namespace Ferrox
