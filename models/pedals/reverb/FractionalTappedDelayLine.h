#pragma once

#include "core/HeapBlock.h"
#include "dsp/cabinet/DelayLine.h"

namespace Ferrox
{

/** A delay line read by taps at fractional positions, each with its own
    gain. Its memory holds what the farthest tap reaches (and a block more),
    at every rate. */
class FractionalTappedDelayLine
{
public:
    FractionalTappedDelayLine();
    virtual ~FractionalTappedDelayLine() = default;
    FractionalTappedDelayLine (const FractionalTappedDelayLine&) = delete;
    FractionalTappedDelayLine& operator= (const FractionalTappedDelayLine&) = delete;

    /** A tap ms behind the input, placed at the line's present rate. */
    void addTap (double ms, double gain);
    /** addTap for each of count taps, with the line's memory fitted once. */
    void addTaps (const double* ms, const double* tapGains, int count);

    /** The weighted sum of the taps (read before x is recorded). */
    double processSample (double x) noexcept
    {
        double sum = 0.0;
        for (int j = 0; j < tapCount; ++j)
            sum += line.tapInterpolated (whole[j], fractions[j]) * gains[j];
        line.write (x);
        line.advance();
        return sum;
    }

    /** processSample over a block; in and out may be the same array. */
    void processBlock (const double* in, double* out, int n) noexcept;

    /** Moves the taps and the line to the new rate (the taps also at the
        same rate). */
    void setSampleRate (float rate);
    void reset() noexcept { line.reset(); }
    void copyStateFrom (const FractionalTappedDelayLine& other) noexcept { line.copyFrom (other.line, true); }

    int getNumTaps() const noexcept { return tapCount; }
    double getTapPosition (int index) const noexcept { return positions[index]; }
    double getTapGain (int index) const noexcept { return gains[index]; }
    int getTapCapacity() const noexcept { return static_cast<int> (positions.getCapacity()); }
    const DelayLine<double>& getLine() const noexcept { return line; }

private:
    DelayLine<double> line;
    HeapBlock<double> positions;
    HeapBlock<double> gains;
    // Each position split into whole samples and a fraction.
    HeapBlock<int> whole;
    HeapBlock<double> fractions;
    int tapCount = 0;
    int nearestTap = 0; // the smallest whole tap distance

    void splitPosition (int index) noexcept;
    /** The farthest distance a read goes back, in samples. */
    int reach() const noexcept;
    /** Memory for that reach; throws std::bad_alloc when it cannot be had. */
    void fitMemory();
    void findNearestTap() noexcept;
};

} // namespace Ferrox
