#pragma once

#include <juce_core/juce_core.h>

namespace Ferrox::juce_ext
{

/** The user's own folder for the program's lock and socket, so that no
    other user's files can reach a start: $XDG_RUNTIME_DIR when it is a
    folder of the user's that nobody else may write, else
    "<temporary files>/<application name>.<uid>", made with mode 0700 (and
    made private again when it is the user's). */
struct RuntimeFolder
{
    /** Empty when no such folder could be had. */
    juce::String path;
    /** One line when something there is not the user's own, else empty. */
    juce::String problem;

    static RuntimeFolder find (const juce::String& applicationName);
};

/** The lock that lets one start of the program per user run: an exclusive
    flock on a file of the user's own, held from construction until
    destruction. The file is left in place. */
class InstanceLock
{
public:
    enum class State
    {
        /** This start holds the lock. */
        taken,
        /** Another start of the same user holds it. */
        heldByAnotherStart,
        /** The file is not the user's own or could not be used. */
        unusable
    };

    explicit InstanceLock (const juce::String& path);
    ~InstanceLock();

    InstanceLock (const InstanceLock&) = delete;
    InstanceLock& operator= (const InstanceLock&) = delete;

    State getState() const noexcept { return state; }
    /** One line on why the lock is unusable, else empty. */
    const juce::String& getProblem() const noexcept { return problem; }

private:
    int fd = -1;
    State state = State::unusable;
    juce::String problem;
};

} // namespace Ferrox::juce_ext
