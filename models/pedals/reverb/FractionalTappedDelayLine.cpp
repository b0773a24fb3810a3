#include "models/pedals/reverb/FractionalTappedDelayLine.h"

namespace Ferrox
{

FractionalTappedDelayLine::FractionalTappedDelayLine()
    : line (DelayLine<double>::forMilliseconds (44100.0f, 1000.0)), positions (16), gains (16)
{
}

void FractionalTappedDelayLine::addTap (double ms, double gain)
{
    if (tapCount == positions.getCapacity())
    {
        positions.setCapacity (2 * static_cast<std::int64_t> (tapCount));
        gains.setCapacity (2 * gains.getCapacity());
    }
    const double position = ms * static_cast<double> (line.getSampleRate()) / 1000.0;
    positions[tapCount] = position > 0.0 ? position : 0.0;
    gains[tapCount] = gain;
    ++tapCount;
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
    }
    line.setSampleRate (rate);
}

} // namespace Ferrox
