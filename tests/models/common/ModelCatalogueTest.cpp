/*
 * Checks the catalogue of models and slots, and the life of a module instance with its two
 * processors and its panel. Catalogue tests look up descriptors by number and name, and follow a
 * model's installed state as its resource file appears. Instance tests use recording panels and
 * processors that write to event and counter variables shared across the file, so construction and
 * destruction can be compared as one ordered list. Those variables outlive a test and have to be
 * reset before a test that compares them.
 */
#include "models/common/ModelCatalogue.h"

#include "core/File.h"
#include "framework/juce_ext/AudioProcessorEditor.h"
#include "models/common/CorvexModule.h"
#include "tests/support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

using namespace Corvex;

TEST (ModelCatalogue, DescriptorsAndSlots)
{
    // Numbers outside the catalogue give null instead of a descriptor; 8 is the last valid one.
    EXPECT_EQ (Model::getDescriptor (9), nullptr);
    EXPECT_EQ (Model::getDescriptor (-1), nullptr);
    ASSERT_NE (Model::getDescriptor (8), nullptr);
    // Asking twice gives the same address, so callers may compare descriptors by pointer.
    EXPECT_EQ (Model::getDescriptor (8), Model::getDescriptor (8));

    // The signs survive as UTF-8 code points.
    EXPECT_TRUE (
        Model::getDescriptor (Model::ZaraZoraver)
            ->description.contains (juce::String (juce::CharPointer_UTF8 ("Marshall\xc2\xa9 JCM800\xc2\xae"))));
    EXPECT_TRUE (Model::getDescriptor (Model::ZudodEdovez)->description.contains (juce::String::charToString (0x2122)));

    struct Case
    {
        int model;
        const char* name;
        int slotOffered;
        int slotRefused;
        bool oversampled;
    };
    for (const Case c : { Case { 0, "Dadi Da R7", 3, 4, false }, Case { 2, "Ziv Orora Vereva", 0, 6, true },
             Case { 4, "Driftwood Purple Nightmare", 4, 0, true }, Case { 7, "Digital Delay", 9, 0, false } })
    {
        SCOPED_TRACE (c.name);
        const auto* d = Model::getDescriptor (c.model);
        EXPECT_EQ (d->name, c.name);
        EXPECT_EQ (Model::findByName (c.name), c.model);
        EXPECT_EQ (d->oversampled, c.oversampled);
        // A category is a set of bits: a slot offers a model when the two share a bit, and refuses
        // it when the intersection is 0.
        EXPECT_NE (d->category & Slot::getCategory (c.slotOffered), 0u);
        EXPECT_EQ (d->category & Slot::getCategory (c.slotRefused), 0u);
        EXPECT_TRUE (d->enabled);
    }
    EXPECT_EQ (Model::findByName ("Nothing"), -1);
    EXPECT_STREQ (Slot::getName (5), "Cabinet");
    // Slot 9 is in use above, so 10 is the first number past the end and has no name.
    EXPECT_EQ (Slot::getName (10), nullptr);
    EXPECT_EQ (Slot::getCategory (5), Model::Category::cabinet);
}

TEST (ModelCatalogue, InstalledFollowsTheArchive)
{
    FerroxTest::TemporaryFolder folder;
    const Ferrox::File resources (Ferrox::String (folder.getPath().string().c_str()));
    // The descriptor is made anew from the given folder at each call, which is why the same call
    // can answer differently once the file exists.
    EXPECT_FALSE (Model::makeDescriptor (Model::GraphicEq, resources)->installed);
    EXPECT_FALSE (Model::makeDescriptor (Model::GraphicEq, resources)->isAvailable());

    // The unnamed stream closes the file at the end of the statement, before the next check looks
    // for it. One byte is enough to count as installed.
    std::ofstream (folder.getPath() / "Graphic Eq.rsc") << "x";
    EXPECT_TRUE (Model::makeDescriptor (Model::GraphicEq, resources)->installed);
    EXPECT_TRUE (Model::makeDescriptor (Model::GraphicEq, resources)->isAvailable());
    EXPECT_FALSE (Model::makeDescriptor (Model::DigitalDelay, resources)->installed);
}

namespace
{
std::vector<std::string> events;
// Does not own the panel. Processors read it in their destructors, so it must be null or point to
// a live panel by then.
const Ferrox::MessageBroadcaster* builtPanel = nullptr;
int panelsBuilt = 0;

class RecordingPanel : public Ferrox::juce_ext::AudioProcessorEditor, public Ferrox::MessageBroadcaster
{
public:
    explicit RecordingPanel (Ferrox::juce_ext::AudioApplicationEditor*)
        : Ferrox::juce_ext::AudioProcessorEditor (nullptr, nullptr)
    {
        ++panelsBuilt;
        builtPanel = this;
    }
    // The body runs before the base classes are destroyed, so the component count can still be
    // read here.
    ~RecordingPanel() override
    {
        events.push_back ("panel with " + std::to_string (getNumDirectComponents()) + " components");
    }
    void directComponentAdded (Ferrox::ProgrammableComponent* c) override
    {
        events.push_back ("add " + c->getName().toStdString());
    }
};

class RecordingProcessor : public CorvexModule::Processor
{
public:
    explicit RecordingProcessor (const char* name) : CorvexModule::Processor (1, 1, 44100.0f, Ferrox::String (name), 1)
    {
    }
    // Records how many components the panel still has when this processor goes. A count of 0 shows
    // that the processors were detached first; a null pointer makes the cast give null and records
    // that there was no panel.
    ~RecordingProcessor() override
    {
        const auto* panel = dynamic_cast<const RecordingPanel*> (builtPanel);
        events.push_back (getName().toStdString()
            + (panel != nullptr ? " with panel components " + std::to_string (panel->getNumDirectComponents())
                                : std::string (" without a panel")));
    }
};

// Clears the shared records before building, so events from an earlier test cannot enter the
// comparison.
std::unique_ptr<CorvexModule::Instance> makeRecordingInstance()
{
    events.clear();
    builtPanel = nullptr;
    panelsBuilt = 0;
    return std::make_unique<CorvexModule::Instance> (Model::GraphicEq,
        &CorvexModule::Instance::buildPanel<RecordingPanel>, std::make_unique<RecordingProcessor> ("one"),
        std::make_unique<RecordingProcessor> ("two"));
}
} // namespace

