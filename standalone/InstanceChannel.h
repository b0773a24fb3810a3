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
    /** Listens at the path; a socket left there by an earlier run of the
        same user is replaced, anything else is left alone (and nothing
        listens: getProblem says why). */
    InstanceChannel (const juce::String& path, std::function<void()> onAnotherStart);
    ~InstanceChannel();

    InstanceChannel (const InstanceChannel&) = delete;
    InstanceChannel& operator= (const InstanceChannel&) = delete;

    bool isListening() const noexcept { return socket >= 0; }
    /** One line on why nothing listens, else empty. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** Tells the program listening at the path that it was started again;
        true when a listener of the same user took the call. */
    static bool notifyRunningInstance (const juce::String& path);

private:
    void acceptConnections();

    juce::String path;
    std::function<void()> onAnotherStart;
    juce::String problem;
    int socket = -1;
};

} // namespace Ferrox::juce_ext
