#include "core/HeapBlock.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define FERROX_HAS_MMAP 1
#endif

namespace Ferrox
{

namespace
{
/** What precedes a heap block: how many bytes the owner asked for. 16 bytes
    keep the data aligned as the heap's. */
struct alignas (16) HeapHeader
{
    std::size_t usableBytes;
};

void* heapBlock (void* block, std::size_t numBytes) noexcept
{
    auto* header = block != nullptr ? static_cast<HeapHeader*> (block) - 1 : nullptr;
    const std::size_t previous = header != nullptr ? header->usableBytes : 0;
    auto* grown = static_cast<HeapHeader*> (std::realloc (header, sizeof (HeapHeader) + numBytes));
    if (grown == nullptr)
        return nullptr;
    grown->usableBytes = numBytes;
    if (numBytes > previous)
        std::memset (reinterpret_cast<char*> (grown + 1) + previous, 0, numBytes - previous);
    return grown + 1;
}

#if FERROX_HAS_MMAP
std::size_t pageSize() noexcept
{
    static const std::size_t size = static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
    return size;
}

std::size_t pagesFor (std::size_t numBytes) noexcept
{
    const std::size_t page = pageSize();
    return (numBytes + page - 1) / page * page;
}

/** The blocks handed out, by address: their sizes are kept here rather
    than in the block, whose pages then stay untouched until the owner
    writes them. A block is a run of pages in one of the shared regions, or
    (when large) a mapping of its own. */
struct Mapping
{
    std::size_t mappedBytes;
    std::size_t usableBytes;
    bool inRegion;
};

constexpr int mapProtection = PROT_READ | PROT_WRITE;
constexpr int mapFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

/** The registry of blocks and the shared regions. Small blocks are runs of
    pages cut from a few large regions of address space, so that a block
    costs no system call of its own (an instance has hundreds of them, and
    each mapping call also holds up every other thread's page faults); a
    freed run gives its pages back to the system and goes back to the free
    runs, from which it comes again as zero pages. */
class Mappings
{
public:
    static constexpr std::size_t regionBytes = std::size_t (16) << 20;
    static constexpr std::size_t largestRun = std::size_t (256) << 10;

    std::atomic<bool> sharing { true };

    static Mappings& get()
    {
        static Mappings* mappings = new Mappings(); // outlives every static owner of a block
        return *mappings;
    }

    bool find (const void* block, Mapping& found)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto it = byAddress.find (block);
        if (it == byAddress.end())
            return false;
        found = it->second;
        return true;
    }

    /** A new block of zero pages for numBytes; null when there is none. */
    void* map (std::size_t numBytes) noexcept
    {
        const std::size_t bytes = pagesFor (numBytes);
        try
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (bytes <= largestRun && sharing.load (std::memory_order_relaxed))
            {
                if (char* run = takeRun (bytes))
                {
                    try
                    {
                        byAddress[run] = { bytes, numBytes, true };
                    }
                    catch (...)
                    {
                        giveRun (run, bytes);
                        throw;
                    }
                    return run;
                }
            }
            void* mapped = ::mmap (nullptr, bytes, mapProtection, mapFlags, -1, 0);
            if (mapped == MAP_FAILED)
                return nullptr;
            try
            {
                byAddress[mapped] = { bytes, numBytes, false };
            }
            catch (...)
            {
                ::munmap (mapped, bytes);
                throw;
            }
            return mapped;
        }
        catch (...)
        {
            return nullptr;
        }
    }

