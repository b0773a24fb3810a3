/*
 * Replaces the global operator new and delete and, on glibc, the malloc family, mmap, mremap and
 * pthread_create, so that a test can count allocations or make them and thread starts fail. A
 * request through operator new passes allocate() and then malloc or posix_memalign; one of these
 * layers counts it and one asks failsNow() whether to refuse it. Releases take the same path
 * through release() and free(). The scoped counters subtract snapshots of thread-local totals,
 * while the failure settings are shared by the threads and published by a flag that is written
 * last.
 */
#include "tests/support/AllocationCounter.h"

#include "core/DependencyAllocations.h"
#include "core/HeapBlock.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The sanitizers bring their own allocator and intercept the malloc family
// themselves: there the counter listens to their allocation hooks. Elsewhere
// on glibc it replaces the malloc family of the program, forwarding to
// glibc's own functions (no lookup needed, so nothing to bootstrap).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FERROX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define FERROX_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace
{
// Set while a ScopedAllocationCounter is alive on this thread. The thread-local values here start
// from constants, so reading them inside malloc runs no initialiser that could allocate in turn.
thread_local bool counting = false;
thread_local std::int64_t allocations = 0;
thread_local std::int64_t deallocations = 0;
// Bytes held on this thread (where countsBytes()), and the most held.
thread_local std::int64_t liveBytes = 0;
// A high-water mark of liveBytes. A new counter lowers it to the current level and its destructor
// puts the higher mark back, so nested counters share this one variable.
thread_local std::int64_t peakBytes = 0;

inline void countAllocation() noexcept
{
    if (counting)
        ++allocations;
}

inline void countRelease() noexcept
{
    if (counting)
        ++deallocations;
}

// The failure on request, shared by every thread.
std::atomic<bool> failing { false };
// Requests that passed the filters in failsNow(), and how many of them were refused. Atomic, as
// several threads may allocate at once.
std::atomic<std::int64_t> failureSeen { 0 };
std::atomic<std::int64_t> failureFailed { 0 };
// These settings are plain variables: they are written only while failing is still false, and read
// only after an acquire load has seen it true.
std::int64_t failureFirst = 0, failureCount = 0;
std::size_t failureMinimum = 0;
bool failureThisThreadOnly = false;
thread_local bool failureThread = false;

/** Whether this allocation of size bytes is to fail. A dependency's own
    allocations that it cannot survive failing are neither failed nor seen. */
inline bool failsNow (std::size_t size) noexcept
{
    // The flag is loaded first, as its acquire makes the plain settings readable. A request
    // filtered out here returns before the increment below, so it does not use up a place in the
    // count to the nth.
    if (!failing.load (std::memory_order_acquire) || size < failureMinimum || (failureThisThreadOnly && !failureThread)
        || Ferrox::ScopedDependencyAllocations::isActive())
        return false;
    // fetch_add returns the old value, so n starts at 1 and is unique to this request even when
    // threads race.
    const std::int64_t n = failureSeen.fetch_add (1, std::memory_order_acq_rel) + 1;
    // With failureFirst 2 and failureCount 1, n = 1 is too early, n = 2 fails and n = 3 reaches 2
    // + 1 and passes. A count of 0 or less drops the upper end, so each request from the second on
    // fails.
    if (n < failureFirst || (failureCount > 0 && n >= failureFirst + failureCount))
        return false;
    failureFailed.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

// The thread starts failed on request, shared by every thread.
std::atomic<bool> threadStartFailing { false };
std::atomic<std::int64_t> threadStartsSeen { 0 };
std::atomic<std::int64_t> threadStartsFailed { 0 };
std::int64_t threadStartFirst = 0, threadStartCount = 0;

/** Whether this thread start is to fail (not asked where a sanitizer starts
    the threads). */
[[maybe_unused]] inline bool threadStartFailsNow() noexcept
{
    if (!threadStartFailing.load (std::memory_order_acquire))
        return false;
    // The same numbering and window as in failsNow(), without a filter by size or thread.
    const std::int64_t n = threadStartsSeen.fetch_add (1, std::memory_order_acq_rel) + 1;
    if (n < threadStartFirst || (threadStartCount > 0 && n >= threadStartFirst + threadStartCount))
        return false;
    threadStartsFailed.fetch_add (1, std::memory_order_acq_rel);
    return true;
}
} // namespace

#if defined(FERROX_SANITIZER_ALLOCATOR)

// Declared by hand; a result of 0 is taken below to mean that the hooks were not installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks (
    void (*mallocHook) (const volatile void*, std::size_t), void (*freeHook) (const volatile void*));

