/*
 * Runs the whole application object the way the system would: construct it, initialise it, ask it
 * to quit, run the message loop until the stop message is sent, shut it down. The results are then
 * read from outside, from the settings file, the lock, the socket and the printed lines. The
 * special folders come from FERROX_..._DIR variables that lead into a temporary folder, and SetUp
 * empties the program's folders there. Tests that go through several quits restart JUCE in
 * between, because a stop message once sent would end the next loop at once. Tests that need a
 * second owner or a mount are skipped without root.
 */
#include "standalone/StandalonePluginWrapper.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/standalone/WindowTestSupport.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Ferrox::juce_ext::StandalonePluginWrapper;
using FerroxTest::makeTestFactories;
using FerroxTest::ProcessorLog;

namespace
{

// Registered at namespace scope so that the folder variables are set before the first test reads
// them.
[[maybe_unused]] const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxTest::WindowEnvironment());

class StandaloneApplication : public FerroxTest::JuceTest
{
protected:
    // TEMP, for example, reads FERROX_TEMP_DIR. The result of getenv goes straight into a path, so
    // the variable has to be set by then.
    static std::filesystem::path specialFolder (const char* name)
    {
        return std::filesystem::path (std::getenv ((std::string ("FERROX_") + name + "_DIR").c_str()));
    }

    // The folder and the file carry the same name, the file with .settings added.
    static std::filesystem::path settingsFile (const char* folder)
    {
        return specialFolder (folder) / "Varro Mirelle - Oskel Varden" / "Varro Mirelle - Oskel Varden.settings";
    }

    // Also called from inside the tests at the start of each case. remove_all accepts a path that
    // doesn't exist and deletes a link without following it, so cases that put a link or a plain
    // file in the folder's place are cleared away too.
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
        // Short slices of 5 ms, so the time limit is looked at often even when no message arrives.
        while (!messageManager.hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < end)
            messageManager.runDispatchLoopUntil (5);
        // The flag decides and not the clock, so a quit that comes in the last slice still counts.
        return messageManager.hasStopMessageBeenSent();
    }

    // Reads the names from the VALUE elements that JUCE writes for a properties file. A file that
    // is missing or is not XML gives an empty set, so the comparison in the test fails instead of
    // the program crashing.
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
    // Three ways to ask for the end, one result expected. The signals are raised in this very
    // process, so the application's own handling has to turn them into a quit through the message
    // loop.
    const std::pair<const char*, std::function<void (StandalonePluginWrapper&)>> requests[] = {
        { "close button", [] (StandalonePluginWrapper& app) { app.getMainWindow()->closeButtonPressed(); } },
        { "SIGTERM", [] (StandalonePluginWrapper&) { std::raise (SIGTERM); } },
        { "SIGINT", [] (StandalonePluginWrapper&) { std::raise (SIGINT); } },
    };
    for (const auto& [name, request] : requests)
    {
        // The stop message of the previous case belongs to the old message manager; a new one
        // starts without it.
        restartJuce();
        SetUp();
        // The log belongs to the fixture and is shared by the cases, so the count starts again for
        // each.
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
            // Exactly one save: the state is not stored a second time on the way out when no
            // dialog delays the quit.
            EXPECT_EQ (log.stateSaves.load(), 1) << name;
            app.shutdown();
            EXPECT_EQ (app.getMainWindow(), nullptr);
        }
        // Read after the block has ended, when the application is destroyed and has written what
        // it is going to write.
        EXPECT_EQ (keysOf (settingsFile ("USER_APPLICATION_DATA")),
            (std::set<juce::String> { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" }))
            << name;
        // The signals are the system's again.
        struct sigaction action
        {
        };
        ::sigaction (SIGTERM, nullptr, &action);
        // With a null pointer for the new action sigaction only reports the current one. The
        // default handler has to be back, or a later SIGTERM would call into an application that
        // is gone.
        EXPECT_EQ (action.sa_handler, SIG_DFL);
    }
}

// An open modal dialog makes the quit a matter of two steps: the first request saves the state,
// closes the dialog and puts the quit off, and the retry saves again and stops the loop. That is
// why the count goes from 1 to 2.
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
    // The difference of two unsigned counters stays right even if the millisecond counter wraps in
    // between.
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
        // Written and saved in a block of its own, so the object is gone before the application
        // opens the same file.
        juce::PropertiesFile file (juce::File (common.string()), options);
        file.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (file.save());
    }
    const auto before = juce::File (common.string()).loadFileAsString();
    {
        StandalonePluginWrapper app (makeTestFactories (log));
        app.initialise ({});
        // SetUp has removed the user's file and the default is muted, so an unmuted input can only
        // have come from the common file.
        EXPECT_FALSE (app.getMainWindow()->getHolder()->isInputMuted());
        app.systemRequestedQuit();
        ASSERT_TRUE (runUntilQuit (1000));
        app.shutdown();
    }
    // Compared as text, so a rewrite with the same values in another form would be noticed too.
    // The user's own changes go to the user's file, which must now exist.
    EXPECT_EQ (juce::File (common.string()).loadFileAsString(), before);
    EXPECT_TRUE (std::filesystem::exists (settingsFile ("USER_APPLICATION_DATA")));
}

namespace
{
/** The application with its instance channel in the test's folder. */
class ChannelledApplication : public StandalonePluginWrapper
{
public:
    // The path is stored only after the base class has been constructed. It is therefore there for
    // initialise, but would not be for a call made from the base constructor.
    ChannelledApplication (ProcessorLog& log, juce::String path)
        : StandalonePluginWrapper (makeTestFactories (log)), channelPath (std::move (path))
    {
    }

