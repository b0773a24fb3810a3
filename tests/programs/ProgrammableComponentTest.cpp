/*
 * Pins the order in which a ProgrammableComponent checks a new value, calls its own hooks, stores
 * the value and tells its listeners. A small component and a listener write each call they get as
 * text into one shared list, and the tests compare that list with the expected sequence. The list
 * is attached only while a test of the tracing fixture runs; plain tests leave it detached and
 * look at counters or values instead. Other tests cover defaults, the reference program, loading
 * by name, and the absence of heap use while setting values.
 */
#include "programs/ProgrammableComponent.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Ferrox::ParameterRange;
using Ferrox::Program;
using Ferrox::ProgrammableComponent;
using Ferrox::Result;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
// Points at the running fixture's event list, or is null when nothing is traced. Component and
// listener share it, so their relative order shows in one sequence.
std::vector<std::string>* trace = nullptr;

// Builds the text only while tracing, so that untraced calls allocate nothing.
#define record(text)                                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (trace != nullptr)                                                                                          \
            trace->push_back (text);                                                                                   \
    } while (false)

/** Records every hook call; refuses values above 0.9 and the metadata value "bad". */
struct Model : ProgrammableComponent
{
    // The base is already built when this body runs, so hooks called from here reach the overrides
    // below and can leave entries in the trace. Tests that compare the whole trace clear it after
    // construction.
    Model() : ProgrammableComponent (String ("Model"), 3)
    {
        addParameter (0, String ("Gain"), 0.5f, ParameterRange (0.0f, 10.0f));
        addParameter (1, String ("Bass"), 0.5f, ParameterRange());
        addParameter (2, String ("Treble"), 0.5f, ParameterRange());
        addMetadata (String ("Routing"), Variant ("Mono"));
        addMetadata (String ("Cab"), Variant ("None"));
        // Makes the values just added the reference state, so a later restore returns to 0.5,
        // "Mono" and "None".
        storeCurrentProgram();
    }

    // The limit itself passes: 0.9 is accepted, 0.95 is not. NaN is refused too, since the
    // comparison is false for it.
    bool validateParameterValue (int index, float value) override
    {
        record ("validate " + std::to_string (index));
        return value <= 0.9f;
    }
    Result validateMetadataValue (const String& key, const Variant& value) override
    {
        record ("validate " + key.toStdString());
        // The type is checked first, so values that are not strings are accepted without being
        // read as one. Both results carry code 0; success shows in the flag.
        if (value.isString() && value.getString() == String ("bad"))
            return Result (false, String ("Routing not valid"), 0);
        return Result (true, String ("OK"), 0);
    }
    void parameterAboutToChange (int index, float) override { record ("aboutToChange " + std::to_string (index)); }
    // Compares the stored value with the one passed in, so the trace tells whether the hook ran
    // after the store ("stored") or before it ("early").
    void parameterChanged (int index, float value) override
    {
        record ("changed " + std::to_string (index) + (getParameterValue (index) == value ? " stored" : " early"));
    }
    void parameterDefaultChanged (int index, float) override { record ("defaultChanged " + std::to_string (index)); }
    void parameterRangeChanged (int index, const ParameterRange&) override
    {
        record ("rangeChanged " + std::to_string (index));
    }
    void currentProgramStored() override { record ("stored"); }
    void metadataChanged (const String& key, const Variant&) override
    {
        record ("metadataChanged " + key.toStdString());
    }
};

// Counts parameter and metadata calls together. The count also works with no trace attached, which
// the untraced tests depend on.
struct Listener : ProgrammableComponent::ParameterChangeListener
{
    void parameterValueChanged (ProgrammableComponent&, int index, float) override
    {
        ++calls;
        record ("listener " + std::to_string (index));
    }
    void metadataValueChanged (ProgrammableComponent&, const String& key, const Variant&) override
    {
        ++calls;
        record ("listener " + key.toStdString());
    }
    int calls = 0;
};

