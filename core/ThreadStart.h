#pragma once

#include <exception>
#include <thread>
#include <utility>

namespace Ferrox
{

/** Logs, as one error line, that the thread named by what could not start
    and what is done without it: "No thread: " + what + " could not start; "
    + instead. Never throws. */
void logThreadNotStarted (const char* what, const char* instead) noexcept;

/** Starts thread (which must hold none) on body. When no thread can be had
    (the process's or the user's limit of threads, or no memory for one's
    stack) it holds none, the failure is logged once with
    logThreadNotStarted unless log is false, and the answer is false: the
    caller does without it. Never throws. */
template <typename Body>
bool startThread (std::thread& thread, const char* what, const char* instead, Body&& body, bool log = true) noexcept
{
    try
    {
        thread = std::thread (std::forward<Body> (body));
        return true;
    }
    catch (const std::exception&)
    {
        if (log)
            logThreadNotStarted (what, instead);
        return false;
    }
}

} // namespace Ferrox
