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

/** One section's coefficients and history in locals, for block loops; step
    computes exactly what processSample does. */
template <typename T> struct VicanekSectionRun
{
    explicit VicanekSectionRun (const VicanekFilter<T>& f) noexcept
        : b0 (f.b0)
        , b1 (f.b1)
        , b2 (f.b2)
        , a1 (f.a1)
        , a2 (f.a2)
        , wet (static_cast<double> (f.mix))
        , dry (static_cast<T> (1.0f - f.mix))
        , fullyWet (f.mix == 1.0f)
        , x1 (f.x1)
        , x2 (f.x2)
        , y1 (f.y1)
        , y2 (f.y2)
    {
    }

    T step (T x) noexcept
    {
        const double in = static_cast<double> (x);
        const double y = ((b0 * in + b1 * x1) + b2 * x2) - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        // Fully wet, the dry share adds an exact zero.
        if (fullyWet)
            return static_cast<T> (y);
        return static_cast<T> (wet * y + static_cast<double> (dry * x));
    }

    /** The identity's step: the history follows the signal. */
    T follow (T x) noexcept
    {
        x2 = x1;
        x1 = static_cast<double> (x);
        y2 = y1;
        y1 = static_cast<double> (x);
        return x;
    }

    template <bool passing> T run (T x) noexcept { return passing ? follow (x) : step (x); }

    void storeHistory (VicanekFilter<T>& f) const noexcept
    {
        f.x1 = x1;
        f.x2 = x2;
        f.y1 = y1;
        f.y2 = y2;
    }

    double b0, b1, b2, a1, a2, wet;
    T dry;
    bool fullyWet;
    double x1, x2, y1, y2;
};

/** Two sections in series over a block (in place), the second one sample
    behind the first so that they run side by side: the same results as one
    after the other. */
void processInSeries (VicanekFilter<float>& first, VicanekFilter<float>& second, float* data, int n) noexcept;

namespace VicanekDetail
{
template <typename T, bool passA, bool passB, bool passC>
void processThree (VicanekFilter<T>& first, VicanekFilter<T>& second, VicanekFilter<T>& third, T* data, int n) noexcept
{
    VicanekSectionRun<T> a (first), b (second), c (third);
    if (n >= 2)
    {
        // Step i: C on sample i - 2, B on i - 1, A on i.
        T fromA = a.template run<passA> (data[0]);
        T fromB = b.template run<passB> (fromA);
        fromA = a.template run<passA> (data[1]);
        for (int i = 2; i < n; ++i)
        {
            const T outC = c.template run<passC> (fromB);
            fromB = b.template run<passB> (fromA);
            fromA = a.template run<passA> (data[i]);
            data[i - 2] = outC;
        }
        data[n - 2] = c.template run<passC> (fromB);
        fromB = b.template run<passB> (fromA);
        data[n - 1] = c.template run<passC> (fromB);
    }
    else if (n == 1)
        data[0] = c.template run<passC> (b.template run<passB> (a.template run<passA> (data[0])));
    a.storeHistory (first);
    b.storeHistory (second);
    c.storeHistory (third);
}
} // namespace VicanekDetail

/** Three sections in series over a block (in place), skewed a sample apart as
    above. A passing section leaves the signal as it is and only follows it
    (its input and output history both hold the signal), as the identity
    would; owners pass sections whose design is the identity to within
    rounding. */
template <typename T>
void processInSeries (VicanekFilter<T>& first, VicanekFilter<T>& second, VicanekFilter<T>& third, bool passFirst,
    bool passSecond, bool passThird, T* data, int n) noexcept
{
    using namespace VicanekDetail;
    switch ((passFirst ? 4 : 0) | (passSecond ? 2 : 0) | (passThird ? 1 : 0))
    {
    case 0:
        return processThree<T, false, false, false> (first, second, third, data, n);
    case 1:
        return processThree<T, false, false, true> (first, second, third, data, n);
    case 2:
        return processThree<T, false, true, false> (first, second, third, data, n);
    case 3:
        return processThree<T, false, true, true> (first, second, third, data, n);
    case 4:
        return processThree<T, true, false, false> (first, second, third, data, n);
    case 5:
        return processThree<T, true, false, true> (first, second, third, data, n);
    case 6:
        return processThree<T, true, true, false> (first, second, third, data, n);
    default:
        return processThree<T, true, true, true> (first, second, third, data, n);
    }
}

extern template struct VicanekFilter<float>;
extern template struct VicanekFilter<double>;

} // namespace Ferrox
