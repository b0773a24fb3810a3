/*
 * Estimates the period of a frame from its autocorrelation, computed through a power spectrum in a
 * row of stages that share one work buffer. start() copies the frame in, and runPiece() advances
 * one piece at a time; later stages overwrite what earlier ones left, so their order is fixed. The
 * last piece calls finish(), which picks the lag and refines it with a parabola. PitchAccumulator
 * paces the pieces by the samples pushed and publishes the frequency through an atomic.
 */
#include "dsp/utilities/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Ferrox
{

namespace
{
/** What an item of each stage costs, about, in half nanoseconds on a current
    core (the transforms' pieces cost about one piece each), and the cost of
    one piece: about that of a piece of the transforms. */
constexpr std::int64_t energyCost = 2, lagEnergyCost = 8, paddingCost = 1, powerCost = 2, differenceCost = 8;
constexpr std::int64_t pieceCost = 3072;

// Rounds the cost up to whole pieces, with no more pieces than items but at least one. 1026 lags
// at cost 8 make 8208, so (8208 + 3071) / 3072 gives 3 pieces.
int piecesFor (std::int64_t items, std::int64_t cost) noexcept
{
    return (int) std::clamp (
        (items * cost + pieceCost - 1) / pieceCost, std::int64_t (1), std::max (std::int64_t (1), items));
}
} // namespace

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
    const int n = std::max (length, 0), half = n / 2;
    const auto set = [this] (Stage s, int items, int pieces) { stagePieces[s] = { items, pieces }; };
    set (energyStage, n, piecesFor (n, energyCost));
    const int lags = std::min (half + 2, n);
    set (lagEnergyStage, lags, piecesFor (lags, lagEnergyCost));
    const int padding = (int) work.size() - n;
    set (paddingStage, padding, piecesFor (padding, paddingCost));
    // A stage keeps one piece even with nothing to transform, because runPiece() leaves a stage
    // only by finishing a piece.
    set (forwardStage, fft.getNumForwardPieces(), std::max (1, fft.getNumForwardPieces()));
    set (powerStage, n + 1, piecesFor (n + 1, powerCost));
    set (inverseStage, fft.getNumInversePieces(), std::max (1, fft.getNumInversePieces()));
    set (lobeStage, 1, 1);
    const int lagsToNormalise = std::max (half - 1, 0);
    set (differenceStage, lagsToNormalise, piecesFor (lagsToNormalise, differenceCost));
    set (pickStage, 1, 1);
    for (const auto& s : stagePieces)
        numPieces += s.pieces;
}

template <typename T> T PitchDetector<T>::difference (int lag) const noexcept
{
    // The sum of (x[j] - x[j + lag])^2 over the overlap, expanded into two energies less twice
    // r(lag). It needs r in work and the untouched head energies, so it does not hold after method
    // 3's differenceStage.
    return energySum (lag) - 2 * work[(std::size_t) lag];
}

template <typename T> int PitchDetector<T>::detect (const T* frame, int method, Result& out)
{
    start (frame, method);
    while (isRunning())
        runPiece();
    out = result;
    return lag;
}

template <typename T> void PitchDetector<T>::start (const T* frame, int methodToUse) noexcept
{
    // Only the first N values are renewed; the rest keeps the previous detection's data until
    // paddingStage clears it.
    std::copy (frame, frame + frameLength, work.data());
    method = methodToUse;
    stage = energyStage;
    piece = 0;
    piecesLeft = numPieces;
    energy = 0;
}

template <typename T> void PitchDetector<T>::runPiece() noexcept
{
    if (!isRunning())
        return;

    const int n = frameLength;
    const int half = n / 2;
    T* a = work.data();
    const auto& pieces = stagePieces[stage];
    // Cuts the items into adjoining ranges: 10 items in 3 pieces give 0 to 2, 3 to 5 and 6 to 9.
    // The 64-bit product keeps large counts from overflowing.
    const int first = (int) ((std::int64_t) pieces.items * piece / pieces.pieces);
    const int last = (int) ((std::int64_t) pieces.items * (piece + 1) / pieces.pieces);

    switch (stage)
    {
    case energyStage:
        // E = sum of x[j]^2, x still in the first N values.
        {
            // Running values in locals: the stores through a and the energy tables
            // could otherwise alias the members and keep them in memory.
            T sum = energy;
            for (int j = first; j < last; ++j)
                sum += a[j] * a[j];
            energy = sum;
            break;
        }
    case lagEnergyStage:
        // Head and tail energies by running subtraction.
        {
            // Later pieces continue from the members, so only the first one loads the full energy.
            if (first == 0)
                head = tail = energy;
            T h = head, tl = tail;
            T* heads = headEnergies.data();
            T* tails = tailEnergies.data();
            for (int t = first; t < last; ++t)
            {
                heads[t] = h;
                tails[t] = tl;
                // Subtracting after the store gives lag 0 the full energy; each further lag loses
                // one sample, at the end for head and at the start for tail.
                h -= a[n - 1 - t] * a[n - 1 - t];
                tl -= a[t] * a[t];
            }
            head = h;
            tail = tl;
            break;
        }
    // Without zeros behind the frame the transform's circular correlation would fold far lags onto
    // near ones.
    case paddingStage:
        // The autocorrelation of the zero-padded frame through its power spectrum.
        std::fill (a + n + first, a + n + last, T (0));
        break;
    case forwardStage:
        if (piece < pieces.items)
            fft.runForwardPiece (a, piece);
        break;
    case powerStage:
        for (int k = first; k < last; ++k)
        {
            // Keeping only the squared magnitude makes the inverse transform yield the
            // autocorrelation. The N + 1 bins fill all 2N + 2 values of work.
            const T re = a[2 * k], im = a[2 * k + 1];
            a[2 * k] = re * re + im * im;
            a[2 * k + 1] = 0;
        }
        break;
    case inverseStage:
        if (piece < pieces.items)
            fft.runInversePiece (a, piece);
        break;
    case lobeStage:
        // If r never turns negative the peak methods start at half, their loops do not run and
        // half itself becomes the lag.
        firstNegative = half;
        for (int t = 1; t <= half; ++t)
        {
            if (a[t] < 0)
            {
                firstNegative = t;
                break;
            }
        }
        break;
    case differenceStage:
        // Window-corrected difference dw(t), replacing r(t) for t >= 1, and its
        // cumulative-mean normalisation, replacing head(t).
        if (method >= 0 && method <= 2)
            break;
        {
            if (first == 0)
                position = runningSum = 0;
            const T step = T (1) / (T) half;
            T x = position, sum = runningSum;
            T* normalised = headEnergies.data();
            const T* tails = tailEnergies.data();
            for (int t = first + 1, end = last + 1; t < end; ++t)
            {
                x += step;
                // x is t / half, so the factor grows from about 1 at short lags towards 1 + 0.5528
                // - 0.0152 + 0.4624 = 2 at N / 2, where only half the frame still overlaps.
                const T window = 1 + x * ((T) 0.5528f + x * ((T) -0.0152f + x * (T) 0.4624f));
                const T dw = ((normalised[t] + tails[t]) - 2 * a[t]) * window;
                a[t] = dw;
                sum += dw;
                // At t = 1 this is dw / dw = 1. An all-zero frame gives 0 / 0; the NaN fails the
                // comparisons in detectDifference(), so the lag stays 1 with confidence 0.
                normalised[t] = dw * (T) t / sum;
            }
            position = x;
            runningSum = sum;
            break;
        }
    case pickStage:
        finish();
        break;
    default:
        break;
    }

    --piecesLeft;
    if (++piece == pieces.pieces)
    {
        piece = 0;
        ++stage;
    }
}

