#pragma once

#include <cstddef>
#include <functional>
#include <pthread.h>

namespace FerroxTest
{

/** How much more stack a frame takes under AddressSanitizer, whose redzones
    grow every frame (clang's unoptimised frames the most): the sizes the
    tests name are those of real threads running optimised code. */
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t sanitizedStackFactor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t sanitizedStackFactor = 4;
#else
constexpr std::size_t sanitizedStackFactor = 1;
#endif
#else
constexpr std::size_t sanitizedStackFactor = 1;
#endif

/** Runs the job on a new thread whose stack holds stackBytes (times the
    factor above), as hosts give their worker threads, and waits for it.
    False when no such thread could be started. Overrunning the stack
    crashes the test program. */
inline bool runWithStackSize (std::size_t stackBytes, const std::function<void()>& job)
{
    stackBytes *= sanitizedStackFactor;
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
