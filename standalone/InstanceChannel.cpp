#include "standalone/InstanceChannel.h"

#include <cerrno>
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
/** A socket's address for a path. A path longer than an address holds is
    reached through its folder, held open: /proc/self/fd/<folder>/<name>. */
class SocketAddress
{
public:
    explicit SocketAddress (const juce::String& path)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        if (path.isEmpty() || fits (path))
        {
            valid = path.isNotEmpty() && copy (path);
            return;
        }
        const juce::File file (path);
        folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        valid = folder >= 0 && copy ("/proc/self/fd/" + juce::String (folder) + "/" + file.getFileName());
    }
    ~SocketAddress()
    {
        if (folder >= 0)
            ::close (folder);
    }
    SocketAddress (const SocketAddress&) = delete;
    SocketAddress& operator= (const SocketAddress&) = delete;

    bool isValid() const noexcept { return valid; }
    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*> (&address); }
    socklen_t size() const noexcept { return sizeof (address); }

private:
    bool fits (const juce::String& text) const { return std::strlen (text.toRawUTF8()) < sizeof (address.sun_path); }
    bool copy (const juce::String& text)
    {
        if (!fits (text))
            return false;
        std::memcpy (address.sun_path, text.toRawUTF8(), std::strlen (text.toRawUTF8()));
        return true;
    }

    sockaddr_un address;
    int folder = -1;
    bool valid = false;
};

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
    const juce::String named = "\"" + path + "\"";
    const char* const file = path.toRawUTF8();
    const SocketAddress address (path);
    if (!address.isValid())
    {
        problem = named + " cannot be a socket's name";
        return;
    }

    // Only a socket of our own is taken for a leftover: the caller holds the
    // single-instance lock, so nothing of ours listens there any more.
    struct stat existing
    {
    };
    if (::lstat (file, &existing) == 0)
    {
        if (!S_ISSOCK (existing.st_mode) || existing.st_uid != ::getuid())
        {
            problem = named + " is not this user's own socket";
            return;
        }
        ::unlink (file);
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        problem = named + ": no socket (" + juce::String (std::strerror (errno)) + ")";
        return;
    }
    // Others may not connect; a connection in the moment before the mode is
    // set still fails the credentials check.
    const bool bound = ::bind (fd, address.get(), address.size()) == 0;
    if (!bound || ::chmod (file, 0600) != 0 || ::listen (fd, 8) != 0)
    {
        problem = named + " could not be listened on (" + juce::String (std::strerror (errno)) + ")";
        if (bound)
            ::unlink (file);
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
    ::unlink (path.toRawUTF8());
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
    const SocketAddress address (path);
    if (!address.isValid())
        return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A listener of another user may hold the name; it is not told anything.
    const bool told = ::connect (fd, address.get(), address.size()) == 0 && peerIsThisUser (fd);
    ::close (fd);
    return told;
}

} // namespace Ferrox::juce_ext
