#pragma once

#include <functional>
#include <juce_core/juce_core.h>

namespace Ferrox::juce_ext
{

/** How a later start of the program reaches the running one (JUCE's own
    hand-over is not there on Linux): the running program listens on a Unix
    socket, and a later start of the same user connects to it. A connection
    carries nothing; each one from a process of the same user (the peer's
    credentials are checked, the socket is the user's alone) calls the
    function on the message thread. Built and destroyed on the message
    thread, whose event loop watches the socket. */
class InstanceChannel
{
public:
    /** Listens at the path; a file left there by an earlier run of the same
        user is replaced, anyone else's is left alone (and nothing listens). */
    InstanceChannel (const juce::String& path, std::function<void()> onAnotherStart);
    ~InstanceChannel();

    InstanceChannel (const InstanceChannel&) = delete;
    InstanceChannel& operator= (const InstanceChannel&) = delete;

    bool isListening() const noexcept { return socket >= 0; }

    /** Tells the program listening at the path that it was started again;
        true when a listener of the same user took the call. */
    static bool notifyRunningInstance (const juce::String& path);

    /** The socket of the program of that name for the current user, beside
        JUCE's single-instance lock (/var/tmp, else /tmp), so that the two
        share their reach. */
    static juce::String getDefaultPath (const juce::String& applicationName);

private:
    void acceptConnections();

    juce::String path;
    std::function<void()> onAnotherStart;
    int socket = -1;
};

} // namespace Ferrox::juce_ext
