#include "standalone/InstanceLock.h"

#include "core/platform/SpecialFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Ferrox::juce_ext
{

namespace
{
juce::String quoted (const juce::String& path)
{
    return "\"" + path + "\"";
}

juce::String describeError (int error)
{
    return juce::String (std::strerror (error));
}

/** Empty when the path is a folder of this user's that nobody else may
    write, made with mode 0700 when missing and with the permission bits
    given cleared when any is set; why not, otherwise. A link in its place
    is followed only when that is allowed and the link is the user's own. */
juce::String prepareFolder (const juce::String& path, mode_t clearedBits, bool followOwnLink)
{
    const char* const name = path.toRawUTF8();
    if (::mkdir (name, 0700) != 0 && errno != EEXIST)
        return quoted (path) + " could not be made (" + describeError (errno) + ")";

    struct stat status
    {
    };
    if (::lstat (name, &status) != 0
        || (S_ISLNK (status.st_mode) && followOwnLink && status.st_uid == ::getuid() && ::stat (name, &status) != 0))
        return quoted (path) + " could not be read (" + describeError (errno) + ")";
    if (!S_ISDIR (status.st_mode) || status.st_uid != ::getuid())
        return quoted (path) + " is not this user's own folder";
    // Ours, but perhaps opened up since: private again.
    if ((status.st_mode & clearedBits) != 0 && ::chmod (name, (status.st_mode & 07777) & ~clearedBits) != 0)
        return quoted (path) + " could not be made private (" + describeError (errno) + ")";
    return {};
}

bool exists (const juce::String& path)
{
    struct stat status
    {
    };
    return ::lstat (path.toRawUTF8(), &status) == 0;
}
} // namespace

InstancePlace InstancePlace::find (const juce::String& settingsFolder, const juce::String& applicationName)
{
    InstancePlace place;
    // Each problem, and whether it is the settings folder's own.
    juce::StringArray passedOver;
    juce::String refusedSettingsFolder;
    // True once the place is found: its lock taken, or held by another start.
    const auto take = [&] (const juce::String& folder, mode_t clearedBits, bool followOwnLink, bool report)
    {
        juce::String problem = prepareFolder (folder, clearedBits, followOwnLink);
        if (problem.isNotEmpty() && folder == settingsFolder)
            refusedSettingsFolder = problem;
        if (problem.isEmpty())
        {
            auto lock = std::make_unique<InstanceLock> (folder + "/" + applicationName + ".lock");
            if (lock->getState() != InstanceLock::State::unusable)
            {
                place.folder = folder;
                place.lock = std::move (lock);
                return true;
            }
            problem = lock->getProblem();
        }
        if (report)
            passedOver.addIfNotAlreadyThere (problem);
        return false;
    };

    bool found = false;
    if (settingsFolder.isNotEmpty())
    {
        // Its parent made as for the settings file.
        juce::File (settingsFolder).getParentDirectory().createDirectory();
        found = take (settingsFolder, 022, true, true);
    }

    const juce::String temp (Platform::getSpecialFolderPath (Platform::SpecialFolder::temp));
    const juce::String fallback = (temp.isNotEmpty() ? temp : juce::String ("/tmp")).trimCharactersAtEnd ("/") + "/"
        + applicationName + "." + juce::String (static_cast<juce::int64> (::getuid()));
    // First a folder of the user's that is there already (a running start
    // may hold it though the name before it has come free since), then the
    // first that can be made.
    for (const bool make : { false, true })
        for (int i = 0; !found && i <= fallbackAlternatives; ++i)
        {
            const juce::String folder = i == 0 ? fallback : fallback + "-" + juce::String (i);
            if (make || exists (folder))
                found = take (folder, 077, false, i == 0);
        }

    // The settings stay in a folder of the user's own, else go with the lock.
    const bool settingsMoved = settingsFolder.isNotEmpty() && refusedSettingsFolder.isNotEmpty();
    place.settingsFolder = settingsMoved ? place.folder : settingsFolder;
    for (const juce::String& problem : passedOver)
    {
        const bool withSettings = settingsMoved && problem == refusedSettingsFolder;
        if (found)
            place.problems.add (problem + ": using " + quoted (place.folder)
                + (withSettings ? " for the settings and the lock instead." : " instead."));
        else
            place.problems.add (problem
                + (withSettings ? ": starting without the check for a running instance and without saving the settings."
                                : ": starting without the check for a running instance."));
    }
    return place;
}

InstanceLock::InstanceLock (const juce::String& path)
{
    // No link is followed and nothing waits (a pipe opens at once).
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        problem = quoted (path)
            + (errno == ELOOP ? juce::String (" is a link, not this user's own file")
                              : " could not be opened (" + describeError (errno) + ")");
        return;
    }

    struct stat status
    {
    };
    if (::fstat (fd, &status) != 0 || !S_ISREG (status.st_mode) || status.st_uid != ::getuid())
    {
        problem = quoted (path) + " is not this user's own file";
        ::close (std::exchange (fd, -1));
        return;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
    {
        state = State::taken;
        return;
    }
    if (errno == EWOULDBLOCK)
        state = State::heldByAnotherStart;
    else
        problem = quoted (path) + " could not be locked (" + describeError (errno) + ")";
    ::close (std::exchange (fd, -1));
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}

} // namespace Ferrox::juce_ext
