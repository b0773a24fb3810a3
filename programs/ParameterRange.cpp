/*
 * Converts between normalised and real values in two stages: a taper maps 0..1 to a proportion,
 * and the range scales that proportion. The way back runs the stages in reverse, using the mirror
 * taper.
 */
#include "programs/ParameterRange.h"

#include <cmath>

namespace Ferrox
{

namespace
{
// Shapes of 1 and above put the joint in the middle, at 0.5.
float pointBlend (float shape) noexcept
{
    return shape >= 1.0f ? 0.5f : shape;
}

// A joint on an edge would make a piece zero wide and divide by zero; the callers fall back to
// linear.
bool isPieceDegenerate (float p, float q) noexcept
{
    return p == 0.0f || p == 1.0f || q == 0.0f || q == 1.0f;
}

// Types 1/2 and their mirror images; f(t) = t / (s - (s - 1) t), g(t) = s t / ((s - 1) t + 1).
float slowCurve (float t, float s) noexcept
{
    return t / (s - (s - 1.0f) * t);
}
float fastCurve (float t, float s) noexcept
{
    return s * t / ((s - 1.0f) * t + 1.0f);
}
} // namespace

float taperNormalisedValue (float x, std::int32_t type, float s, float p) noexcept
{
    switch (type)
    {
    case 1:
        return slowCurve (x, s);
    case 2:
        return fastCurve (x, s);
    case 3:
        if (x < 0.5f)
            return 0.5f * slowCurve (2.0f * x, s);
        return 0.5f * (fastCurve (2.0f * x - 1.0f, s) + 1.0f);
    case 4:
        if (x < 0.5f)
            return 0.5f * fastCurve (2.0f * x, s);
        return 0.5f * (slowCurve (2.0f * x - 1.0f, s) + 1.0f);
    case 5:
    {
        const float q = pointBlend (s);
        if (isPieceDegenerate (p, q))
            return x;
        if (x <= q)
            return x / q * p;
        return (x - q) * ((p - 1.0f) / (q - 1.0f)) + p;
    }
    case 6:
    {
        const float q = pointBlend (s);
        if (isPieceDegenerate (p, q))
            return x;
        if (x <= p)
            return q * x / p;
        return ((q - 1.0f) * x + p - q) / (p - 1.0f);
    }
    case 7:
    {
        // Halves round to the even neighbour; fewer than one step counts as one.
        float n = std::nearbyint (s);
        // Written as a negation so that NaN also becomes one step.
        if (!(n >= 1.0f))
            n = 1.0f;
        float k = std::trunc (x * n);
        // Only x = 1 needs this within 0..1. Values land mid-step: with 4 steps, 0.6 gives k = 2
        // and 0.625, and 1 gives k = 3 and 0.875.
        if (k >= n)
            k -= 1.0f;
        return k / n + 0.5f / n;
    }
    default:
        return x;
    }
}

float inverseTaperValue (float y, std::int32_t type, float s, float p) noexcept
{
    // Each continuous taper is undone by its mirror image: 1 and 2, 3 and 4, 5 and 6.
    if (type >= 1 && type <= 6)
        return taperNormalisedValue (y, type % 2 == 1 ? type + 1 : type - 1, s, p);
    return y;
}

float ParameterRange::toRealValue (float normalised) const noexcept
{
    return minimum + (maximum - minimum) * taperNormalisedValue (normalised, taperType, taperShape, taperPoint);
}

float ParameterRange::toNormalisedValue (float realValue) const noexcept
{
    // These two tests also keep an empty range, minimum equal to maximum, away from the division
    // below.
    if (realValue >= maximum)
        return 1.0f;
    if (realValue <= minimum)
        return 0.0f;
    return inverseTaperValue ((realValue - minimum) / (maximum - minimum), taperType, taperShape, taperPoint);
}

} // namespace Ferrox
