#include "standalone/StandalonePluginWrapper.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/standalone/WindowTestSupport.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/file.h>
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
            // Not JUCE's lock, one file for all users: the program takes its own.
            EXPECT_TRUE (app.moreThanOneInstanceAllowed());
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

namespace
{
const juce::String programName = "Varro Mirelle - Oskel Varden";

/** XDG_RUNTIME_DIR as a case sets it (unset for none), restored after. */
class ScopedRuntimeVariable
{
public:
    explicit ScopedRuntimeVariable (const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv ("XDG_RUNTIME_DIR"))
            previous = old;
        if (value)
            ::setenv ("XDG_RUNTIME_DIR", value->c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }
    ~ScopedRuntimeVariable()
    {
        if (previous)
            ::setenv ("XDG_RUNTIME_DIR", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> previous;
};

/** The program's own folder when XDG_RUNTIME_DIR can't be used. */
std::string fallbackFolder()
{
    return std::string (std::getenv ("FERROX_TEMP_DIR")) + "/" + programName.toStdString() + "."
        + std::to_string (::getuid());
}

/** A fresh folder below the test's temporary folder, with the mode given. */
std::string makeFolder (const char* name, std::filesystem::perms mode)
{
    const auto path = std::filesystem::path (std::getenv ("FERROX_TEMP_DIR")) / name;
    std::filesystem::remove_all (path);
    std::filesystem::create_directory (path);
    std::filesystem::permissions (path, mode);
    return path.string();
}

/** Another local user's, as far as ownership goes. */
bool giveToAnotherUser (const std::string& path)
{
    return ::lchown (path.c_str(), 65534, 65534) == 0;
}

unsigned modeOf (const std::string& path)
{
    struct stat status
    {
    };
    return ::lstat (path.c_str(), &status) == 0 ? static_cast<unsigned> (status.st_mode & 07777) : 0u;
}

/** The lines the program printed about itself (not the processing format). */
juce::StringArray programLines (const std::string& output)
{
    juce::StringArray lines;
    for (const juce::String& line : juce::StringArray::fromLines (juce::String (output)))
        if (line.startsWith (programName))
            lines.add (line);
    return lines;
}
} // namespace

TEST_F (StandaloneApplication, TheLockAndSocketLiveInTheUsersOwnPrivateRuntimeFolder)
{
    using std::filesystem::perms;
    struct Case
    {
        const char* name;
        std::function<std::optional<std::string>()> prepare; // gives XDG_RUNTIME_DIR
        bool usesFallback;
        const char* problem; // with "<xdg>" and "<fallback>"; empty: none
    };
    const Case cases[] = {
        { "a private runtime folder", [] { return makeFolder ("xdg", perms::owner_all); }, false, "" },
        { "a runtime folder others may read",
            [] { return makeFolder ("xdg", perms::owner_all | perms::others_read | perms::others_exec); }, false, "" },
        { "no runtime folder", [] { return std::nullopt; }, true, "" },
        { "a relative one", [] { return std::string ("run/user"); }, true, "" },
        { "one that others may write", [] { return makeFolder ("xdg", perms::all); }, true,
            "XDG_RUNTIME_DIR \"<xdg>\" is not a private folder of this user's: using \"<fallback>\" instead" },
        { "a folder of ours opened up",
            []
            {
                std::filesystem::create_directory (fallbackFolder());
                std::filesystem::permissions (
                    fallbackFolder(), perms::owner_all | perms::group_all | perms::others_all);
                return std::nullopt;
            },
            true, "" },
        { "a link in the folder's place",
            []
            {
                std::filesystem::create_directory_symlink (
                    makeFolder ("elsewhere", perms::owner_all), fallbackFolder());
                return std::nullopt;
            },
            false, "\"<fallback>\" is not this user's own folder" },
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove_all (fallbackFolder());
        const std::optional<std::string> xdg = c.prepare();
        const ScopedRuntimeVariable variable (xdg);
        const Ferrox::juce_ext::RuntimeFolder folder = Ferrox::juce_ext::RuntimeFolder::find (programName);

        const bool linked = juce::String (c.problem).contains ("own folder");
        const juce::String expected = linked ? juce::String() : juce::String (c.usesFallback ? fallbackFolder() : *xdg);
        EXPECT_EQ (folder.path, expected) << c.name;
        EXPECT_EQ (folder.problem,
            juce::String (c.problem).replace ("<xdg>", xdg.value_or ("")).replace ("<fallback>", fallbackFolder()))
            << c.name;
        if (c.usesFallback)
        {
            EXPECT_EQ (modeOf (fallbackFolder()), 0700u) << c.name;
        }
    }
    std::filesystem::remove_all (fallbackFolder());
}

TEST_F (StandaloneApplication, AnotherUsersFilesAreReportedInOneLineAndTheProgramStillStarts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second owner needs chown, which needs root";

    using std::filesystem::perms;
    // Short enough for a socket's name.
    char shortFolder[] = "/tmp/ferrox-runtime-XXXXXX";
    ASSERT_NE (::mkdtemp (shortFolder), nullptr);
    const std::string runtime = shortFolder;
    const std::string lock = runtime + "/" + programName.toStdString() + ".lock";
    const std::string socket = runtime + "/" + programName.toStdString() + ".instance";
    struct Case
    {
        const char* name;
        std::function<std::optional<std::string>()> prepare; // gives XDG_RUNTIME_DIR
        std::string squatted;                                // the other user's file
        juce::String line;
        std::string listensAt; // where a later start reaches this one; empty: nowhere
    };
    const std::string fallbackSocket = fallbackFolder() + "/" + programName.toStdString() + ".instance";
    const std::string othersRuntime = std::string (std::getenv ("FERROX_TEMP_DIR")) + "/runtime-of-another";
    const Case cases[] = {
        { "the runtime folder",
            [&]
            {
                const std::string folder = makeFolder ("runtime-of-another", perms::owner_all);
                EXPECT_TRUE (giveToAnotherUser (folder));
                return folder;
            },
            othersRuntime,
            programName + ": XDG_RUNTIME_DIR \"" + othersRuntime + "\" is not a private folder of this user's: using \""
                + fallbackFolder() + "\" instead.",
            fallbackSocket },
        { "the fallback folder",
            [&]
            {
                std::filesystem::create_directory (fallbackFolder());
                EXPECT_TRUE (giveToAnotherUser (fallbackFolder()));
                return std::nullopt;
            },
            fallbackFolder(),
            programName + ": \"" + fallbackFolder()
                + "\" is not this user's own folder: starting without the check for a running instance.",
            "" },
        { "the lock file, held",
            [&]
            {
                juce::File (lock).create();
                EXPECT_TRUE (giveToAnotherUser (lock));
                return runtime;
            },
            lock,
            programName + ": \"" + lock
                + "\" is not this user's own file: starting without the check for a running instance.",
            "" },
        { "the socket",
            [&]
            {
                leaveSocketFile (socket);
                EXPECT_TRUE (giveToAnotherUser (socket));
                return runtime;
            },
            socket,
            programName + ": \"" + socket
                + "\" is not this user's own socket: a later start cannot bring this window to the front.",
            "" },
    };
    for (const Case& c : cases)
    {
        restartJuce();
        SetUp();
        std::filesystem::remove_all (fallbackFolder());
        std::filesystem::remove (lock);
        std::filesystem::remove (socket);
        const ScopedRuntimeVariable variable (c.prepare());
        // The other user's program holds its file (a lock on the lock file).
        const int held = ::open (c.squatted.c_str(), O_RDONLY | O_CLOEXEC);
        ::flock (held, LOCK_EX | LOCK_NB);

        ::testing::internal::CaptureStdout();
        {
            StandalonePluginWrapper app (makeTestFactories (log));
            app.initialise ({});
            ASSERT_NE (app.getMainWindow(), nullptr) << c.name;
            EXPECT_TRUE (app.getMainWindow()->isVisible()) << c.name;
            EXPECT_EQ (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (c.listensAt), !c.listensAt.empty())
                << c.name;
            app.systemRequestedQuit();
            EXPECT_TRUE (runUntilQuit (1000)) << c.name;
            app.shutdown();
        }
        EXPECT_EQ (programLines (::testing::internal::GetCapturedStdout()).joinIntoString ("\n"), c.line) << c.name;
        struct stat status
        {
        };
        EXPECT_EQ (::lstat (c.squatted.c_str(), &status), 0) << c.name;
        EXPECT_EQ (status.st_uid, 65534u) << c.name; // left alone
        ::close (held);
        std::filesystem::remove_all (c.squatted);
    }
    std::filesystem::remove_all (fallbackFolder());
    std::filesystem::remove_all (runtime);
}

TEST_F (StandaloneApplication, ASecondStartOfTheSameUserSaysSoAndEndsWithoutAWindow)
{
    const juce::String runtime (std::getenv ("XDG_RUNTIME_DIR"));
    const Ferrox::juce_ext::InstanceLock running (runtime + "/" + programName + ".lock");
    ASSERT_EQ (running.getState(), Ferrox::juce_ext::InstanceLock::State::taken);
    EXPECT_EQ (Ferrox::juce_ext::InstanceLock (runtime + "/" + programName + ".lock").getState(),
        Ferrox::juce_ext::InstanceLock::State::heldByAnotherStart);

    ::testing::internal::CaptureStdout();
    {
        StandalonePluginWrapper app (makeTestFactories (log));
        app.initialise ({});
        EXPECT_EQ (app.getMainWindow(), nullptr);
        EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        EXPECT_EQ (app.getApplicationReturnValue(), 0);
        app.shutdown();
    }
    EXPECT_EQ (programLines (::testing::internal::GetCapturedStdout()).joinIntoString ("\n"),
        programName + " is already running.");
    EXPECT_EQ (log.blocks.load() + log.stateRestores.load(), 0); // no processor was made
}
