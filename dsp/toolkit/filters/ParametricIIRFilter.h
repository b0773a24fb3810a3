#pragma once

#include "dsp/toolkit/filters/IIRFilter.h"

namespace Ferrox
{

/** An IIR filter whose analog coefficients follow P parameters (normalised
    control positions, 0.5 after construction, neither clamped nor checked).

    A concrete class implements updateCoefficients(): it computes the analog
    arrays from the parameters and then calls updateDigitalCoefficients(); its
    constructor ends by calling updateCoefficients() once.

    Parameters are set on one thread at a time. When the filter runs directly,
    its processing thread picks up each recomputed set whole at its next call
    (see IIRFilter). */
template <typename T, int N, int P, template <typename> class Form, int Unused = 0>
class ParametricIIRFilter : public IIRFilter<T, N, Form, Unused>
{
public:
    static constexpr int numParameters = P;

    explicit ParametricIIRFilter (float rate) : IIRFilter<T, N, Form, Unused> (rate)
    {
        for (auto& p : parameters)
            p = 0.5f;
    }

    /** Stores the value; with update true also recomputes the coefficients
        (after telling parameterAboutToChange). */
    virtual void setParameter (int index, float value, bool update)
    {
        if (update)
            parameterAboutToChange (index, value, update);
        parameters[index] = value;
        if (update)
            updateCoefficients();
    }

    /** Called by setParameter with update true, before the value is stored. */
    virtual void parameterAboutToChange (int index, float value, bool update) { }

    /** Recomputes the analog coefficients from the parameters and discretises
        them (updateDigitalCoefficients). */
    virtual void updateCoefficients() = 0;

    float getParameter (int index) const noexcept { return parameters[index]; }
    int getNumParameters() const noexcept { return P; }

protected:
    float parameters[P > 0 ? P : 1] = {};
};

} // namespace Ferrox
