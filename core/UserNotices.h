#pragma once

#include "core/CriticalSection.h"
#include "core/String.h"

#include <atomic>
#include <vector>

namespace Ferrox
{

/** Failures that the user must be told of although no dialog waits for
    them: a file that could not be saved, a bank file that could not be read.
    Each is reported under a key (the file's path): the first report logs one
    error line and keeps the message for the window, which takes it when it
    shows it; later reports of the same key say nothing until the key is
    cleared (a save of that file that worked). Any thread but the audio
    thread: it logs, allocates and locks. */
class UserNotices
{
public:
    UserNotices() = default;
    UserNotices (const UserNotices&) = delete;
    UserNotices& operator= (const UserNotices&) = delete;

    /** True when the message was logged and kept; false while the key is
        still reported. */
    bool report (const String& key, const String& message);

    /** The key's failure is over: its message no longer waits, and its next
        report is said again. */
    void clear (const String& key);

    /** Messages wait for the window. */
    bool hasPending() const noexcept { return pending.load (std::memory_order_acquire); }

    /** The messages that wait, oldest first; they wait no more. */
    std::vector<String> take();

    /** Hands what waits, and the keys still reported, to another set of
        notices, saying nothing again. */
    void moveTo (UserNotices& other);

    /** One error line on the console, line feeds written as spaces. */
    static void log (const String& message);

private:
    struct Notice
    {
        String key;
        String message;
    };

    CriticalSection lock;
    std::vector<String> reportedKeys;
    std::vector<Notice> waiting;
    std::atomic<bool> pending { false };
};

} // namespace Ferrox
