#include "models/common/ElementGlide.h"

#include <gtest/gtest.h>

using namespace Ferrox;

TEST (ElementGlide, FirstValuesAndShortGlidesJumpLongerOnesGlideToTheTarget)
{
    ElementGlide<2> glide;
    const double first[] = { 1.0, 10.0 };
    EXPECT_TRUE (glide.retarget (first, 4));
    EXPECT_FALSE (glide.isGliding());
    EXPECT_EQ (glide[1], 10.0);
    EXPECT_FALSE (glide.retarget (first, 4));

    // The second value is a switch: it changes with the first step.
    const double next[] = { 3.0, 20.0 };
    EXPECT_TRUE (glide.retarget (next, 4, 0x2));
    EXPECT_EQ (glide[0], 1.0);
    const double expected[] = { 1.5, 2.0, 2.5, 3.0 };
    for (double e : expected)
    {
        ASSERT_TRUE (glide.isGliding());
        glide.advance();
        EXPECT_EQ (glide[0], e);
        EXPECT_EQ (glide[1], 20.0);
    }
    EXPECT_FALSE (glide.isGliding());

    // Retargeted half-way, it glides on from where it is; one sample jumps.
    const double back[] = { 1.0, 20.0 };
    glide.retarget (back, 4);
    glide.advance();
    glide.advance();
    const double again[] = { 3.0, 20.0 };
    glide.retarget (again, 2);
    glide.advance();
    EXPECT_EQ (glide[0], 2.5);
    glide.retarget (back, 1);
    EXPECT_FALSE (glide.isGliding());
    EXPECT_EQ (glide[0], 1.0);
}

TEST (ElementGlide, ConductancesGlideInOhmsAndOpenElementsSwitch)
{
    ElementGlide<2, GlideLaw::resistance> glide;
    const double first[] = { 1.0 / 1000.0, 1.0 / 1000.0 };
    glide.retarget (first, 1);
    // 1 k to 3 k over two samples passes 2 k; an element opening switches.
    const double next[] = { 1.0 / 3000.0, 0.0 };
    glide.retarget (next, 2);
    glide.advance();
    EXPECT_DOUBLE_EQ (glide[0], 1.0 / 2000.0);
    EXPECT_EQ (glide[1], 0.0);
    glide.advance();
    EXPECT_EQ (glide[0], 1.0 / 3000.0);
    EXPECT_FALSE (glide.isGliding());
}
