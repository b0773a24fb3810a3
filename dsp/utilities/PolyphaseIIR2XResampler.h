#pragma once

#include "dsp/utilities/AlignedBuffer.h"

#include <type_traits>

namespace Ferrox
{

/** A 2x rate changer made of two branches of first-order all-pass sections in
    z^-2 (coefficients from PolyphaseIIRPrototype): H(z) = A(z^2) + z^-1 B(z^2).
    One object serves two channels, each with its own state. */
template <typename T> class BasePolyphaseIIR2XResampler
{
    static_assert (std::is_same_v<T, double>, "only the double-precision resampler exists");

public:
    /** Copies the n coefficients of each branch and clears the state. */
    BasePolyphaseIIR2XResampler (const T* branchA, const T* branchB, int n);
    virtual ~BasePolyphaseIIR2XResampler() = default;

    BasePolyphaseIIR2XResampler (const BasePolyphaseIIR2XResampler&) = delete;
    BasePolyphaseIIR2XResampler& operator= (const BasePolyphaseIIR2XResampler&) = delete;

    /** Clears the state of both channels. */
    virtual void reset();
    /** Clears the state of channel 0 or 1. */
    void resetChannel (int channel) noexcept;
    /** Sets every coefficient to zero. */
    virtual void clearCoefficients();
    /** Nothing to prepare: the resampler needs no block buffers. */
    virtual void setBlockSize (int blockSize);

    /** Phase delay near 0 Hz, in samples of the higher rate. */
    float getLatency() const noexcept { return latency; }
    int getNumSections() const noexcept { return numSections; }

    /** The phase delay of A(z^2) + z^-1 B(z^2) at 0.0001 of the higher rate,
        in samples of that rate. */
    static float computeLatency (const T* branchA, const T* branchB, int n);

protected:
    /** Per channel and section: the last input and the last output of
        branch A (lane 0) and branch B (lane 1). */
    struct ChannelState
    {
        AlignedBuffer<T> inputs, outputs;
    };

    float latency = 0.0f;
    int numSections = 0;
    /** Section m: (A[m], B[m]). */
    AlignedBuffer<T> coefficients;
    ChannelState channels[2];
};

template <typename T, int variant> class PolyphaseIIR2XResampler : public BasePolyphaseIIR2XResampler<T>
{
public:
    using BasePolyphaseIIR2XResampler<T>::BasePolyphaseIIR2XResampler;

    /** count samples of channel 0 or 1 in, 2 * count out: output 2t is branch
        A's answer to input t, output 2t + 1 branch B's. No gain is applied. */
    void upsample (int channel, const T* input, T* output, int count) noexcept;

    /** 2 * count samples in, count out: output t = (A(input 2t) + B(input 2t - 1)) / 2,
        that is H(z) / 2 followed by taking every second sample. */
    void downsample (int channel, const T* input, T* output, int count) noexcept;

    /** upsample and downsample of both channels at once, each channel's
        result the same as alone: on a processor with AVX the two channels
        share four-lane operations. */
    void upsampleStereo (const T* input1, const T* input2, T* output1, T* output2, int count) noexcept;
    void downsampleStereo (const T* input1, const T* input2, T* output1, T* output2, int count) noexcept;
};

/** The rising half of an oversampler stage; driven through upsample(). */
template <typename T, int variant> class PolyphaseIIR2XUpsampler : public PolyphaseIIR2XResampler<T, variant>
{
public:
    using PolyphaseIIR2XResampler<T, variant>::PolyphaseIIR2XResampler;
};

/** The falling half of an oversampler stage; driven through downsample(). */
template <typename T, int variant> class PolyphaseIIR2XDownsampler : public PolyphaseIIR2XResampler<T, variant>
{
public:
    using PolyphaseIIR2XResampler<T, variant>::PolyphaseIIR2XResampler;
};

extern template class BasePolyphaseIIR2XResampler<double>;
extern template class PolyphaseIIR2XResampler<double, 1>;

} // namespace Ferrox
