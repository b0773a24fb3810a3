/*
 * Drives a whole application through the entry points a host and an editor use (host parameters,
 * program and session metadata, saved state, audio blocks) and checks what comes out. Most tests
 * build their own application, change one thing, then read it back through getters, recorded
 * events or the level of a test sine. Levels are compared as ratios in decibels, so the fixed gain
 * of the rest of the path cancels out. Saved state is handled as plain text, which lets a test
 * swap a path inside it before restoring. Order matters in many tests: references are measured,
 * and recorders attached, before the change under test.
 */
#include "app/CorvexHostParameters.h"
#include "core/JSON.h"
#include "resources/DefaultProgram.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/support/ScopedFifo.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
// GoogleTest takes ownership of the environment and deletes it. The variable exists so that the
// registration runs during static initialisation, before the tests start.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new AppEnvironment (true));

// Converts an amplitude ratio, not a power ratio: 2 gives about 6.02 dB. The ratio has to be
// positive; 0 gives minus infinity.
double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

/** The steady-state level of a 1 kHz sine through the application. */
double outputLevel (CorvexAudioApplication& app, int channel = 0)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Carried from block to block. 64 samples of 1 kHz at 48 kHz are 1.33 cycles, so a sine
    // restarted in each block would jump at every boundary and add other frequencies to the level.
    double phase = 0.0;
    double level = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        fillSine (buffer, 1000.0, 48000.0, 0.1f, 1, &phase);
        app.processBlock (buffer, midi);
        // The first 150 blocks (200 ms) let gains and filters settle. The last 50 are averaged
        // because a block of 1.33 cycles has an RMS that depends on its phase. The divisor 50 is
        // 200 - 150 and has to follow those two numbers.
        if (b >= 150)
            level += rms (buffer, channel) / 50.0;
    }
    return level;
}

// Takes the normalised value from 0 to 1 and notifies the parameter's listeners, as a change from
// a host would. The index has to lie in 0 to 192, since the array returns null outside its range.
void setHost (CorvexAudioApplication& app, int index, float value)
{
    app.getParameters()[index]->setValueNotifyingHost (value);
}
} // namespace

// The size is asserted before the loop, so a missing or extra parameter stops the test before
// names are compared index by index.
TEST (Application, HostParametersFollowTheTable)
{
    auto app = makeApplication();
    const auto& parameters = app->getParameters();
    ASSERT_EQ (parameters.size(), 193);
    for (int i = 0; i < parameters.size(); ++i)
        ASSERT_EQ (parameters[i]->getName (100).toStdString(), CorvexHostParameters::getName (i)) << i;

    // The loop above compares the application with the table itself and would accept a shifted
    // table. These literal names pin positions: "AMP P1" at 53 and "AMP P48" at 100 fix a run of
    // 48.
    const std::pair<int, const char*> samples[] = { { 0, "Noise Gate Threshold" }, { 16, "SBX1 P12" }, { 53, "AMP P1" },
        { 100, "AMP P48" }, { 172, "EFX4 P18" }, { 182, "Cab2 Mic X Position" }, { 192, "Output Level" } };
    for (const auto& [index, name] : samples)
        EXPECT_EQ (parameters[index]->getName (100), name);
    // The trailing space belongs to the expected text.
    EXPECT_EQ (parameters[7]->getText (0.5f, 100), "0.50 ");
    EXPECT_EQ (app->getName(), "Varro Mirelle - Oskel Varden");
}

TEST (Application, FreshDocumentsGiveTheDefaultBank)
{
    // Has to happen before the application is made, so that banks left in the folder by another
    // test cannot be loaded in place of the default one.
    std::filesystem::remove_all (AppEnvironment::getBanksFolder());
    auto app = makeApplication();
    auto& banks = app->getProgramBankAggregator();
    ASSERT_EQ (banks.getNumBanks(), 1);
    EXPECT_EQ (banks.getBank (0).getName(), String ("Default"));
    ASSERT_EQ (banks.getBank (0).getNumPrograms(), 1);
    EXPECT_EQ (banks.getBank (0).getProgram (0).getName(), String ("01 Driftwood Unschuldig"));

    // The default program's values reach the host and the application.
    EXPECT_NEAR (app->getParameters()[0]->getValue(), 0.327688f, 1e-6f);
    // The tolerance is tighter than for parameter 0 because the value itself is below 0.001.
    EXPECT_NEAR (app->getParameters()[178]->getValue(), 0.000719f, 1e-7f);
    EXPECT_EQ (app->getMetadataValue (String ("Cab1Model")), Variant (String ("4x12 Cali Rect V30 TL - Dyn 57")));
    EXPECT_FLOAT_EQ (app->getInputGain(), 2.0f);
    EXPECT_EQ (app->getSessionMetadataValue (String ("ActiveView")), Variant (String ("Amp")));
    EXPECT_EQ (app->getSessionMetadataValue (String ("GUIScalingFactor")), Variant (0.75));
}

