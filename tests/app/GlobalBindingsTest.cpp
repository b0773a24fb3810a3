// The global MIDI bindings of a user whose documents hold nothing of the
// product yet: learnt in one instance, there in the next one and in the next
// process; and a save that cannot be made is said.
#include "programs/MidiLearnHandler.h"
#include "programs/PluginProperties.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/ProgramRun.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace FerroxTest;
using Ferrox::MidiBinding;

namespace
{
constexpr const char* documentsVariable = "FERROX_TEST_BINDINGS_DOCUMENTS";
constexpr int outputLevel = 192;

std::filesystem::path productFolder()
{
    return std::filesystem::path (std::getenv ("FERROX_DOCUMENTS_DIR")) / "Varro";
}

/** Learns the target on that message in the global scope, as a foot switch
    or a pedal board would teach it: armed, played, completed on the message
    thread. */
void learnGlobally (CorvexAudioApplication& app, std::int32_t target, const juce::MidiMessage& message)
{
    app.requestMidiLearn (MidiBinding::globalScope, target, 0.0f, 1.0f, {}, false, nullptr);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (message, 0);
    app.processBlock (buffer, midi);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !app.getMidiLearnHandler()->isLearning(); }));
    // Caught on the audio thread; the message thread's timer may not have completed it yet.
    app.getMidiLearnHandler()->handlePendingLearn();
}

/** The bindings a foot switch and a pedal board's program change were taught. */
int numLearntBindings (CorvexAudioApplication& app)
{
    auto* handler = app.getMidiLearnHandler();
    return (handler->findBinding (MidiBinding::globalScope, MidiBinding::controlChange, MidiBinding::presetNext, 64)
                       != nullptr
                   ? 1
                   : 0)
        + (handler->findBinding (MidiBinding::globalScope, MidiBinding::programChange, outputLevel, 5) != nullptr ? 1
                                                                                                                  : 0);
}
/** The lines of a log that hold the text. */
std::vector<std::string> linesHolding (const std::string& log, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (log);
    for (std::string line; std::getline (in, line);)
        if (line.find (text) != std::string::npos)
            lines.push_back (line);
    return lines;
}
} // namespace

// Run by the test below in a process of its own, on the documents given.
TEST (GlobalBindings, DISABLED_AnotherProcessHasThem)
{
    const char* documents = std::getenv (documentsVariable);
    if (documents == nullptr)
        GTEST_SKIP() << "run by GlobalBindings.AFreshUsersBindingsOutliveTheInstanceAndTheProcess";
    // Read once, at the first request: nothing has asked for it yet.
    ::setenv ("FERROX_DOCUMENTS_DIR", documents, 1);
    auto app = makeApplication();
    EXPECT_EQ (numLearntBindings (*app), 2);
}

TEST (GlobalBindings, AFreshUsersBindingsOutliveTheInstanceAndTheProcess)
{
    std::filesystem::remove_all (productFolder());
    {
        auto app = makeApplication();
        learnGlobally (*app, MidiBinding::presetNext, juce::MidiMessage::controllerEvent (1, 64, 127));
        learnGlobally (*app, outputLevel, juce::MidiMessage::programChange (1, 5));
        EXPECT_EQ (numLearntBindings (*app), 2) << "heard at once";
    }
    EXPECT_TRUE (std::filesystem::exists (
        PluginProperties::getInstance().getGlobalMidiBindingsFile().getFullPathName().toStdString()));
    EXPECT_EQ (numLearntBindings (*makeApplication()), 2) << "a new instance";

    const auto [status, output]
        = runProgram ({ "/usr/bin/env", std::string (documentsVariable) + "=" + std::getenv ("FERROX_DOCUMENTS_DIR"),
            std::filesystem::read_symlink ("/proc/self/exe").string(),
            "--gtest_filter=GlobalBindings.DISABLED_AnotherProcessHasThem", "--gtest_also_run_disabled_tests" });
    EXPECT_EQ (status, 0) << output;
}

TEST (GlobalBindings, ASaveThatCannotBeMadeIsSaidOnceWithItsReason)
{
    // The product's folder cannot be made: a file has its name.
    std::filesystem::remove_all (productFolder());
    writeFile (productFolder(), "not a folder");
    auto app = makeApplication();

    testing::internal::CaptureStdout();
    learnGlobally (*app, MidiBinding::presetNext, juce::MidiMessage::controllerEvent (1, 64, 127));
    learnGlobally (*app, outputLevel, juce::MidiMessage::programChange (1, 5));
    const std::string log = testing::internal::GetCapturedStdout();
    std::filesystem::remove (productFolder());

    EXPECT_EQ (numLearntBindings (*app), 2) << "they work in this session";
    const std::string path
        = PluginProperties::getInstance().getGlobalMidiBindingsFile().getFullPathName().toStdString();
    const std::string why = " (the folder \"" + std::filesystem::path (path).parent_path().string()
        + "\" cannot be made: Not a directory)";
    EXPECT_EQ (linesHolding (log, "MIDI bindings"),
        std::vector<std::string> { "[ERROR] The global MIDI bindings could not be saved, so they are lost when the "
                                   "program ends. Error writing file: "
            + path + why + "\r" });

    const auto notices = app->getUserNotices().take();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].toStdString(),
        "The global MIDI bindings could not be saved, so they are lost when the program ends.\nError writing file: "
            + path + why);
}