    juce::String getInstanceChannelPath() override { return channelPath; }

    // Counts the call and passes it on, so that the real reaction, bringing the window to the
    // front, still takes place and can be checked.
    void anotherInstanceStarted (const juce::String& commandLine) override
    {
        ++laterStarts;
        StandalonePluginWrapper::anotherInstanceStarted (commandLine);
    }

    const juce::String channelPath;
    int laterStarts = 0;
};

/** A socket file with nothing listening, as a killed run leaves it; a long
    path is reached through its folder. */
void leaveSocketFile (const juce::String& path)
{
    const juce::File file (path);
    // A socket address has room for only a short path. Opening the folder and naming the file
    // through /proc/self/fd/<number>/ keeps the name short, however deep the temporary folder
    // lies. The descriptor has to stay open until bind is done.
    const int folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY);
    const juce::String name = "/proc/self/fd/" + juce::String (folder) + "/" + file.getFileName();
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The limit counts the terminating zero as well, hence less than and not equal. The address
    // was zeroed above, so the copy of at most size - 1 characters stays terminated.
    ASSERT_LT (std::strlen (name.toRawUTF8()), sizeof (address.sun_path));
    std::strncpy (address.sun_path, name.toRawUTF8(), sizeof (address.sun_path) - 1);
    // bind creates the file, and closing the socket does not remove it. This leaves just what a
    // killed process leaves: a socket file that refuses connections.
    EXPECT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ::close (fd);
    ::close (folder);
}

// A window that is not on the desktop has no peer and counts as not focused.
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
    // The stale file is there before the start, so the test also shows that the application clears
    // it away and listens in its place.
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
        // Focus comes back from the window system as an event, so it is polled for up to 200 * 10
        // ms = 2 seconds.
        for (int i = 0; i < 200 && !isFocused (other); ++i)
            dispatch (10);
        // Fatal, because if the other window didn't have the focus, the check at the end would
        // pass without anything having been brought to the front.
        ASSERT_TRUE (isFocused (other));

        struct stat status
        {
        };
        ASSERT_EQ (::stat (path.toRawUTF8(), &status), 0);
        EXPECT_TRUE (S_ISSOCK (status.st_mode));
        // Read and write for the owner and nothing for the rest, so other local users cannot
        // connect.
        EXPECT_EQ (status.st_mode & 0777, 0600u);

        ASSERT_TRUE (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (path));
        // Waits for both effects, up to 500 * 10 ms = 5 seconds. The notification and the change
        // of focus arrive separately, and the count alone would say nothing about the window.
        for (int i = 0; i < 500 && !(app.laterStarts == 1 && isFocused (window)); ++i)
            dispatch (10);
        EXPECT_EQ (app.laterStarts, 1);
        EXPECT_TRUE (isFocused (window));

        app.systemRequestedQuit();
        ASSERT_TRUE (runUntilQuit (1000));
        app.shutdown();
        // Nothing listens once the program has ended.
        EXPECT_FALSE (juce::File (path).exists());
        // The application object still exists at this point, so it is shutdown that has to remove
        // the socket, not the destructor.
        EXPECT_FALSE (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (path));
    }
}

TEST_F (StandaloneApplication, AFileThatIsNotTheUsersSocketIsLeftAlone)
{
    const juce::File file = juce::File (specialFolder ("TEMP").string()).getChildFile ("not-a-socket.instance");
    ASSERT_TRUE (file.replaceWithText ("someone's"));
    // A plain file lies where the socket would go. The channel has to give up listening instead of
    // deleting the file, as it would with a stale socket of the user's own.
    Ferrox::juce_ext::InstanceChannel channel (file.getFullPathName(), [] {});
    EXPECT_FALSE (channel.isListening());
    EXPECT_EQ (file.loadFileAsString(), "someone's");
    EXPECT_FALSE (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (file.getFullPathName()));
}

namespace
{
// Used for the folder names as well as for the start of the lines the program prints about itself.
const juce::String programName = "Varro Mirelle - Oskel Varden";

/** XDG_RUNTIME_DIR as a case sets it (unset for none), restored after. */
class ScopedRuntimeVariable
{
public:
    // The old value is copied into a string before anything is set, because the pointer from
    // getenv may not survive the setenv below.
    explicit ScopedRuntimeVariable (const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv ("XDG_RUNTIME_DIR"))
            previous = old;
        if (value)
            ::setenv ("XDG_RUNTIME_DIR", value->c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }
    // Objects of this kind may be nested: the inner one is destroyed first and puts back the outer
    // one's value, then the outer one restores the original.
    ~ScopedRuntimeVariable()
    {
        if (previous)
            ::setenv ("XDG_RUNTIME_DIR", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }

private:
    // Empty means the variable was not set at all, which is restored by unsetenv and not by an
    // empty value.
    std::optional<std::string> previous;
};

/** Where the settings live, and the lock and socket beside them. */
std::string settingsFolder()
{
    return std::string (std::getenv ("FERROX_USER_APPLICATION_DATA_DIR")) + "/" + programName.toStdString();
}

/** The program's own folder when the settings folder can't be used. */
std::string fallbackFolder()
{
    // The user's number is part of the name, as in "<program>.1000", so different users don't
    // compete for one folder in the shared temporary place.
    return std::string (std::getenv ("FERROX_TEMP_DIR")) + "/" + programName.toStdString() + "."
        + std::to_string (::getuid());
}

/** A fresh folder below the test's temporary folder, with the mode given. */
std::string makeFolder (const char* name, std::filesystem::perms mode)
{
    // Whatever an earlier case left under the name is removed first. The mode is set in a separate
    // step because the umask would take bits away from the one given at creation.
    const auto path = std::filesystem::path (std::getenv ("FERROX_TEMP_DIR")) / name;
    std::filesystem::remove_all (path);
    std::filesystem::create_directory (path);
    std::filesystem::permissions (path, mode);
    return path.string();
}

/** Another local user's, as far as ownership goes. */
bool giveToAnotherUser (const std::string& path)
{
    // lchown changes a link itself and not its target, which the cases with links rely on. It
    // needs root, so the tests that call this skip without it.
    return ::lchown (path.c_str(), 65534, 65534) == 0;
}

// lstat looks at the path itself, so for a link the caller has to resolve it first. The mask keeps
// the set-id and sticky bits along with the permissions, and a path that can't be read gives 0.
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
    // Warnings in the "[WARN ]" format don't begin with the program's name and are left out, so a
    // test can compare these lines exactly.
    juce::StringArray lines;
    for (const juce::String& line : juce::StringArray::fromLines (juce::String (output)))
        if (line.startsWith (programName))
            lines.add (line);
    return lines;
}
} // namespace