namespace
{
// Runs inside the sanitizer's allocator, so it must not allocate. It can only count: a hook has no
// result with which to refuse the request.
void onMalloc (const volatile void*, std::size_t) noexcept
{
    countAllocation();
}

void onFree (const volatile void* p) noexcept
{
    // Freeing null releases nothing, so it is left out here as it is in free() and release().
    if (p != nullptr)
        countRelease();
}

/** When the runtime refuses the hooks, operator new counts for itself. */
const bool mallocFamilyCounted = __sanitizer_install_malloc_and_free_hooks (&onMalloc, &onFree) != 0;

// ThreadSanitizer's runtime tells its hooks of every release but of no
// aligned allocation (aligned_alloc, posix_memalign, memalign).
#if defined(__SANITIZE_THREAD__)
constexpr bool alignedAllocationsHooked = false;
#elif defined(__has_feature)
constexpr bool alignedAllocationsHooked = !__has_feature (thread_sanitizer);
#else
constexpr bool alignedAllocationsHooked = true;
#endif
// The hooks drop the size they are given, so there is no byte total under a sanitizer.
constexpr bool bytesCounted = false;
} // namespace

#elif defined(__GLIBC__)

#include <cstdarg>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// Besides answering failsMallocFamily(), this removes the failsNow() call from allocate(). With
// both calls in place one operator new would be seen twice, and the nth failure would hit the
// wrong request.
#define FERROX_FAILS_MALLOC_FAMILY 1
#define FERROX_FAILS_THREAD_STARTS 1

#include <malloc.h>

namespace
{
// Adds a fresh block at its usable size, not the size asked for. releaseBytes() measures the same
// way, so a block counted in and out leaves liveBytes where it was. Null passes through untouched,
// which lets the callers wrap an allocation directly.
inline void* countBytes (void* p) noexcept
{
    if (counting && p != nullptr)
    {
        liveBytes += static_cast<std::int64_t> (::malloc_usable_size (p));
        peakBytes = liveBytes > peakBytes ? liveBytes : peakBytes;
    }
    return p;
}

// Must run before the block is freed, as its usable size can no longer be asked for afterwards.
// Freeing a block that was allocated before counting began can take liveBytes below its starting
// level.
inline void releaseBytes (void* p) noexcept
{
    if (counting && p != nullptr)
        liveBytes -= static_cast<std::int64_t> (::malloc_usable_size (p));
}
} // namespace