template <typename T> void PitchDetector<T>::finish() noexcept
{
    T offset = 0, confidence = 0;
    lag = (method >= 0 && method <= 2) ? detectPeaks (method, firstNegative, offset, confidence)
                                       : detectDifference (method, firstNegative, offset, confidence);
    // Both searches return a lag of at least 1 and an offset between -1 and 1, exclusive, so the
    // divisor stays positive.
    result.normalisedFrequency = T (1) / ((T) lag + offset);
    result.confidence = std::isnan (confidence) ? T (0) : std::clamp (confidence, T (0), T (1));
}

template <typename T> int PitchDetector<T>::detectDifference (int method, int firstNegative, T& offset, T& confidence)
{
    const int half = frameLength / 2;
    const T* weighted = work.data();     // dw(t)
    T* normalised = headEnergies.data(); // d'(t)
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
            // The lowest value of the parabola through the three points. For 0.3, 0.05 and 0.2, p
            // is -0.025 and the divisor 0.2, so v is 0.046875. The test above keeps the divisor
            // positive.
            const T v = current - p * p / ((previous + next) / 2 - current);
            if (v < best)
            {
                // A minimum at k = 100 sets the limit to 121, so lags up to 120 can still win with
                // a deeper one. Later minima would give a larger limit and leave it alone.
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
    // The position comes from dw, not from the normalised curve. A vertex a full sample or more
    // away, or a flat curve, gives no offset.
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
    // Strict on the left only, so a plateau counts once, at its first sample. This also keeps the
    // divisor in peakValue negative, never zero.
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
                // The peak value is positive, so this asks for a normalised correlation above 0.5
                // without a root or a division.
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
            // The span is about five times the lag: lag 50 looks some 250 samples further, but not
            // past half. The weight drops once per peak found, not per sample.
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
    // d0 + p * offset is the parabola's lowest value; 0.2 against an energy sum of 4 gives a
    // confidence of 0.95. An energy sum below the smallest normal float gives 0 instead of a
    // division by almost nothing.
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
    // The detection before has had its hop; this only ends one whose pieces
    // were not all due yet.
    if (analysing)
    {
        while (detector.isRunning())
            detector.runPiece();
        publish();
    }
    detector.start (frame, method);
    analysing = true;
    samplesSinceFrame = 0;
}

template <typename T> void PitchAccumulator<T>::samplesTaken (int count)
{
    if (!analysing)
        return;
    // After s samples of the hop, the first ceil (pieces s / hop) pieces have run.
    const std::int64_t hop = this->getHopSize();
    samplesSinceFrame = (int) std::min<std::int64_t> (hop, (std::int64_t) samplesSinceFrame + count);
    const std::int64_t pieces = detector.getNumPieces();
    // With 20 pieces and a hop of 256, 64 samples make 5 pieces due and 65 make 6. After a full
    // hop all are due, so the detection ends there.
    const std::int64_t due = (pieces * samplesSinceFrame + hop - 1) / hop;
    while (detector.isRunning() && pieces - detector.getPiecesLeft() < due)
        detector.runPiece();
    if (!detector.isRunning())
        publish();
}

template <typename T> void PitchAccumulator<T>::publish() noexcept
{
    // Relaxed order is enough because the value stands alone: no other data is handed over with
    // it.
    latest.store (detector.getResult().normalisedFrequency, std::memory_order_relaxed);
    analysing = false;
}

template <typename T> void PitchAccumulator<T>::clearResult()
{
    latest.store (T (0), std::memory_order_relaxed);
    // Pieces still left are abandoned: samplesTaken() now returns at once, and the next start()
    // rewinds the detector.
    analysing = false;
}

template class PitchDetector<double>;
template class PitchAccumulator<double>;

} // namespace Ferrox
