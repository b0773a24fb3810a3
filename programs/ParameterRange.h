#pragma once

#include <cstdint>

namespace Ferrox
{

/** The real range of a normalised parameter and the taper that maps 0..1 onto it.

    Taper types: 0 linear, 1 to 4 bilinear curves of shape s, 5 and 6 two
    linear pieces meeting at (q, p), 7 steps (s is the number of steps); any
    other type is linear. */
struct ParameterRange
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::int32_t taperType = 0;
    float taperShape = 0.0f;
    float taperPoint = 0.0f;
    bool minimumInclusive = true;
    bool maximumInclusive = true;

    ParameterRange() = default;
    ParameterRange (float minimumValue, float maximumValue, std::int32_t type = 0, float shape = 0.0f,
        float point = 0.0f, bool minimumIsInclusive = true, bool maximumIsInclusive = true) noexcept
        : minimum (minimumValue)
        , maximum (maximumValue)
        , taperType (type)
        , taperShape (shape)
        , taperPoint (point)
        , minimumInclusive (minimumIsInclusive)
        , maximumInclusive (maximumIsInclusive)
    {
    }

    /** Normalised value -> real value. */
    float toRealValue (float normalised) const noexcept;

    /** Real value -> normalised value: 1 at or above the maximum, else 0 at or
        below the minimum, else the inverse taper of the proportion. */
    float toNormalisedValue (float realValue) const noexcept;
};

/** Maps a normalised value x to a proportion of the range. */
float taperNormalisedValue (float x, std::int32_t type, float shape, float point) noexcept;

/** Maps a proportion y of the range back to a normalised value (steps map linearly). */
float inverseTaperValue (float y, std::int32_t type, float shape, float point) noexcept;

} // namespace Ferrox