    /** Resizes a block to numBytes (its pages past the old size hold zeros
        already); the block's new address, or null with the block unchanged. */
    void* resize (void* block, const Mapping& mapping, std::size_t numBytes) noexcept
    {
        const std::size_t bytes = pagesFor (numBytes);
        try
        {
            const std::lock_guard<std::mutex> guard (lock);
            auto entry = byAddress.find (block);
            if (entry == byAddress.end())
                return nullptr;
            if (bytes == mapping.mappedBytes)
            {
                entry->second.usableBytes = numBytes;
                return block;
            }
            if (!mapping.inRegion)
            {
                void* moved = ::mremap (block, mapping.mappedBytes, bytes, MREMAP_MAYMOVE);
                if (moved == MAP_FAILED)
                    return nullptr;
                return record (entry, moved, { bytes, numBytes, false });
            }

            char* const run = static_cast<char*> (block);
            if (bytes < mapping.mappedBytes)
            {
                ::madvise (run + bytes, mapping.mappedBytes - bytes, MADV_DONTNEED);
                giveRun (run + bytes, mapping.mappedBytes - bytes);
                entry->second = { bytes, numBytes, true };
                return block;
            }
            if (bytes <= largestRun && sharing.load (std::memory_order_relaxed)
                && extendRun (run, mapping.mappedBytes, bytes))
            {
                entry->second = { bytes, numBytes, true };
                return block;
            }

            // Out of the region, into a mapping of its own: the pages move
            // (written or not) rather than being copied.
            void* moved = ::mremap (run, mapping.mappedBytes, bytes, MREMAP_MAYMOVE);
            if (moved == MAP_FAILED)
            {
                // A run over two of the system's areas cannot move: copied.
                moved = ::mmap (nullptr, bytes, mapProtection, mapFlags, -1, 0);
                if (moved == MAP_FAILED)
                    return nullptr;
                std::memcpy (moved, run, mapping.usableBytes);
                ::madvise (run, mapping.mappedBytes, MADV_DONTNEED);
                returnRun (run, mapping.mappedBytes);
                return record (entry, moved, { bytes, numBytes, false });
            }
            // The run's place in its region is mapped again, zero pages.
            if (moved != run && ::mmap (run, mapping.mappedBytes, mapProtection, mapFlags | MAP_FIXED, -1, 0) == run)
                returnRun (run, mapping.mappedBytes);
            return record (entry, moved, { bytes, numBytes, false });
        }
        catch (...)
        {
            // Nothing has moved: the block is as it was.
            return nullptr;
        }
    }

    void release (void* block, const Mapping& mapping) noexcept
    {
        const std::lock_guard<std::mutex> guard (lock);
        byAddress.erase (block);
        if (!mapping.inRegion)
        {
            ::munmap (block, mapping.mappedBytes);
            return;
        }
        ::madvise (block, mapping.mappedBytes, MADV_DONTNEED);
        returnRun (static_cast<char*> (block), mapping.mappedBytes);
    }

private:
    /** Records the block's new place and size; allocates nothing. */
    void* record (std::map<const void*, Mapping>::iterator entry, void* moved, Mapping mapping) noexcept
    {
        auto node = byAddress.extract (entry);
        node.key() = moved;
        node.mapped() = mapping;
        byAddress.insert (std::move (node));
        return moved;
    }

    /** Gives a run back after its block has moved: should that fail, only
        the run's addresses stay unused. */
    void returnRun (char* run, std::size_t bytes) noexcept
    {
        try
        {
            giveRun (run, bytes);
        }
        catch (...)
        {
        }
    }

    /** The region that holds address, or none. */
    std::map<char*, char*>::const_iterator regionOf (const char* address) const
    {
        auto it = regions.upper_bound (const_cast<char*> (address));
        if (it == regions.begin())
            return regions.end();
        --it;
        return address < it->second ? it : regions.end();
    }

    void addFree (char* run, std::size_t bytes)
    {
        freeByAddress[run] = bytes;
        freeBySize.insert ({ bytes, run });
    }

    void removeFree (std::map<char*, std::size_t>::iterator it)
    {
        freeBySize.erase ({ it->second, it->first });
        freeByAddress.erase (it);
    }

    /** The smallest free run that holds bytes, cut to size; a new region
        when none does. */
    char* takeRun (std::size_t bytes)
    {
        auto fit = freeBySize.lower_bound ({ bytes, nullptr });
        if (fit == freeBySize.end())
        {
            void* region = ::mmap (nullptr, regionBytes, mapProtection, mapFlags, -1, 0);
            if (region == MAP_FAILED)
                return nullptr;
            char* const base = static_cast<char*> (region);
            try
            {
                regions[base] = base + regionBytes;
                addFree (base, regionBytes);
            }
            catch (...)
            {
                regions.erase (base);
                ::munmap (region, regionBytes);
                throw;
            }
            fit = freeBySize.lower_bound ({ bytes, nullptr });
        }
        const auto [size, run] = *fit;
        removeFree (freeByAddress.find (run));
        if (size > bytes)
            addFree (run + bytes, size - bytes);
        return run;
    }

