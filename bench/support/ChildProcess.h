#pragma once

#include <cstddef>
#include <sys/wait.h>
#include <unistd.h>

namespace FerroxBench
{

/** Reads exactly size bytes from the pipe; false at its end. */
inline bool readAll (int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*> (data);
    while (size > 0)
    {
        const auto n = ::read (fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t> (n);
    }
    return true;
}

/** Runs work in a child process and returns the double it writes back, or
    -1 when the child gives none. */
template <typename Work> double inChildProcess (Work&& work)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return -1.0;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (fds[0]);
        const double value = work();
        const bool written = ::write (fds[1], &value, sizeof value) == static_cast<ssize_t> (sizeof value);
        ::_exit (written ? 0 : 1);
    }
    ::close (fds[1]);
    double value = -1.0;
    if (child < 0 || !readAll (fds[0], &value, sizeof value))
        value = -1.0;
    ::close (fds[0]);
    int status = 0;
    if (child > 0)
        ::waitpid (child, &status, 0);
    return value;
}

} // namespace FerroxBench
