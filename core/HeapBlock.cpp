#include "core/HeapBlock.h"

#include <algorithm>
#include <map>
#include <mutex>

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

/** The mappings handed out, by address: their sizes are kept here rather
    than in the mapping, whose pages then stay untouched until the owner
    writes them. */
struct Mapping
{
    std::size_t mappedBytes;
    std::size_t usableBytes;
};

class Mappings
{
public:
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

    void add (const void* block, Mapping mapping)
    {
        const std::lock_guard<std::mutex> guard (lock);
        byAddress[block] = mapping;
    }

    void remove (const void* block)
    {
        const std::lock_guard<std::mutex> guard (lock);
        byAddress.erase (block);
    }

private:
    std::mutex lock;
    std::map<const void*, Mapping> byAddress;
};

void* map (std::size_t numBytes) noexcept
{
    const std::size_t bytes = pagesFor (numBytes);
    void* mapped = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    try
    {
        Mappings::get().add (mapped, { bytes, numBytes });
    }
    catch (...)
    {
        ::munmap (mapped, bytes);
        return nullptr;
    }
    return mapped;
}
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
        // Into a mapping of its own: its pages come zeroed.
        void* grown = map (numBytes);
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
        // What the mapping already spans past the old size may hold old
        // samples (from before a shrink); pages added later come zeroed.
        const std::size_t end = std::min (numBytes, mapping.mappedBytes);
        if (end > mapping.usableBytes)
            std::memset (static_cast<char*> (block) + mapping.usableBytes, 0, end - mapping.usableBytes);
    }
    const std::size_t bytes = pagesFor (numBytes);
    void* moved = block;
    if (bytes != mapping.mappedBytes)
    {
        moved = ::mremap (block, mapping.mappedBytes, bytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            return nullptr;
    }
    try
    {
        if (moved != block)
            Mappings::get().remove (block);
        Mappings::get().add (moved, { bytes, numBytes });
    }
    catch (...)
    {
        // Nothing can hand this mapping back now: it stays with the process.
        return nullptr;
    }
    return moved;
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
        Mappings::get().remove (block);
        ::munmap (block, mapping.mappedBytes);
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
    return bytes == 0 || ::madvise (block, bytes, MADV_POPULATE_WRITE) == 0;
#else
    (void) block;
    (void) numBytes;
    return false;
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