// Each test gets a fresh fixture object and so an empty list. Detaching in TearDown keeps the
// global from pointing at a destroyed vector when a later, untraced test runs.
struct Traced : ::testing::Test
{
    void SetUp() override { trace = &events; }
    void TearDown() override { trace = nullptr; }
    std::vector<std::string> events;
};
using Strings = std::vector<std::string>;
} // namespace

using ProgrammableComponentRoad = Traced;

// Each refusal ends the sequence at its own stage: a failed validation leaves one entry, a lock
// leaves none, and neither reaches the listener.
TEST_F (ProgrammableComponentRoad, SetRunsLockValidateHooksStoreListenersInOrder)
{
    Model m;
    Listener l;
    m.addParameterChangeListener (&l);
    events.clear();

    EXPECT_TRUE (m.setParameterValue (1, 0.7f));
    EXPECT_EQ (events, (Strings { "validate 1", "aboutToChange 1", "changed 1 stored", "listener 1" }));
    EXPECT_TRUE (m.getCurrentProgram().isModified());

    events.clear();
    EXPECT_FALSE (m.setParameterValue (1, 0.95f));
    EXPECT_EQ (events, (Strings { "validate 1" }));
    EXPECT_EQ (m.getParameterValue (1), 0.7f);

    events.clear();
    m.addParameterFlags (1, Ferrox::ParameterFlags::locked);
    // 0.2 would pass validation, so the empty trace shows that the lock is checked before the
    // validate hook is called.
    EXPECT_FALSE (m.setParameterValue (1, 0.2f));
    EXPECT_TRUE (events.empty());
    EXPECT_EQ (l.calls, 1);

    // Forced re-application skips lock and validation; listeners only when asked.
    EXPECT_TRUE (m.reapplyParameterValue (1, true, false));
    EXPECT_EQ (events, (Strings { "aboutToChange 1", "changed 1 stored" }));
    events.clear();
    // Without force the lock set above still applies, so nothing runs even though listeners were
    // asked for.
    EXPECT_FALSE (m.reapplyParameterValue (1, false, true));
    EXPECT_TRUE (events.empty());
}

TEST (ProgrammableComponent, ListenersSeeWhatTheOwnHookDid)
{
    // The hook turns the value into state that listeners read.
    struct Switch : ProgrammableComponent
    {
        Switch() : ProgrammableComponent (String ("Switch"), 1)
        {
            addParameter (0, String ("Status"), 1.0f, ParameterRange());
        }
        void parameterChanged (int, float value) override { on = value >= 0.5f; }
        bool on = true;
    };
    struct Reader : ProgrammableComponent::ParameterChangeListener
    {
        // Reads the state derived by the hook and not the value passed in. The cast holds because
        // this reader is registered only with a Switch. If listeners ran before the hook, the
        // values 0 and 1 would be seen as true, false instead of false, true.
        void parameterValueChanged (ProgrammableComponent& c, int, float) override
        {
            seen.push_back (static_cast<Switch&> (c).on);
        }
        void metadataValueChanged (ProgrammableComponent&, const String&, const Variant&) override { }
        std::vector<bool> seen;
    };

    Switch component;
    Reader reader;
    component.addParameterChangeListener (&reader);
    component.setParameterValue (0, 0.0f);
    component.setParameterValue (0, 1.0f);
    EXPECT_EQ (reader.seen, (std::vector<bool> { false, true }));
    component.removeParameterChangeListener (&reader);
}

TEST_F (ProgrammableComponentRoad, SameValueTwiceRunsTheRoadTwice)
{
    Model m;
    Listener l;
    m.addParameterChangeListener (&l);
    EXPECT_TRUE (m.setParameterValue (2, 0.3f));
    // Clears the mark left by the change from 0.5 to 0.3, so the last check concerns the second
    // call alone. That call still notifies, as equal values are not skipped.
    m.getCurrentProgram().storeSavedValues();
    EXPECT_TRUE (m.setParameterValue (2, 0.3f));
    EXPECT_EQ (l.calls, 2);
    EXPECT_FALSE (m.getCurrentProgram().isModified());
}

