#pragma once

#include "core/Uncopyable.h"
#include "dsp/utilities/Accumulator.h"
#include "dsp/utilities/OouraFFTProcessor.h"

#include <atomic>
#include <vector>

namespace Ferrox
{

/** Fundamental-period estimator for frames of N samples (N a power of two, at
    least 4). The autocorrelation comes from two FFTs of 2N points; the period
    is picked by one of four methods:
    0, 1, 2: peaks of the autocorrelation after its first negative lobe
             (normalised by the energy, by the head and tail energies, or the
             latter with an early stop and a decaying weight);
    3:       the cumulative-mean-normalised difference function with a window
             correction, an absolute threshold of 0.1 and parabolic refinement.
    Nothing is allocated per frame. */
template <typename T> class PitchDetector : private Uncopyable
{
public:
    struct Result
    {
        /** Cycles per sample. */
        T normalisedFrequency = 0;
        /** 0 ... 1. */
        T confidence = 0;
    };

    explicit PitchDetector (int frameLength);
    virtual ~PitchDetector() = default;

    /** Analyses the N samples of frame; returns the integer lag. */
    int detect (const T* frame, int method, Result& result);

    int getFrameLength() const noexcept { return frameLength; }

private:
    int detectDifference (int method, int firstNegative, T& offset, T& confidence);
    int detectPeaks (int method, int firstNegative, T& offset, T& confidence);

    T difference (int lag) const noexcept;
    T energySum (int lag) const noexcept { return headEnergies[(std::size_t) lag] + tailEnergies[(std::size_t) lag]; }

    OouraFFTProcessor fft;
    int frameLength;
    /** Spectrum, autocorrelation r, then the weighted difference function. */
    std::vector<T> work;
    /** head(t) = sum of x[j]^2 for j < N - t; overwritten by method 3's normalised difference. */
    std::vector<T> headEnergies;
    /** tail(t) = sum of x[j]^2 for j >= t. */
    std::vector<T> tailEnergies;
};

/** Runs a PitchDetector on a sliding frame and keeps the newest estimate, a
    normalised frequency that another thread may read at any time. */
template <typename T> class PitchAccumulator : public BufferedAccumulator<T, T>
{
public:
    PitchAccumulator (int method, int frameLength, int hopSize);
    ~PitchAccumulator() override = default;

    /** The normalised frequency of the latest frame; 0 before the first. */
    void getResult (T& result) const override { result = latest.load (std::memory_order_relaxed); }
    T getResult() const noexcept { return latest.load (std::memory_order_relaxed); }

protected:
    void processFrame (const T* frame, int length) override;
    void clearResult() override { latest.store (T (0), std::memory_order_relaxed); }

private:
    PitchDetector<T> detector;
    int method;
    std::atomic<T> latest { T (0) };
};

extern template class PitchDetector<double>;
extern template class PitchAccumulator<double>;

} // namespace Ferrox
