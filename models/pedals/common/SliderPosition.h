#pragma once

namespace Ferrox
{

/** A graphic equaliser's slider position limited to 0.01..0.99 (in that
    order, so not-a-number becomes 0.99), widened to double. */
inline double limitedSliderPosition (float position) noexcept
{
    if (!(position < 0.99f))
        position = 0.99f;
    if (!(position > 0.01f))
        position = 0.01f;
    return static_cast<double> (position);
}

} // namespace Ferrox
