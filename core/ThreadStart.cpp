#include "core/ThreadStart.h"

#include "core/Logger.h"

namespace Ferrox
{

void logThreadNotStarted (const char* what, const char* instead) noexcept
{
    try
    {
        logError ("No thread: ", String (what) + String (" could not start; ") + String (instead), "");
    }
    catch (...)
    {
        // Nothing more can be said without memory.
    }
}

} // namespace Ferrox