// Each case prepares a situation on disk, asks for the place and checks folder, lock, messages and
// mode. It then asks again while the first lock is still held. The second question matters most: a
// later start must come to the same folder, or two instances would run side by side.
TEST_F (StandaloneApplication, TheLockLivesBesideTheSettingsWhateverTheRuntimeFolderElseInAPrivateFolderOfTheUsers)
{
    using std::filesystem::perms;
    const std::string settings = settingsFolder();
    const std::string fallback = fallbackFolder();
    const auto fileInSettingsPlace = []
    {
        // SetUp may have removed the folder, and replaceWithText needs its parent to exist.
        std::filesystem::create_directories (std::filesystem::path (settingsFolder()).parent_path());
        juce::File (settingsFolder()).replaceWithText ("not a folder");
    };
    // The placeholder is filled in the loop, because the folder finally used differs from case to
    // case.
    const std::string settingsLine = "\"" + settings
        + "\" is not this user's own folder: using \"<folder>\" for the settings and the lock instead.";
    struct Case
    {
        const char* name;
        std::function<std::optional<std::string>()> prepare; // gives XDG_RUNTIME_DIR
        std::string folder;
        std::vector<std::string> lines; // "<folder>" stands for the folder
        unsigned mode;
    };
    const Case cases[] = {
        { "a private runtime folder", [] { return makeFolder ("xdg", perms::owner_all); }, settings, {}, 0700 },
        { "no runtime folder", [] { return std::nullopt; }, settings, {}, 0700 },
        { "a relative one", [] { return std::string ("run/user"); }, settings, {}, 0700 },
        { "one that others may write", [] { return makeFolder ("xdg", perms::all); }, settings, {}, 0700 },
        { "a settings folder that others may write",
            []
            {
                // The folder is the user's own and is kept, but group and others lose the right to
                // write: 0777 becomes 0755. Their right to read stays.
                std::filesystem::create_directories (settingsFolder());
                std::filesystem::permissions (settingsFolder(), perms::all);
                return std::nullopt;
            },
            settings, {}, 0755 },
        { "a settings folder that is the user's own link",
            []
            {
                std::filesystem::create_directories (std::filesystem::path (settingsFolder()).parent_path());
                // A link that belongs to the user is accepted for the settings, since people do
                // keep such folders elsewhere. The place is still reported by the link's path.
                std::filesystem::create_directory_symlink (
                    makeFolder ("elsewhere", perms::owner_all), settingsFolder());
                return std::nullopt;
            },
            settings, {}, 0700 },
        { "a file in the settings folder's place",
            [&]
            {
                fileInSettingsPlace();
                return std::nullopt;
            },
            fallback, { settingsLine }, 0700 },
        { "... and a fallback folder of ours opened up",
            [&]
            {
                // Here the mode goes from 0777 to 0700. The fallback folder lies among the
                // temporary files and is private altogether, unlike the settings folder, which may
                // stay readable.
                fileInSettingsPlace();
                std::filesystem::create_directory (fallbackFolder());
                std::filesystem::permissions (fallbackFolder(), perms::all);
                return std::nullopt;
            },
            fallback, { settingsLine }, 0700 },
        { "... and a link in the fallback folder's place",
            [&]
            {
                // In the fallback's place even the user's own link is refused, so the search goes
                // on to the name with "-1" and a second line says why.
                fileInSettingsPlace();
                std::filesystem::create_directory_symlink (
                    makeFolder ("elsewhere", perms::owner_all), fallbackFolder());
                return std::nullopt;
            },
            fallback + "-1",
            { settingsLine, "\"" + fallback + "\" is not this user's own folder: using \"<folder>\" instead." }, 0700 },
        { "... and a later fallback folder of ours already there",
            [&]
            {
                // Neither the plain fallback nor "-1" exists, yet "-2" has to be chosen. An
                // earlier start may have gone there because the others were taken at the time, and
                // its lock would be missed if a new folder were made. Nothing was refused on the
                // way, so there is no second line.
                fileInSettingsPlace();
                std::filesystem::create_directory (fallbackFolder() + "-2");
                return std::nullopt;
            },
            fallback + "-2", { settingsLine }, 0700 },
    };
    for (const Case& c : cases)
    {
        SetUp();
        // A fallback folder left over from the case before would change which one is chosen. A
        // link among them is removed without touching its target.
        for (const auto& folder : { fallback, fallback + "-1", fallback + "-2" })
            std::filesystem::remove_all (folder);
        const std::optional<std::string> xdg = c.prepare();
        // In force before find runs, and until the end of this case.
        const ScopedRuntimeVariable variable (xdg);
        const auto place = Ferrox::juce_ext::InstancePlace::find (juce::String (settings), programName);

        EXPECT_EQ (place.folder, juce::String (c.folder)) << c.name;
        ASSERT_NE (place.lock, nullptr) << c.name;
        EXPECT_EQ (place.lock->getState(), Ferrox::juce_ext::InstanceLock::State::taken) << c.name;
        juce::StringArray expected;
        for (const auto& line : c.lines)
            expected.add (juce::String (line).replace ("<folder>", c.folder));
        EXPECT_EQ (place.problems, expected) << c.name;
        // The settings stay in their folder while it is the user's own.
        EXPECT_EQ (place.settingsFolder, juce::String (c.lines.empty() ? settings : c.folder)) << c.name;
        // The path is resolved first because modeOf does not follow links, and it is the mode of
        // the real folder that counts.
        EXPECT_EQ (modeOf (std::filesystem::canonical (c.folder).string()), c.mode) << c.name;

        // A later start finds it, with or without the runtime folder.
        for (const std::optional<std::string>& later : { xdg, std::optional<std::string>() })
        {
            const ScopedRuntimeVariable laterVariable (later);
            const auto again = Ferrox::juce_ext::InstancePlace::find (juce::String (settings), programName);
            EXPECT_EQ (again.folder, place.folder) << c.name;
            ASSERT_NE (again.lock, nullptr) << c.name;
            EXPECT_EQ (again.lock->getState(), Ferrox::juce_ext::InstanceLock::State::heldByAnotherStart) << c.name;
        }
    }
    for (const auto& folder : { fallback, fallback + "-1", fallback + "-2" })
        std::filesystem::remove_all (folder);
}

