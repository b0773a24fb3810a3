#include "dsp/utilities/PolyphaseIIR2XResampler.h"

#include "dsp/utilities/Polynomial.h"

#include <cmath>
#include <emmintrin.h>
#include <numbers>

namespace Ferrox
{

template <typename T>
BasePolyphaseIIR2XResampler<T>::BasePolyphaseIIR2XResampler (const T* branchA, const T* branchB, int n)
    : latency (computeLatency (branchA, branchB, n)), numSections (n)
{
    if (n < 1)
        return;

    const auto pairs = 2 * (std::size_t) n;
    coefficients.allocate (pairs);
    for (auto& channel : channels)
    {
        channel.inputs.allocate (pairs);
        channel.outputs.allocate (pairs);
    }
    for (int m = 0; m < n; ++m)
    {
        coefficients[2 * (std::size_t) m] = branchA[m];
        coefficients[2 * (std::size_t) m + 1] = branchB[m];
    }
    reset();
}

template <typename T> void BasePolyphaseIIR2XResampler<T>::reset()
{
    for (auto& channel : channels)
    {
        channel.inputs.clear();
        channel.outputs.clear();
    }
}

template <typename T> void BasePolyphaseIIR2XResampler<T>::clearCoefficients()
{
    coefficients.clear();
}

template <typename T> void BasePolyphaseIIR2XResampler<T>::setBlockSize (int) { }

template <typename T> float BasePolyphaseIIR2XResampler<T>::computeLatency (const T* branchA, const T* branchB, int n)
{
    // Each branch as a ratio of polynomials in z^-1: prod (c + z^-2) / prod (1 + c z^-2).
    Polynomial<T> numeratorA, denominatorA, denominatorB;
    Polynomial<T> numeratorB (std::vector<T> { 0, 1 });
    for (int m = 0; m < n; ++m)
    {
        numeratorA.multiply (Polynomial<T> (std::vector<T> { branchA[m], 0, 1 }));
        denominatorA.multiply (Polynomial<T> (std::vector<T> { 1, 0, branchA[m] }));
        numeratorB.multiply (Polynomial<T> (std::vector<T> { branchB[m], 0, 1 }));
        denominatorB.multiply (Polynomial<T> (std::vector<T> { 1, 0, branchB[m] }));
    }

    Polynomial<T> termA (numeratorA), termB (numeratorB), denominator (denominatorA);
    termA.multiply (denominatorB);
    termB.multiply (denominatorA);
    denominator.multiply (denominatorB);
    Polynomial<T> numerator = termA.add (termB);
    const T constant = denominator[0];
    numerator.scale (constant);
    denominator.scale (constant);

    const T frequency = T (0.0001) / T (1.0);
    const std::complex<T> zInverse = std::polar (T (1), -2 * std::numbers::pi_v<T> * frequency);
    const std::complex<T> response = numerator.evaluate (zInverse) / denominator.evaluate (zInverse);
    return (float) (std::atan2 (response.imag(), response.real()) / (-2 * std::numbers::pi_v<T> * frequency));
}

//==============================================================================
namespace
{
/** One all-pass section on both branches: y = c (x - y1) + x1. */
inline __m128d allPass (__m128d x, __m128d c, double* inputState, double* outputState) noexcept
{
    const __m128d y = _mm_add_pd (_mm_mul_pd (c, _mm_sub_pd (x, _mm_load_pd (outputState))), _mm_load_pd (inputState));
    _mm_store_pd (inputState, x);
    _mm_store_pd (outputState, y);
    return y;
}
} // namespace

template <typename T, int variant>
void PolyphaseIIR2XResampler<T, variant>::upsample (int channel, const T* input, T* output, int count) noexcept
{
    const int n = this->numSections;
    if (n < 1)
    {
        for (int t = 0; t < count; ++t)
            output[2 * t] = output[2 * t + 1] = input[t];
        return;
    }

    double* inputs = this->channels[channel].inputs.get();
    double* outputs = this->channels[channel].outputs.get();
    const double* c = this->coefficients.get();

    // First section from the input into the output pairs, every further section
    // in place over the pairs, two at a time.
    {
        const __m128d c0 = _mm_load_pd (c);
        __m128d x1 = _mm_load_pd (inputs), y1 = _mm_load_pd (outputs);
        for (int t = 0; t < count; ++t)
        {
            const __m128d x = _mm_set1_pd (input[t]);
            y1 = _mm_add_pd (_mm_mul_pd (c0, _mm_sub_pd (x, y1)), x1);
            x1 = x;
            _mm_storeu_pd (output + 2 * t, y1);
        }
        _mm_store_pd (inputs, x1);
        _mm_store_pd (outputs, y1);
    }

    for (int m = 1; m < n; ++m)
    {
        const __m128d cm = _mm_load_pd (c + 2 * m);
        __m128d x1 = _mm_load_pd (inputs + 2 * m), y1 = _mm_load_pd (outputs + 2 * m);
        int t = 0;
        for (; t + 1 < count; t += 2)
        {
            const __m128d xa = _mm_loadu_pd (output + 2 * t);
            const __m128d xb = _mm_loadu_pd (output + 2 * t + 2);
            const __m128d ya = _mm_add_pd (_mm_mul_pd (cm, _mm_sub_pd (xa, y1)), x1);
            const __m128d yb = _mm_add_pd (_mm_mul_pd (cm, _mm_sub_pd (xb, ya)), xa);
            _mm_storeu_pd (output + 2 * t, ya);
            _mm_storeu_pd (output + 2 * t + 2, yb);
            x1 = xb;
            y1 = yb;
        }
        if (t < count)
        {
            const __m128d x = _mm_loadu_pd (output + 2 * t);
            y1 = _mm_add_pd (_mm_mul_pd (cm, _mm_sub_pd (x, y1)), x1);
            x1 = x;
            _mm_storeu_pd (output + 2 * t, y1);
        }
        _mm_store_pd (inputs + 2 * m, x1);
        _mm_store_pd (outputs + 2 * m, y1);
    }
}

template <typename T, int variant>
void PolyphaseIIR2XResampler<T, variant>::downsample (int channel, const T* input, T* output, int count) noexcept
{
    const int n = this->numSections;
    if (n < 1)
    {
        for (int t = 0; t < count; ++t)
            output[t] = 0.5 * (input[2 * t] + input[2 * t + 1]);
        return;
    }

    double* inputs = this->channels[channel].inputs.get();
    double* outputs = this->channels[channel].outputs.get();
    const double* c = this->coefficients.get();
    const __m128d half = _mm_set1_pd (0.5);

    // Branch B's scaled output for the previous pair, from the stored state.
    double previousB = 0.5 * outputs[2 * (n - 1) + 1];
    for (int t = 0; t < count; ++t)
    {
        __m128d v = _mm_loadu_pd (input + 2 * t);
        for (int m = 0; m < n; ++m)
            v = allPass (v, _mm_load_pd (c + 2 * m), inputs + 2 * m, outputs + 2 * m);

        alignas (16) double scaled[2];
        _mm_store_pd (scaled, _mm_mul_pd (v, half));
        output[t] = scaled[0] + previousB;
        previousB = scaled[1];
    }
}

template class BasePolyphaseIIR2XResampler<double>;
template class PolyphaseIIR2XResampler<double, 1>;

} // namespace Ferrox
