#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FERROX_HEAP_OF_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define FERROX_HEAP_OF_SANITIZER 1
#endif
#endif

#if defined(FERROX_HEAP_OF_SANITIZER)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace FerroxTest
{

/** True in a sanitized build, whose allocator holds the heap (and whose
    programs run several times slower). */
#if defined(FERROX_HEAP_OF_SANITIZER)
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

/** Bytes the program's heap holds in use now, all threads together (its
    arenas and its own mappings; under a sanitizer, its allocator's count);
    0 where neither is known. */
inline std::size_t heapBytesInUse()
{
#if defined(FERROX_HEAP_OF_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

} // namespace FerroxTest