TEST_F (StandaloneApplication, AnotherUsersFilesArePassedOverInOneLineEachAndALaterStartStillFindsTheRunningOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second owner needs chown, which needs root";

    using std::filesystem::perms;
    const std::string settings = settingsFolder();
    const std::string lock = settings + "/" + programName.toStdString() + ".lock";
    const std::string socket = settings + "/" + programName.toStdString() + ".instance";
    const std::string fallback = fallbackFolder();
    // The same path that makeFolder gives for this name below; it is spelled out here because the
    // table needs it before the folder exists.
    const std::string othersRuntime = std::string (std::getenv ("FERROX_TEMP_DIR")) + "/runtime-of-another";
    // The folder stays the user's own and only the lock file in it changes hands, so the refusal
    // concerns the file and not the folder.
    const auto squatLock = [&]
    {
        std::filesystem::create_directories (settingsFolder());
        juce::File (lock).create();
        EXPECT_TRUE (giveToAnotherUser (lock));
    };
    const juce::String lockLine = programName + ": \"" + lock + "\" is not this user's own file: using \"";
    struct Case
    {
        const char* name;
        std::function<std::optional<std::string>()> prepare; // gives XDG_RUNTIME_DIR
        std::vector<std::string> squatted;                   // the other user's files
        juce::String lines;
        std::string folder;    // where a later start finds the lock
        // Where the running instance can be reached. It differs from the folder only in the socket
        // case, where the lock works but nobody listens.
        std::string listensAt; // where a later start reaches this one; empty: nowhere
    };
    const Case cases[] = {
        { "the runtime folder",
            [&]
            {
                // A runtime folder of somebody else has no effect and causes no line, since the
                // lock lives beside the settings anyway.
                const std::string folder = makeFolder ("runtime-of-another", perms::owner_all);
                EXPECT_TRUE (giveToAnotherUser (folder));
                return folder;
            },
            { othersRuntime }, "", settings, socket },
        { "the lock file beside the settings, held",
            [&]
            {
                squatLock();
                return std::nullopt;
            },
            { lock }, lockLine + fallback + "\" instead.", fallback,
            fallback + "/" + programName.toStdString() + ".instance" },
        { "... and the fallback folder",
            [&]
            {
                squatLock();
                // Both the lock file and the first fallback are taken, so "-1" is used. The first
                // line already names "-1", the folder finally used, and not the one that was tried
                // in between.
                std::filesystem::create_directory (fallbackFolder());
                EXPECT_TRUE (giveToAnotherUser (fallbackFolder()));
                return std::nullopt;
            },
            { lock, fallback },
            lockLine + fallback + "-1\" instead.\n" + programName + ": \"" + fallback
                + "\" is not this user's own folder: using \"" + fallback + "-1\" instead.",
            fallback + "-1", fallback + "-1/" + programName.toStdString() + ".instance" },
        { "the socket beside the settings",
            [&]
            {
                std::filesystem::create_directories (settingsFolder());
                // The socket has to be made before it changes hands. The lock beside the settings
                // still works, so the program starts there and loses only the ability to be called
                // to the front.
                leaveSocketFile (socket);
                EXPECT_TRUE (giveToAnotherUser (socket));
                return std::nullopt;
            },
            { socket },
            programName + ": \"" + socket
                + "\" is not this user's own socket: a later start cannot bring this window to the front.",
            settings, "" },
    };
    for (const Case& c : cases)
    {
        restartJuce();
        SetUp();
        for (const auto& folder : { fallback, fallback + "-1" })
            std::filesystem::remove_all (folder);
        // prepare runs first and sets up the files, then its result becomes the runtime folder for
        // the whole case.
        const ScopedRuntimeVariable variable (c.prepare());
        // The other user's program holds its lock file.
        const int held = ::open (c.squatted.front().c_str(), O_RDONLY | O_CLOEXEC);
        ::flock (held, LOCK_EX | LOCK_NB);

        ::testing::internal::CaptureStdout();
        {
            StandalonePluginWrapper app (makeTestFactories (log));
            app.initialise ({});
            ASSERT_NE (app.getMainWindow(), nullptr) << c.name;
            EXPECT_TRUE (app.getMainWindow()->isVisible()) << c.name;
            // From here on the later start is looked for without a runtime folder, while the
            // application above was started with the one of the case.
            const ScopedRuntimeVariable shell (std::nullopt);
            const auto later = Ferrox::juce_ext::InstancePlace::find (juce::String (settings), programName);
            EXPECT_EQ (later.folder, juce::String (c.folder)) << c.name;
            EXPECT_TRUE (later.lock != nullptr
                && later.lock->getState() == Ferrox::juce_ext::InstanceLock::State::heldByAnotherStart)
                << c.name;
            // With no address expected the call has to report failure; with one, it has to reach
            // the application that is running in this same process.
            EXPECT_EQ (Ferrox::juce_ext::InstanceChannel::notifyRunningInstance (c.listensAt), !c.listensAt.empty())
                << c.name;
            app.systemRequestedQuit();
            EXPECT_TRUE (runUntilQuit (1000)) << c.name;
            app.shutdown();
        }
        // Compared as a whole, so an extra line fails as much as a missing one.
        EXPECT_EQ (programLines (::testing::internal::GetCapturedStdout()).joinIntoString ("\n"), c.lines) << c.name;
        for (const auto& squatted : c.squatted)
        {
            struct stat status
            {
            };
            // Both checks come after the shutdown: the other user's file has to survive the end of
            // the program too, not only its start. lstat keeps a link from being judged by its
            // target.
            EXPECT_EQ (::lstat (squatted.c_str(), &status), 0) << c.name;
            EXPECT_EQ (status.st_uid, 65534u) << c.name; // left alone
            // Removed here because SetUp only clears the settings folders, while some of these lie
            // among the temporary files.
            std::filesystem::remove_all (squatted);
        }
        ::close (held);
    }
    for (const auto& folder : { fallback, fallback + "-1" })
        std::filesystem::remove_all (folder);
}

