/*
 * Doubles or halves the sample rate with two parallel chains of all-pass sections, branch A and
 * branch B, both stepped at the lower rate. Upsampling feeds each sample to both and interleaves
 * their outputs; downsampling splits each pair between them and averages A's output with B's
 * previous one. Coefficients and state lie in memory as (A, B) pairs, so one SSE2 register steps
 * both branches, and an AVX chain steps two channels at once for the usual section counts. All
 * chains work from the same state arrays, so mono and stereo calls can alternate.
 */
#include "dsp/utilities/PolyphaseIIR2XResampler.h"

#include "dsp/toolkit/solvers/LaneVector.h"
#include "dsp/utilities/PolyphaseIIRPrototype.h"

#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>
#include <numbers>
#include <type_traits>

namespace Ferrox
{

template <typename T>
BasePolyphaseIIR2XResampler<T>::BasePolyphaseIIR2XResampler (const T* branchA, const T* branchB, int n)
    : latency (computeLatency (branchA, branchB, n)), numSections (n)
{
    // Without sections nothing is allocated: upsample() then repeats samples and downsample()
    // averages pairs, neither touching any state.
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
        // Interleaving lets a single load fetch section m's coefficients for both branches.
        coefficients[2 * (std::size_t) m] = branchA[m];
        coefficients[2 * (std::size_t) m + 1] = branchB[m];
    }
    reset();
}

template <typename T> void BasePolyphaseIIR2XResampler<T>::reset()
{
    resetChannel (0);
    resetChannel (1);
}

template <typename T> void BasePolyphaseIIR2XResampler<T>::resetChannel (int channel) noexcept
{
    channels[channel].inputs.clear();
    channels[channel].outputs.clear();
}

template <typename T> void BasePolyphaseIIR2XResampler<T>::clearCoefficients()
{
    coefficients.clear();
}

// Nothing to size here: the filters step sample by sample, and their state depends on the section
// count alone.
template <typename T> void BasePolyphaseIIR2XResampler<T>::setBlockSize (int) { }

// The phase delay of the two branches' sum close to zero frequency, in samples of the higher rate.
// With no sections the sum is 1 + z^-1 and the result 0.5; with one section of coefficient 1/3 in
// each branch it is about 1.5.
template <typename T> float BasePolyphaseIIR2XResampler<T>::computeLatency (const T* branchA, const T* branchB, int n)
{
    // Each branch as a ratio of polynomials in z^-1: prod (c + z^-2) / prod (1 + c z^-2).
    Polynomial<T> numeratorA, denominatorA, denominatorB;
    // Branch B handles the second sample of each pair, hence its extra z^-1.
    Polynomial<T> numeratorB (std::vector<T> { 0, 1 });
    for (int m = 0; m < n; ++m)
    {
        numeratorA.multiply (Polynomial<T> (std::vector<T> { branchA[m], 0, 1 }));
        denominatorA.multiply (Polynomial<T> (std::vector<T> { 1, 0, branchA[m] }));
        numeratorB.multiply (Polynomial<T> (std::vector<T> { branchB[m], 0, 1 }));
        denominatorB.multiply (Polynomial<T> (std::vector<T> { 1, 0, branchB[m] }));
    }

    // Brings both branches over a common denominator: NA / DA + NB / DB = (NA DB + NB DA) / (DA
    // DB). The copies keep each factor intact for the products that follow.
    Polynomial<T> termA (numeratorA), termB (numeratorB), denominator (denominatorA);
    termA.multiply (denominatorB);
    termB.multiply (denominatorA);
    denominator.multiply (denominatorB);
    Polynomial<T> numerator = termA.add (termB);
    const T constant = denominator[0];
    numerator.scale (constant);
    denominator.scale (constant);

    // In cycles per sample. It must be low: atan2 wraps at half a turn, which at this frequency
    // corresponds to a delay of 5000 samples.
    const T frequency = T (0.0001);
    const std::complex<T> zInverse = std::polar (T (1), -2 * std::numbers::pi_v<T> * frequency);
    const std::complex<T> response = numerator.evaluate (zInverse) / denominator.evaluate (zInverse);
    // Delay is minus phase over angular frequency. The sum lacks the factor 0.5 of an average,
    // which leaves the phase as it is.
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
        // These aligned loads, like those of the coefficients, need the arrays on 16-byte
        // boundaries.
        for (int m = 0; m < numSections; ++m)
            previousOutput[m] = _mm_load_pd (outputState + 2 * m);
    }

    // Each section computes y = c (x - y1) + x1, with x1 and y1 its previous input and output.
    // From zero state with c = 0.5, the inputs 1, 0 give 0.5, then 0.5 (0 - 0.5) + 1 = 0.75.
    __m128d process (__m128d x) noexcept
    {
        __m128d input = previousInput;
        previousInput = x;
        for (int m = 0; m < numSections; ++m)
        {
            const __m128d y1 = previousOutput[m];
            const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_load_pd (c + 2 * m), _mm_sub_pd (x, y1)), input);
            // The old output, not the new y, is the next section's previous input, so it has to be
            // saved before previousOutput[m] is replaced.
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
            // The constructor reads only the first input pair; filling the others keeps both
            // arrays in the layout GenericAllPassChain uses.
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
            // The old input and output go into y, so both slots may be overwritten only now.
            _mm_store_pd (inputs + 2 * m, x);
            _mm_store_pd (outputs + 2 * m, y);
            x = y;
        }
        return x;
    }

    // The state is already in place; this lets the templates below treat both kinds of chain
    // alike.
    void store (double*, double*) const noexcept { }

    const double* c;
    double* inputs;
    double* outputs;
    int numSections;
};