TEST_F (ProgrammableComponentRoad, MetadataRoad)
{
    Model m;
    Listener l;
    m.addParameterChangeListener (&l);
    events.clear();

    // Metadata has no hook before the change, so the sequence is one step shorter than for
    // parameters, and the outcome comes back as a Result with a message.
    Result r = m.setMetadataValue (String ("Routing"), Variant ("Stereo"));
    EXPECT_TRUE (r.wasOk());
    EXPECT_STREQ (r.getMessage().toCString(), "OK");
    EXPECT_EQ (events, (Strings { "validate Routing", "metadataChanged Routing", "listener Routing" }));
    EXPECT_STREQ (m.getMetadataValue (String ("Routing")).getString().toCString(), "Stereo");

    events.clear();
    r = m.setMetadataValue (String ("Routing"), Variant ("bad"));
    EXPECT_FALSE (r.wasOk());
    EXPECT_STREQ (r.getMessage().toCString(), "Routing not valid");
    EXPECT_EQ (events, (Strings { "validate Routing" }));
    EXPECT_STREQ (m.getMetadataValue (String ("Routing")).getString().toCString(), "Stereo");

    events.clear();
    m.addMetadataFlags (String ("Routing"), Ferrox::ParameterFlags::locked);
    // "Mono" is acceptable to the validate hook; the refusal and its message come from the lock,
    // before the hook is reached.
    r = m.setMetadataValue (String ("Routing"), Variant ("Mono"));
    EXPECT_FALSE (r.wasOk());
    EXPECT_EQ (r.getCode(), 0);
    EXPECT_STREQ (r.getMessage().toCString(), "Metadata locked");
    EXPECT_TRUE (events.empty());
    EXPECT_EQ (m.getMetadataFlags (String ("Routing")), Ferrox::ParameterFlags::locked);
}

TEST_F (ProgrammableComponentRoad, DefaultsAndRealValues)
{
    Model m;
    events.clear();
    // A default is validated like a value but lands in the reference program. The current value
    // stays 0.5 and the parameterChanged hook is not called.
    EXPECT_TRUE (m.setParameterDefault (0, 0.2f));
    EXPECT_EQ (events, (Strings { "validate 0", "defaultChanged 0" }));
    EXPECT_EQ (m.getParameterDefault (0), 0.2f);
    EXPECT_EQ (m.getReferenceProgram().getParameterValue (0), 0.2f);
    EXPECT_EQ (m.getParameterValue (0), 0.5f);
    EXPECT_FALSE (m.setParameterDefault (0, 0.95f));
    EXPECT_EQ (m.getParameterDefault (0), 0.2f);

    // The range is 0 to 10, so 2.5 is stored as 2.5 / 10 = 0.25. The 0.9 limit concerns this
    // normalised value; 2.5 itself would fail it.
    EXPECT_TRUE (m.setParameterRealValue (0, 2.5f));
    EXPECT_EQ (m.getParameterValue (0), 0.25f);
    EXPECT_FLOAT_EQ (m.getParameterRealValue (0), 2.5f);

    events.clear();
    m.setParameterRange (0, ParameterRange (0.0f, 100.0f));
    EXPECT_EQ (events, (Strings { "rangeChanged 0" }));
    EXPECT_EQ (m.getParameterRange (0).maximum, 100.0f);
    EXPECT_EQ (m.getCurrentProgram().getParameterRange (0).maximum, 100.0f);
}

TEST_F (ProgrammableComponentRoad, StoreMakesTheValuesTheDefaults)
{
    Model m;
    m.setParameterValue (0, 0.1f);
    m.setMetadataValue (String ("Cab"), Variant ("4x12"));
    events.clear();
    m.storeCurrentProgram();
    // Only the last entry is checked: the stored hook must come after whatever other hooks the
    // store triggers.
    EXPECT_EQ (events.back(), "stored");
    EXPECT_FALSE (m.getCurrentProgram().isModified());
    EXPECT_FALSE (m.getReferenceProgram().isModified());
    for (int i = 0; i < m.getNumParameters(); ++i)
        EXPECT_EQ (m.getParameterDefault (i), m.getParameterValue (i));
    EXPECT_STREQ (m.getReferenceProgram().getMetadataValue (String ("Cab")).getString().toCString(), "4x12");

    // Restoring now gives 0.1 and "4x12", not the 0.5 and "None" from construction, because the
    // store replaced the reference.
    m.restoreReferenceProgram();
    EXPECT_EQ (m.getParameterValue (0), 0.1f);
    EXPECT_STREQ (m.getMetadataValue (String ("Cab")).getString().toCString(), "4x12");
}