namespace
{
/** The application as it is without a home folder: its settings below the
    temporary files. */
class HomelessApplication : public StandalonePluginWrapper
{
public:
    explicit HomelessApplication (ProcessorLog& log) : StandalonePluginWrapper (makeTestFactories (log)) { }

    // Asks for the settings file without a home folder, which puts it into a folder in the
    // temporary files. That one has no user number in its name, so another user can have made it
    // first.
    juce::File getDefaultSettingsFile() override
    {
        return Ferrox::juce_ext::ApplicationProperties::getSettingsFile (
            getApplicationProperties().getStorageParameters(), juce::String());
    }
};

/** A settings file that another user chose: unmuted, placed, a state of its own. */
void writeOthersSettings (const std::string& path)
{
    // The values all differ from what a first start would show: unmuted against muted, a position
    // of 37, 41, and a state of seven bytes. If any of it were read, the window or the log would
    // show it.
    juce::PropertiesFile file (juce::File (path), {});
    file.setValue ("shouldMuteInput", false);
    file.setValue ("windowX", 37);
    file.setValue ("windowY", 41);
    file.setValue ("filterState", juce::MemoryBlock ("planted", 7).toBase64Encoding());
    ASSERT_TRUE (file.save());
}
} // namespace

// Every case runs the program twice. The first run must ignore the other user's folder and store
// its settings beside the lock in the fallback folder; the second must find them there again.
TEST_F (StandaloneApplication, ASettingsFolderOfAnotherUsersIsNeitherReadNorWrittenTheSettingsGoWhereTheLockWent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second owner needs chown, which needs root";

    using std::filesystem::perms;
    const std::string temp = std::getenv ("FERROX_TEMP_DIR");
    const std::string fileName = programName.toStdString() + ".settings";
    const std::string fallback = fallbackFolder();
    // Differs from the fallback folder by the missing user number at the end, so the two never
    // coincide.
    const std::string homeless = temp + "/" + programName.toStdString();
    // Makes the other user's folder at the path (0755 unless given), with
    // their settings file in it.
    const auto othersFolder = [&] (const std::string& path, perms mode)
    {
        std::filesystem::create_directories (path);
        // Written while the folder still belongs to this process's user; ownership is given away
        // last, the file before the folder.
        writeOthersSettings (path + "/" + fileName);
        std::filesystem::permissions (path, mode);
        EXPECT_TRUE (giveToAnotherUser (path + "/" + fileName));
        EXPECT_TRUE (giveToAnotherUser (path));
    };
    const perms shared
        = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        // In the case with the link these two differ: the message names the link, while the
        // settings file lies in the link's target.
        std::string refused; // the folder named in the line
        std::string planted; // the other user's settings file
        bool withoutHome;
    };
    const Case cases[] = {
        { "the other user's folder", [&] { othersFolder (settingsFolder(), shared); }, settingsFolder(),
            settingsFolder() + "/" + fileName, false },
        { "the other user's link to their folder",
            [&]
            {
                othersFolder (temp + "/others-settings", shared);
                std::filesystem::create_directories (std::filesystem::path (settingsFolder()).parent_path());
                std::filesystem::create_directory_symlink (temp + "/others-settings", settingsFolder());
                EXPECT_TRUE (giveToAnotherUser (settingsFolder()));
            },
            settingsFolder(), temp + "/others-settings/" + fileName, false },
        { "a 0777 folder of the other user", [&] { othersFolder (settingsFolder(), perms::all); }, settingsFolder(),
            settingsFolder() + "/" + fileName, false },
        { "no home, and the folder in the temporary files the other user's", [&] { othersFolder (homeless, shared); },
            homeless, homeless + "/" + fileName, true },
    };
    // One complete run, ended by the close button so that everything is saved. Gives back whether
    // the input was muted and where the window stood.
    const auto runOnce = [&] (const Case& c)
    {
        std::unique_ptr<StandalonePluginWrapper> app (
            c.withoutHome ? new HomelessApplication (log) : new StandalonePluginWrapper (makeTestFactories (log)));
        app->initialise ({});
        EXPECT_NE (app->getMainWindow(), nullptr) << c.name;
        // Fatal assertions need a function without a result, so the missing window is recorded as
        // a failure above and the run ends with default values instead of a crash.
        if (app->getMainWindow() == nullptr)
            return std::pair<bool, juce::Point<int>> {};
        // Read before the close, because the window no longer exists after the shutdown.
        const std::pair<bool, juce::Point<int>> seen { app->getMainWindow()->getHolder()->isInputMuted(),
            app->getMainWindow()->getPosition() };
        app->getMainWindow()->closeButtonPressed();
        EXPECT_TRUE (runUntilQuit (1000)) << c.name;
        app->shutdown();
        return seen;
    };
    for (const Case& c : cases)
    {
        restartJuce();
        SetUp();
        for (const auto& folder : { fallback, homeless, temp + "/others-settings" })
            std::filesystem::remove_all (folder);
        c.prepare();
        const juce::String planted = juce::File (c.planted).loadFileAsString();
        // Both are reset for the case but not between its two runs, so the count at the end covers
        // the pair.
        log.stateRestores = 0;
        log.restoredState.clear();

        ::testing::internal::CaptureStdout();
        const auto [muted, position] = runOnce (c);
        EXPECT_EQ (programLines (::testing::internal::GetCapturedStdout()).joinIntoString ("\n"),
            programName + ": \"" + c.refused + "\" is not this user's own folder: using \"" + fallback
                + "\" for the settings and the lock instead.")
            << c.name;
        // Nothing of the other user's was read...
        EXPECT_TRUE (muted) << c.name;
        EXPECT_NE (position, juce::Point<int> (37, 41)) << c.name;
        // The other user's file holds a state, so a count of 0 shows that it never reached the
        // processor.
        EXPECT_EQ (log.stateRestores.load(), 0) << c.name;
        // ... or written.
        EXPECT_EQ (juce::File (c.planted).loadFileAsString(), planted) << c.name;
        struct stat status
        {
        };
        EXPECT_EQ (::lstat (c.planted.c_str(), &status), 0) << c.name;
        EXPECT_EQ (status.st_uid, 65534u) << c.name;
        // The settings are where the lock is, the user's alone, and the next
        // start reads them there.
        const std::string own = fallback + "/" + fileName;
        EXPECT_EQ (keysOf (own),
            (std::set<juce::String> { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" }))
            << c.name;
        // The fallback folder lies in a place that all users can enter, so the file itself is
        // closed to them too.
        EXPECT_EQ (modeOf (own), 0600u) << c.name;
        restartJuce();
        ::testing::internal::CaptureStdout();
        // A new run with nothing changed on disk. The output is captured only to keep the repeated
        // message out of the test's own, and is thrown away.
        const auto [mutedAgain, positionAgain] = runOnce (c);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ (positionAgain, position) << c.name;
        // One restore over both runs: none in the first, one in the second, and what was restored
        // is the state that the test processor had saved.
        EXPECT_EQ (log.stateRestores.load(), 1) << c.name;
        EXPECT_EQ (log.restoredState, FerroxTest::smallStateChunk()) << c.name;
        EXPECT_EQ (juce::File (c.planted).loadFileAsString(), planted) << c.name;
    }
    for (const auto& folder : { fallback, homeless, temp + "/others-settings" })
        std::filesystem::remove_all (folder);
}

// Here the folder is the user's own and only the file in it is not acceptable. The program starts
// with defaults, says so in one line, and its next save puts a file of its own in the place.
TEST_F (StandaloneApplication, ASettingsFileThatIsNotTheUsersOwnIsNotReadAndTheNextSaveReplacesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second owner needs chown, which needs root";

    const std::string temp = std::getenv ("FERROX_TEMP_DIR");
    const std::string own = settingsFolder() + "/" + programName.toStdString() + ".settings";
    const std::string elsewhere = temp + "/others.settings";
    struct Case
    {
        const char* name;
        std::function<void()> plant;
    };
    // The link case is refused because of the file it leads to, although the link itself is the
    // user's. The pipe is there because an ordinary open for reading waits until somebody writes:
    // a start that opened it without looking would hang.
    const Case cases[] = {
        { "another user's file in the user's folder",
            [&]
            {
                writeOthersSettings (own);
                EXPECT_TRUE (giveToAnotherUser (own));
            } },
        { "the user's link to another user's file",
            [&]
            {
                writeOthersSettings (elsewhere);
                EXPECT_TRUE (giveToAnotherUser (elsewhere));
                std::filesystem::create_symlink (elsewhere, own);
            } },
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (own.c_str(), 0600), 0); } },
    };
    for (const Case& c : cases)
    {
        restartJuce();
        SetUp();
        std::filesystem::remove (elsewhere);
        std::filesystem::create_directories (settingsFolder());
        c.plant();
        // Only the link case has a file there. In the others this is the text of a missing file,
        // empty before and after, and the comparison at the end holds trivially.
        const juce::String othersBefore = juce::File (elsewhere).loadFileAsString();
        log.stateRestores = 0;

        ::testing::internal::CaptureStdout();
        std::unique_ptr<StandalonePluginWrapper> app (new StandalonePluginWrapper (makeTestFactories (log)));
        app->initialise ({});
        ASSERT_NE (app->getMainWindow(), nullptr) << c.name;
        const bool muted = app->getMainWindow()->getHolder()->isInputMuted();
        const auto position = app->getMainWindow()->getPosition();
        app->getMainWindow()->closeButtonPressed();
        EXPECT_TRUE (runUntilQuit (1000)) << c.name;
        app->shutdown();
        // Destroyed before the output is collected, so lines printed at the very end are compared
        // too.
        app.reset();
        EXPECT_EQ (programLines (::testing::internal::GetCapturedStdout()).joinIntoString ("\n"),
            programName + ": \"" + own
                + "\" is not this user's own file: starting without its settings, which the next save replaces.")
            << c.name;
        EXPECT_TRUE (muted) << c.name;
        EXPECT_NE (position, juce::Point<int> (37, 41)) << c.name;
        EXPECT_EQ (log.stateRestores.load(), 0) << c.name;
        // The user's own file in its place; the other user's file untouched.
        struct stat status
        {
        };
        // lstat sees a link or a pipe as such. A regular file owned by the user therefore shows
        // that the save replaced the entry, and did not write through the link into the other
        // user's file.
        ASSERT_EQ (::lstat (own.c_str(), &status), 0) << c.name;
        EXPECT_TRUE (S_ISREG (status.st_mode) && status.st_uid == ::getuid()) << c.name;
        EXPECT_EQ (modeOf (own), 0600u) << c.name;
        EXPECT_TRUE (keysOf (own).count ("filterState") == 1) << c.name;
        EXPECT_EQ (juce::File (elsewhere).loadFileAsString(), othersBefore) << c.name;
    }
    std::filesystem::remove (elsewhere);
}

