#pragma once

namespace Ferrox
{

/** Discretises an analog transfer function by the bilinear transform
    s = K (1 - z^-1) / (1 + z^-1), K = 2 fs, without prewarping.

    Every routine takes the sample rate, the analog denominator and numerator
    (n + 1 coefficients in ascending powers of s), room for the digital
    denominator and numerator (n + 1 coefficients in ascending powers of z^-1)
    and the order n. The digital denominator comes out normalised to 1. Top
    coefficients that are zero in both analog arrays are trimmed first, so the
    function is transformed at its true order and the entries above it are 0.

    The fixed-order routines accept orders up to their own; the general routine
    accepts 0 to 16. Nothing is allocated and no state is kept. */
void bilinearTransformOrder1 (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;
void bilinearTransformOrder2 (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;
void bilinearTransformOrder3 (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;
void bilinearTransformOrder4 (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;
void bilinearTransformOrder5 (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;
void bilinearTransformOrder6 (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;
void bilinearTransform (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;

/** Orders 1 to 6 go to their fixed-order routine, every other order to the
    general one. */
void bilinearTransformForOrder (float sampleRate, const double* analogDenominator, const double* analogNumerator,
    double* digitalDenominator, double* digitalNumerator, int order) noexcept;

// The same family in single precision: every operation, K included, in float.
void bilinearTransformOrder1 (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;
void bilinearTransformOrder2 (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;
void bilinearTransformOrder3 (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;
void bilinearTransformOrder4 (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;
void bilinearTransformOrder5 (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;
void bilinearTransformOrder6 (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;
void bilinearTransform (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;
void bilinearTransformForOrder (float sampleRate, const float* analogDenominator, const float* analogNumerator,
    float* digitalDenominator, float* digitalNumerator, int order) noexcept;

/** The routine for a compile-time order: its own fixed-order routine for 1 to
    6, the general routine otherwise. */
template <int Order, typename T>
inline void bilinearTransformFixed (float sampleRate, const T* analogDenominator, const T* analogNumerator,
    T* digitalDenominator, T* digitalNumerator) noexcept
{
    if constexpr (Order == 1)
        bilinearTransformOrder1 (
            sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order);
    else if constexpr (Order == 2)
        bilinearTransformOrder2 (
            sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order);
    else if constexpr (Order == 3)
        bilinearTransformOrder3 (
            sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order);
    else if constexpr (Order == 4)
        bilinearTransformOrder4 (
            sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order);
    else if constexpr (Order == 5)
        bilinearTransformOrder5 (
            sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order);
    else if constexpr (Order == 6)
        bilinearTransformOrder6 (
            sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order);
    else
        bilinearTransform (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order);
}

} // namespace Ferrox
