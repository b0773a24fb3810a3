// Without the models' resource archives nothing is installed.
#include "tests/app/AppTestSupport.h"

using namespace FerroxTest;

namespace
{
// Registered during static initialization, so GoogleTest sets the environment up before the test
// runs. GoogleTest also deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new AppEnvironment (false));
}

TEST (Uninstalled, EverySlotStaysEmptyAndAudioRuns)
{
    auto app = makeApplication();
    auto& controller = app->getController();
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ (controller.getModels (kind).size(), 0);
    for (int slot = 0; slot < 10; ++slot)
    {
        EXPECT_EQ (controller.getModule (slot), nullptr);
        EXPECT_EQ (app->getChain().getModule (slot), nullptr);
    }
    // Asking for a model outright gives null as well, and the controller must not list it
    // afterwards.
    EXPECT_EQ (controller.setModule (Corvex::Model::GraphicEq, 6), nullptr);
    EXPECT_FALSE (controller.containsModel (Corvex::Model::GraphicEq));

    // The program still names its models; audio passes.
    EXPECT_FALSE (app->getMetadataValue (Ferrox::String ("Amplifier")).isNull());
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    double level = 0.0;
    double phase = 0.0;
    // Fifty blocks of 64 samples are about 67 ms at 48 kHz. The level is overwritten each time, so
    // only the last block counts.
    for (int b = 0; b < 50; ++b)
    {
        fillSine (buffer, 440.0, 48000.0, 0.1f, 1, &phase);
        app->processBlock (buffer, midi);
        level = rms (buffer, 1);
    }
    // A sine of amplitude 0.1 has an RMS near 0.071, so a reduced level still passes but silence
    // fails.
    EXPECT_GT (level, 0.01);
    EXPECT_TRUE (allFinite (buffer));
}