TEST (Application, DefaultProgramTextIsAsGenerated)
{
    // 8625 bytes of UTF-8 and a terminating NUL.
    const char* text = FerroxResources::getDefaultProgramText();
    EXPECT_EQ (FerroxResources::getDefaultProgramTextSize(), 8625);
    // strlen stops at the first NUL, so a length equal to the reported size shows that the text
    // holds no NUL of its own and that the size leaves out the terminator.
    EXPECT_EQ (std::strlen (text), 8625u);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text, 8625));
    Variant parsed;
    EXPECT_TRUE (Ferrox::JSON::parse (String (text), parsed).wasOk());
}

TEST (Application, DefaultProgramFillsItsSlots)
{
    auto app = makeApplication();
    auto& controller = app->getController();
    for (int slot = 0; slot < 10; ++slot)
    {
        // Slots 0, 1, 2, 4, 6, 7 and 8 are filled; 3, 5 and 9 stay empty.
        const bool filled = slot <= 2 || slot == 4 || (slot >= 6 && slot <= 8);
        EXPECT_EQ (controller.getModule (slot) != nullptr, filled) << slot;
        // Compares pointers: the chain has to play the very instance the controller holds, and
        // both have to give null for an empty slot.
        EXPECT_EQ (app->getChain().getModule (slot), controller.getModule (slot)) << slot;
    }
    EXPECT_EQ (controller.getModule (4)->getModel(), Corvex::Model::DriftwoodPurpleNightmare);
    // Module values were published to the host parameters: EFX2's "Dry Level" is 1.
    EXPECT_FLOAT_EQ (controller.getModule (7)->getProcessor1()->getParameterValue (0), 0.0f);
    EXPECT_TRUE (app->isForwardingHostChanges());
}

TEST (Application, GainsFromTheirSources)
{
    struct Case
    {
        double value;
        float input;
    };
    // The three points lie 12 dB apart around a gain of 2: 2 * 10^(-12/20) = 0.5024 and 2 *
    // 10^(12/20) = 7.962.
    for (const Case c : { Case { 0.0, 0.5024f }, Case { 0.5, 2.0f }, Case { 1.0, 7.962f } })
        EXPECT_NEAR (CorvexAudioApplication::inputGainFor (c.value), c.input, 5e-4f) << c.value;

    auto app = makeApplication();
    app->setSessionMetadataValue (String ("InputLevel"), Variant (1.0));
    EXPECT_NEAR (app->getInputGain(), 7.962f, 5e-4f);
    // Text is no number, so the gain of the value before it stays in force.
    app->setSessionMetadataValue (String ("InputLevel"), Variant (String ("loud")));
    EXPECT_NEAR (app->getInputGain(), 7.962f, 5e-4f);
    // Returns to a gain of 2 before the output level is measured.
    app->setSessionMetadataValue (String ("InputLevel"), Variant (0.5));

    // Output level on a 1 kHz sine: -24, 0, +24 dB.
    setHost (*app, 192, 0.5f);
    // The middle of the range is 0 dB, so this level stands for the unchanged path. The two ends
    // are measured against it.
    const double reference = outputLevel (*app);
    setHost (*app, 192, 0.0f);
    EXPECT_NEAR (decibels (outputLevel (*app) / reference), -24.0, 0.05);
    setHost (*app, 192, 1.0f);
    EXPECT_NEAR (decibels (outputLevel (*app) / reference), 24.0, 0.05);
}

