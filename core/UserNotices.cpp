/*
 * Queues messages for the user until take hands them over, dropping repeats by key. report queues
 * a new message and logs it at once; its key stays remembered after take, so the same key is
 * refused until clear forgets it. The lists and the pending flag change together under lock.
 */
#include "core/UserNotices.h"

#include "core/ConsoleOutputStream.h"
#include "core/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace Ferrox
{

bool UserNotices::report (const String& key, const String& message)
{
    {
        const std::lock_guard<CriticalSection> guard (lock);
        // A null String equals nothing, so a notice with a null key is never found here and is
        // accepted again.
        if (std::find (reportedKeys.begin(), reportedKeys.end(), key) != reportedKeys.end())
            return false;
        reportedKeys.push_back (key);
        waiting.push_back ({ key, message });
        pending.store (true, std::memory_order_release);
    }
    // Logging after the lock is released keeps slow console output from holding up other callers.
    log (message);
    return true;
}

void UserNotices::clear (const String& key)
{
    const std::lock_guard<CriticalSection> guard (lock);
    reportedKeys.erase (std::remove (reportedKeys.begin(), reportedKeys.end(), key), reportedKeys.end());
    // A message that was not yet taken is withdrawn along with its key.
    waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [&key] (const Notice& n) { return n.key == key; }),
        waiting.end());
    pending.store (!waiting.empty(), std::memory_order_release);
}

std::vector<String> UserNotices::take()
{
    const std::lock_guard<CriticalSection> guard (lock);
    pending.store (false, std::memory_order_release);
    std::vector<String> messages;
    for (auto& notice : waiting)
        messages.push_back (notice.message);
    waiting.clear();
    return messages;
}

void UserNotices::moveTo (UserNotices& other)
{
    if (&other == this)
        return;
    std::vector<String> keys;
    std::vector<Notice> notices;
    {
        const std::lock_guard<CriticalSection> guard (lock);
        keys.swap (reportedKeys);
        notices.swap (waiting);
        pending.store (false, std::memory_order_release);
    }
    // This object's lock is already released here, so two objects moved into each other at the
    // same time cannot deadlock.
    const std::lock_guard<CriticalSection> guard (other.lock);
    for (auto& key : keys)
        if (std::find (other.reportedKeys.begin(), other.reportedKeys.end(), key) == other.reportedKeys.end())
            other.reportedKeys.push_back (key);
    // Messages move even when the other side already knew their key; just the key list is kept
    // free of repeats.
    for (auto& notice : notices)
        other.waiting.push_back (std::move (notice));
    other.pending.store (!other.waiting.empty(), std::memory_order_release);
}

void UserNotices::log (const String& message)
{
    std::string line = message.toStdString();
    // Line feeds become spaces so that they do not split the message over several log lines.
    std::replace (line.begin(), line.end(), '\n', ' ');
    ConsoleLogger::getInstance().log (Logger::error, String (line));
    // Said before anything else can happen to the process.
    ConsoleOutputStream::getInstance().flush();
}

} // namespace Ferrox
