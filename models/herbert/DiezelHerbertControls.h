#pragma once

namespace Ferrox::HerbertControls
{

/** The two-segment potentiometer taper, in single precision: 0.2 x up to the
    middle, then 0.1 + 1.8 (x - 0.5). */
inline float taper (float x) noexcept
{
    return x <= 0.5f ? (x + x) * 0.1f : (x - 0.5f) * 1.8f + 0.1f;
}

/** A potentiometer position kept off both ends. */
inline float clampPosition (float p) noexcept
{
    const float upper = p < 0.995f ? p : 0.995f;
    return upper > 0.005f ? upper : 0.005f;
}

/** A normalised control kept within 0 .. 1; a value that is not a number
    gives 0. */
inline float unitValue (float value) noexcept
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

} // namespace Ferrox::HerbertControls
