#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "dsp/utilities/PitchDetector.h"

#include <atomic>

namespace Ferrox
{

/** The pitch estimator of the guitar tuner and its table of 88 note bands, one
    per piano key, each half a semitone either side of its centre. The table's
    base is the reference pitch x 0.5 / 16: with a 440 Hz reference entry 0
    ("A0") is centred on 13.75 Hz and 440 Hz falls in entry 60 ("A5"). */
template <typename T> class Tuner
{
public:
    struct TunerRange
    {
        struct Band
        {
            T low = 0, high = 0;
            bool lowIncluded = true, highIncluded = false;

            bool contains (T g) const noexcept
            {
                if (g == low)
                    return lowIncluded;
                if (g == high)
                    return highIncluded;
                return low < g && g < high;
            }
        };

        String name;
        T centreFrequency = 0;
        T baseFrequency = 0;
        Band band;

        /** Ranges are told apart by their names. */
        bool operator== (const TunerRange& other) const noexcept { return name == other.name; }
    };

    static constexpr int numRanges = 88;

    /** The accumulator analyses frameLength samples every hop samples with the
        given method; the table is built for the reference (in Hz, already
        scaled by 0.5). */
    Tuner (int method, int frameLength, float sampleRate, int hop, float reference);

    /** Rebuilds every entry's frequencies for a reference (already scaled by
        0.5); names and edge inclusion stay. Nothing for an empty table. */
    void setReference (float reference);

    /** Where g lies: the index of the band that holds it (0 below the table or
        for a non-number, 87 above it) and its position in that band, 0 ... 1,
        linear in Hz with the centre frequency at 0.5. */
    T getPosition (T g, int& noteIndex) const;

    /** The current frequency in Hz: the sampling rate times the accumulator's
        normalised frequency (0 after a reset until the first frame's
        estimate, which comes in the hop after that frame). */
    T getFrequency() const noexcept { return (T) getSampleRate() * accumulator.getResult(); }

    /** Audio thread: analysis. */
    void push (const T* samples, int count) { accumulator.push (samples, count); }
    void reset() { accumulator.reset(); }
    void setSampleRate (float rate) noexcept { sampleRate.store (rate, std::memory_order_relaxed); }
    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    const Array<TunerRange>& getRanges() const noexcept { return ranges; }

    /** C = 0, C# = 1, ... B = 11; 0 for an index beyond the table. */
    static int getPitchClass (int noteIndex) noexcept;
    /** "A0", "A0#", "B0", "C1", ... "C8". */
    static const String& getNoteName (int noteIndex);

private:
    void fillFrequencies (TunerRange& range, int index, float base) const;

    Array<TunerRange> ranges;
    PitchAccumulator<T> accumulator;
    /** Set by the audio thread, read with the read-outs. */
    std::atomic<float> sampleRate;
};

extern template class Tuner<double>;

} // namespace Ferrox
