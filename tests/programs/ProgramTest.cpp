/*
 * Checks how a Program keeps current values apart from saved ones, and which calls set or clear
 * its modified mark. The tests also pin what read-only blocks, what copies carry over, and how
 * values pass between programs with different parameters. Each test builds its own programs,
 * mostly through one helper, so no state passes between tests.
 */
#include "programs/Program.h"

#include <cmath>
#include <gtest/gtest.h>

using Ferrox::Program;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
// Both slots start at 0.5 and the result is unmodified, which the tests rely on when they expect
// the mark to stay off.
Program makeProgram()
{
    Program p (String ("Lead"), 2, String ("Amp"), String());
    p.addParameter (0, String ("Gain"), 0.5f, Ferrox::ParameterRange());
    p.addParameter (1, String ("Volume"), 0.5f, Ferrox::ParameterRange());
    p.addMetadata (String ("Routing"), Variant ("Mono"));
    return p;
}
} // namespace

TEST (Program, NewProgramAttributes)
{
    // No parameter is added here, yet slot 2, the last of three, must already read 0.5. Strings
    // not passed in are null.
    Program p (String ("Lead"), 3);
    EXPECT_STREQ (p.getName().toCString(), "Lead");
    EXPECT_TRUE (p.getModel().isNull());
    EXPECT_TRUE (p.getAuthor().isNull());
    EXPECT_TRUE (p.getBankName().isNull());
    EXPECT_EQ (p.getVersion(), 0);
    EXPECT_FALSE (p.isModified());
    EXPECT_FALSE (p.isReadOnly());
    EXPECT_FALSE (p.isUnsaved());
    EXPECT_TRUE (p.isCopyable());
    EXPECT_EQ (p.getParameterValue (2), 0.5f);
}

TEST (Program, ModifiedFollowsEffectiveChanges)
{
    Program p = makeProgram();
    p.setParameterValue (0, 0.5f);
    EXPECT_FALSE (p.isModified());
    p.setParameterValue (0, 0.7f);
    EXPECT_TRUE (p.isModified());
    p.restoreSavedValues (false);
    EXPECT_FALSE (p.isModified());
    EXPECT_EQ (p.getParameterValue (0), 0.5f);

    // NaN is unequal to everything, itself included, so it counts as a change. After storing, the
    // mark must still clear, which a plain != between current and saved value would not give.
    p.setParameterValue (String ("Volume"), std::nanf (""));
    EXPECT_TRUE (p.isModified());
    p.storeSavedValues();
    EXPECT_FALSE (p.isModified());

    p.setMetadataValue (String ("Routing"), Variant ("Mono"));
    EXPECT_FALSE (p.isModified());
    p.setMetadataValue (String ("Routing"), Variant ("Stereo"));
    EXPECT_TRUE (p.isModified());

    // Setting a real value stores it without marking the program.
    Program q = makeProgram();
    q.setParameterRealValue (0, 0.25f);
    EXPECT_EQ (q.getParameterValue (0), 0.25f);
    EXPECT_FALSE (q.isModified());
}

TEST (Program, ReadOnlyProtectsNameAndSavedValues)
{
    Program p = makeProgram();
    p.setReadOnly (true);
    p.setName (String ("Other"));
    EXPECT_STREQ (p.getName().toCString(), "Lead");

    // Current values stay writable on a read-only program, so the mark goes on; the store is
    // refused and cannot clear it.
    p.setParameterValue (0, 0.9f);
    EXPECT_EQ (p.getParameterValue (0), 0.9f);
    EXPECT_TRUE (p.isModified());
    p.storeSavedValues();
    EXPECT_TRUE (p.isModified());
    p.setParameterSavedValue (0, 0.1f);
    p.setMetadataSavedValue (String ("Routing"), Variant ("Stereo"));
    // Still 0.5: a store that went through would have left 0.9 here, and the direct write 0.1.
    EXPECT_EQ (p.getParameter (0).getSavedValue(), 0.5f);
    EXPECT_STREQ (p.getMetadata (String ("Routing")).savedValue.getString().toCString(), "Mono");
}

TEST (Program, CopiesKeepAttributesButNotTheModifiedMark)
{
    Program p = makeProgram();
    p.setReadOnly (true);
    p.setUnsaved (true);
    p.setBank (String ("Factory"), 1210);
    p.setParameterValue (0, 0.8f);
    ASSERT_TRUE (p.isModified());

    Program copy (p);
    EXPECT_FALSE (copy.isModified());
    EXPECT_TRUE (copy.isReadOnly());
    EXPECT_TRUE (copy.isUnsaved());
    EXPECT_TRUE (copy.isCopyable());
    EXPECT_STREQ (copy.getBankName().toCString(), "Factory");
    EXPECT_EQ (copy.getVersion(), 1210);
    EXPECT_EQ (copy.getParameterValue (0), 0.8f);

    Program assigned (String ("x"), 0);
    // Marks the target first, so the check shows that assignment clears an existing mark.
    assigned.setModified();
    assigned = p;
    EXPECT_FALSE (assigned.isModified());
    EXPECT_EQ (assigned.getNumParameters(), 2);

    // The new program drops read-only and unsaved, and its saved value is the source's current
    // 0.8, not the source's saved 0.5.
    Program fresh = Program::copyAsNewProgramInBank (p, String ("Lead 2"), String ("User"), 1220);
    EXPECT_FALSE (fresh.isReadOnly());
    EXPECT_FALSE (fresh.isUnsaved());
    EXPECT_TRUE (fresh.isCopyable());
    EXPECT_FALSE (fresh.isModified());
    EXPECT_STREQ (fresh.getName().toCString(), "Lead 2");
    EXPECT_STREQ (fresh.getBankName().toCString(), "User");
    EXPECT_EQ (fresh.getVersion(), 1220);
    EXPECT_EQ (fresh.getParameter (0).getSavedValue(), 0.8f);

    Program plain = Program::copyAsNewProgram (p, String ("Lead 3"));
    EXPECT_STREQ (plain.getBankName().toCString(), "Factory");
    EXPECT_EQ (plain.getVersion(), 1210);
}

TEST (Program, ApplyValuesFromTakesOnlyCommonNames)
{
    Program target = makeProgram();
    Program other (String ("Other"), 3);
    // Extra sits at index 0 like Gain in the target. Matching by position would give Gain 0.1;
    // matching by name leaves it at 0.5.
    other.addParameter (0, String ("Extra"), 0.1f, Ferrox::ParameterRange());
    other.addParameter (1, String ("Volume"), 0.9f, Ferrox::ParameterRange());
    other.addMetadata (String ("Routing"), Variant ("Stereo"));
    other.addMetadata (String ("Tempo"), Variant (100));

    target.applyValuesFrom (other);
    EXPECT_EQ (target.getNumParameters(), 2);
    EXPECT_EQ (target.getParameterValue (0), 0.5f);
    EXPECT_EQ (target.getParameterValue (1), 0.9f);
    EXPECT_STREQ (target.getMetadataValue (String ("Routing")).getString().toCString(), "Stereo");
    EXPECT_FALSE (target.hasMetadata (String ("Tempo")));
    EXPECT_TRUE (target.isModified());
}
