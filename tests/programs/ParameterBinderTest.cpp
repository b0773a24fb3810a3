/*
 * Checks a two-way lookup between application-side and component-side keys, with integer indices
 * for parameters and strings for metadata, plus a shared binder instance that ignores what is
 * bound to it. Bindings go in through the bind calls and come back through lookups from either
 * side, with a fallback where a key has no partner. The two directions behave like separate
 * tables, so both sides are looked at after a change.
 */
#include "programs/ParameterBinder.h"

#include <gtest/gtest.h>

using Ferrox::FalseParameterBinder;
using Ferrox::ParameterBinder;
using Ferrox::String;

TEST (ParameterBinder, FreshBinderAnswersFallbacks)
{
    ParameterBinder b;
    EXPECT_EQ (b.getComponentParameterIndex (3, 42), 42);
    EXPECT_EQ (b.getApplicationParameterIndex (3, 42), 42);
    EXPECT_FALSE (b.isApplicationParameterBound (3));
    EXPECT_FALSE (b.isComponentParameterBound (3));
    EXPECT_STREQ (b.getComponentMetadataKey (String ("a"), String ("fb")).toCString(), "fb");
    EXPECT_FALSE (b.isApplicationMetadataBound (String ("a")));
    EXPECT_EQ (b.getNumBoundParameters(), 0);
}

TEST (ParameterBinder, BindsBothDirections)
{
    ParameterBinder b;
    // The application index comes first and the component index second. A getter is named after
    // the side it returns, so application 3 gives component 0 and component 0 gives application 3.
    b.bindParameter (3, 0);
    EXPECT_EQ (b.getComponentParameterIndex (3), 0);
    EXPECT_EQ (b.getApplicationParameterIndex (0), 3);
    b.unbindParameter (3, 0);
    EXPECT_FALSE (b.isApplicationParameterBound (3));
    EXPECT_FALSE (b.isComponentParameterBound (0));

    // Rebinding an application index replaces its partner in that direction only.
    b.bindParameter (1, 5);
    b.bindParameter (1, 6);
    EXPECT_EQ (b.getComponentParameterIndex (1), 6);
    // Component 5 still leads back to application 1 although application 1 now leads to 6. The
    // count of 1 therefore follows the application side, not the two reverse entries.
    EXPECT_EQ (b.getApplicationParameterIndex (5), 1);
    EXPECT_EQ (b.getApplicationParameterIndex (6), 1);
    EXPECT_EQ (b.getNumBoundParameters(), 1);

    b.bindMetadata (String ("Cab1Model"), String ("Model"));
    EXPECT_STREQ (b.getComponentMetadataKey (String ("Cab1Model")).toCString(), "Model");
    EXPECT_STREQ (b.getApplicationMetadataKey (String ("Model")).toCString(), "Cab1Model");
    // Keys are matched with regard to case, so "model" is unbound while "Model" is bound.
    EXPECT_FALSE (b.isComponentMetadataBound (String ("model")));
    EXPECT_EQ (b.getNumBoundMetadata(), 1);
    EXPECT_TRUE (b.unbindMetadata (String ("Cab1Model"), String ("Model")));
    // The result tells whether the pair was there to remove, so a second identical call gives
    // false.
    EXPECT_FALSE (b.unbindMetadata (String ("Cab1Model"), String ("Model")));
    EXPECT_EQ (b.getNumBoundMetadata(), 0);
}

TEST (ParameterBinder, FalseBinderBindsNothing)
{
    auto& b = FalseParameterBinder::getInstance();
    EXPECT_EQ (&b, &FalseParameterBinder::getInstance());
    b.bindParameter (7, 1);
    // Without a fallback argument an unbound index gives -1, and an unbound metadata key gives a
    // null string.
    EXPECT_EQ (b.getComponentParameterIndex (7), -1);
    EXPECT_EQ (b.getComponentParameterIndex (7, 42), 42);
    EXPECT_EQ (b.getApplicationParameterIndex (1, 9), 9);
    EXPECT_FALSE (b.isApplicationParameterBound (7));
    EXPECT_FALSE (b.isComponentParameterBound (1));
    EXPECT_TRUE (b.getComponentMetadataKey (String ("a")).isNull());
    EXPECT_FALSE (b.isComponentMetadataBound (String ("a")));
    EXPECT_EQ (b.getNumBoundParameters(), 0);

    b.bindMetadata (String ("a"), String ("b"));
    EXPECT_STREQ (b.getComponentMetadataKey (String ("a"), String ("fb")).toCString(), "fb");
    EXPECT_TRUE (b.getApplicationMetadataKey (String ("b")).isNull());
    EXPECT_FALSE (b.isApplicationMetadataBound (String ("a")));
    EXPECT_FALSE (b.isComponentMetadataBound (String ("b")));
    EXPECT_EQ (b.getNumBoundMetadata(), 0);
    EXPECT_FALSE (b.unbindMetadata (String ("a"), String ("b")));
}
