#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace Ferrox::juce_ext
{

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

/** Where this user's one running start holds its lock, and listens on its
    socket: the first of the user's places where the lock can be taken,
    whatever the environment (XDG_RUNTIME_DIR differs between a desktop
    session and an ssh or su shell, and plays no part). First the folder of
    the settings that the lock protects (made with mode 0700 when missing,
    others' write access taken away; a link to it is followed when it is the
    user's own); else "<temporary files>/<application name>.<uid>" (made with
    mode 0700, made private again when it is the user's; no link followed),
    and when another user took that name, the same name with "-1" to "-9".
    Every start of the user walks the same places in the same order, an
    existing one of the user's before a new one, and so meets a running
    start at its place. */
struct InstancePlace
{
    static constexpr int fallbackAlternatives = 9;

    /** The folder of the lock and the socket; empty when no place could be
        used. */
    juce::String folder;
    /** The folder of the settings file: the settings folder when it is the
        user's own (though its lock may have gone elsewhere), else the
        folder of the lock; empty when neither could be used (the settings
        are then not kept). */
    juce::String settingsFolder;
    /** Taken, or held by another start; null when no place could be used. */
    std::unique_ptr<InstanceLock> lock;
    /** One line for each place passed over whose files are not as they
        should be (the settings folder, the first fallback folder), saying
        where the lock went instead, and for a refused settings folder where
        the settings went. */
    juce::StringArray problems;

    static InstancePlace find (const juce::String& settingsFolder, const juce::String& applicationName);
};

} // namespace Ferrox::juce_ext