TEST_F (ProgrammableComponentRoad, LoadProgramQuietlyOrThroughTheRoad)
{
    Model m;
    Listener l;
    m.addParameterChangeListener (&l);

    Program incoming (String ("Incoming"), 2);
    // Treble has index 0 here but 2 in the model, so a load that matched by position would change
    // Gain instead.
    incoming.addParameter (0, String ("Treble"), 0.8f, ParameterRange());
    incoming.addParameter (1, String ("Unknown"), 0.1f, ParameterRange());
    incoming.addMetadata (String ("Routing"), Variant ("Stereo"));
    incoming.addMetadata (String ("Other"), Variant (3));

    events.clear();
    m.loadProgram (incoming, false);
    EXPECT_EQ (l.calls, 0);
    EXPECT_EQ (m.getParameterValue (2), 0.8f);
    EXPECT_EQ (m.getParameterValue (0), 0.5f);
    EXPECT_STREQ (m.getMetadataValue (String ("Routing")).getString().toCString(), "Stereo");
    int changed = 0;
    // rfind with position 0 tests for a prefix, so "aboutToChange" and "metadataChanged" entries
    // are not counted. The quiet load runs the changed hook three times, though Treble is the sole
    // parameter with a match.
    for (const auto& e : events)
        changed += e.rfind ("changed ", 0) == 0 ? 1 : 0;
    EXPECT_EQ (changed, 3);

    // Puts Treble and Routing back, so the second load has real changes to make. The trace is
    // cleared afterwards to drop what the restore recorded.
    m.restoreReferenceProgram();
    events.clear();
    m.loadProgram (incoming, true);
    // Only matched names take the full sequence, parameters before metadata. Gain, Bass, Cab and
    // the incoming extras leave no entry.
    EXPECT_EQ (events,
        (Strings { "validate 2", "aboutToChange 2", "changed 2 stored", "listener 2", "validate Routing",
            "metadataChanged Routing", "listener Routing" }));
}

TEST (ProgrammableComponent, ListenersAreUniqueAndRemovedEntirely)
{
    Model m;
    Listener l;
    m.addParameterChangeListener (&l);
    // Adding the same listener again has no effect: one change gives one call, and a single
    // removal is enough.
    m.addParameterChangeListener (&l);
    m.setParameterValue (0, 0.3f);
    EXPECT_EQ (l.calls, 1);
    m.removeParameterChangeListener (&l);
    m.setParameterValue (0, 0.4f);
    EXPECT_EQ (l.calls, 1);
}

// Must stay a plain test without the tracing fixture: building trace text and growing the list
// would allocate and spoil the count.
TEST (ProgrammableComponentRealTime, SettingValuesAllocatesNothing)
{
    Model m;
    Listener l;
    m.addParameterChangeListener (&l);
    // Runs before the counter exists, so anything allocated on first use is left out. It also
    // makes the first listener call.
    m.setParameterValue (0, 0.1f); // warm up

    FerroxTest::ScopedAllocationCounter counter;
    for (int i = 0; i < 100000; ++i)
    {
        // Runs from 0 to 0.89, below the 0.9 limit, so no call is refused by validation.
        const float v = static_cast<float> (i % 90) / 100.0f;
        m.setParameterValue (i % 3, v);
        m.reapplyParameterValue (i % 3, false, true);
        (void) m.getParameterRealValue (i % 3);
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
    // One warm-up call plus two per pass, one from the set and one from the re-application: 1 + 2
    // * 100000.
    EXPECT_EQ (l.calls, 200001);
}
