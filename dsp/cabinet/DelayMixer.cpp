/*
 * Keeps a mixer's delay line and its two records of the delay in step. The setters turn a request
 * into whole samples, move the line's read position, then derive delayMs and delayTime from the
 * rounded count. delayMs may be 0 and carries the delay across rate changes; the setters hold
 * delayTime to at least one sample, and change values are read from it.
 */
#include "dsp/cabinet/DelayMixer.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Ferrox
{

namespace
{
/** A whole number of samples, 0 when below 1 or not an int32. */
template <typename U> int wholeSamples (U value) noexcept
{
    // A NaN fails both comparisons and gives 0; the upper bound keeps the cast in range.
    return value >= U (1) && value < U (2147483648.0) ? static_cast<int> (value) : 0;
}

double toMilliseconds (double samples, float rate) noexcept
{
    return std::max (0.0, samples / static_cast<double> (rate) * 1000.0);
}
} // namespace

template <typename T>
DelayMixer<T>::DelayMixer (float sampleRate)
    : line (sampleRate, static_cast<int> (sampleRate) >= 100 ? static_cast<int> (sampleRate) / 100 : 0)
{
    // Room for the longest delay asked of it (20 ms), so that no delay
    // change grows the line on the audio thread.
    const int longest = wholeSamples (std::ceil (20.0 * static_cast<double> (sampleRate) / 1000.0));
    // ensureCapacity returns the old capacity when memory runs out, hence the test. At 44100 Hz
    // the line starts with 882 entries, and a delay of 882 needs more, so it doubles to 1764.
    if (line.ensureCapacity (longest) <= longest)
        throw std::bad_alloc();
    delayMs = toMilliseconds (line.getDelay(), sampleRate);
    delayTime = static_cast<float> (delayMs);
}

template <typename T> void DelayMixer<T>::setDelayTime (float ms) noexcept
{
    const float rate = line.getSampleRate();
    const int s = wholeSamples (std::ceil (ms * rate / 1000.0f));
    // A delay that reaches the capacity makes setDelay allocate and drop the held samples.
    if (s != line.getDelay())
        line.setDelay (s);
    delayMs = toMilliseconds (s, rate);
    delayTime = static_cast<float> (std::max (s, 1)) / rate * 1000.0f;
}

template <typename T> void DelayMixer<T>::setDelaySamples (float n) noexcept
{
    const float rate = line.getSampleRate();
    // The upper bound is the largest float below 2^31, so the cast cannot overflow.
    const float clamped = std::clamp (n, -2147483648.0f, 2147483520.0f);
    const int e = static_cast<int> (clamped);
    const int s = std::max (e, 0);
    if (s != line.getDelay())
        line.setDelay (s);
    delayMs = toMilliseconds (e, rate);
    delayTime = static_cast<float> (std::max (e, 1)) / rate * 1000.0f;
}

template <typename T> void DelayMixer<T>::applyChange (int kind, float value) noexcept
{
    switch (kind)
    {
    case delayTimeChange:
        setDelayTime (value);
        break;
    case delaySamplesChange:
        setDelaySamples (value);
        break;
    case mixChange:
        setMix (value);
        break;
    default:
        break;
    }
}

template <typename T> int DelayMixer<T>::getSampleCount() const noexcept
{
    const float c = std::ceil (line.getSampleRate() * delayTime / 1000.0f);
    return c > 0.0f && c < 2147483648.0f ? static_cast<int> (c) : 0;
}

template <typename T> float DelayMixer<T>::getChangeValue (int kind) const noexcept
{
    switch (kind)
    {
    case delayTimeChange:
        return delayTime;
    case delaySamplesChange:
        return static_cast<float> (getSampleCount());
    case mixChange:
        return mix;
    default:
        return 0.0f;
    }
}

template <typename T> void DelayMixer<T>::setSampleRate (float rate)
{
    if (rate == line.getSampleRate())
        return;
    const int s = wholeSamples (std::ceil (delayMs * static_cast<double> (rate) / 1000.0));
    // Only the field changes: the line's own setSampleRate would work from its own duration, which
    // setDelay does not update.
    line.setSampleRateField (rate);
    // The line keeps holding 20 ms at the new rate, as when it was built, so
    // that no later delay change grows it on the audio thread.
    const int longest = wholeSamples (std::ceil (20.0 * static_cast<double> (rate) / 1000.0));
    if (line.ensureCapacity (longest) <= longest)
        throw std::bad_alloc();
    if (s != line.getDelay())
        line.setDelay (s);
    // The rounded count becomes the new duration: 10 ms at 22050 Hz takes 221 samples, so delayMs
    // ends near 10.02.
    delayMs = toMilliseconds (s, rate);
}

template class DelayMixer<float>;

} // namespace Ferrox