extern "C"
{
    // The replacements below must call these names: calling malloc or free from inside themselves
    // would recurse.
    void* __libc_malloc (std::size_t size) noexcept;
    void* __libc_calloc (std::size_t count, std::size_t size) noexcept;
    void* __libc_realloc (void* p, std::size_t size) noexcept;
    void __libc_free (void* p) noexcept;
    void* __libc_memalign (std::size_t alignment, std::size_t size) noexcept;
    void* __libc_valloc (std::size_t size) noexcept;
    void* __libc_pvalloc (std::size_t size) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        // Counted before the outcome is known, so a refused request is an allocation in the totals
        // too. Bytes are added only for a block that was really obtained.
        countAllocation();
        if (failsNow (size))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return countBytes (__libc_malloc (size));
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countAllocation();
        // The product only serves the decision to fail. __libc_calloc gets both factors and makes
        // its own check for overflow.
        if (failsNow (count * size))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return countBytes (__libc_calloc (count, size));
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // Resizing a block to 0 only releases it, so it is neither seen nor failed. This comes
        // before the counting below, so a refusal moves neither total.
        if ((p == nullptr || size != 0) && failsNow (size))
        {
            errno = ENOMEM;
            return nullptr; // the block stays as it was
        }
        // A resize counts as a release and an allocation, even if the block stays in place:
        // malloc(16), realloc to 4096 and free give 2 and 2. Null in place of the block leaves
        // only the allocation, size 0 only the release.
        if (p != nullptr)
            countRelease();
        if (p == nullptr || size != 0)
            countAllocation();
        // The old size has to be read now, since the call may free or move the block.
        const auto held = counting && p != nullptr ? static_cast<std::int64_t> (::malloc_usable_size (p)) : 0;
        void* result = __libc_realloc (p, size);
        // A null result for a size other than 0 means that the old block is still held, so its
        // bytes stay in the total. After a resize to 0 the old bytes go and countBytes() adds
        // nothing for null.
        if (result != nullptr || size == 0)
        {
            liveBytes -= held;
            countBytes (result);
        }
        return result;
    }

    void* reallocarray (void* p, std::size_t count, std::size_t size) noexcept
    {
        // Tests by division, as the product itself could wrap; the check for size 0 keeps the
        // division defined. Counting and requested failures are left to realloc().
        if (size != 0 && count > static_cast<std::size_t> (-1) / size)
        {
            errno = ENOMEM;
            return nullptr;
        }
        return realloc (p, count * size);
    }

    void free (void* p) noexcept
    {
        // Both totals are updated while the block is still valid, then it is handed back.
        if (p != nullptr)
            countRelease();
        releaseBytes (p);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        if (failsNow (size))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return countBytes (__libc_memalign (alignment, size));
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32
        // and is refused. An invalid alignment returns before it is counted or seen.
        if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        {
            errno = EINVAL;
            return nullptr;
        }
        countAllocation();
        if (failsNow (size))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return countBytes (__libc_memalign (alignment, size));
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // The error is the return value here, not errno, and *result is written only on success.
        // The alignment must be a power of two and a multiple of the pointer size, so with 8-byte
        // pointers 4 is refused and 8 accepted.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
            return EINVAL;
        countAllocation();
        void* p = failsNow (size) ? nullptr : countBytes (__libc_memalign (alignment, size));
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        countAllocation();
        return failsNow (size) ? nullptr : countBytes (__libc_valloc (size));
    }

    void* pvalloc (std::size_t size) noexcept
    {
        countAllocation();
        return failsNow (size) ? nullptr : countBytes (__libc_pvalloc (size));
    }

    // The memory mappings, through the system call (glibc's own allocator
    // maps memory without coming here).
    void* mmap (void* address, std::size_t length, int protection, int flags, int fd, off_t offset) noexcept
    {
        // Only anonymous mappings can be failed; mapping a file is neither seen nor refused.
        // Mappings do not enter the allocation totals.
        if ((flags & MAP_ANONYMOUS) != 0 && failsNow (length))
        {
            errno = ENOMEM;
            return MAP_FAILED;
        }
        const long result = ::syscall (SYS_mmap, address, length, protection, flags, fd, offset);
        if (result < 0 && result > -4096)
        {
            errno = static_cast<int> (-result);
            return MAP_FAILED;
        }
        return reinterpret_cast<void*> (result);
    }

    // Forwards to mmap() so that a mapping made under either name is seen once by the same check.
    void* mmap64 (void* address, std::size_t length, int protection, int flags, int fd, off_t offset) noexcept
    {
        return mmap (address, length, protection, flags, fd, offset);
    }

    void* mremap (void* old, std::size_t oldLength, std::size_t newLength, int flags, ...) noexcept
    {
        void* newAddress = nullptr;
        // The fifth argument may be read only when this flag says that the caller passed one.
        if ((flags & MREMAP_FIXED) != 0)
        {
            va_list arguments;
            va_start (arguments, flags);
            newAddress = va_arg (arguments, void*);
            va_end (arguments);
        }
        // Shrinking never fails on request. Growth is measured by the whole new length: from 4096
        // to 8192 bytes it is compared with the minimum as 8192.
        if (newLength > oldLength && failsNow (newLength))
        {
            errno = ENOMEM;
            return MAP_FAILED;
        }
        const long result = ::syscall (SYS_mremap, old, oldLength, newLength, flags, newAddress);
        if (result < 0 && result > -4096)
        {
            errno = static_cast<int> (-result);
            return MAP_FAILED;
        }
        return reinterpret_cast<void*> (result);
    }

    // Every thread start of the program and of the libraries it loads (the
    // C++ library's and JUCE's threads alike) comes here, then goes on to
    // the C library's.
    int pthread_create (
        pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument) noexcept
    {
        using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
        // Looked up once, on the first thread start. RTLD_NEXT searches the objects after this
        // one, so it does not find this replacement again; the unversioned lookup serves a C
        // library without the 2.34 symbol.
        static const Create create = []
        {
            void* found = ::dlvsym (RTLD_NEXT, "pthread_create", "GLIBC_2.34");
            if (found == nullptr)
                found = ::dlsym (RTLD_NEXT, "pthread_create");
            return reinterpret_cast<Create> (found);
        }();
        // Asked first, so that the start is seen whether or not the lookup succeeded.
        if (threadStartFailsNow() || create == nullptr)
            return EAGAIN;
        return create (thread, attributes, start, argument);
    }
}

