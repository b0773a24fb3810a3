#include "standalone/QuitSignalForwarder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <juce_events/juce_events.h>
#include <unistd.h>

namespace Ferrox::juce_ext
{

namespace
{
// The write end of the pipe of the live forwarder; the handler only writes to it.
std::atomic<int> signalPipe { -1 };
} // namespace

QuitSignalForwarder::QuitSignalForwarder()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    signalPipe.store (pipeEnds[1]);

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { drain(); });

    struct sigaction action
    {
    };
    action.sa_handler = &QuitSignalForwarder::handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, &previousTerminate);
    ::sigaction (SIGINT, &action, &previousInterrupt);
}

QuitSignalForwarder::~QuitSignalForwarder()
{
    if (pipeEnds[0] < 0)
        return;
    ::sigaction (SIGTERM, &previousTerminate, nullptr);
    ::sigaction (SIGINT, &previousInterrupt, nullptr);
    signalPipe.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void QuitSignalForwarder::handleSignal (int signalNumber)
{
    const int savedErrno = errno;
    const int fd = signalPipe.load();
    if (fd >= 0)
    {
        const char byte = static_cast<char> (signalNumber);
        [[maybe_unused]] const ssize_t written = ::write (fd, &byte, 1); // a full pipe has a request pending already
    }
    errno = savedErrno;
}

void QuitSignalForwarder::drain()
{
    char bytes[64];
    bool requested = false;
    while (::read (pipeEnds[0], bytes, sizeof (bytes)) > 0)
        requested = true;
    if (!requested)
        return;

    // Outside the event loop's descriptor dispatch: the quit handling may
    // run a modal loop.
    juce::MessageManager::callAsync (
        []
        {
            if (auto* application = juce::JUCEApplicationBase::getInstance())
                application->systemRequestedQuit();
        });
}

} // namespace Ferrox::juce_ext
