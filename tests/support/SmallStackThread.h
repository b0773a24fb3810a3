#pragma once

#include <cstddef>
#include <functional>
#include <pthread.h>

namespace FerroxTest
{

/** Runs the job on a new thread whose stack holds stackBytes, as hosts give
    their worker threads, and waits for it. False when no such thread could
    be started. Overrunning the stack crashes the test program. */
inline bool runWithStackSize (std::size_t stackBytes, const std::function<void()>& job)
{
    pthread_attr_t attributes;
    if (::pthread_attr_init (&attributes) != 0)
        return false;
    const bool sized = ::pthread_attr_setstacksize (&attributes, stackBytes) == 0;
    pthread_t thread;
    const bool started = sized
        && ::pthread_create (
               &thread, &attributes,
               [] (void* argument) -> void*
               {
                   (*static_cast<const std::function<void()>*> (argument))();
                   return nullptr;
               },
               const_cast<std::function<void()>*> (&job))
            == 0;
    ::pthread_attr_destroy (&attributes);
    if (started)
        ::pthread_join (thread, nullptr);
    return started;
}

} // namespace FerroxTest