// The chain is passed by value so that its state can live in registers during the loop; store()
// then makes it last to the next call. Two values are written per input, A's first, so output must
// not overlap input.
template <typename Chain>
void upsampleWith (
    Chain chain, const double* input, double* output, int count, double* inputState, double* outputState) noexcept
{
    for (int t = 0; t < count; ++t)
        _mm_storeu_pd (output + 2 * t, chain.process (_mm_set1_pd (input[t])));
    chain.store (inputState, outputState);
}

// Output t is half of A's result for input[2t] plus half of B's for input[2t - 1], and previousB
// carries the latter from one step to the next. Each pair is read before output[t] is written, so
// output may be the same buffer as input.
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
// Lets the marked functions use AVX while the rest of the file keeps the build's own instruction
// set. They can run only on a processor that has it, so the stereo methods ask
// Lanes::haveWideRegisters() first. A new helper with 256-bit intrinsics needs the mark too.
#define FERROX_AVX_KERNEL __attribute__ ((target ("avx")))

/** Both channels in one chain of four lanes, (A, B) of channel 1 then of
    channel 2, so that each operation serves the two; lane by lane the same
    arithmetic as AllPassChain. */
template <int numSections> struct StereoAllPassChain
{
    FERROX_AVX_KERNEL StereoAllPassChain (
        const double* coefficientPairs, double* const* inputState, double* const* outputState) noexcept
        : previousInput (load (inputState[0], inputState[1]))
    {
        for (int m = 0; m < numSections; ++m)
        {
            // Both channels use the same filter, so the (A, B) pair is repeated in the upper half.
            c[m] = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (coefficientPairs + 2 * m));
            previousOutput[m] = load (outputState[0] + 2 * m, outputState[1] + 2 * m);
        }
    }

    static FERROX_AVX_KERNEL __m256d load (const double* first, const double* second) noexcept
    {
        // Unaligned loads, because this also reads the callers' sample buffers, and the halves
        // come from two separate arrays.
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (first)), _mm_loadu_pd (second), 1);
    }

    static FERROX_AVX_KERNEL void store (__m256d v, double* first, double* second) noexcept
    {
        _mm_storeu_pd (first, _mm256_castpd256_pd128 (v));
        _mm_storeu_pd (second, _mm256_extractf128_pd (v, 1));
    }

    FERROX_AVX_KERNEL __m256d process (__m256d x) noexcept
    {
        __m256d input = previousInput;
        previousInput = x;
        for (int m = 0; m < numSections; ++m)
        {
            const __m256d y1 = previousOutput[m];
            const __m256d y = _mm256_add_pd (_mm256_mul_pd (c[m], _mm256_sub_pd (x, y1)), input);
            // As in AllPassChain, the old output moves on as the next section's previous input.
            input = y1;
            previousOutput[m] = y;
            x = y;
        }
        return x;
    }

    FERROX_AVX_KERNEL void store (double* const* inputState, double* const* outputState) const noexcept
    {
        store (previousInput, inputState[0], inputState[1]);
        for (int m = 0; m < numSections; ++m)
        {
            store (previousOutput[m], outputState[0] + 2 * m, outputState[1] + 2 * m);
            if (m + 1 < numSections)
                store (previousOutput[m], inputState[0] + 2 * (m + 1), inputState[1] + 2 * (m + 1));
        }
    }

    __m256d c[numSections];
    __m256d previousInput;
    __m256d previousOutput[numSections];
};

template <int numSections>
FERROX_AVX_KERNEL void upsampleStereoWith (const double* c, double* const* inputState, double* const* outputState,
    const double* input1, const double* input2, double* output1, double* output2, int count) noexcept
{
    StereoAllPassChain<numSections> chain (c, inputState, outputState);
    for (int t = 0; t < count; ++t)
    {
        // Lanes 0 and 1 get channel 1's sample, lanes 2 and 3 channel 2's: in each half both
        // branches see the same input.
        const __m256d x
            = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_set1_pd (input1[t])), _mm_set1_pd (input2[t]), 1);
        chain.store (chain.process (x), output1 + 2 * t, output2 + 2 * t);
    }
    chain.store (inputState, outputState);
}

