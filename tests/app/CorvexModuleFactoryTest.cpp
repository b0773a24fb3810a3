/*
 * Builds module instances from light test processors through the same factory the application
 * uses, and checks what the factory lays on them: defaults, ranges, names and locked parameters.
 * An instance holds two processors, and the tests look at both because they are not treated alike:
 * values and ranges go to both, while the locked flag goes to the first alone. As the program
 * stored in a slot is written from the first processor, a locked parameter is missing from its
 * text. The last test runs through the registry and checks that every factory there gives the
 * model it is registered for.
 */
#include "app/CorvexModuleFactory.h"

#include "app/CorvexModuleRegistry.h"
#include "core/JSON.h"
#include "tests/app/TestModels.h"
#include "ui/editor/CorvexModuleEditor.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace Corvex;
using FerroxTest::TestAmpModel;
using FerroxTest::TestModel;

namespace
{
using InstancePtr = std::unique_ptr<CorvexModule::Instance>;

// Both processors have the same type unless a test names a second one, as the stereo pair does.
// The returned pointer owns the instance.
template <Model::Value M, typename P1, typename P2 = P1> InstancePtr make (const char* name)
{
    return InstancePtr (makeModuleInstance<M, CorvexModuleEditor, P1, P2> (Ferrox::String (name)));
}

/** The module program as the controller stores it in a slot. */
std::string programText (CorvexModule::Processor& processor)
{
    Ferrox::Variant object (Ferrox::Variant::Type::Object);
    processor.getCurrentProgram().writeToVariant (object);
    return Ferrox::JSON::toString (object).toStdString();
}

// Tests a single bit, so other flags on the parameter do not affect the answer.
bool isLocked (const CorvexModule::Processor& processor, int index)
{
    return (processor.getParameterFlags (index) & Ferrox::ParameterFlags::locked) != 0;
}
} // namespace

// The locked parameter is the last one of each amplifier here: index 9 of 10, 25 of 26 and 24 of
// 25.
TEST (CorvexModuleFactory, AmplifierDefaultsAndLockedCircuitMode)
{
    auto instance = make<Model::ZaraZoraver, TestAmpModel<10>> ("Zara Zoraver");
    for (auto* p : { instance->getProcessor1(), instance->getProcessor2() })
    {
        EXPECT_FLOAT_EQ (p->getParameterValue (1), 0.6f);
        // The default is checked beside the value, because a value that was merely set would be
        // lost at the next reset to defaults.
        EXPECT_FLOAT_EQ (p->getParameterDefault (1), 0.6f);
        EXPECT_FLOAT_EQ (p->getParameterValue (5), 0.25f);
        EXPECT_FLOAT_EQ (p->getParameterValue (7), 0.0f);
        EXPECT_EQ (p->getName(), Ferrox::String ("Zara Zoraver"));
    }
    EXPECT_TRUE (isLocked (*instance->getProcessor1(), 9));
    EXPECT_FALSE (isLocked (*instance->getProcessor2(), 9));
    // A locked parameter refuses the write and reports it by returning false.
    EXPECT_FALSE (instance->getProcessor1()->setParameterValue (9, 1.0f));
    EXPECT_EQ (programText (*instance->getProcessor1()).find ("Circuit Mode"), std::string::npos);

    // Amplifiers live in aligned storage.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (instance->getProcessor1()) % 32, 0u);

    auto herbert = make<Model::ZudodEdovez, TestAmpModel<26>> ("Zudod-Edovez");
    EXPECT_FLOAT_EQ (herbert->getProcessor2()->getParameterValue (11), 1.0f);
    EXPECT_FLOAT_EQ (herbert->getProcessor2()->getParameterValue (17), 0.0f);
    EXPECT_FLOAT_EQ (herbert->getProcessor2()->getParameterValue (21), 0.25f);
    EXPECT_TRUE (isLocked (*herbert->getProcessor1(), 25));

    auto nightmare = make<Model::DriftwoodPurpleNightmare, TestAmpModel<25>> ("Driftwood Purple Nightmare");
    EXPECT_FLOAT_EQ (nightmare->getProcessor1()->getParameterValue (12), 1.0f);
    EXPECT_FLOAT_EQ (nightmare->getProcessor1()->getParameterValue (2), 0.0f);
    EXPECT_TRUE (isLocked (*nightmare->getProcessor1(), 24));
}

