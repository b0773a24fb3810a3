#include "dsp/utilities/PolyphaseIIR2XResampler.h"

#include "dsp/utilities/PolyphaseIIRPrototype.h"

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

    const T frequency = T (0.0001);
    const std::complex<T> zInverse = std::polar (T (1), -2 * std::numbers::pi_v<T> * frequency);
    const std::complex<T> response = numerator.evaluate (zInverse) / denominator.evaluate (zInverse);
    return (float) (std::atan2 (response.imag(), response.real()) / (-2 * std::numbers::pi_v<T> * frequency));
}

//==============================================================================
namespace
{
/** Section m's input is section m - 1's output, so a chain keeps one previous
    input (of section 0) and the previous output of each section. Both
    branches run side by side: lane 0 is branch A, lane 1 branch B. */
template <int numSections> struct AllPassChain
{
    AllPassChain (const double* coefficientPairs, const double* inputState, const double* outputState) noexcept
        : c (coefficientPairs), previousInput (_mm_load_pd (inputState))
    {
        for (int m = 0; m < numSections; ++m)
            previousOutput[m] = _mm_load_pd (outputState + 2 * m);
    }

    __m128d process (__m128d x) noexcept
    {
        __m128d input = previousInput;
        previousInput = x;
        for (int m = 0; m < numSections; ++m)
        {
            const __m128d y1 = previousOutput[m];
            const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_load_pd (c + 2 * m), _mm_sub_pd (x, y1)), input);
            input = y1;
            previousOutput[m] = y;
            x = y;
        }
        return x;
    }

    void store (double* inputState, double* outputState) const noexcept
    {
        _mm_store_pd (inputState, previousInput);
        for (int m = 0; m < numSections; ++m)
        {
            _mm_store_pd (outputState + 2 * m, previousOutput[m]);
            if (m + 1 < numSections)
                _mm_store_pd (inputState + 2 * (m + 1), previousOutput[m]);
        }
    }

    const double* c;
    __m128d previousInput;
    __m128d previousOutput[numSections];
};

/** The same for any section count, with the state kept in place. */
struct GenericAllPassChain
{
    GenericAllPassChain (const double* coefficientPairs, double* inputState, double* outputState, int sections) noexcept
        : c (coefficientPairs), inputs (inputState), outputs (outputState), numSections (sections)
    {
    }

    __m128d process (__m128d x) noexcept
    {
        for (int m = 0; m < numSections; ++m)
        {
            const __m128d y
                = _mm_add_pd (_mm_mul_pd (_mm_load_pd (c + 2 * m), _mm_sub_pd (x, _mm_load_pd (outputs + 2 * m))),
                    _mm_load_pd (inputs + 2 * m));
            _mm_store_pd (inputs + 2 * m, x);
            _mm_store_pd (outputs + 2 * m, y);
            x = y;
        }
        return x;
    }

    void store (double*, double*) const noexcept { }

    const double* c;
    double* inputs;
    double* outputs;
    int numSections;
};

template <typename Chain>
void upsampleWith (
    Chain chain, const double* input, double* output, int count, double* inputState, double* outputState) noexcept
{
    for (int t = 0; t < count; ++t)
        _mm_storeu_pd (output + 2 * t, chain.process (_mm_set1_pd (input[t])));
    chain.store (inputState, outputState);
}

template <typename Chain>
void downsampleWith (Chain chain, const double* input, double* output, int count, double* inputState,
    double* outputState, double previousB) noexcept
{
    const __m128d half = _mm_set1_pd (0.5);
    for (int t = 0; t < count; ++t)
    {
        alignas (16) double scaled[2];
        _mm_store_pd (scaled, _mm_mul_pd (chain.process (_mm_loadu_pd (input + 2 * t)), half));
        output[t] = scaled[0] + previousB;
        previousB = scaled[1];
    }
    chain.store (inputState, outputState);
}

/** Both channels' chains in one loop: the two recursions are independent,
    so each hides the other's latency. */
template <typename Chain>
void upsampleStereoWith (Chain chain1, Chain chain2, const double* input1, const double* input2, double* output1,
    double* output2, int count, double* const* inputState, double* const* outputState) noexcept
{
    for (int t = 0; t < count; ++t)
    {
        const __m128d y1 = chain1.process (_mm_set1_pd (input1[t]));
        const __m128d y2 = chain2.process (_mm_set1_pd (input2[t]));
        _mm_storeu_pd (output1 + 2 * t, y1);
        _mm_storeu_pd (output2 + 2 * t, y2);
    }
    chain1.store (inputState[0], outputState[0]);
    chain2.store (inputState[1], outputState[1]);
}

