#pragma once

#include "core/String.h"
#include "dsp/toolkit/filters/PolynomialRoots.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>

namespace Ferrox
{

/** The analog and digital coefficients of a section of order n (0, 1 or 2),
    n + 1 values per array, ascending powers of s and z^-1. */
template <typename T> class TFilterCoefficients
{
public:
    explicit TFilterCoefficients (int sectionOrder) : order (sectionOrder)
    {
        if (order >= 0)
        {
            const auto n = static_cast<std::size_t> (order + 1);
            analogDenominator = std::make_unique<T[]> (n);
            analogNumerator = std::make_unique<T[]> (n);
            digitalDenominator = std::make_unique<T[]> (n);
            digitalNumerator = std::make_unique<T[]> (n);
        }
    }

    virtual ~TFilterCoefficients() = default;

    TFilterCoefficients (const TFilterCoefficients&) = delete;
    TFilterCoefficients& operator= (const TFilterCoefficients&) = delete;

    /** Zeroes the four coefficient arrays. */
    virtual void clear() noexcept
    {
        for (int i = 0; i <= order; ++i)
        {
            analogDenominator[i] = T (0);
            analogNumerator[i] = T (0);
            digitalDenominator[i] = T (0);
            digitalNumerator[i] = T (0);
        }
    }

    /** The digital transfer function as text, for diagnostics. */
    virtual String getDigitalTransferFunctionText() const
    {
        return transferFunctionText (
            "Digital Filter TF = ", digitalNumerator.get(), digitalDenominator.get(), false, String());
    }

    /** The analog transfer function as text; a non-empty gain text is added
        after the fraction bar. */
    virtual String getAnalogTransferFunctionText (String gainText) const
    {
        return transferFunctionText (
            "Analog Filter TF = ", analogNumerator.get(), analogDenominator.get(), true, gainText);
    }

    virtual String toString() const { return getAnalogTransferFunctionText (String ("")); }

    int order;
    std::unique_ptr<T[]> analogDenominator;
    std::unique_ptr<T[]> analogNumerator;
    std::unique_ptr<T[]> digitalDenominator;
    std::unique_ptr<T[]> digitalNumerator;

protected:
    /** A coefficient as text: "0" when exactly zero, else "%f". */
    static String formatCoefficient (T value) { return String (static_cast<double> (value), "%f"); }

private:
    String termsText (const T* c, bool analog) const
    {
        String text ("");
        for (int k = 0; k <= order; ++k)
        {
            String term = formatCoefficient (c[k]);
            if (k >= 1)
            {
                if (analog)
                    term = k == 1 ? term + "*s" : term + "*s^" + String (static_cast<std::int32_t> (k), "%d");
                else
                    term = term + "*z^-" + String (static_cast<std::int32_t> (k), "%d");
            }
            text = text + term;
            if (k < order)
                text = text + " + ";
        }
        return text;
    }

    String transferFunctionText (
        const char* title, const T* numerator, const T* denominator, bool analog, const String& gainText) const
    {
        const String titleText (title);
        String pad ("");
        for (std::int64_t i = 0; i < titleText.length(); ++i)
            pad = pad + " ";

        const String upper = termsText (numerator, analog);
        const String lower = termsText (denominator, analog);
        String dashes ("");
        for (std::int64_t i = 0; i < std::max (upper.length(), lower.length()); ++i)
            dashes = dashes + "-";
        if (!gainText.isNullOrEmpty())
            dashes = dashes + " Gain = " + gainText;

        return String ("\n") + pad + upper + "\n" + titleText + dashes + "\n" + pad + lower + "\n";
    }
};

/** A section with its input and output histories (entry k holds the value k
    samples back; entry 0 is not read). */
template <typename T> class TBaseFilter : public TFilterCoefficients<T>
{
public:
    TBaseFilter (int sectionOrder, int historyOrder)
        : TFilterCoefficients<T> (sectionOrder), stateOrder (historyOrder >= 0 ? historyOrder : sectionOrder)
    {
        if (sectionOrder >= 0 || historyOrder >= 0)
        {
            const auto n = static_cast<std::size_t> (stateOrder + 1);
            inputHistory = std::make_unique<T[]> (n);
            outputHistory = std::make_unique<T[]> (n);
        }
    }

    /** Zeroes both histories. */
    virtual void reset() noexcept
    {
        for (int i = 0; i <= stateOrder; ++i)
        {
            inputHistory[i] = T (0);
            outputHistory[i] = T (0);
        }
    }

    /** Copies both histories (this section's depth) from the other section. */
    virtual void copyStateFrom (const TBaseFilter& other) noexcept
    {
        for (int i = 0; i <= stateOrder; ++i)
        {
            inputHistory[i] = other.inputHistory[i];
            outputHistory[i] = other.outputHistory[i];
        }
    }

    /** The gain figure used to stage the gains of a cascade. */
    virtual T getMaxGain() const noexcept = 0;

    /** |H| at omega radians per sample (in dB when asked); 0 for sections
        that do not define it. */
    virtual T getMagnitudeResponse (T omega, bool inDecibels) const noexcept { return T (0); }

    virtual void processBlock (const T* in, T* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
    }

    virtual T processSample (T x) noexcept = 0;

    /** The analog transfer function with the gain figure. */
    String toString() const override
    {
        return this->getAnalogTransferFunctionText (TFilterCoefficients<T>::formatCoefficient (getMaxGain()));
    }

    std::unique_ptr<T[]> inputHistory;
    std::unique_ptr<T[]> outputHistory;
    int stateOrder;

protected:
    /** Runs y = recursion (x, x1, x2, y1, y2) over n samples for a section
        whose histories are two samples deep, shifting them by one per sample.
        in and out may be the same array. */
    template <typename Recursion> void runTwoSampleHistories (const T* in, T* out, int n, Recursion recursion) noexcept
    {
        T* xs = inputHistory.get();
        T* ys = outputHistory.get();
        T x1 = xs[1], x2 = xs[2], y1 = ys[1], y2 = ys[2];
        for (int i = 0; i < n; ++i)
        {
            const T x = in[i];
            const T y = recursion (x, x1, x2, y1, y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        xs[1] = x1;
        xs[2] = x2;
        ys[1] = y1;
        ys[2] = y2;
    }
};

/** A pure gain: digitalNumerator[0]. */
template <typename T> class TZeroOrderFilter final : public TBaseFilter<T>
{
public:
    TZeroOrderFilter() : TBaseFilter<T> (0, -1) { }

    T getMaxGain() const noexcept override { return this->digitalNumerator[0]; }

    T processSample (T x) noexcept override { return x * this->digitalNumerator[0]; }

    void processBlock (const T* in, T* out, int n) noexcept override
    {
        const T g = this->digitalNumerator[0];
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * g;
    }
};

/** A first-order section. */
template <typename T> class TBilinearFilter : public TBaseFilter<T>
{
public:
    explicit TBilinearFilter (int historyOrder = -1) : TBaseFilter<T> (1, historyOrder) { }
};

/** A first-order section whose histories are two samples deep, like a
    second-order section's, so that states can pass between the two kinds. */
template <typename T> class TBilinearFilterExtended final : public TBilinearFilter<T>
{
public:
    TBilinearFilterExtended() : TBilinearFilter<T> (2) { }

    /** The ratio numerator[i] / denominator[i] of largest magnitude, with its
        sign: the gains at s = 0 and s -> infinity. */
    T getMaxGain() const noexcept override
    {
        T g = T (0);
        for (int i = 0; i <= this->order; ++i)
        {
            const T ratio = this->analogNumerator[i] / this->analogDenominator[i];
            if (std::abs (g) < std::abs (ratio))
                g = ratio;
        }
        return g;
    }

    T getMagnitudeResponse (T omega, bool inDecibels) const noexcept override
    {
        const T* b = this->digitalNumerator.get();
        const T* a = this->digitalDenominator.get();
        const T b0 = b[0] / a[0];
        const T b1 = b[1] / a[0];
        const T a1 = a[1] / a[0];
        const T c = std::cos (omega);
        const T h = (b0 * b0 + b1 * b1 + T (2) * b0 * b1 * c) / (T (1) + a1 * a1 + T (2) * a1 * c);
        T m = std::sqrt (std::abs (h));
        if (!(h >= T (0)))
            m = -m;
        return inDecibels ? T (20) * std::log10 (m) : m;
    }

    T processSample (T x) noexcept override
    {
        T y;
        this->runTwoSampleHistories (&x, &y, 1, recursion());
        return y;
    }

    void processBlock (const T* in, T* out, int n) noexcept override
    {
        this->runTwoSampleHistories (in, out, n, recursion());
    }

private:
    // y = (b0 x + b1 x1) - a1 y1 with the current coefficients.
    auto recursion() const noexcept
    {
        const T b0 = this->digitalNumerator[0], b1 = this->digitalNumerator[1], a1 = this->digitalDenominator[1];
        return [b0, b1, a1] (T x, T x1, T, T y1, T) { return (b0 * x + b1 * x1) - a1 * y1; };
    }
};

/** A second-order section. */
template <typename T> class TBiquadraticFilter final : public TBaseFilter<T>
{
public:
    TBiquadraticFilter() : TBaseFilter<T> (2, -1) { }

    /** The numerator's leading coefficient scaled by how far each zero lies
        outside its pole (max(1, |z| / |p|) per pair). Allocates nothing. */
    T getMaxGain() const noexcept override
    {
        const T* num = this->analogNumerator.get();
        const T* den = this->analogDenominator.get();
        if (num[2] == T (0) && num[1] == T (0))
            return num[0] / den[0];

        const int zeroDegree = num[2] != T (0) ? 2 : 1;
        T numCopy[3] = { num[0], num[1], num[2] };
        T denCopy[3] = { den[0], den[1], den[2] };
        T zeroParts[4] = {};
        T poleParts[4] = {};
        findPolynomialRoots (numCopy, zeroParts, zeroDegree);
        findPolynomialRoots (denCopy, poleParts, 2);
        const std::complex<T> zeros[2] = { { zeroParts[0], zeroParts[1] }, { zeroParts[2], zeroParts[3] } };
        const std::complex<T> poles[2] = { { poleParts[0], poleParts[1] }, { poleParts[2], poleParts[3] } };

        const T g0 = std::max (T (1), std::abs (zeros[0]) / std::abs (poles[0]));
        const T g1 = num[2] != T (0) ? std::max (T (1), std::abs (zeros[1]) / std::abs (poles[1])) : T (1);
        const T r = g0 * g1;
        return num[2] != T (0) ? r * num[2] : r;
    }

    T getMagnitudeResponse (T omega, bool inDecibels) const noexcept override
    {
        const T* b = this->digitalNumerator.get();
        const T* a = this->digitalDenominator.get();
        const T b0 = b[0] / a[0];
        const T b1 = b[1] / a[0];
        const T b2 = b[2] / a[0];
        const T a1 = a[1] / a[0];
        const T a2 = a[2] / a[0];
        const T s = std::sin (omega / T (2));
        const T phi = s * s * T (4);
        const T sumB = b0 + b1 + b2;
        const T sumA = T (1) + a1 + a2;
        const T p = sumB * sumB + (b0 * b2 * phi - ((b0 + b2) * b1 + T (4) * b0 * b2)) * phi;
        const T q = sumA * sumA + (a2 * phi - ((T (1) + a2) * a1 + T (4) * a2)) * phi;
        const T level = T (10) * std::log10 (p) - T (10) * std::log10 (q);
        return inDecibels ? level : std::pow (T (10), T (0.05) * level);
    }

    T processSample (T x) noexcept override
    {
        T y;
        this->runTwoSampleHistories (&x, &y, 1, recursion());
        return y;
    }

    void processBlock (const T* in, T* out, int n) noexcept override
    {
        this->runTwoSampleHistories (in, out, n, recursion());
    }

private:
    // y = ((b2 x2 + (b0 x + b1 x1)) - a1 y1) - a2 y2 with the current coefficients.
    auto recursion() const noexcept
    {
        const T* b = this->digitalNumerator.get();
        const T* a = this->digitalDenominator.get();
        const T b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
        return [b0, b1, b2, a1, a2] (T x, T x1, T x2, T y1, T y2)
        { return ((b2 * x2 + (b0 * x + b1 * x1)) - a1 * y1) - a2 * y2; };
    }
};

} // namespace Ferrox
