/*
 * Pins the numbers produced when real parameter values are mapped to proportions from 0 to 1 and
 * back, and when taper curves bend such a proportion. The taper functions work on the proportion
 * alone and know nothing of a range, so the two halves are tested apart. The inverse is checked by
 * feeding it the output of the forward function, except for the stepped type 7, which loses the
 * position inside a step.
 */
#include "programs/ParameterRange.h"

#include <cmath>
#include <gtest/gtest.h>

using Ferrox::inverseTaperValue;
using Ferrox::ParameterRange;
using Ferrox::taperNormalisedValue;

TEST (ParameterRange, RealValuesMapToNormalisedAndBack)
{
    const ParameterRange range (20.0f, 20000.0f);
    EXPECT_EQ (range.toNormalisedValue (20000.0f), 1.0f);
    // Values outside the range are clamped to its nearer end: 25000 gives 1 and -5 gives 0.
    EXPECT_EQ (range.toNormalisedValue (25000.0f), 1.0f);
    EXPECT_EQ (range.toNormalisedValue (20.0f), 0.0f);
    EXPECT_EQ (range.toNormalisedValue (-5.0f), 0.0f);
    // The range is 19980 wide, so (10010 - 20) / 19980 is exactly 0.5 and can be compared without
    // a tolerance.
    EXPECT_EQ (range.toNormalisedValue (10010.0f), 0.5f);
    EXPECT_EQ (range.toRealValue (0.5f), 10010.0f);

    // The maximum is tested first, so an empty range maps everything at or above it to 1.
    const ParameterRange empty (3.0f, 3.0f);
    EXPECT_EQ (empty.toNormalisedValue (3.0f), 1.0f);
    EXPECT_EQ (empty.toNormalisedValue (2.0f), 0.0f);
}

TEST (ParameterRange, DefaultIsUnitLinearWithBothFlags)
{
    const ParameterRange range;
    EXPECT_EQ (range.minimum, 0.0f);
    EXPECT_EQ (range.maximum, 1.0f);
    EXPECT_EQ (range.taperType, 0);
    EXPECT_TRUE (range.minimumInclusive);
    EXPECT_TRUE (range.maximumInclusive);
}

TEST (Taper, KnownValues)
{
    struct Case
    {
        int type;
        float shape, point, x, expected;
    };
    // Type 7 gives the middle of a step. With 4 steps, x = 0.3 falls into step 1 and gives (1 +
    // 0.5) / 4 = 0.375, while x = 1 stays in the last step with 3.5 / 4 = 0.875. For type 5 with
    // point 0.25, the expected 0.625 at x = 0.75 lies on the straight line from (0.5, 0.25) to (1,
    // 1). Types 0 and 42 return x unchanged whatever the shape.
    const Case cases[] = {
        { 7, 4.0f, 0.0f, 0.0f, 0.125f },
        { 7, 4.0f, 0.0f, 0.3f, 0.375f },
        { 7, 4.0f, 0.0f, 1.0f, 0.875f },
        { 7, 2.5f, 0.0f, 0.9f, 0.75f }, // 2.5 rounds to 2 steps
        { 5, 2.0f, 0.25f, 0.5f, 0.25f },
        { 5, 2.0f, 0.25f, 0.75f, 0.625f },
        { 5, 2.0f, 1.0f, 0.3f, 0.3f },
        { 6, 2.0f, 0.25f, 0.25f, 0.5f },
        { 1, 2.0f, 0.0f, 0.5f, 1.0f / 3.0f },
        { 2, 2.0f, 0.0f, 0.5f, 2.0f / 3.0f },
        { 3, 2.0f, 0.0f, 0.25f, 0.5f * (0.5f / 1.5f) },
        { 4, 2.0f, 0.0f, 0.75f, 0.5f * (0.5f / 1.5f + 1.0f) },
        { 0, 9.0f, 0.0f, 0.3f, 0.3f },
        { 42, 9.0f, 0.0f, 0.3f, 0.3f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (taperNormalisedValue (c.x, c.type, c.shape, c.point), c.expected)
            << "type " << c.type << " x " << c.x;
}

TEST (Taper, InverseUndoesTheContinuousTapers)
{
    // The step of 0.125 is exact in binary, so x reaches 1 without rounding error and the upper
    // end is tested too.
    for (int type = 0; type <= 6; ++type)
        for (float x = 0.0f; x <= 1.0f; x += 0.125f)
        {
            const float y = taperNormalisedValue (x, type, 3.0f, 0.3f);
            EXPECT_NEAR (inverseTaperValue (y, type, 3.0f, 0.3f), x, 1e-6f) << "type " << type << " x " << x;
        }

    EXPECT_EQ (inverseTaperValue (0.25f, 5, 2.0f, 0.25f), 0.5f);
    // Steps have no inverse: proportions map linearly.
    EXPECT_EQ (inverseTaperValue (0.3f, 7, 4.0f, 0.0f), 0.3f);
}

TEST (Taper, StepsBelowOneAreOneStep)
{
    // A shape below 0.5 rounds to no steps at all; it must count as one step, not divide by zero.
    for (float shape : { 0.0f, 0.3f, 0.5f, -2.0f })
        for (float x : { 0.0f, 0.4f, 1.0f })
        {
            // With one step, each x lands in its middle: (0 + 0.5) / 1 = 0.5.
            const float y = taperNormalisedValue (x, 7, shape, 0.0f);
            EXPECT_TRUE (std::isfinite (y));
            EXPECT_EQ (y, 0.5f);
        }
}
