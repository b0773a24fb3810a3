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

/** Whether the path is a folder (not a link to one) of this user's that
    nobody else may write. */
bool isPrivateFolder (const juce::String& path)
{
    struct stat status
    {
    };
    return ::lstat (path.toRawUTF8(), &status) == 0 && S_ISDIR (status.st_mode) && status.st_uid == ::getuid()
        && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/** <temporary files>/<name>.<uid>, made if missing; its problem otherwise. */
RuntimeFolder findFallbackFolder (const juce::String& applicationName)
{
    const juce::String temp (Platform::getSpecialFolderPath (Platform::SpecialFolder::temp));
    const juce::String path = (temp.isNotEmpty() ? temp : juce::String ("/tmp")).trimCharactersAtEnd ("/") + "/"
        + applicationName + "." + juce::String (static_cast<juce::int64> (::getuid()));

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return { {}, quoted (path) + " could not be made (" + describeError (errno) + ")" };

    struct stat status
    {
    };
    if (::lstat (path.toRawUTF8(), &status) != 0)
        return { {}, quoted (path) + " could not be read (" + describeError (errno) + ")" };
    if (!S_ISDIR (status.st_mode) || status.st_uid != ::getuid())
        return { {}, quoted (path) + " is not this user's own folder" };
    // Ours, but perhaps opened up since: private again.
    if ((status.st_mode & 077) != 0 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return { {}, quoted (path) + " could not be made private (" + describeError (errno) + ")" };
    return { path, {} };
}
} // namespace

RuntimeFolder RuntimeFolder::find (const juce::String& applicationName)
{
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    const juce::String xdg = runtime != nullptr ? juce::String::fromUTF8 (runtime) : juce::String();
    // XDG asks for an absolute path; anything else counts as unset.
    if (xdg.startsWithChar ('/'))
    {
        if (isPrivateFolder (xdg))
            return { xdg, {} };
        RuntimeFolder fallback = findFallbackFolder (applicationName);
        const juce::String instead
            = fallback.path.isNotEmpty() ? "using " + quoted (fallback.path) + " instead" : fallback.problem;
        return { fallback.path,
            "XDG_RUNTIME_DIR " + quoted (xdg) + " is not a private folder of this user's: " + instead };
    }
    return findFallbackFolder (applicationName);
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
