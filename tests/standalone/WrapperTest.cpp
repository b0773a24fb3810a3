#include "standalone/StandalonePluginWrapper.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/standalone/WindowTestSupport.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Ferrox::juce_ext::StandalonePluginWrapper;
using FerroxTest::makeTestFactories;
using FerroxTest::ProcessorLog;

namespace
{

[[maybe_unused]] const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxTest::WindowEnvironment());

class StandaloneApplication : public FerroxTest::JuceTest
{
protected:
    static std::filesystem::path specialFolder (const char* name)
    {
        return std::filesystem::path (std::getenv ((std::string ("FERROX_") + name + "_DIR").c_str()));
    }

    static std::filesystem::path settingsFile (const char* folder)
    {
        return specialFolder (folder) / "Varro Mirelle - Oskel Varden" / "Varro Mirelle - Oskel Varden.settings";
    }

    void SetUp() override
    {
        std::filesystem::remove_all (specialFolder ("USER_APPLICATION_DATA") / "Varro Mirelle - Oskel Varden");
        std::filesystem::remove_all (specialFolder ("COMMON_APPLICATION_DATA") / "Varro Mirelle - Oskel Varden");
    }

    /** Runs the message loop until the application quits; false after maxMilliseconds. */
    static bool runUntilQuit (int maxMilliseconds)
    {
        auto& messageManager = *juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maxMilliseconds);
        while (!messageManager.hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < end)
            messageManager.runDispatchLoopUntil (5);
        return messageManager.hasStopMessageBeenSent();
    }

    static std::set<juce::String> keysOf (const std::filesystem::path& file)
    {
        std::set<juce::String> keys;
        if (auto xml = juce::parseXML (juce::File (file.string())))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                keys.insert (value->getStringAttribute ("name"));
        return keys;
    }

    ProcessorLog log;
};

} // namespace

