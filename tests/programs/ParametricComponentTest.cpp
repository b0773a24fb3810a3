/*
 * Exercises a list of named parameters and a map of metadata, where each entry holds a current
 * value next to a saved one. Values are set by index, name or key, copied to the saved side by
 * storeSavedValues and brought back by restoreSavedValues, which can also send them through the
 * virtual setters. A recording subclass makes those setter calls visible. Further tests compare
 * the name index with the plain search and check that copies share nothing with their source.
 */
#include "programs/ParametricComponent.h"

#include <gtest/gtest.h>
#include <vector>

using Ferrox::ParameterDescriptor;
using Ferrox::ParameterRange;
using Ferrox::ParametricComponent;
using Ferrox::String;
using Ferrox::Variant;

TEST (ParametricComponent, StartsWithNamedPlaceholders)
{
    // The second argument becomes both the current and the saved value of each parameter.
    ParametricComponent c (3, 0.25f);
    ASSERT_EQ (c.getNumParameters(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& p = c.getParameter (i);
        EXPECT_STREQ (p.name.toCString(), (std::string ("Parameter ") + std::to_string (i)).c_str());
        EXPECT_EQ (p.getValue(), 0.25f);
        EXPECT_EQ (p.getSavedValue(), 0.25f);
        EXPECT_EQ (p.descriptor.range.minimum, 0.0f);
        EXPECT_EQ (p.descriptor.range.maximum, 1.0f);
        EXPECT_EQ (p.descriptor.kind, 1);
        EXPECT_EQ (p.descriptor.decimals, 2);
        EXPECT_EQ (p.descriptor.flags, 0u);
    }
    EXPECT_EQ (c.getMetadataMap().size(), 0);

    // Long lists are named the same way throughout.
    const ParametricComponent many (300, 0.5f);
    // 255 and 256 lie on either side of the largest number that fits in one byte, and 299 is the
    // last index.
    for (int i : { 0, 255, 256, 299 })
        EXPECT_STREQ (many.getParameter (i).name.toCString(), ("Parameter " + std::to_string (i)).c_str());
}

TEST (ParametricComponent, AddParameterReplacesOnlyInsideTheList)
{
    ParametricComponent c (3, 0.5f);
    // With three parameters the valid indices are 0 to 2. Index 3 is ignored rather than appended,
    // so the count stays at 3 and the name is not found.
    c.addParameter (3, String ("Gain"), 0.1f, ParameterRange (0.0f, 10.0f));
    EXPECT_EQ (c.getNumParameters(), 3);
    EXPECT_EQ (c.getParameterIndex (String ("Gain")), -1);

    c.addParameter (1, String ("Gain"), 0.1f, ParameterRange (0.0f, 10.0f));
    EXPECT_EQ (c.getNumParameters(), 3);
    EXPECT_EQ (c.getParameterIndex (String ("Gain")), 1);
    // The value is a proportion of the range, not a real value.
    EXPECT_EQ (c.getParameterValue (String ("Gain")), 0.1f);
    EXPECT_EQ (c.getParameter (1).getSavedValue(), 0.1f);
    EXPECT_EQ (c.getParameterRange (1).maximum, 10.0f);
    // The saved proportion 0.1 in the range 0 to 10 stands for 0 + 0.1 * 10 = 1.
    EXPECT_FLOAT_EQ (c.getParameterSavedRealValue (1), 1.0f);
}

TEST (ParametricComponent, NameIndexFindsWhatTheSearchFinds)
{
    // Over and under the size where the index sorts, with a name twice, a
    // null name and names that are prefixes of others.
    for (int count : { 5, 40 })
    {
        ParametricComponent c (count, 0.5f);
        // "Gain" is stored at index 1 and at the last index, so the index and the search have to
        // agree on which duplicate wins. Replacing the last entry also removes its placeholder
        // name: "Parameter 4" exists among 40 parameters but not among 5.
        c.addParameter (1, String ("Gain"), 0.1f, ParameterRange (0.0f, 1.0f));
        c.addParameter (count - 1, String ("Gain"), 0.1f, ParameterRange (0.0f, 1.0f));
        c.addParameter (2, String(), 0.1f, ParameterRange (0.0f, 1.0f));
        c.addParameter (3, String ("Gai"), 0.1f, ParameterRange (0.0f, 1.0f));
        // Built after the last addParameter, so it sees the final names.
        const Ferrox::ParameterNameIndex names (c);
        std::vector<String> asked { String ("Gain"), String ("Gai"), String ("Gains"), String(), String (""),
            String ("Parameter 0"), String ("Parameter 4"), String ("Parameter 39") };
        for (int i = 0; i < count; ++i)
            asked.push_back (c.getParameter (i).name);
        // The lookups cover the fixed names, some of which are absent, and then each name in the
        // list. A null name is printed as "null" because streaming a null character pointer is
        // undefined.
        for (const auto& name : asked)
            EXPECT_EQ (names.find (name), c.getParameterIndex (name))
                << count << " parameters, " << (name.toCString() != nullptr ? name.toCString() : "null");
    }
}

TEST (ParametricComponent, ParametersByNameAndRealValue)
{
    ParametricComponent c (2, 0.5f);
    c.addParameter (0, String ("Freq"), 0.0f, ParameterRange (20.0f, 20000.0f));
    // 10010 lies halfway between 20 and 20000, so the stored proportion becomes 0.5.
    c.setParameterRealValue (String ("Freq"), 10010.0f);
    EXPECT_EQ (c.getParameterValue (0), 0.5f);
    c.setParameterValue (String ("Nothing"), 0.9f); // no such name: nothing happens
    c.setParameterValue (String ("Freq"), 0.75f);
    EXPECT_EQ (c.getParameterValue (0), 0.75f);
    // Flags are added to those already set, and name and index reach the same parameter: 2 | 4 =
    // 6.
    c.addParameterFlags (String ("Freq"), 2);
    c.addParameterFlags (0, 4);
    EXPECT_EQ (c.getParameterDescriptor (0).flags, 6u);
}

TEST (ParametricComponent, AddMetadataOverwritesTheWholeEntry)
{
    ParametricComponent c (0, 0.5f);
    c.addMetadata (String ("Routing"), Variant ("Mono"));
    c.addMetadataFlags (String ("Routing"), 4);
    c.setMetadataValue (String ("Routing"), Variant ("Stereo"));

    // Adding a key that exists replaces the entry instead of merging with it: flag 4 is gone, the
    // current and the saved value are both the new one, and the map still has one entry.
    c.addMetadata (String ("Routing"), Variant ("Mono/Stereo"));
    const auto& m = c.getMetadata (String ("Routing"));
    EXPECT_EQ (m.flags, 0u);
    EXPECT_STREQ (m.value.getString().toCString(), "Mono/Stereo");
    EXPECT_STREQ (m.savedValue.getString().toCString(), "Mono/Stereo");
    EXPECT_EQ (c.getMetadataMap().size(), 1);
}

TEST (ParametricComponent, StoreAndRestoreSavedValues)
{
    ParametricComponent c (2, 0.5f);
    c.addMetadata (String ("Tempo"), Variant (120));
    c.setParameterValue (0, 0.2f);
    c.setMetadataValue (String ("Tempo"), Variant (90));
    c.storeSavedValues();
    // Directly after storing, the saved values equal the current ones, so the restore changes
    // nothing. The initial 0.5 and 120 have been overwritten.
    c.restoreSavedValues (false);
    EXPECT_EQ (c.getParameterValue (0), 0.2f);
    EXPECT_EQ (c.getMetadataValue (String ("Tempo")).getInt(), 90);

    c.setParameterValue (0, 0.9f);
    c.setMetadataValue (String ("Tempo"), Variant (60));
    // Brings back the values of the last store, 0.2 and 90, in place of the unsaved 0.9 and 60.
    c.restoreSavedValues (false);
    EXPECT_EQ (c.getParameterValue (0), 0.2f);
    EXPECT_EQ (c.getMetadataValue (String ("Tempo")).getInt(), 90);
}

namespace
{
// Notes the calls that arrive at the two virtual setters and then passes them on to the base
// class, so the component still changes as usual.
struct RecordingComponent : ParametricComponent
{
    // The test below expects a single recorded key, so addMetadata must not go through
    // setMetadataValue; a call from this constructor body would already reach the override.
    RecordingComponent() : ParametricComponent (2, 0.5f) { addMetadata (String ("Key"), Variant (1)); }

    // Overriding one overload hides the others of the same name, which is why the using
    // declaration below brings the base class versions back.
    void setParameterValue (int index, float value) override
    {
        parameterCalls.push_back ({ index, value });
        ParametricComponent::setParameterValue (index, value);
    }
    using ParametricComponent::setParameterValue;

    void setMetadataValue (const String& key, const Variant& value) override
    {
        metadataCalls.push_back (key.toStdString());
        ParametricComponent::setMetadataValue (key, value);
    }

    std::vector<std::pair<int, float>> parameterCalls;
    std::vector<std::string> metadataCalls;
};
} // namespace

TEST (ParametricComponent, RestoreWithReapplySendsEveryValueThroughTheSetters)
{
    RecordingComponent c;
    // The qualified call skips the override and is not recorded. It leaves parameter 1 at 0.8 with
    // a saved value of 0.5, so the restore has something to undo.
    c.ParametricComponent::setParameterValue (1, 0.8f);
    c.restoreSavedValues (true);
    ASSERT_EQ (c.parameterCalls.size(), 2u);
    // Parameter 0 is sent although its value already equals the saved one: reapplying does not
    // filter out unchanged values. The calls come in index order and carry the saved 0.5, not the
    // 0.8 set before.
    EXPECT_EQ (c.parameterCalls[0], std::make_pair (0, 0.5f));
    EXPECT_EQ (c.parameterCalls[1], std::make_pair (1, 0.5f));
    ASSERT_EQ (c.metadataCalls.size(), 1u);
    EXPECT_EQ (c.metadataCalls[0], "Key");
}

TEST (ParametricComponent, CopiesAreDeep)
{
    ParametricComponent source (2, 0.5f);
    source.addParameter (0, String ("Gain"), 0.3f, ParameterDescriptor());
    source.getParameterDescriptor (0).valueNames.add (String ("Low"));
    source.addMetadata (String ("Key"), Variant ("a"));

    ParametricComponent copy (source);
    copy.setParameterValue (0, 0.9f);
    // The list of value names sits inside the descriptor. If the copy shared it, "High" would turn
    // up in the source and its size would be 2.
    copy.getParameterDescriptor (0).valueNames.add (String ("High"));
    copy.setMetadataValue (String ("Key"), Variant ("b"));

    EXPECT_EQ (source.getParameterValue (0), 0.3f);
    EXPECT_EQ (source.getParameterDescriptor (0).valueNames.size(), 1);
    EXPECT_STREQ (source.getMetadataValue (String ("Key")).getString().toCString(), "a");

    ParametricComponent assigned (5, 0.1f);
    // Assignment replaces the whole content, so the five parameters give way to the two of the
    // copy.
    assigned = copy;
    EXPECT_EQ (assigned.getNumParameters(), 2);
    EXPECT_EQ (assigned.getParameterValue (0), 0.9f);
    EXPECT_STREQ (assigned.getMetadataValue (String ("Key")).getString().toCString(), "b");
}
