#pragma once

#include <csignal>
#include <sys/resource.h>

namespace FerroxTest
{
/** While alive, the process can write no byte to a regular file (writes
    fail with EFBIG instead of raising SIGXFSZ): code that spills to a
    temporary file fails, code that works in memory does not. */
class NoFileWrites
{
public:
    NoFileWrites()
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit none = previous;
        none.rlim_cur = 0;
        ::setrlimit (RLIMIT_FSIZE, &none);
    }

    ~NoFileWrites()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    NoFileWrites (const NoFileWrites&) = delete;
    NoFileWrites& operator= (const NoFileWrites&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace FerroxTest
