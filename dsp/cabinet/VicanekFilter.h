#pragma once

#include <cstdint>

namespace Ferrox
{

/** One second-order (or first-order) section with its own coefficient
    design, run in direct form I with double-precision state and blended with
    the dry input by mix.

    Types 0 to 4 follow Vicanek's matched second-order design (poles mapped
    impulse-invariantly, the numerator matching the analog magnitude at DC,
    at Nyquist and at the centre frequency); 5 and 6 are matched one-pole
    shelves; 7 and 8 the cookbook shelves.

    A plain record: owners write the fields, call updateCoefficients() and
    run processSample() in their sample loops. */
template <typename T> struct VicanekFilter
{
    enum Type : std::int32_t
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2,
        Peak = 3,
        PeakAdaptiveQ = 4,
        PeakConstantQ = 4,
        HighShelfFirstOrder = 5,
        FirstOrderHighShelf = 5,
        LowShelfFirstOrder = 6,
        FirstOrderLowShelf = 6,
        HighShelf = 7,
        LowShelf = 8
    };

    /** What a design produces, to hand over to another thread as one record. */
    struct Coefficients
    {
        double a1 = 0.0;
        double a2 = 0.0;
        double b0 = 0.0;
        double b1 = 0.0;
        double b2 = 0.0;
        float mix = 1.0f;
    };

    float sampleRate = 44100.0f;
    float frequency = 1000.0f;
    float q = 0.70710677f;
    float gain = 1.0f;  // linear amplitude gain of a peak or shelf
    float level = 1.0f; // multiplies the numerator after the design
    float mix = 1.0f;   // share of the filtered signal in the output
    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    std::int32_t type = Peak;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    /** Recomputes a1, a2, b0, b1, b2 from the design fields; leaves the mix
        and the state alone. */
    void updateCoefficients() noexcept;

    /** The section's coefficients and mix. */
    Coefficients getCoefficients() const noexcept { return { a1, a2, b0, b1, b2, mix }; }
    void setCoefficients (const Coefficients& c) noexcept
    {
        a1 = c.a1;
        a2 = c.a2;
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        mix = c.mix;
    }

    T processSample (T x) noexcept
    {
        const double in = static_cast<double> (x);
        const double y = ((b0 * in + b1 * x1) + b2 * x2) - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        // The dry share is formed in the sample type, as the section always did.
        return static_cast<T> (static_cast<double> (mix) * y + static_cast<double> (static_cast<T> (1.0f - mix) * x));
    }

    /** in and out may be the same array. */
    void processBlock (const T* in, T* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
    }

    /** Clears the two previous inputs and outputs. */
    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }
};

extern template struct VicanekFilter<float>;
extern template struct VicanekFilter<double>;

} // namespace Ferrox
