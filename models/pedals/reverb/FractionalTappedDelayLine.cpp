#include "models/pedals/reverb/FractionalTappedDelayLine.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Ferrox
{

FractionalTappedDelayLine::FractionalTappedDelayLine()
    : line (44100.0f, 0), positions (16), gains (16), whole (16), fractions (16)
{
    fitMemory();
}

void FractionalTappedDelayLine::fitMemory()
{
    if (!line.setLongestDelay (reach()))
        throw std::bad_alloc();
}

int FractionalTappedDelayLine::reach() const noexcept
{
    int farthest = 0;
    for (int j = 0; j < tapCount; ++j)
        farthest = std::max (farthest, whole[j]);
    // A block of up to 64 is recorded before its taps read (processBlock),
    // and each tap reads one sample further for its interpolation.
    return farthest + 64 + 2;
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
    addTaps (&ms, &gain, 1);
}

void FractionalTappedDelayLine::addTaps (const double* ms, const double* tapGains, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (tapCount == positions.getCapacity())
        {
            const std::int64_t more = 2 * static_cast<std::int64_t> (tapCount);
            if (!positions.setCapacity (more) || !gains.setCapacity (2 * gains.getCapacity())
                || !whole.setCapacity (more) || !fractions.setCapacity (more))
                throw std::bad_alloc();
        }
        const double position = ms[i] * static_cast<double> (line.getSampleRate()) / 1000.0;
        positions[tapCount] = position > 0.0 ? position : 0.0;
        gains[tapCount] = tapGains[i];
        splitPosition (tapCount);
        ++tapCount;
    }
    findNearestTap();
    if (reach() >= line.getCapacity())
    {
        // More room, with what was recorded at the same distances.
        std::vector<double> recorded (static_cast<std::size_t> (line.getCapacity()));
        for (int d = 1; d <= line.getCapacity(); ++d)
            recorded[static_cast<std::size_t> (d - 1)] = line.tap (d);
        fitMemory();
        for (auto sample = recorded.rbegin(); sample != recorded.rend(); ++sample)
        {
            line.write (*sample);
            line.advance();
        }
    }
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
    fitMemory();
}

} // namespace Ferrox