TEST_F (StandaloneApplication, EveryQuitRequestSavesTheStateAndTheSettingsFileHoldsAllFiveKeys)
{
    const std::pair<const char*, std::function<void (StandalonePluginWrapper&)>> requests[] = {
        { "close button", [] (StandalonePluginWrapper& app) { app.getMainWindow()->closeButtonPressed(); } },
        { "SIGTERM", [] (StandalonePluginWrapper&) { std::raise (SIGTERM); } },
        { "SIGINT", [] (StandalonePluginWrapper&) { std::raise (SIGINT); } },
    };
    for (const auto& [name, request] : requests)
    {
        restartJuce();
        SetUp();
        log.stateSaves = 0;
        {
            StandalonePluginWrapper app (makeTestFactories (log));
            EXPECT_EQ (app.getApplicationName(), "Varro Mirelle - Oskel Varden");
            EXPECT_EQ (app.getApplicationVersion(), "1.2.2");
            EXPECT_FALSE (app.moreThanOneInstanceAllowed());
            EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);
            app.initialise ({});
            ASSERT_NE (app.getMainWindow(), nullptr);
            EXPECT_TRUE (app.getMainWindow()->isVisible());
            EXPECT_EQ (app.getApplicationProperties().getUserSettings()->getFile().getFullPathName(),
                juce::String (settingsFile ("USER_APPLICATION_DATA").string()));

            request (app);
            EXPECT_TRUE (runUntilQuit (1000)) << name;
            EXPECT_EQ (log.stateSaves.load(), 1) << name;
            app.shutdown();
            EXPECT_EQ (app.getMainWindow(), nullptr);
        }
        EXPECT_EQ (keysOf (settingsFile ("USER_APPLICATION_DATA")),
            (std::set<juce::String> { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" }))
            << name;
        // The signals are the system's again.
        struct sigaction action
        {
        };
        ::sigaction (SIGTERM, nullptr, &action);
        EXPECT_EQ (action.sa_handler, SIG_DFL);
    }
}

TEST_F (StandaloneApplication, QuitWithTheDialogOpenClosesItSavesTwiceAndEndsWithinASecond)
{
    StandalonePluginWrapper app (makeTestFactories (log));
    app.initialise ({});
    app.getMainWindow()->getHolder()->showSettingsDialog();
    ASSERT_NE (findSettingsDialog(), nullptr);

    const auto start = juce::Time::getMillisecondCounter();
    app.systemRequestedQuit();
    EXPECT_EQ (log.stateSaves.load(), 1);
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()); // retried later
    EXPECT_TRUE (runUntilQuit (1000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
    EXPECT_EQ (findSettingsDialog(), nullptr);
    EXPECT_EQ (log.stateSaves.load(), 2);
    app.shutdown();
}

TEST_F (StandaloneApplication, KeysMissingForTheUserComeFromTheCommonFileWhichStaysUntouched)
{
    const auto common = settingsFile ("COMMON_APPLICATION_DATA");
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (juce::File (common.string()), options);
        file.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (file.save());
    }
    const auto before = juce::File (common.string()).loadFileAsString();
    {
        StandalonePluginWrapper app (makeTestFactories (log));
        app.initialise ({});
        EXPECT_FALSE (app.getMainWindow()->getHolder()->isInputMuted());
        app.systemRequestedQuit();
        ASSERT_TRUE (runUntilQuit (1000));
        app.shutdown();
    }
    EXPECT_EQ (juce::File (common.string()).loadFileAsString(), before);
    EXPECT_TRUE (std::filesystem::exists (settingsFile ("USER_APPLICATION_DATA")));
}

namespace
{
/** The application with its instance channel in the test's folder. */
class ChannelledApplication : public StandalonePluginWrapper
{
public:
    ChannelledApplication (ProcessorLog& log, juce::String path)
        : StandalonePluginWrapper (makeTestFactories (log)), channelPath (std::move (path))
    {
    }

    juce::String getInstanceChannelPath() override { return channelPath; }

    void anotherInstanceStarted (const juce::String& commandLine) override
    {
        ++laterStarts;
        StandalonePluginWrapper::anotherInstanceStarted (commandLine);
    }

    const juce::String channelPath;
    int laterStarts = 0;
};

/** A socket file with nothing listening, as a killed run leaves it. */
void leaveSocketFile (const juce::String& path)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ::close (fd);
}

bool isFocused (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->isFocused();
}
} // namespace

TEST_F (StandaloneApplication, ALaterStartBringsTheWindowToTheFrontThroughTheUsersOwnSocket)
{
    const juce::String path
        = juce::File (specialFolder ("TEMP").string()).getChildFile ("later-start.instance").getFullPathName();
    leaveSocketFile (path);
    EXPECT_FALSE (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (path));
    {
        ChannelledApplication app (log, path);
        app.initialise ({});
        auto& window = *app.getMainWindow();

        // Another window takes the focus.
        juce::DocumentWindow other ("Other", juce::Colours::black, 0);
        other.setBounds (0, 0, 400, 300);
        other.setVisible (true);
        other.toFront (true);
        for (int i = 0; i < 200 && !isFocused (other); ++i)
            dispatch (10);
        ASSERT_TRUE (isFocused (other));

        struct stat status
        {
        };
        ASSERT_EQ (::stat (path.toRawUTF8(), &status), 0);
        EXPECT_TRUE (S_ISSOCK (status.st_mode));
        EXPECT_EQ (status.st_mode & 0777, 0600u);

        ASSERT_TRUE (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (path));
        for (int i = 0; i < 500 && !(app.laterStarts == 1 && isFocused (window)); ++i)
            dispatch (10);
        EXPECT_EQ (app.laterStarts, 1);
        EXPECT_TRUE (isFocused (window));

        app.systemRequestedQuit();
        ASSERT_TRUE (runUntilQuit (1000));
        app.shutdown();
        // Nothing listens once the program has ended.
        EXPECT_FALSE (juce::File (path).exists());
        EXPECT_FALSE (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (path));
    }
}

TEST_F (StandaloneApplication, AFileThatIsNotTheUsersSocketIsLeftAlone)
{
    const juce::File file = juce::File (specialFolder ("TEMP").string()).getChildFile ("not-a-socket.instance");
    ASSERT_TRUE (file.replaceWithText ("someone's"));
    Ferrox::juce_ext::InstanceChannel channel (file.getFullPathName(), [] {});
    EXPECT_FALSE (channel.isListening());
    EXPECT_EQ (file.loadFileAsString(), "someone's");
    EXPECT_FALSE (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (file.getFullPathName()));
}