namespace
{
// Each of the functions above counts for itself, so operator new must not count again in
// allocate().
constexpr bool mallocFamilyCounted = true;
constexpr bool alignedAllocationsHooked = true;
constexpr bool bytesCounted = true;
} // namespace

#else

namespace
{
// Nothing beneath operator new counts here, so allocate() and release() do it themselves.
constexpr bool mallocFamilyCounted = false;
constexpr bool alignedAllocationsHooked = false;
constexpr bool bytesCounted = false;
} // namespace

#endif

namespace
{
// operator new and delete go through the malloc family, which counts them
// wherever it is counted.
void* allocate (std::size_t size, std::size_t alignment = 0)
{
    // malloc already aligns for std::max_align_t, so only a stricter alignment needs
    // posix_memalign. The default of 0 takes the plain path.
    const bool aligned = alignment > alignof (std::max_align_t);
    // Counts only what the layer below will not. Under ThreadSanitizer, for example, plain new is
    // left to the hook while aligned new is counted here.
    if (!mallocFamilyCounted || (aligned && !alignedAllocationsHooked))
        countAllocation();
#if !defined(FERROX_FAILS_MALLOC_FAMILY)
    // Where the malloc family cannot fail on request, operator new does.
    if (failsNow (size))
        return nullptr;
#endif

    // malloc(0) may answer null, which allocateOrThrow() would take for a lack of memory.
    if (size == 0)
        size = 1;

    void* p = nullptr;
    if (aligned)
    {
        // Rounds the size up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64
        // = 128.
        if (posix_memalign (&p, alignment, (size + alignment - 1) / alignment * alignment) != 0)
            p = nullptr;
    }
    else
    {
        p = std::malloc (size);
    }
    return p;
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    // No exception for aligned blocks as in allocate(): where the hooks are installed they report
    // aligned releases too.
    if (!mallocFamilyCounted)
        countRelease();
    std::free (p);
}

void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (auto* p = allocate (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace FerroxTest
{
// The totals are never reset, only remembered, so counters can nest. They must end in reverse
// order and on the thread that built them, as this state is thread-local. The old peak is saved by
// the initialisers before the body overwrites it.
ScopedAllocationCounter::ScopedAllocationCounter()
    : allocationsAtStart (allocations)
    , deallocationsAtStart (deallocations)
    , bytesAtStart (liveBytes)
    , peakBefore (peakBytes)
    , wasCounting (counting)
{
    peakBytes = liveBytes;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restores the outer counter's state instead of clearing it. The larger peak is kept, so an
    // outer counter still sees a maximum reached during an inner one.
    counting = wasCounting;
    peakBytes = peakBytes > peakBefore ? peakBytes : peakBefore;
}

std::int64_t ScopedAllocationCounter::getNumAllocations() const noexcept
{
    return allocations - allocationsAtStart;
}
std::int64_t ScopedAllocationCounter::getNumDeallocations() const noexcept
{
    return deallocations - deallocationsAtStart;
}

std::int64_t ScopedAllocationCounter::getPeakBytes() const noexcept
{
    // Relative to what was held at the start. The peak began at that level and only rises, so the
    // result is not negative.
    return peakBytes - bytesAtStart;
}

bool ScopedAllocationCounter::countsBytes() noexcept
{
    return bytesCounted;
}

bool ScopedAllocationCounter::countsMallocFamily() noexcept
{
    return mallocFamilyCounted;
}

bool ScopedAllocationCounter::countsAlignedMallocFamily() noexcept
{
    return mallocFamilyCounted && alignedAllocationsHooked;
}

bool ScopedAllocationCounter::runsUnderSanitizer() noexcept
{
#if defined(FERROX_SANITIZER_ALLOCATOR)
    return true;
#else
    return false;
#endif
}

// Stores the settings, clears the totals and raises the flag last, with a release that pairs with
// the acquire in failsNow(). Raised earlier, it would let another thread read half-written
// settings.
ScopedAllocationFailure::ScopedAllocationFailure (
    std::int64_t nth, std::size_t minimumBytes, std::int64_t failures, bool thisThreadOnly)
{
    failureThread = true;
    failureThisThreadOnly = thisThreadOnly;
    failureFirst = nth;
    failureCount = failures;
    failureMinimum = minimumBytes;
    failureSeen.store (0);
    failureFailed.store (0);
    // Each zero-page block then asks for a mapping of its own, which can fail.
    if (failsMappings())
        Ferrox::ZeroPageAllocator::shareRegions (false);
    failing.store (true, std::memory_order_release);
}

// Lowers the flag before anything else, so that later work is not failed. It must run on the
// building thread, whose thread-local mark it clears. Region sharing is switched on outright, not
// put back to an earlier setting.
ScopedAllocationFailure::~ScopedAllocationFailure()
{
    failing.store (false, std::memory_order_release);
    failureThread = false;
    Ferrox::ZeroPageAllocator::shareRegions (true);
}

std::int64_t ScopedAllocationFailure::getNumSeen() const noexcept
{
    return failureSeen.load();
}

std::int64_t ScopedAllocationFailure::getNumFailed() const noexcept
{
    return failureFailed.load();
}

bool ScopedAllocationFailure::failsMallocFamily() noexcept
{
#if defined(FERROX_FAILS_MALLOC_FAMILY)
    return true;
#else
    return false;
#endif
}

bool ScopedAllocationFailure::failsMappings() noexcept
{
    // The replaced mmap and mremap stand in the same branch as the replaced malloc family, so one
    // answer serves both.
    return failsMallocFamily();
}

// Follows the same order as ScopedAllocationFailure: settings and totals first, the flag last with
// a release.
ScopedThreadStartFailure::ScopedThreadStartFailure (std::int64_t nth, std::int64_t failures)
{
    threadStartFirst = nth;
    threadStartCount = failures;
    threadStartsSeen.store (0);
    threadStartsFailed.store (0);
    threadStartFailing.store (true, std::memory_order_release);
}

ScopedThreadStartFailure::~ScopedThreadStartFailure()
{
    threadStartFailing.store (false, std::memory_order_release);
}

std::int64_t ScopedThreadStartFailure::getNumSeen() const noexcept
{
    return threadStartsSeen.load();
}

std::int64_t ScopedThreadStartFailure::getNumFailed() const noexcept
{
    return threadStartsFailed.load();
}

bool ScopedThreadStartFailure::failsThreadStarts() noexcept
{
#if defined(FERROX_FAILS_THREAD_STARTS)
    return true;
#else
    return false;
#endif
}
} // namespace FerroxTest

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
// The nothrow forms hand on the null from allocate(), where the others turn it into
// std::bad_alloc.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
// An alignment that malloc meets anyway takes the plain path in allocate().
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateOrThrow (size, static_cast<std::size_t> (a));
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateOrThrow (size, static_cast<std::size_t> (a));
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (a));
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (a));
}

// Each form of delete can ignore size and alignment, since blocks from malloc and from
// posix_memalign are both given back with free().
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
