#include "models/pedals/reverb/FractionalTappedDelayLine.h"

#include <algorithm>

namespace Ferrox
{

FractionalTappedDelayLine::FractionalTappedDelayLine()
    : line (DelayLine<double>::forMilliseconds (44100.0f, 1000.0))
    , positions (16)
    , gains (16)
    , whole (16)
    , fractions (16)
{
}

void FractionalTappedDelayLine::splitPosition (int index) noexcept
{
    whole[index] = static_cast<int> (positions[index]);
    fractions[index] = positions[index] - static_cast<double> (whole[index]);
}

void FractionalTappedDelayLine::findNearestTap() noexcept
{
    nearestTap = tapCount > 0 ? whole[0] : 0;
    for (int j = 1; j < tapCount; ++j)
        nearestTap = std::min (nearestTap, whole[j]);
}

void FractionalTappedDelayLine::processBlock (const double* in, double* out, int n) noexcept
{
    constexpr int chunk = 64;
    if (tapCount == 0 || nearestTap < 1 || n > chunk)
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
        return;
    }

    // Every tap reads samples recorded before its own: record the block first
    // and then add the taps one after the other, each over the whole block
    // (the same sums, in the same order, as sample by sample).
    double sums[chunk] = {};
    for (int i = 0; i < n; ++i)
    {
        line.write (in[i]);
        line.advance();
    }
    for (int j = 0; j < tapCount; ++j)
        line.accumulateTaps (whole[j] + n, fractions[j], gains[j], sums, n);
    for (int i = 0; i < n; ++i)
        out[i] = sums[i];
}

void FractionalTappedDelayLine::addTap (double ms, double gain)
{
    if (tapCount == positions.getCapacity())
    {
        positions.setCapacity (2 * static_cast<std::int64_t> (tapCount));
        gains.setCapacity (2 * gains.getCapacity());
        whole.setCapacity (positions.getCapacity());
        fractions.setCapacity (positions.getCapacity());
    }
    const double position = ms * static_cast<double> (line.getSampleRate()) / 1000.0;
    positions[tapCount] = position > 0.0 ? position : 0.0;
    gains[tapCount] = gain;
    splitPosition (tapCount);
    ++tapCount;
    findNearestTap();
}

void FractionalTappedDelayLine::setSampleRate (float rate)
{
    const double previous = line.getSampleRate();
    for (int j = 0; j < tapCount; ++j)
    {
        double ms = positions[j] * 1000.0 / previous;
        if (ms < 0.0)
            ms = 0.0;
        const double position = ms * static_cast<double> (rate) / 1000.0;
        positions[j] = position > 0.0 ? position : 0.0;
        splitPosition (j);
    }
    findNearestTap();
    line.setSampleRate (rate);
}

} // namespace Ferrox