TEST (CorvexModuleFactory, DelayRangesAndLockedModulationType)
{
    auto instance = make<Model::DigitalDelay, TestModel<14>> ("Digital Delay");
    for (auto* p : { instance->getProcessor1(), instance->getProcessor2() })
    {
        EXPECT_FLOAT_EQ (p->getParameterRange (8).minimum, 20.0f);
        EXPECT_FLOAT_EQ (p->getParameterRange (8).maximum, 400.0f);
        EXPECT_EQ (p->getParameterRange (8).taperType, 0);
        EXPECT_FLOAT_EQ (p->getParameterRange (9).minimum, 800.0f);
        EXPECT_FLOAT_EQ (p->getParameterRange (9).maximum, 22000.0f);
        // With taper 0 the range is linear: the middle position 0.5 gives 20 + 0.5 * (400 - 20) =
        // 210.
        EXPECT_FLOAT_EQ (p->getParameterRealValue (8), 210.0f);
    }
    EXPECT_TRUE (isLocked (*instance->getProcessor1(), 13));
    const std::string text = programText (*instance->getProcessor1());
    // The quotes are part of the search, so a shorter name cannot match inside a longer one.
    // Finding "P12" on the next line shows that the text does hold parameters and only the locked
    // one is missing.
    EXPECT_EQ (text.find ("\"P13\""), std::string::npos);
    EXPECT_NE (text.find ("\"P12\""), std::string::npos);
}

TEST (CorvexModuleFactory, ReverbValuesStoredAsDefaultsAndThreeLocked)
{
    auto instance = make<Model::DigitalReverb, TestModel<15>> ("Digital Reverb");
    for (auto* p : { instance->getProcessor1(), instance->getProcessor2() })
    {
        // Set values must also become defaults, so one parameter is read by its value and the
        // following ones by their defaults.
        EXPECT_FLOAT_EQ (p->getParameterValue (6), 0.05f);
        EXPECT_FLOAT_EQ (p->getParameterDefault (7), 0.65f);
        EXPECT_FLOAT_EQ (p->getParameterDefault (8), 0.25f);
        EXPECT_FLOAT_EQ (p->getParameterDefault (10), 0.0f);
        EXPECT_FLOAT_EQ (p->getParameterDefault (11), 0.5f);
        EXPECT_FLOAT_EQ (p->getParameterRange (9).minimum, 0.45f);
        EXPECT_FLOAT_EQ (p->getParameterRange (9).maximum, 0.75f);
    }
    const std::string text = programText (*instance->getProcessor1());
    for (const char* hidden : { "\"P6\"", "\"P7\"", "\"P8\"" })
        EXPECT_EQ (text.find (hidden), std::string::npos) << hidden;
    // The first parameter after the locked 6, 7 and 8 is still written, so the omission stops
    // where it should.
    EXPECT_NE (text.find ("\"P9\""), std::string::npos);
    EXPECT_FALSE (isLocked (*instance->getProcessor2(), 6));
}

TEST (CorvexModuleFactory, StereoPairCarriesTheMonoParameters)
{
    // The second processor is a pair of mono models, which has to look like a single one to a
    // program or panel that addresses parameters by index.
    auto instance = make<Model::GraphicEq, TestModel<14>, CorvexStereoPair<TestModel<14>>> ("Graphic Eq");
    auto* p1 = instance->getProcessor1();
    auto* p2 = instance->getProcessor2();
    // Stops the test on a mismatch, as the loop below reads both processors with the count of the
    // first.
    ASSERT_EQ (p2->getNumParameters(), p1->getNumParameters());
    for (int i = 0; i < p1->getNumParameters(); ++i)
        EXPECT_EQ (p2->getParameter (i).name, p1->getParameter (i).name);
    // Only the channel count may differ: the pair takes two inputs where the mono processor takes
    // one.
    EXPECT_EQ (p2->getNumInputChannels(), 2);
    EXPECT_EQ (p1->getNumInputChannels(), 1);
    EXPECT_EQ (instance->getPanel()->getNumDirectComponents(), 2);
}

TEST (CorvexModuleRegistry, KindsFollowTheCatalogue)
{
    EXPECT_EQ (getModuleKind (Model::DizivoriDozuzeror), CorvexModule::stompbox);
    EXPECT_EQ (getModuleKind (Model::ZaraZoraver), CorvexModule::amplifier);
    EXPECT_EQ (getModuleKind (Model::DigitalReverb), CorvexModule::effect);
    for (const auto& registration : getModuleRegistrations())
    {
        // The name is arbitrary, which shows that the model comes from the registration and not
        // from the name passed in.
        InstancePtr instance (registration.factory (Ferrox::String ("x")));
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getModel(), registration.model);
    }
}
