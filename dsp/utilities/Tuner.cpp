/*
 * Builds a table of 88 note bands from a reference pitch and finds where a frequency lies in it.
 * The constructor and setReference() both fill the bands through fillFrequencies(), so a new
 * reference moves the frequencies and keeps the names. getPosition() then reads the table.
 */
#include "dsp/utilities/Tuner.h"

#include <cmath>

namespace Ferrox
{

template <typename T> const String& Tuner<T>::getNoteName (int noteIndex)
{
    // Built once, on the first call, and shared by later calls. The index is not checked here, so
    // it must be 0 to 87.
    static const auto names = []
    {
        static const char* const pitchNames[12] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
        Array<String> table (numRanges);
        int octave = 0;
        for (int i = 0; i < numRanges; ++i)
        {
            const char* name = pitchNames[i % 12];
            // Octaves change at C, not at A. "C#" fails the second test, so each octave is counted
            // once.
            if (name[0] == 'C' && name[1] == 0)
                ++octave;
            // The sharp sign follows the octave number: "A0#".
            String text = String (name[0]) + String (octave, "%i");
            if (name[1] == '#')
                text = text + "#";
            table.add (text);
        }
        return table;
    }();
    return names[noteIndex];
}

template <typename T> int Tuner<T>::getPitchClass (int noteIndex) noexcept
{
    if (noteIndex > 87 || noteIndex < 0)
        return 0;
    // Entry 0 is an A, hence the 9: index 3 gives 12 % 12 = 0, a C.
    return (noteIndex + 9) % 12;
}

template <typename T>
Tuner<T>::Tuner (int method, int frameLength, float rate, int hop, float reference)
    : accumulator (method, frameLength, hop), sampleRate (rate)
{
    const float base = reference * 0.0625f;
    for (int i = 0; i < numRanges; ++i)
    {
        TunerRange range;
        range.name = getNoteName (i);
        fillFrequencies (range, i, base);
        ranges.add (range);
    }
}

template <typename T> void Tuner<T>::fillFrequencies (TunerRange& range, int index, float base) const
{
    range.baseFrequency = (T) base;
    range.centreFrequency = (T) (std::pow (2.0f, (float) index / 12.0f) * base);
    range.band.low = std::pow (2.0, ((double) index - 0.5) / 12.0) * (double) base;
    range.band.high = std::pow (2.0, ((double) index + 0.5) / 12.0) * (double) base;
}

template <typename T> void Tuner<T>::setReference (float reference)
{
    const float base = reference * 0.0625f;
    for (int i = 0; i < ranges.size(); ++i)
        fillFrequencies (ranges[i], i, base);
}

template <typename T> T Tuner<T>::getPosition (T g, int& noteIndex) const
{
    noteIndex = 0;
    if (ranges.isEmpty() || g < ranges[0].band.low)
        return 0;

    const int last = ranges.size() - 1;
    if (g >= ranges[last].band.high)
    {
        noteIndex = last;
        return 1;
    }

    for (int i = 0; i < ranges.size(); ++i)
    {
        const auto& range = ranges[i];
        if (!range.band.contains (g))
            continue;

        noteIndex = i;
        const T low = range.band.low, high = range.band.high;
        // Maps the centre frequency onto the middle of the band.
        const T mapped = g / (range.centreFrequency / ((low + high) * T (0.5)));
        // The mapping shifts g slightly upwards, so a value just under the upper edge can leave
        // the band.
        if (mapped > high)
            return 1;
        if (mapped < low)
            return 0;
        return (T) (float) ((mapped - low) / (high - low));
    }
    return 0; // not a number
}

template class Tuner<double>;

} // namespace Ferrox