TEST (CorvexModuleInstance, BuildsItsPanelOnlyWhenAskedAndThePanelDrivesBothProcessorsAndGoesLast)
{
    auto instance = makeRecordingInstance();
    int observed = 0;
    // Adds 1 for the expected broadcaster and 100 for another, so a total of 1 proves one call
    // with the right panel.
    instance->setPanelObserver ([&observed] (Ferrox::juce_ext::AudioProcessorEditor&, Ferrox::MessageBroadcaster& b)
        { observed += &b == builtPanel ? 1 : 100; });
    EXPECT_EQ (instance->getModel(), Model::GraphicEq);
    EXPECT_EQ (instance->getProcessor1()->getName(), Ferrox::String ("one"));
    EXPECT_FALSE (instance->hasPanel());
    EXPECT_EQ (instance->getPanelBroadcaster(), nullptr);
    EXPECT_EQ (panelsBuilt, 0);
    EXPECT_EQ (observed, 0);

    auto* panel = instance->getPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (instance->getPanel(), panel);
    EXPECT_EQ (panelsBuilt, 1);
    EXPECT_EQ (observed, 1);
    EXPECT_EQ (panel->getBindingMode(), Ferrox::juce_ext::AudioProcessorEditor::drivingComponents);
    EXPECT_EQ (panel->getNumDirectComponents(), 2);
    EXPECT_EQ (instance->getPanelBroadcaster(), builtPanel);
    // A later observer hears of the panel at once.
    instance->setPanelObserver (
        [&observed] (Ferrox::juce_ext::AudioProcessorEditor&, Ferrox::MessageBroadcaster&) { observed += 10; });
    // The new observer adds 10 to the earlier 1; a further call to the old one would show as a
    // different sum.
    EXPECT_EQ (observed, 11);

    instance.reset();
    // Both processors join in order, both are detached before either is destroyed, and the panel
    // goes last with nothing attached.
    const std::vector<std::string> expected { "add one", "add two", "one with panel components 0",
        "two with panel components 0", "panel with 0 components" };
    EXPECT_EQ (events, expected);
}

namespace
{
bool failNextPanel = false;

class PanelOutOfMemory : public RecordingPanel
{
public:
    explicit PanelOutOfMemory (Ferrox::juce_ext::AudioApplicationEditor* editor) : RecordingPanel (editor)
    {
        // The exchange clears the flag as it throws, so just one build fails. The base part is
        // already built and is destroyed again, leaving builtPanel pointing at a dead object until
        // the next panel is built.
        if (std::exchange (failNextPanel, false))
            throw std::bad_alloc();
    }
};
} // namespace

TEST (CorvexModuleInstance, APanelThatCannotBeBuiltIsNoneAndIsTriedAgain)
{
    events.clear();
    CorvexModule::Instance instance (Model::GraphicEq, &CorvexModule::Instance::buildPanel<PanelOutOfMemory>,
        std::make_unique<RecordingProcessor> ("one"), std::make_unique<RecordingProcessor> ("two"));
    failNextPanel = true;
    // The exception does not reach the caller: a failed build shows as a null panel and is not
    // remembered, so the next request builds afresh.
    EXPECT_EQ (instance.getPanel(), nullptr);
    EXPECT_FALSE (instance.hasPanel());
    EXPECT_EQ (instance.getPanelBroadcaster(), nullptr);
    // This second build also points builtPanel at a live panel again, which the processors'
    // destructors need when the instance goes.
    ASSERT_NE (instance.getPanel(), nullptr);
    EXPECT_EQ (instance.getPanel()->getNumDirectComponents(), 2);
}

TEST (CorvexModuleInstance, AnInstanceNeverShownGoesWithoutBuildingItsPanel)
{
    makeRecordingInstance().reset();
    EXPECT_EQ (panelsBuilt, 0);
    const std::vector<std::string> expected { "one without a panel", "two without a panel" };
    EXPECT_EQ (events, expected);
}

TEST (CorvexModule, CreatesInstancesWithItsName)
{
    // Static because the lambda captures nothing and can still reach a static local.
    static Ferrox::String lastName;
    CorvexModule module (Model::DigitalReverb, CorvexModule::effect, Ferrox::String ("Digital Reverb"),
        [] (const Ferrox::String& name) -> CorvexModule::Instance*
        {
            lastName = name;
            return nullptr;
        });
    // The creator's null result is handed on unchanged; the name it received is the one given to
    // the module.
    EXPECT_EQ (module.createInstance(), nullptr);
    EXPECT_EQ (lastName, Ferrox::String ("Digital Reverb"));
    EXPECT_EQ (module.getKind(), CorvexModule::effect);
}
