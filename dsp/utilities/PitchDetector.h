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

    /** detect() in pieces of about equal cost, for a caller that spreads a
        detection over several calls: start() copies the frame, each
        runPiece() does the next piece, and once isRunning() is false the lag
        and the result are those detect() gives. A start() drops a detection
        still running. Nothing is allocated. */
    void start (const T* frame, int method) noexcept;
    void runPiece() noexcept;
    bool isRunning() const noexcept { return stage < numStages; }
    /** Pieces left of the running detection; 0 when none runs. */
    int getPiecesLeft() const noexcept { return piecesLeft; }
    int getNumPieces() const noexcept { return numPieces; }
    /** Of the last detection completed. */
    const Result& getResult() const noexcept { return result; }
    int getLag() const noexcept { return lag; }

    int getFrameLength() const noexcept { return frameLength; }

private:
    int detectDifference (int method, int firstNegative, T& offset, T& confidence);
    int detectPeaks (int method, int firstNegative, T& offset, T& confidence);
    void finish() noexcept;

    T difference (int lag) const noexcept;
    T energySum (int lag) const noexcept { return headEnergies[(std::size_t) lag] + tailEnergies[(std::size_t) lag]; }

    OouraFFTProcessor fft;
    int frameLength;
    /** Frame, spectrum, autocorrelation r, then the weighted difference function. */
    std::vector<T> work;
    /** head(t) = sum of x[j]^2 for j < N - t; overwritten by method 3's normalised difference. */
    std::vector<T> headEnergies;
    /** tail(t) = sum of x[j]^2 for j >= t. */
    std::vector<T> tailEnergies;

    // The steps of a detection, in order; each is cut into pieces over its items.
    enum Stage
    {
        energyStage,     // the frame's energy
        lagEnergyStage,  // head and tail energies by lag
        paddingStage,    // the zeros after the frame
        forwardStage,    // the transform's pieces
        powerStage,      // the power spectrum by bin
        inverseStage,    // the inverse transform's pieces
        lobeStage,       // the end of the first positive lobe of r
        differenceStage, // method 3's normalised difference by lag
        pickStage,       // the lag and its refinement
        numStages
    };
    struct StagePieces
    {
        int items = 0, pieces = 1;
    };
    StagePieces stagePieces[numStages];
    int numPieces = 0;

    // The running detection: the stage and piece next, and what the pieces carry.
    int stage = numStages;
    int piece = 0;
    int piecesLeft = 0;
    int method = 3;
    T energy = 0, head = 0, tail = 0, position = 0, runningSum = 0;
    int firstNegative = 0;
    int lag = 1;
    Result result;
};

/** Runs a PitchDetector on a sliding frame and keeps the newest estimate, a
    normalised frequency that another thread may read at any time. The
    detection of a frame is spread evenly over the samples pushed in the hop
    after it, so that no block carries a whole detection: a frame's estimate
    replaces the one before by the end of that hop, when the next frame is
    handed over at the latest. */
template <typename T> class PitchAccumulator : public BufferedAccumulator<T, T>
{
public:
    PitchAccumulator (int method, int frameLength, int hopSize);
    ~PitchAccumulator() override = default;

    /** The normalised frequency of the latest frame; 0 before the first. */
    void getResult (T& result) const override { result = latest.load (std::memory_order_relaxed); }
    T getResult() const noexcept { return latest.load (std::memory_order_relaxed); }

    /** Pieces left of the detection running; 0 when none runs. */
    int getPendingPieces() const noexcept { return analysing ? detector.getPiecesLeft() : 0; }

protected:
    void processFrame (const T* frame, int length) override;
    void samplesTaken (int count) override;
    void clearResult() override;

private:
    void publish() noexcept;

    PitchDetector<T> detector;
    int method;
    /** Whether the detector works on the last frame, and the samples pushed since it. */
    bool analysing = false;
    int samplesSinceFrame = 0;
    std::atomic<T> latest { T (0) };
};

extern template class PitchDetector<double>;
extern template class PitchAccumulator<double>;

} // namespace Ferrox