namespace
{
/** A small file system of its own on the folder, mounted in a mount
    namespace of the calling thread's own, which nothing else sees and which
    ends with the process. */
class ScopedSmallFolder
{
public:
    // Whether the mount worked has to be asked through isMounted; without it the folder is an
    // ordinary one, and filling it would fill the real disk.
    explicit ScopedSmallFolder (std::string path) : folder (std::move (path))
    {
        std::filesystem::create_directories (folder);
        // Static, so the process leaves the common mount namespace once and all later objects
        // share the result. The private flag, set from the root downwards, keeps the mounts made
        // here from spreading back to the rest of the system.
        static const bool ownNamespace
            = ::unshare (CLONE_NEWNS) == 0 && ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        mounted = ownNamespace && ::mount ("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
    }
    ~ScopedSmallFolder()
    {
        // Detached lazily, so the mount disappears from the folder even if something in it is
        // still open.
        if (mounted)
            ::umount2 (folder.c_str(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }

    /** Fills it to the last byte. */
    void fill() const
    {
        const int fd = ::open ((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::vector<char> block (4096, 'x');
        // Whole blocks first, until one fails, then single bytes for whatever is left of the last
        // one. Both loops end when write returns an error, which for a full file system is the
        // expected one.
        while (::write (fd, block.data(), block.size()) > 0)
        {
        }
        while (::write (fd, block.data(), 1) > 0)
        {
        }
        ::close (fd);
    }

    void makeReadOnly() const
    {
        // Remounting as read-only fails while a file is open for writing, so writers have to be
        // finished by now. What is already in the folder stays readable.
        EXPECT_EQ (::mount (nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }

private:
    std::string folder;
    bool mounted = false;
};

juce::AlertWindow* findAlert (const juce::String& title)
{
    // Only the modal component in front is looked at, so an alert that lies beneath another is not
    // found.
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    return alert != nullptr && alert->getName() == title ? alert : nullptr;
}

// Looks at the direct children only. The click is posted, not carried out, so the caller has to
// run the message loop before its effect can be seen.
void press (juce::AlertWindow& alert, const juce::String& buttonText)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            return;
        }
    // Reached only if no button had the text. The failure is recorded and the test goes on, so
    // that it can still shut the application down.
    ADD_FAILURE() << "no button " << buttonText;
}
} // namespace

TEST_F (StandaloneApplication, AFailedSaveOfTheSettingsIsSaidOnceWithItsReasonAndLeavesTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full or read-only folder of the user's own needs a mount, which needs root";

    const std::string file = settingsFolder() + "/" + programName.toStdString() + ".settings";
    // With a window the user can be asked: cancel keeps the program running and a further close
    // ends it, quit ends it directly. A signal leaves nobody to ask, so only the printed line
    // remains.
    enum class Quit
    {
        windowThenCancelThenWindow,
        windowThenQuit,
        signal
    };
    struct Case
    {
        const char* name;
        bool full;
        const char* reason;
        Quit quit;
    };
    const Case cases[] = {
        { "a full folder", true, "No space left on device", Quit::windowThenCancelThenWindow },
        { "a read-only folder", false, "Read-only file system", Quit::windowThenQuit },
        { "a read-only folder, SIGTERM", false, "Read-only file system", Quit::signal },
    };
    for (const Case& c : cases)
    {
        restartJuce();
        SetUp();
        std::filesystem::remove_all (fallbackFolder());
        // Declared before the application, so the small file system stays mounted until after the
        // application has been destroyed.
        const ScopedSmallFolder folder (settingsFolder());
        if (!folder.isMounted())
            GTEST_SKIP() << "no mount namespace of the test's own";
        {
            juce::PropertiesFile old (juce::File (file), {});
            // These settings have to be saved while there is still room. Unmuted differs from the
            // default, which later shows that the old file was read.
            old.setValue ("shouldMuteInput", false);
            old.setValue ("filterState", juce::MemoryBlock ("earlier", 7).toBase64Encoding());
            ASSERT_TRUE (old.save());
        }
        const juce::String before = juce::File (file).loadFileAsString();
        if (c.full)
            folder.fill();
        else
            folder.makeReadOnly();

        // A set of pointers, because the same alert is seen in many slices and should count once.
        std::set<juce::AlertWindow*> alerts;
        ::testing::internal::CaptureStdout();
        const auto dispatchSeeingAlerts = [&] (int milliseconds)
        {
            // For 100 ms these are 20 slices of 5 ms, with a look for the alert after each, so one
            // that appears only briefly is caught as well.
            for (int i = 0; i < milliseconds / 5; ++i)
            {
                dispatch (5);
                if (auto* alert = findAlert ("Settings not saved"))
                    alerts.insert (alert);
            }
        };
        // Runs once. It is a loop so that break can leave it when there is no window, and the
        // captured output is still collected below.
        for (bool once = true; once; once = false)
        {
            StandalonePluginWrapper app (makeTestFactories (log));
            app.initialise ({});
            EXPECT_NE (app.getMainWindow(), nullptr) << c.name;
            if (app.getMainWindow() == nullptr)
                break;
            EXPECT_FALSE (app.getMainWindow()->getHolder()->isInputMuted()) << c.name; // the old file was read
            if (c.quit == Quit::signal)
                std::raise (SIGTERM);
            else
                app.getMainWindow()->closeButtonPressed();
            dispatchSeeingAlerts (100);
            if (c.quit != Quit::signal)
            {
                // Said in the window before it goes: the program waits.
                auto* alert = findAlert ("Settings not saved");
                EXPECT_NE (alert, nullptr) << c.name;
                // The quit has to wait for the answer: if the loop had been told to stop, the
                // alert would vanish before anyone could read it.
                EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << c.name;
                if (alert != nullptr)
                {
                    EXPECT_TRUE (alert->getDescription().contains (juce::String (c.reason))) << alert->getDescription();
                    EXPECT_TRUE (alert->getDescription().contains (juce::String (file))) << alert->getDescription();
                    FerroxGuiTest::saveScreenshot (*app.getMainWindow(), "standalone-settings-not-saved", 1.0f);
                    press (*alert, c.quit == Quit::windowThenQuit ? "Quit" : "Cancel");
                }
                // Lets the posted click be carried out, and goes on collecting in case a second
                // alert follows it.
                dispatchSeeingAlerts (100);
                if (c.quit == Quit::windowThenCancelThenWindow)
                {
                    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << c.name;
                    EXPECT_NE (app.getMainWindow(), nullptr) << c.name;
                    // Said once: the next close quits.
                    app.getMainWindow()->closeButtonPressed();
                    // The save fails again on this second close, but the user already knows, so no
                    // new alert appears and the quit goes through.
                    dispatchSeeingAlerts (100);
                }
            }
            EXPECT_TRUE (runUntilQuit (1000)) << c.name;
            app.shutdown();
        }
        juce::StringArray lines;
        for (const juce::String& line :
            juce::StringArray::fromLines (juce::String (::testing::internal::GetCapturedStdout())))
            if (line.contains ("could not be saved"))
                lines.add (line);
        // One line, even in the case where closing the window twice makes for more than one failed
        // save.
        EXPECT_EQ (lines.size(), 1) << c.name << ": " << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[0],
            "[WARN ] The settings could not be saved to \"" + juce::String (file) + "\" (" + c.reason
                + "): the sound and audio setup of this session will not be there at the next start")
            << c.name;
        // The count covers the whole case, so with the cancelled quit it also shows that the
        // second close didn't ask again.
        EXPECT_EQ (alerts.size(), c.quit == Quit::signal ? 0u : 1u) << c.name;
        // A failed save must not cost the earlier settings: a file truncated before the write
        // failed would show up here as empty or cut short.
        EXPECT_EQ (juce::File (file).loadFileAsString(), before) << c.name;
    }
    std::filesystem::remove_all (fallbackFolder());
}

TEST_F (StandaloneApplication, ASecondStartOfTheSameUserSaysSoAndEndsWithoutAWindow)
{
    // The running start in a desktop session, the second from a shell
    // without its runtime folder.
    const auto running = Ferrox::juce_ext::InstancePlace::find (juce::String (settingsFolder()), programName);
    // This lock plays the first instance and is held until the test ends, since the object is a
    // local of the test body.
    ASSERT_NE (running.lock, nullptr);
    ASSERT_EQ (running.lock->getState(), Ferrox::juce_ext::InstanceLock::State::taken);
    const ScopedRuntimeVariable shell (std::nullopt);

    ::testing::internal::CaptureStdout();
    {
        StandalonePluginWrapper app (makeTestFactories (log));
        app.initialise ({});
        EXPECT_EQ (app.getMainWindow(), nullptr);
        // Already sent when initialise returns, without any run of the message loop: the second
        // start decides before it makes a window.
        EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        EXPECT_EQ (app.getApplicationReturnValue(), 0);
        // Has to work without a window too, since the system calls it after every initialise.
        app.shutdown();
    }
    EXPECT_EQ (programLines (::testing::internal::GetCapturedStdout()).joinIntoString ("\n"),
        programName + " is already running.");
    // The two counts are added so that one check covers both: no block was processed and no state
    // was restored.
    EXPECT_EQ (log.blocks.load() + log.stateRestores.load(), 0); // no processor was made
}
