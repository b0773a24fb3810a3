/*
 * Implements a gate whose setters turn decibels and milliseconds into a linear threshold and
 * smoothing coefficients, held in relaxed atomics. The processing methods load those values and
 * pass them to step, which moves the shared gain and scales the sample by it. That gain carries
 * over between calls until reset sets it to zero.
 */
#include "dsp/utilities/Gate.h"

namespace Ferrox
{

template <typename T> Gate<T>::Gate() : attack (44100.0f, T (10)), release (44100.0f, T (100)) { }

template <typename T> void Gate<T>::setAttackTime (T milliseconds)
{
    attack.setTime (milliseconds);
}

template <typename T> T Gate<T>::getAttackTime() const
{
    return attack.getTime();
}

template <typename T> void Gate<T>::setReleaseTime (T milliseconds)
{
    release.setTime (milliseconds);
}

template <typename T> T Gate<T>::getReleaseTime() const
{
    return release.getTime();
}

template <typename T> void Gate<T>::setTimes (T attackMs, T releaseMs)
{
    setAttackTime (attackMs);
    setReleaseTime (releaseMs);
}

template <typename T> void Gate<T>::setThreshold (T decibels)
{
    thresholdDecibels.store (decibels, std::memory_order_relaxed);
    // Amplitude decibels: -20 dB gives 10^(-20 x 0.05) = 0.1. The decibel value is stored as well,
    // so getThreshold returns exactly what was set.
    threshold.store (std::pow (T (10), decibels * T (0.05)), std::memory_order_relaxed);
}

template <typename T> T Gate<T>::getThreshold() const
{
    return thresholdDecibels.load (std::memory_order_relaxed);
}

template <typename T> void Gate<T>::setSampleRate (float rate)
{
    attack.setSampleRate (rate);
    release.setSampleRate (rate);
}

template <typename T> void Gate<T>::reset()
{
    gain = 0;
}

template <typename T> void Gate<T>::processBlock (const T* input, T* output, int count)
{
    // Loaded once per block, so a change made meanwhile takes effect with the next block.
    const T linearThreshold = getLinearThreshold();
    const T attackCoefficient = attack.getCoefficient();
    const T releaseCoefficient = release.getCoefficient();
    for (int i = 0; i < count; ++i)
        output[i] = step (input[i], input[i], linearThreshold, attackCoefficient, releaseCoefficient);
}

template <typename T> T Gate<T>::processSample (T x)
{
    return step (x, x, getLinearThreshold(), attack.getCoefficient(), release.getCoefficient());
}

// Only the key is compared with the threshold; x is merely scaled by the resulting gain.
template <typename T> T Gate<T>::processSampleKeyed (T key, T x)
{
    return step (key, x, getLinearThreshold(), attack.getCoefficient(), release.getCoefficient());
}

template class Gate<double>;

} // namespace Ferrox