    /** Gives a run of zero pages back, joined with its free neighbours in
        the same region. */
    void giveRun (char* run, std::size_t bytes)
    {
        const auto region = regionOf (run);
        if (region == regions.end())
            return;
        auto next = freeByAddress.find (run + bytes);
        if (next != freeByAddress.end() && next->first < region->second)
        {
            bytes += next->second;
            removeFree (next);
        }
        auto previous = freeByAddress.lower_bound (run);
        if (previous != freeByAddress.begin())
        {
            --previous;
            if (previous->first + previous->second == run && previous->first >= region->first)
            {
                run = previous->first;
                bytes += previous->second;
                removeFree (previous);
            }
        }
        addFree (run, bytes);
    }

    /** Grows a run in place when the pages after it are free. */
    bool extendRun (char* run, std::size_t bytes, std::size_t newBytes)
    {
        auto next = freeByAddress.find (run + bytes);
        const auto region = regionOf (run);
        if (next == freeByAddress.end() || region == regions.end() || next->first >= region->second
            || bytes + next->second < newBytes)
            return false;
        const std::size_t rest = bytes + next->second - newBytes;
        removeFree (next);
        if (rest > 0)
            addFree (run + newBytes, rest);
        return true;
    }

    std::mutex lock;
    std::map<const void*, Mapping> byAddress;
    std::map<char*, char*> regions; // base -> end
    std::map<char*, std::size_t> freeByAddress;
    std::set<std::pair<std::size_t, char*>> freeBySize;
};
#endif
} // namespace

void* ZeroPageAllocator::reallocate (void* block, std::size_t numBytes) noexcept
{
#if FERROX_HAS_MMAP
    Mapping mapping {};
    const bool mapped = block != nullptr && Mappings::get().find (block, mapping);
    if (!mapped && numBytes < pageThreshold)
        return heapBlock (block, numBytes);

    if (!mapped)
    {
        // Into zero pages.
        void* grown = Mappings::get().map (numBytes);
        if (grown == nullptr)
            return nullptr;
        if (block != nullptr)
        {
            auto* header = static_cast<HeapHeader*> (block) - 1;
            std::memcpy (grown, block, std::min (header->usableBytes, numBytes));
            std::free (header);
        }
        return grown;
    }

    if (numBytes > mapping.usableBytes)
    {
        // What the block already spans past the old size may hold old
        // samples (from before a shrink); pages added later come zeroed.
        const std::size_t end = std::min (numBytes, mapping.mappedBytes);
        if (end > mapping.usableBytes)
            std::memset (static_cast<char*> (block) + mapping.usableBytes, 0, end - mapping.usableBytes);
    }
    return Mappings::get().resize (block, mapping, numBytes);
#else
    return heapBlock (block, numBytes);
#endif
}

void ZeroPageAllocator::release (void* block) noexcept
{
    if (block == nullptr)
        return;
#if FERROX_HAS_MMAP
    Mapping mapping {};
    if (Mappings::get().find (block, mapping))
    {
        Mappings::get().release (block, mapping);
        return;
    }
#endif
    std::free (static_cast<HeapHeader*> (block) - 1);
}

bool ZeroPageAllocator::commit (void* block, std::size_t numBytes) noexcept
{
#if FERROX_HAS_MMAP && defined(MADV_POPULATE_WRITE)
    Mapping mapping {};
    if (block == nullptr || !Mappings::get().find (block, mapping))
        return block != nullptr; // heap blocks hold their memory already
    const std::size_t bytes = std::min (pagesFor (numBytes), mapping.mappedBytes);
    // In slices: each call holds the process's mapping lock, which every
    // other thread's mapping, unmapping or heap growth waits for.
    constexpr std::size_t slice = 64 * 1024;
    auto* pages = static_cast<char*> (block);
    for (std::size_t done = 0; done < bytes; done += slice)
        if (::madvise (pages + done, std::min (slice, bytes - done), MADV_POPULATE_WRITE) != 0)
            return false;
    return true;
#else
    (void) block;
    (void) numBytes;
    return false;
#endif
}

void ZeroPageAllocator::shareRegions (bool share) noexcept
{
#if FERROX_HAS_MMAP
    Mappings::get().sharing.store (share, std::memory_order_relaxed);
#else
    (void) share;
#endif
}

bool ZeroPageAllocator::isMapped (const void* block) noexcept
{
#if FERROX_HAS_MMAP
    Mapping mapping {};
    return block != nullptr && Mappings::get().find (block, mapping);
#else
    (void) block;
    return false;
#endif
}

} // namespace Ferrox
