#include "dsp/utilities/PitchDetector.h"

#include <cmath>
#include <limits>

namespace Ferrox
{

template <typename T>
PitchDetector<T>::PitchDetector (int length)
    : fft (length > 0 ? 2 * (std::uint64_t) length : 0)
    , frameLength (length)
    // The interleaved spectrum of 2N points: 2N + 2 values.
    , work (length > 0 ? 2 * (std::size_t) length + 2 : 0, T (0))
    // Two lags beyond N/2 for the refinement of the peak methods at the end of their range.
    , headEnergies (length > 1 ? (std::size_t) length / 2 + 2 : 0)
    , tailEnergies (length > 1 ? (std::size_t) length / 2 + 2 : 0)
{
}

template <typename T> T PitchDetector<T>::difference (int lag) const noexcept
{
    return energySum (lag) - 2 * work[(std::size_t) lag];
}

template <typename T> int PitchDetector<T>::detect (const T* frame, int method, Result& result)
{
    const int n = frameLength;
    const int half = n / 2;
    T* a = work.data();

    // Autocorrelation of the zero-padded frame through its power spectrum.
    std::copy (frame, frame + n, a);
    std::fill (a + n, a + 2 * n + 2, T (0));
    fft.forwardTransform (a);
    for (int k = 0; k <= n; ++k)
    {
        const T re = a[2 * k], im = a[2 * k + 1];
        a[2 * k] = re * re + im * im;
        a[2 * k + 1] = 0;
    }
    fft.inverseTransform (a);

    // Head and tail energies by running subtraction.
    T energy = 0;
    for (int j = 0; j < n; ++j)
        energy += frame[j] * frame[j];
    {
        T head = energy, tail = energy;
        const int lags = std::min (half + 2, n);
        for (int t = 0; t < lags; ++t)
        {
            headEnergies[(std::size_t) t] = head;
            tailEnergies[(std::size_t) t] = tail;
            head -= frame[n - 1 - t] * frame[n - 1 - t];
            tail -= frame[t] * frame[t];
        }
    }

    int firstNegative = half;
    for (int t = 1; t <= half; ++t)
    {
        if (a[t] < 0)
        {
            firstNegative = t;
            break;
        }
    }

    T offset = 0, confidence = 0;
    const int lag = (method >= 0 && method <= 2) ? detectPeaks (method, firstNegative, offset, confidence)
                                                 : detectDifference (method, firstNegative, offset, confidence);

    result.normalisedFrequency = T (1) / ((T) lag + offset);
    result.confidence = std::isnan (confidence) ? T (0) : std::clamp (confidence, T (0), T (1));
    return lag;
}

template <typename T> int PitchDetector<T>::detectDifference (int method, int firstNegative, T& offset, T& confidence)
{
    const int half = frameLength / 2;
    T* weighted = work.data();           // dw(t) replaces r(t) for t >= 1
    T* normalised = headEnergies.data(); // d'(t) replaces head(t)

    // Window-corrected difference and its cumulative-mean normalisation.
    const T step = T (1) / (T) half;
    T position = 0, runningSum = 0;
    for (int t = 1; t < half; ++t)
    {
        position += step;
        const T window = 1 + position * ((T) 0.5528f + position * ((T) -0.0152f + position * (T) 0.4624f));
        const T dw = difference (t) * window;
        weighted[t] = dw;
        runningSum += dw;
        normalised[t] = dw * (T) t / runningSum;
    }
    normalised[0] = 1;

    // The first minimum under the threshold limits the search to a fifth beyond it.
    T best = 1;
    int lag = 1;
    int limit = half - 1;
    // Other method numbers search from the end of the first negative lobe.
    int k = method == 3 ? 1 : firstNegative;
    while (k < limit)
    {
        const T previous = normalised[k - 1], current = normalised[k], next = normalised[k + 1];
        if (previous > current && next >= current)
        {
            const T p = (next - previous) / 4;
            const T v = current - p * p / ((previous + next) / 2 - current);
            if (v < best)
            {
                if (v < (T) 0.1f && k + 1 + k / 5 <= limit)
                    limit = k + 1 + k / 5;
                lag = k;
                best = v;
            }
            k += 2;
        }
        else
        {
            k += 1;
        }
    }

    if (method != 3)
    {
        offset = 0;
        confidence = 0;
        return lag;
    }

    const T before = weighted[lag - 1], after = weighted[lag + 1];
    const T p = (after - before) / 4;
    const T c = (before + after) / 2 - weighted[lag];
    offset = std::abs (p) >= std::abs (c) ? T (0) : -p / c;
    confidence = 1 - best;
    return lag;
}

template <typename T> int PitchDetector<T>::detectPeaks (int method, int firstNegative, T& offset, T& confidence)
{
    const int half = frameLength / 2;
    const T* r = work.data();

    const auto peakValue = [r] (int t)
    {
        const T p = (r[t + 1] - r[t - 1]) / 4;
        return r[t] - p * p / ((r[t - 1] + r[t + 1]) / 2 - r[t]);
    };
    const auto isPeak = [r] (int t) { return r[t] > 0 && r[t] > r[t - 1] && r[t] >= r[t + 1]; };
    const auto headTail = [this] (int t) { return headEnergies[(std::size_t) t] * tailEnergies[(std::size_t) t]; };

    int lag = firstNegative;
    T bestRatio = -std::numeric_limits<T>::infinity();
    int t = firstNegative;

    if (method == 0)
    {
        for (; t < half; ++t)
        {
            if (!isPeak (t))
                continue;
            const T ratio = peakValue (t) / energySum (t);
            if (ratio > bestRatio)
            {
                bestRatio = ratio;
                lag = t;
            }
            ++t;
        }
    }
    else
    {
        bool stoppedEarly = false;
        for (; t < half; ++t)
        {
            if (!isPeak (t))
                continue;
            const T p = peakValue (t);
            const T ratio = p * p / headTail (t);
            if (ratio > bestRatio)
            {
                bestRatio = ratio;
                lag = t;
                if (method == 2 && p * p > T (0.25) * headTail (t))
                {
                    t += 2;
                    stoppedEarly = true;
                    break;
                }
            }
            ++t;
        }

        if (stoppedEarly)
        {
            // A decaying weight lets a later peak win only when clearly stronger.
            const T decay = T (0.1) / (T) lag;
            const int end = std::min (half, t + (int) (T (0.5) / decay));
            T weight = 1;
            for (; t < end; ++t)
            {
                if (!isPeak (t))
                    continue;
                weight -= decay;
                const T p = peakValue (t) * weight;
                const T ratio = p * p / headTail (t);
                if (ratio > bestRatio)
                {
                    bestRatio = ratio;
                    lag = t;
                }
                ++t;
            }
        }
    }

    const T dm = difference (lag - 1), d0 = difference (lag), dp = difference (lag + 1);
    const T p = (dp - dm) / 4;
    const T c = (dp + dm) / 2 - d0;
    offset = std::abs (c) > std::abs (p) ? -p / c : T (0);
    const T m = energySum (lag);
    confidence = m >= (T) std::numeric_limits<float>::min() ? 1 - (d0 + p * offset) / m : T (0);
    return lag;
}

template <typename T>
PitchAccumulator<T>::PitchAccumulator (int methodToUse, int frameLength, int hopSize)
    : BufferedAccumulator<T, T> (frameLength, hopSize), detector (frameLength), method (methodToUse)
{
}

template <typename T> void PitchAccumulator<T>::processFrame (const T* frame, int)
{
    typename PitchDetector<T>::Result result;
    detector.detect (frame, method, result);
    latest.store (result.normalisedFrequency, std::memory_order_relaxed);
}

template class PitchDetector<double>;
template class PitchAccumulator<double>;

} // namespace Ferrox
