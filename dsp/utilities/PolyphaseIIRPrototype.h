#pragma once

namespace Ferrox
{

/** One 2x stage of the polyphase IIR oversampler: a half-band low-pass made of
    two parallel branches of first-order all-pass sections in z^-2, with an
    elliptic response.

    The transition band runs from 0.25 - transitionBandwidth to
    0.25 + transitionBandwidth of the stage's higher rate (0 < value < 0.25).
    With coefficientCount 0 the section count is derived from the stop-band
    attenuation (dB). */
template <typename T> struct PolyphaseIIRPrototype
{
    T transitionBandwidth = 0;
    T attenuation = 0;
    int coefficientCount = 0;

    bool operator== (const PolyphaseIIRPrototype& other) const noexcept
    {
        return transitionBandwidth == other.transitionBandwidth && attenuation == other.attenuation
            && coefficientCount == other.coefficientCount;
    }
    bool operator!= (const PolyphaseIIRPrototype& other) const noexcept { return !operator== (other); }

    /** Sections per branch: coefficientCount, or the count derived from the
        attenuation and the transition band (always even). */
    int getCoefficientCount() const noexcept;

    /** Fills branch A (the odd-numbered coefficients 1, 3, ...) and branch B
        (the even-numbered ones 2, 4, ...), getCoefficientCount() values each. */
    void computeCoefficients (T* branchA, T* branchB) const noexcept;
};

extern template struct PolyphaseIIRPrototype<double>;

} // namespace Ferrox