template <typename Chain>
void downsampleStereoWith (Chain chain1, Chain chain2, const double* input1, const double* input2, double* output1,
    double* output2, int count, double* const* inputState, double* const* outputState, double previousB1,
    double previousB2) noexcept
{
    const __m128d half = _mm_set1_pd (0.5);
    for (int t = 0; t < count; ++t)
    {
        alignas (16) double scaled1[2];
        alignas (16) double scaled2[2];
        _mm_store_pd (scaled1, _mm_mul_pd (chain1.process (_mm_loadu_pd (input1 + 2 * t)), half));
        _mm_store_pd (scaled2, _mm_mul_pd (chain2.process (_mm_loadu_pd (input2 + 2 * t)), half));
        output1[t] = scaled1[0] + previousB1;
        output2[t] = scaled2[0] + previousB2;
        previousB1 = scaled1[1];
        previousB2 = scaled2[1];
    }
    chain1.store (inputState[0], outputState[0]);
    chain2.store (inputState[1], outputState[1]);
}

/** Calls run with the chain for n sections: unrolled with the state in
    registers for the usual counts, in place otherwise. */
template <typename Run> void withChain (int n, const double* c, double* inputs, double* outputs, Run&& run)
{
    switch (n)
    {
    case 1:
        return run (AllPassChain<1> (c, inputs, outputs));
    case 2:
        return run (AllPassChain<2> (c, inputs, outputs));
    case 3:
        return run (AllPassChain<3> (c, inputs, outputs));
    case 4:
        return run (AllPassChain<4> (c, inputs, outputs));
    case 6:
        return run (AllPassChain<6> (c, inputs, outputs));
    case 8:
        return run (AllPassChain<8> (c, inputs, outputs));
    default:
        return run (GenericAllPassChain (c, inputs, outputs, n));
    }
}
/** Calls run with one chain per channel, as withChain. */
template <typename Run>
void withChains (int n, const double* c, double* const* inputs, double* const* outputs, Run&& run)
{
    switch (n)
    {
    case 1:
        return run (AllPassChain<1> (c, inputs[0], outputs[0]), AllPassChain<1> (c, inputs[1], outputs[1]));
    case 2:
        return run (AllPassChain<2> (c, inputs[0], outputs[0]), AllPassChain<2> (c, inputs[1], outputs[1]));
    case 3:
        return run (AllPassChain<3> (c, inputs[0], outputs[0]), AllPassChain<3> (c, inputs[1], outputs[1]));
    case 4:
        return run (AllPassChain<4> (c, inputs[0], outputs[0]), AllPassChain<4> (c, inputs[1], outputs[1]));
    case 6:
        return run (AllPassChain<6> (c, inputs[0], outputs[0]), AllPassChain<6> (c, inputs[1], outputs[1]));
    case 8:
        return run (AllPassChain<8> (c, inputs[0], outputs[0]), AllPassChain<8> (c, inputs[1], outputs[1]));
    default:
        return run (
            GenericAllPassChain (c, inputs[0], outputs[0], n), GenericAllPassChain (c, inputs[1], outputs[1], n));
    }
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
    withChain (n, this->coefficients.get(), inputs, outputs,
        [&] (auto chain) { upsampleWith (chain, input, output, count, inputs, outputs); });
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
    // Branch B's scaled output for the previous pair, from the stored state.
    const double previousB = 0.5 * outputs[2 * (n - 1) + 1];
    withChain (n, this->coefficients.get(), inputs, outputs,
        [&] (auto chain) { downsampleWith (chain, input, output, count, inputs, outputs, previousB); });
}

template <typename T, int variant>
void PolyphaseIIR2XResampler<T, variant>::upsampleStereo (
    const T* input1, const T* input2, T* output1, T* output2, int count) noexcept
{
    if (this->numSections < 1)
    {
        upsample (0, input1, output1, count);
        upsample (1, input2, output2, count);
        return;
    }
    double* const inputs[2] = { this->channels[0].inputs.get(), this->channels[1].inputs.get() };
    double* const outputs[2] = { this->channels[0].outputs.get(), this->channels[1].outputs.get() };
    withChains (this->numSections, this->coefficients.get(), inputs, outputs,
        [&] (auto chain1, auto chain2)
        { upsampleStereoWith (chain1, chain2, input1, input2, output1, output2, count, inputs, outputs); });
}

template <typename T, int variant>
void PolyphaseIIR2XResampler<T, variant>::downsampleStereo (
    const T* input1, const T* input2, T* output1, T* output2, int count) noexcept
{
    const int n = this->numSections;
    if (n < 1)
    {
        downsample (0, input1, output1, count);
        downsample (1, input2, output2, count);
        return;
    }
    double* const inputs[2] = { this->channels[0].inputs.get(), this->channels[1].inputs.get() };
    double* const outputs[2] = { this->channels[0].outputs.get(), this->channels[1].outputs.get() };
    const double previousB1 = 0.5 * outputs[0][2 * (n - 1) + 1];
    const double previousB2 = 0.5 * outputs[1][2 * (n - 1) + 1];
    withChains (n, this->coefficients.get(), inputs, outputs,
        [&] (auto chain1, auto chain2)
        {
            downsampleStereoWith (
                chain1, chain2, input1, input2, output1, output2, count, inputs, outputs, previousB1, previousB2);
        });
}

template class BasePolyphaseIIR2XResampler<double>;
template class PolyphaseIIR2XResampler<double, 1>;

} // namespace Ferrox
