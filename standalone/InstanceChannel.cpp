#include "standalone/InstanceChannel.h"

#include <cstring>
#include <fcntl.h>
#include <juce_events/juce_events.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Ferrox::juce_ext
{

namespace
{
bool makeAddress (const juce::String& path, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const char* text = path.toRawUTF8();
    const size_t length = std::strlen (text);
    if (length == 0 || length >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, text, length);
    return true;
}

bool peerIsThisUser (int socket)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    return ::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}
} // namespace

InstanceChannel::InstanceChannel (const juce::String& pathToUse, std::function<void()> function)
    : path (pathToUse), onAnotherStart (std::move (function))
{
    JUCE_ASSERT_MESSAGE_THREAD
    sockaddr_un address;
    if (!makeAddress (path, address))
        return;

    // Only a socket of our own is taken for a leftover: the caller holds the
    // single-instance lock, so nothing of ours listens there any more.
    struct stat existing
    {
    };
    if (::lstat (address.sun_path, &existing) == 0)
    {
        if (!S_ISSOCK (existing.st_mode) || existing.st_uid != ::getuid())
            return;
        ::unlink (address.sun_path);
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // Others may not connect; a connection in the moment before the mode is
    // set still fails the credentials check.
    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    if (!bound || ::chmod (address.sun_path, 0600) != 0 || ::listen (fd, 8) != 0)
    {
        if (bound)
            ::unlink (address.sun_path);
        ::close (fd);
        return;
    }
    socket = fd;
    juce::LinuxEventLoop::registerFdCallback (socket, [this] (int) { acceptConnections(); });
}

InstanceChannel::~InstanceChannel()
{
    if (socket < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (socket);
    ::close (socket);
    sockaddr_un address;
    if (makeAddress (path, address))
        ::unlink (address.sun_path);
}

void InstanceChannel::acceptConnections()
{
    bool started = false;
    for (;;)
    {
        const int connection = ::accept4 (socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            break;
        started = started || peerIsThisUser (connection);
        ::close (connection);
    }
    // Outside the event loop's descriptor dispatch, like any other message.
    if (started && onAnotherStart)
        juce::MessageManager::callAsync (onAnotherStart);
}

bool InstanceChannel::notifyRunningInstance (const juce::String& path)
{
    sockaddr_un address;
    if (!makeAddress (path, address))
        return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A listener of another user may hold the name; it is not told anything.
    const bool told
        = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 && peerIsThisUser (fd);
    ::close (fd);
    return told;
}

juce::String InstanceChannel::getDefaultPath (const juce::String& applicationName)
{
    juce::File folder ("/var/tmp");
    if (!folder.isDirectory())
        folder = juce::File ("/tmp");
    return folder.getChildFile (applicationName + "." + juce::String (static_cast<int> (::getuid())) + ".instance")
        .getFullPathName();
}

} // namespace Ferrox::juce_ext
