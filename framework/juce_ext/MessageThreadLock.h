#pragma once

#include <juce_events/juce_events.h>

namespace Ferrox::juce_ext
{

/** Holds JUCE's message thread still while a host calls in on another
    thread. A plug-in's message loop may run on a thread of its own (a Linux
    VST3 before an editor brings the host's run loop) while the host builds
    the plug-in and moves its state on its own thread; the programs, the
    modules and their panels belong to the message thread, whose timers and
    asynchronous updates must not run meanwhile (a component's value source
    destroyed here while that thread delivers its update ends the process).
    Nothing happens on the message thread, under a lock already held, or
    without a message manager. What the message thread touches of the lock
    lives on the heap until it is done with it, never on this thread's
    stack: the lock may end, and its thread's frame go, while the message
    thread is still waking it. */
class MessageThreadLock
{
public:
    /** Waits until the message thread is held. */
    MessageThreadLock();

    /** Waits as above, but gives up once the thread is asked to stop (null:
        never); lockWasGained() says which. */
    explicit MessageThreadLock (juce::Thread* threadToCheck);

    ~MessageThreadLock();

    MessageThreadLock (const MessageThreadLock&) = delete;
    MessageThreadLock& operator= (const MessageThreadLock&) = delete;

    /** False only when the thread to check was asked to stop first. */
    bool lockWasGained() const noexcept { return gained; }

    /** A plug-in's own message thread sleeps 1 ms at a time whenever it has
        nothing to do, so that a lock waits up to that long for it. From now
        until the next lock here is had (for 20 ms at most), it waits in
        slices of 0.1 ms where that lock wakes it at once; its other messages
        are dispatched sooner than before. For whoever is about to lock. Any
        thread. */
    static void keepMessageThreadResponsive();

    /** Whether a message keeping it responsive is still queued (tests). */
    static bool isMessageThreadKeptResponsive();

private:
    class Hold;

    juce::ReferenceCountedObjectPtr<Hold> hold;
    bool gained = true;
};

} // namespace Ferrox::juce_ext