template <int numSections>
FERROX_AVX_KERNEL void downsampleStereoWith (const double* c, double* const* inputState, double* const* outputState,
    const double* input1, const double* input2, double* output1, double* output2, int count, double previousB1,
    double previousB2) noexcept
{
    StereoAllPassChain<numSections> chain (c, inputState, outputState);
    const __m256d half = _mm256_set1_pd (0.5);
    for (int t = 0; t < count; ++t)
    {
        alignas (32) double scaled[4];
        _mm256_store_pd (scaled,
            _mm256_mul_pd (
                chain.process (StereoAllPassChain<numSections>::load (input1 + 2 * t, input2 + 2 * t)), half));
        // Lanes 0 and 2 are branch A of the two channels. Lanes 1 and 3, branch B, wait for the
        // next step, separately for each channel.
        output1[t] = scaled[0] + previousB1;
        output2[t] = scaled[2] + previousB2;
        previousB1 = scaled[1];
        previousB2 = scaled[3];
    }
    chain.store (inputState, outputState);
}

/** Calls run with the section count as a template argument for the usual
    counts; false for any other. */
template <typename Run> bool withStereoChain (int n, Run&& run)
{
    switch (n)
    {
    case 1:
        // The comma runs the kernel first and then yields true, which tells the caller that the
        // block is done.
        return run (std::integral_constant<int, 1>()), true;
    case 2:
        return run (std::integral_constant<int, 2>()), true;
    case 3:
        return run (std::integral_constant<int, 3>()), true;
    case 4:
        return run (std::integral_constant<int, 4>()), true;
    case 6:
        return run (std::integral_constant<int, 6>()), true;
    case 8:
        return run (std::integral_constant<int, 8>()), true;
    default:
        return false;
    }
}
} // namespace

template <typename T, int variant>
void PolyphaseIIR2XResampler<T, variant>::upsample (int channel, const T* input, T* output, int count) noexcept
{
    const int n = this->numSections;
    if (n < 1)
    {
        // Each sample is held for two outputs, at the input's level.
        for (int t = 0; t < count; ++t)
            output[2 * t] = output[2 * t + 1] = input[t];
        return;
    }

    double* inputs = this->channels[channel].inputs.get();
    double* outputs = this->channels[channel].outputs.get();
    // The generic lambda is compiled once per chain type, so the count is examined once per block
    // and not per sample.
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
    double* const inputs[2] = { this->channels[0].inputs.get(), this->channels[1].inputs.get() };
    double* const outputs[2] = { this->channels[0].outputs.get(), this->channels[1].outputs.get() };
    // Counts without a kernel, such as 0 or 5, make withStereoChain() return false without running
    // anything, and the two mono calls below do the work on the same state.
    if (Lanes::haveWideRegisters()
        && withStereoChain (this->numSections,
            [&] (auto sections)
            {
                upsampleStereoWith<decltype (sections)::value> (
                    this->coefficients.get(), inputs, outputs, input1, input2, output1, output2, count);
            }))
        return;
    upsample (0, input1, output1, count);
    upsample (1, input2, output2, count);
}

template <typename T, int variant>
void PolyphaseIIR2XResampler<T, variant>::downsampleStereo (
    const T* input1, const T* input2, T* output1, T* output2, int count) noexcept
{
    const int n = this->numSections;
    double* const inputs[2] = { this->channels[0].inputs.get(), this->channels[1].inputs.get() };
    double* const outputs[2] = { this->channels[0].outputs.get(), this->channels[1].outputs.get() };
    if (n >= 1 && Lanes::haveWideRegisters()
        && withStereoChain (n,
            [&] (auto sections)
            {
                // The argument is an empty tag whose type carries the section count, since a
                // template argument must be known at compile time. Both channels' previous branch
                // B outputs are taken here, before the kernel stores new state over them.
                downsampleStereoWith<decltype (sections)::value> (this->coefficients.get(), inputs, outputs, input1,
                    input2, output1, output2, count, 0.5 * outputs[0][2 * (n - 1) + 1],
                    0.5 * outputs[1][2 * (n - 1) + 1]);
            }))
        return;
    downsample (0, input1, output1, count);
    downsample (1, input2, output2, count);
}

// The member templates are defined in this file, so another sample type or variant needs its own
// line here. The kernels take double pointers, which ties the second class to double.
template class BasePolyphaseIIR2XResampler<double>;
template class PolyphaseIIR2XResampler<double, 1>;

} // namespace Ferrox