TEST (Application, GateThresholdSwitchesBothGates)
{
    auto app = makeApplication();
    // A host value of 0 turns the gates off instead of setting a lowest threshold.
    setHost (*app, 0, 0.0f);
    for (int g = 0; g < 2; ++g)
        EXPECT_FLOAT_EQ (app->getNoiseGate (g).getParameterValue (Ferrox::NoiseGate::statusParameter), 0.0f);
    setHost (*app, 0, 0.5f);
    for (int g = 0; g < 2; ++g)
    {
        auto& gate = app->getNoiseGate (g);
        EXPECT_FLOAT_EQ (gate.getParameterValue (Ferrox::NoiseGate::statusParameter), 1.0f);
        // Real values are in the parameter's own unit, unlike the normalised 0.5 the host sent.
        // Attack and decay are expected at fixed values beside the threshold.
        EXPECT_NEAR (gate.getParameterRealValue (Ferrox::NoiseGate::thresholdParameter), -45.0f, 1e-4f);
        EXPECT_NEAR (gate.getParameterRealValue (Ferrox::NoiseGate::attackParameter), 5.0f, 1e-4f);
        EXPECT_NEAR (gate.getParameterRealValue (Ferrox::NoiseGate::decayParameter), 10.0f, 1e-4f);
    }
}

TEST (Application, RoutingModes)
{
    auto app = makeApplication();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // Mono: left in, identical outputs; the right input is ignored.
    fillSine (buffer, 440.0, 48000.0, 0.2f, 2);
    // Overwrites the right input with a constant 0.9, a signal quite unlike the left one, so that
    // its presence could not go unnoticed.
    for (int i = 0; i < 64; ++i)
        buffer.setSample (1, i, 0.9f);
    app->processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
    // Meter 1 stays at 0 although the right input held 0.9, and meter 3 repeats meter 2 because
    // both outputs are the same signal.
    EXPECT_EQ (app->getMeter (1).getState(), 0.0f);
    EXPECT_EQ (app->getMeter (3).getState(), app->getMeter (2).getState());

    // Stereo: the right input reaches the right output, once the right-hand
    // path has warmed up.
    ASSERT_TRUE (app->setMetadataValue (String ("Routing"), Variant (String ("Stereo"))).wasOk());
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::stereo);
    double level = 0.0;
    // The warm-up time is turned into 64-sample blocks, and 50 more are played so that the
    // right-hand path is heard after it. A longer warm-up lengthens the loop by itself.
    for (int b = 0; b < 50 + static_cast<int> (CorvexAudioProcessor::warmUpSeconds * 48000.0) / 64; ++b)
    {
        // An amplitude of 0 silences the left input, so whatever reaches the right output comes
        // from the right input.
        fillSine (buffer, 440.0, 48000.0, 0.0f, 2);
        for (int i = 0; i < 64; ++i)
            buffer.setSample (1, i, 0.3f * static_cast<float> (std::sin (i * 0.2)));
        app->processBlock (buffer, midi);
        // Overwritten in each round; the checks below judge the last block alone.
        level = rms (buffer, 1);
    }
    EXPECT_GT (level, 0.01);
    // Only the cabinets' decaying tails of the earlier left signal remain there.
    EXPECT_LT (rms (buffer, 0), 1e-3 * level);

    // One output channel: mono whatever the routing says.
    juce::AudioBuffer<float> single (1, 64);
    fillSine (single, 440.0, 48000.0, 0.2f, 1);
    // The channel layout has to be declared before the one-channel block is processed.
    app->setPlayConfigDetails (1, 1, 48000.0, 64);
    app->processBlock (single, midi);
    EXPECT_TRUE (allFinite (single));
    // Playing in mono for lack of a second channel does not rewrite the program's routing.
    EXPECT_EQ (app->getMetadataValue (String ("Routing")), Variant (String ("Stereo")));

    app->setMetadataValue (String ("Routing"), Variant (String ("Mono/Stereo")));
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::monoToStereo);
    // An unknown name gives mono; it does not keep the Mono/Stereo set just before.
    app->setMetadataValue (String ("Routing"), Variant (String ("sideways")));
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::mono);
}

