#include "models/common/ModelCatalogue.h"

#include "core/File.h"
#include "framework/juce_ext/AudioProcessorEditor.h"
#include "models/common/CorvexModule.h"
#include "tests/support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Corvex;

TEST (ModelCatalogue, DescriptorsAndSlots)
{
    EXPECT_EQ (Model::getDescriptor (9), nullptr);
    EXPECT_EQ (Model::getDescriptor (-1), nullptr);
    ASSERT_NE (Model::getDescriptor (8), nullptr);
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
        EXPECT_NE (d->category & Slot::getCategory (c.slotOffered), 0u);
        EXPECT_EQ (d->category & Slot::getCategory (c.slotRefused), 0u);
        EXPECT_TRUE (d->enabled);
    }
    EXPECT_EQ (Model::findByName ("Nothing"), -1);
    EXPECT_STREQ (Slot::getName (5), "Cabinet");
    EXPECT_EQ (Slot::getName (10), nullptr);
    EXPECT_EQ (Slot::getCategory (5), Model::Category::cabinet);
}

TEST (ModelCatalogue, InstalledFollowsTheArchive)
{
    FerroxTest::TemporaryFolder folder;
    const Ferrox::File resources (Ferrox::String (folder.getPath().string().c_str()));
    EXPECT_FALSE (Model::makeDescriptor (Model::GraphicEq, resources)->installed);
    EXPECT_FALSE (Model::makeDescriptor (Model::GraphicEq, resources)->isAvailable());

    std::ofstream (folder.getPath() / "Graphic Eq.rsc") << "x";
    EXPECT_TRUE (Model::makeDescriptor (Model::GraphicEq, resources)->installed);
    EXPECT_TRUE (Model::makeDescriptor (Model::GraphicEq, resources)->isAvailable());
    EXPECT_FALSE (Model::makeDescriptor (Model::DigitalDelay, resources)->installed);
}

namespace
{
std::vector<std::string> events;

class RecordingPanel : public Ferrox::juce_ext::AudioProcessorEditor, public Ferrox::MessageBroadcaster
{
public:
    RecordingPanel() : Ferrox::juce_ext::AudioProcessorEditor (nullptr, nullptr) { }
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
    RecordingProcessor (const char* name, const RecordingPanel* panelToWatch)
        : CorvexModule::Processor (1, 1, 44100.0f, Ferrox::String (name), 1), panel (panelToWatch)
    {
    }
    ~RecordingProcessor() override
    {
        events.push_back (
            getName().toStdString() + " with panel components " + std::to_string (panel->getNumDirectComponents()));
    }
    const RecordingPanel* panel;
};
} // namespace

TEST (CorvexModuleInstance, PanelDrivesBothProcessorsAndGoesLast)
{
    events.clear();
    auto panel = std::make_unique<RecordingPanel>();
    const RecordingPanel* watched = panel.get();
    Ferrox::ProgrammableComponent stale (Ferrox::String ("stale"), 0);
    panel->addDirectComponent (&stale);

    auto* instance = new CorvexModule::Instance (Model::GraphicEq, std::move (panel),
        std::make_unique<RecordingProcessor> ("one", watched), std::make_unique<RecordingProcessor> ("two", watched));
    EXPECT_EQ (instance->getModel(), Model::GraphicEq);
    EXPECT_EQ (instance->getPanel()->getBindingMode(), Ferrox::juce_ext::AudioProcessorEditor::drivingComponents);
    EXPECT_EQ (instance->getPanel()->getNumDirectComponents(), 2);
    EXPECT_EQ (instance->getPanelBroadcaster(), static_cast<const Ferrox::MessageBroadcaster*> (watched));
    EXPECT_EQ (instance->getProcessor1()->getName(), Ferrox::String ("one"));

    delete instance;
    const std::vector<std::string> expected { "add stale", "add one", "add two", "one with panel components 0",
        "two with panel components 0", "panel with 0 components" };
    EXPECT_EQ (events, expected);
}

TEST (CorvexModule, CreatesInstancesWithItsName)
{
    static Ferrox::String lastName;
    CorvexModule module (Model::DigitalReverb, CorvexModule::effect, Ferrox::String ("Digital Reverb"),
        [] (const Ferrox::String& name) -> CorvexModule::Instance*
        {
            lastName = name;
            return nullptr;
        });
    EXPECT_EQ (module.createInstance(), nullptr);
    EXPECT_EQ (lastName, Ferrox::String ("Digital Reverb"));
    EXPECT_EQ (module.getKind(), CorvexModule::effect);
}
