/*
 * Turns errno values into the system's text and into Results.
 */
#include "core/platform/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Ferrox::Platform
{

std::string getErrorText (int errorNumber)
{
    char buffer[256] = {};
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = ::strerror_r (errorNumber, buffer, sizeof (buffer));
    // Copied into a string because the text may lie in the local buffer.
    return text != nullptr ? std::string (text) : std::string();
#else
    if (::strerror_r (errorNumber, buffer, sizeof (buffer)) != 0)
        std::snprintf (buffer, sizeof (buffer), "Unknown error %d", errorNumber);
    return std::string (buffer);
#endif
}

Result resultFromErrno (int errorNumber)
{
    if (errorNumber == 0)
        return Result::success();
    return Result::failure (String (getErrorText (errorNumber)));
}

Result resultFromLastError()
{
    // Has to come right after the failed call, since other library calls may overwrite errno.
    return resultFromErrno (errno);
}

} // namespace Ferrox::Platform