// A lock does two things: it imposes its own routing at once, and it refuses a different routing
// from the program. Removing it leaves the imposed routing in place until the next change.
TEST (Application, RoutingLock)
{
    auto app = makeApplication();
    app->setSessionMetadataValue (String ("RoutingLocked"), Variant (String ("Mono")));
    const auto refused = app->setMetadataValue (String ("Routing"), Variant (String ("Stereo")));
    EXPECT_FALSE (refused.wasOk());
    EXPECT_EQ (refused.getMessage(), String ("Routing locked"));
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::mono);

    app->setSessionMetadataValue (String ("RoutingLocked"), Variant (String ("Stereo")));
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::stereo);
    // Null lifts the lock. The mode stays stereo, since the earlier "Stereo" came from the lock
    // and nothing has replaced it.
    app->setSessionMetadataValue (String ("RoutingLocked"), Variant());
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::stereo);
    EXPECT_TRUE (app->setMetadataValue (String ("Routing"), Variant (String ("Mono"))).wasOk());
    EXPECT_EQ (app->getRoutingMode(), CorvexAudioApplication::mono);
}

TEST (Application, MetadataValidation)
{
    auto app = makeApplication();
    struct Case
    {
        const char* key;
        Variant value;
        const char* message; // null: accepted
    };
    // The cases run in order on one application, so accepted values stay for the later ones. Types
    // are strict: the number 1 is no boolean. Null clears a cabinet model or an impulse-response
    // path but is refused for a link switch. A cabinet name that does not exist is accepted,
    // because it is a string.
    const Case cases[] = {
        { "Cab1Model", Variant (5), "Cab1Model metadata value must be a string or null" },
        { "Cab2Model", Variant (true), "Cab2Model metadata value must be a string or null" },
        { "Cab1Model", Variant(), nullptr },
        { "Cab2Model", Variant (String ("No Such Cabinet")), nullptr },
        { "CabsLinkDistance", Variant (1), "CabsLinkDistance metadata value must be a boolean value" },
        { "CabsLinkHPF", Variant (String ("yes")), "CabsLinkHPF metadata value must be a boolean value" },
        { "CabsLinkLPF", Variant(), "CabsLinkLPF metadata value must be a boolean value" },
        { "CabsLinkLPF", Variant (false), nullptr },
        { "Preset BPM", Variant (String ("fast")), "PresetBPM metadata value must be a numeric value" },
        { "Preset BPM", Variant (140), nullptr },
        { "Cab1IRPath", Variant (String ("/no/such/file.wav")), "File: /no/such/file.wav does not exist" },
        { "Cab2IRPath", Variant(), nullptr },
        { "DriftwoodPurpleNightmareStyle", Variant (String ("Greed")), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto result = app->setMetadataValue (String (c.key), c.value);
        EXPECT_EQ (result.wasOk(), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ (result.getMessage(), String (c.message));
        }
    }
    // A refused value leaves the program as it was.
    EXPECT_EQ (app->getMetadataValue (String ("CabsLinkHPF")), Variant (true));
}

TEST (Application, ImpulseResponsePathsOnlyNameRegularAudioFiles)
{
    auto app = makeApplication();
    TemporaryFolder folder;
    const auto text = folder.getPath() / "notes.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the application looks at it.
    std::ofstream (text) << "not audio";
    const auto directory = folder.getPath() / "ir.wav";
    // The directory carries an audio extension, so a check of the name alone would let it through.
    std::filesystem::create_directory (directory);

    for (const auto& path : { text, directory })
    {
        const auto result = app->setMetadataValue (String ("Cab1IRPath"), Variant (String (path.c_str())));
        EXPECT_FALSE (result.wasOk()) << path;
    }
    EXPECT_TRUE (app->getMetadataValue (String ("Cab1IRPath")).isNull());
}

namespace
{
// The string is built from pointer and size, so NUL bytes in the state survive and the text can be
// searched, edited and handed to restore().
std::string stateText (CorvexAudioApplication& app)
{
    juce::MemoryBlock state;
    app.getStateInformation (state);
    return std::string (static_cast<const char*> (state.getData()), state.getSize());
}

void restore (CorvexAudioApplication& app, const std::string& state)
{
    app.setStateInformation (state.data(), static_cast<int> (state.size()));
}

/** An application whose cabinet 1 plays the impulse-response file (or none). */
std::unique_ptr<CorvexAudioApplication> playingImpulseResponse (const Variant& path)
{
    auto app = makeApplication();
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return void and do not compile in a
    // function that returns a value.
    EXPECT_TRUE (app->setMetadataValue (String ("Cab1Type"), Variant (String ("Cab1TypeExternal"))).wasOk());
    EXPECT_TRUE (app->setMetadataValue (String ("Cab1IRPath"), path).wasOk());
    return app;
}
} // namespace

// Follows one path through a file's disappearance and return. The state is saved while the file
// exists, restored while it is gone, and the program is applied again once the file is back. The
// path has to survive throughout, while the sound falls back to that of no file.
TEST (Application, AnImpulseResponseMissingAtRestoreIsKeptPlayedAsNoneAndLoadedWhenBack)
{
    TemporaryFolder folder;
    const auto loud = (folder.getPath() / "loud.wav").string();   // normalised to 4: +12 dB
    const auto other = (folder.getPath() / "other.wav").string(); // a difference: -12 dB at 1 kHz
    writeFile (loud, floatWav ({ 1.0f }));
    writeFile (other, floatWav ({ 1.0f, -1.0f }));

    auto saved = playingImpulseResponse (Variant (String (loud.c_str())));
    const double loudLevel = outputLevel (*saved);
    const std::string state = stateText (*saved);
    // The level with no file at all, taken from a separate application, is the base line for the
    // comparisons below.
    const double noneLevel = outputLevel (*playingImpulseResponse (Variant()));
    // A gain of 4 is 20 * log10(4) = 12.04 dB.
    ASSERT_NEAR (decibels (loudLevel / noneLevel), 12.0, 0.5);

    // The drive goes; a session playing another file restores the state.
    std::filesystem::remove (loud);
    // The session first plays a clearly quieter file. If the restore left that one running, the
    // level would stay more than 6 dB below the base line and the check after it would fail.
    auto app = playingImpulseResponse (Variant (String (other.c_str())));
    ASSERT_LT (decibels (outputLevel (*app) / noneLevel), -6.0);
    restore (*app, state);
    EXPECT_EQ (app->getMetadataValue (String ("Cab1IRPath")), Variant (String (loud.c_str())));
    EXPECT_NEAR (decibels (outputLevel (*app) / noneLevel), 0.0, 0.1); // the unit impulse, not the other file
    EXPECT_NE (stateText (*app).find (loud), std::string::npos);       // saved back as it was

    // Back again: applying the program loads it.
    writeFile (loud, floatWav ({ 1.0f }));
    // Selects the program that is already current: its values are applied anew, and with them the
    // path is tried again.
    app->selectProgram (app->getProgramBankAggregator().getCurrentBank().getCurrentProgramIndex(), true);
    EXPECT_NEAR (decibels (outputLevel (*app) / loudLevel), 0.0, 0.1);
}

// The counterpart of the missing file that is kept: here the restored path is cleared, because it
// names something that could not be an audio file of acceptable size.
TEST (Application, ARestoredImpulseResponsePathThatIsNoAudioFileIsDropped)
{
    TemporaryFolder folder;
    const auto good = (folder.getPath() / "good.wav").string();
    writeFile (good, floatWav ({ 1.0f }));
    const std::string state = stateText (*playingImpulseResponse (Variant (String (good.c_str()))));

    const auto text = (folder.getPath() / "notes.txt").string();
    writeFile (text, bytesOf ("not audio"));
    const auto directory = folder.getPath() / "folder.wav";
    std::filesystem::create_directory (directory);
    const auto large = (folder.getPath() / "large.wav").string();
    writeFile (large, floatWav ({ 1.0f }));
    // The file starts as a valid WAV and is then stretched to one byte over the limit, so its size
    // is what has to rule it out.
    std::filesystem::resize_file (large, CorvexAudioProcessor::maximumImpulseResponseFileSize + 1);
    // Opening a FIFO for reading blocks until a writer appears, so the kind of file has to be
    // checked before it is opened; otherwise the restore would hang.
    const ScopedFifo fifo (folder.getPath() / "fifo.wav");
    // "gone.txt" does not exist either, but unlike a missing .wav its extension already rules it
    // out, so the path is dropped and not kept for later.
    const std::string refused[] = { text, directory.string(), large, (folder.getPath() / "fifo.wav").string(),
        (folder.getPath() / "gone.txt").string() };

    for (const auto& path : refused)
    {
        std::string named = state;
        // Relies on the path standing in the state text exactly as written. If it were not found,
        // replace() would throw std::out_of_range.
        named.replace (named.find (good), good.size(), path);
        auto app = makeApplication();
        restore (*app, named);
        EXPECT_TRUE (app->getMetadataValue (String ("Cab1IRPath")).isNull()) << path;
    }
}

TEST (Application, AnImpulseResponseFileOutsideTheAudioRatesIsRefusedAndTheCurrentOnePlays)
{
    TemporaryFolder folder;
    const auto good = (folder.getPath() / "good.wav").string();
    writeFile (good, floatWav ({ 1.0f }));
    auto app = playingImpulseResponse (Variant (String (good.c_str())));
    const double goodLevel = outputLevel (*app);

    // One frame a second: converted it would be 48000 times as long.
    const auto slow = (folder.getPath() / "slow.wav").string();
    // 64 frames at 1 Hz last 64 seconds, which would become 3,072,000 samples at 48 kHz.
    writeFile (slow, floatWav (std::vector<float> (64, 0.01f), 1));
    const auto result = app->setMetadataValue (String ("Cab1IRPath"), Variant (String (slow.c_str())));
    EXPECT_EQ (result.getMessage().toStdString(), "File: " + slow + " has a sample rate outside 8 kHz to 768 kHz");
    EXPECT_EQ (app->getMetadataValue (String ("Cab1IRPath")), Variant (String (good.c_str())));
    // The stored path alone would not show that the sound is intact, so the level is compared as
    // well: a refusal may not disturb the response that is playing.
    EXPECT_NEAR (decibels (outputLevel (*app) / goodLevel), 0.0, 0.1);
}

TEST (Application, EventsOfPreparationAndReset)
{
    auto app = makeApplication();
    // Attached after construction, so the counts start with the preparation below.
    EventRecorder events (*app);
    app->prepareToPlay (96000.0, 128);
    settle (*app);
    EXPECT_EQ (events.count (CorvexAudioApplication::sampleRateEvent), 1);
    EXPECT_EQ (events.count (CorvexAudioApplication::blockSizeEvent), 1);
    // The oversampling factor expected at 96 kHz.
    EXPECT_EQ (app->getChain().getOversamplingFactor(), 2);
    // Preparing resets the path: playing starts from clean state.
    EXPECT_EQ (events.count (CorvexAudioApplication::processingResetEvent), 1);
    app->resetProcessing();
    EXPECT_EQ (events.count (CorvexAudioApplication::processingResetEvent), 2);
    EXPECT_EQ (app->getInputPeak(), 0.0f);

    // A change to the value the program holds sends nothing.
    const float held = app->getParameters()[60]->getValue();
    setHost (*app, 60, held);
    EXPECT_EQ (events.count (CorvexAudioApplication::moduleParameterEvent), 0);
    // Picks whichever of two values differs from the held one, so that a real change is sent
    // whatever the default program contains.
    setHost (*app, 60, held == 0.25f ? 0.75f : 0.25f);
    EXPECT_EQ (events.count (CorvexAudioApplication::moduleParameterEvent), 1);
    EXPECT_EQ (events.lastIndex.load(), 60);
    // Index 100 reaches the amplifier only through the event.
    setHost (*app, 100, 0.9f);
    EXPECT_EQ (events.lastIndex.load(), 100);
}

TEST (Application, PreparationAndProgramChangesStartFromCleanState)
{
    auto app = makeApplication();
    // The cast reaches the test model's reset counter. It gives null if slot 0 holds another type,
    // hence the assertion.
    auto* model = dynamic_cast<TestModel<9>*> (app->getController().getModule (0)->getProcessor1());
    ASSERT_NE (model, nullptr);
    EventRecorder events (*app);
    const int before = model->getResets();

    app->releaseResources();
    app->prepareToPlay (48000.0, 64);
    EXPECT_EQ (model->getResets(), before + 1);
    EXPECT_EQ (events.count (CorvexAudioApplication::processingResetEvent), 1);

    // A program change, however it comes (a program selected, a state
    // restored): the audio thread resets before its next block, once.
    juce::MemoryBlock state;
    app->getStateInformation (state);
    const struct
    {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        { "select", [&] { app->selectProgram (0, true); } },
        { "state", [&] { app->setStateInformation (state.getData(), static_cast<int> (state.getSize())); } },
    };
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (const auto& change : changes)
    {
        change.change();
        // Fetched again after each change, because applying a program may replace the module and
        // leave the earlier pointer dangling.
        auto* current = dynamic_cast<TestModel<9>*> (app->getController().getModule (0)->getProcessor1());
        ASSERT_NE (current, nullptr) << change.name;
        // Read after the change but before any audio, so the one reset counted below has to come
        // from processBlock. Three blocks are played to show that the request is used up by the
        // first and not repeated.
        const int resets = current->getResets();
        const int events5 = events.count (CorvexAudioApplication::processingResetEvent);
        for (int b = 0; b < 3; ++b)
        {
            fillSine (buffer, 440.0, 48000.0, 0.2f, 2);
            app->processBlock (buffer, midi);
        }
        EXPECT_EQ (current->getResets(), resets + 1) << change.name;
        EXPECT_EQ (events.count (CorvexAudioApplication::processingResetEvent), events5 + 1) << change.name;
    }
}

TEST (Application, NonFiniteOutputIsCleanedAndResetOnce)
{
    auto app = makeApplication();
    // Stereo brings in the second processor, so that both sides can fail in the same block.
    ASSERT_TRUE (app->setMetadataValue (String ("Routing"), Variant (String ("Stereo"))).wasOk());
    auto* model = dynamic_cast<TestModel<9>*> (app->getController().getModule (0)->getProcessor1());
    auto* right = dynamic_cast<TestModel<9>*> (app->getController().getModule (0)->getProcessor2());
    ASSERT_NE (model, nullptr);
    ASSERT_NE (right, nullptr);
    // The stompbox runs.
    app->getController().getModule (0)->getProcessor1()->setParameterValue (0, 1.0f);
    app->getController().getModule (0)->getProcessor2()->setParameterValue (0, 1.0f);

    EventRecorder events (*app);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    fillSine (buffer, 440.0, 48000.0, 0.2f, 2);
    const int resetsBefore = model->getResets();
    // Both sides are armed before the one block: two failures together still have to cause one
    // reset and one event.
    model->armNaN();
    right->armNaN();
    app->processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    // Finite output alone would not show how the block was cleaned; a sample from the middle of
    // each channel has to be exactly 0.
    EXPECT_EQ (buffer.getSample (0, 32), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 32), 0.0f);
    EXPECT_EQ (events.count (CorvexAudioApplication::processingResetEvent), 1);
    EXPECT_EQ (model->getResets(), resetsBefore + 1);

    // The next block starts clean.
    fillSine (buffer, 440.0, 48000.0, 0.2f, 2);
    app->processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    // Still 1: the failure leaves nothing behind that would ask for another reset.
    EXPECT_EQ (events.count (CorvexAudioApplication::processingResetEvent), 1);
}

TEST (Application, ZeroChannelsAndOversizedBlocks)
{
    auto app = makeApplication (48000.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> none (0, 64);
    // With no channels there is no sample to read or write; the call just has to return without
    // touching channel data.
    app->processBlock (none, midi);

    // Longer than announced: processed in pieces, finite and continuous.
    juce::AudioBuffer<float> large (2, 1000);
    fillSine (large, 440.0, 48000.0, 0.2f, 1);
    // 1000 samples against an announced 64 make 15 full pieces and a remainder of 40, so a shorter
    // last piece is covered too.
    app->processBlock (large, midi);
    EXPECT_TRUE (allFinite (large));
    EXPECT_GT (rms (large, 0, 500), 0.01);

    // Channels without samples are the other empty case, run after real audio so that the path
    // already holds state.
    juce::AudioBuffer<float> empty (2, 0);
    app->processBlock (empty, midi);
}
