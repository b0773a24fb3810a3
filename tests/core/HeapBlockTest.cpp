#include "core/HeapBlock.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace Ferrox;

namespace
{
using Block = HeapBlock<double, ZeroPageAllocator>;

/** How many pages of the block's storage hold memory. */
int residentPages (const Block& block)
{
    const auto page = static_cast<std::uintptr_t> (::sysconf (_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t> (block.getData()) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t> (block.getData() + block.getCapacity());
    std::vector<unsigned char> pages ((end - begin + page - 1) / page);
    if (::mincore (reinterpret_cast<void*> (begin), end - begin, pages.data()) != 0)
        return -1;
    int n = 0;
    for (auto p : pages)
        n += p & 1;
    return n;
}

bool allZero (const Block& block, std::int64_t from, std::int64_t to)
{
    for (auto i = from; i < to; ++i)
        if (block[i] != 0.0)
            return false;
    return true;
}
} // namespace

TEST (ZeroPageAllocator, LargeBlocksTakeMemoryOnlyForThePagesWritten)
{
    Block block (1 << 20); // 8 MB
    ASSERT_TRUE (ZeroPageAllocator::isMapped (block.getData()));
    EXPECT_EQ (residentPages (block), 0);
    block[12345] = 1.0;
    block[(1 << 20) - 1] = 2.0;
    EXPECT_EQ (residentPages (block), 2);
    EXPECT_TRUE (allZero (block, 0, 12345));
}

TEST (ZeroPageAllocator, GrowthKeepsTheContentAndComesZeroedAfterAShrink)
{
    // Small blocks come from the heap, zeroed; growing past a page moves the
    // content into a mapping.
    Block block (16);
    EXPECT_FALSE (ZeroPageAllocator::isMapped (block.getData()));
    EXPECT_TRUE (allZero (block, 0, 16));
    for (int i = 0; i < 16; ++i)
        block[i] = i + 1.0;
    ASSERT_TRUE (block.setCapacity (100000));
    EXPECT_TRUE (ZeroPageAllocator::isMapped (block.getData()));
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (block[i], i + 1.0);
    EXPECT_TRUE (allZero (block, 16, 100000));

    // Shrinking inside the mapping's last page and growing again must not
    // bring back the old samples.
    for (int i = 0; i < 100000; ++i)
        block[i] = 3.0;
    ASSERT_TRUE (block.setCapacity (99990));
    ASSERT_TRUE (block.setCapacity (200000));
    EXPECT_EQ (block[99989], 3.0);
    EXPECT_TRUE (allZero (block, 99990, 200000));
    ASSERT_TRUE (block.setCapacity (50000));
    ASSERT_TRUE (block.setCapacity (100000));
    EXPECT_TRUE (allZero (block, 50000, 100000));

    Block other;
    other.swapWith (block);
    EXPECT_EQ (block.getData(), nullptr);
    EXPECT_EQ (other[49999], 3.0);
    other.setCapacity (0);
    EXPECT_EQ (other.getData(), nullptr);
}

namespace
{
constexpr std::int64_t doublesPerPage = 4096 / sizeof (double);

/** Writes one value into each of the given pages of the block. */
void writePages (Block& block, std::initializer_list<std::int64_t> pages, double value)
{
    for (auto p : pages)
        block[p * doublesPerPage] = value;
}
} // namespace

TEST (ZeroPageAllocator, FreedPagesGoBackAndComeAgainAsZeroPages)
{
    // Pages: one, a few, the largest shared run, one past it (a mapping of its own).
    for (const std::int64_t pages : { 1, 3, 64, 65 })
    {
        SCOPED_TRACE (pages);
        std::vector<Block> blocks;
        for (int i = 0; i < 50; ++i)
        {
            blocks.emplace_back (pages * doublesPerPage);
            ASSERT_TRUE (ZeroPageAllocator::isMapped (blocks.back().getData()));
            EXPECT_EQ (residentPages (blocks.back()), 0);
            for (std::int64_t k = 0; k < blocks.back().getCapacity(); ++k)
                blocks.back()[k] = 1.0 + i;
            EXPECT_EQ (residentPages (blocks.back()), pages);
        }
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (blocks[(size_t) i][pages * doublesPerPage - 1], 1.0 + i);
        blocks.clear();

        // The same sizes again, in the freed places: nothing of the old samples.
        for (int i = 0; i < 50; ++i)
        {
            blocks.emplace_back (pages * doublesPerPage);
            EXPECT_EQ (residentPages (blocks.back()), 0);
            EXPECT_TRUE (allZero (blocks.back(), 0, blocks.back().getCapacity()));
        }
    }
}

TEST (ZeroPageAllocator, ResizingKeepsTheSamplesAndTakesNoMemoryForUnwrittenPages)
{
    struct Case
    {
        std::int64_t fromPages, toPages;
        bool nextFreed; // the block made right after it is freed first
    };
    // In place, moved elsewhere, out of the shared runs, and back down.
    for (const auto c : { Case { 1, 2, true }, Case { 1, 2, false }, Case { 4, 40, false }, Case { 8, 300, false },
             Case { 64, 65, true }, Case { 40, 3, false }, Case { 300, 8, false } })
    {
        SCOPED_TRACE (std::to_string (c.fromPages) + " -> " + std::to_string (c.toPages));
        Block neighbour (doublesPerPage);
        Block block (c.fromPages * doublesPerPage);
        Block after (doublesPerPage);
        neighbour[0] = -1.0;
        after[0] = -2.0;
        if (c.nextFreed)
            after.setCapacity (0);
        writePages (block, { 0, c.fromPages - 1 }, 5.0);
        block[c.fromPages * doublesPerPage - 1] = 6.0;

        ASSERT_TRUE (block.setCapacity (c.toPages * doublesPerPage));
        EXPECT_TRUE (ZeroPageAllocator::isMapped (block.getData()));
        const auto kept = std::min (c.fromPages, c.toPages);
        // (Before reading it: a page read maps the shared zero page.)
        EXPECT_LE (residentPages (block), std::min<std::int64_t> (kept, 2));
        EXPECT_EQ (block[0], 5.0);
        if (c.toPages >= c.fromPages)
        {
            EXPECT_EQ (block[(c.fromPages - 1) * doublesPerPage], 5.0);
            EXPECT_EQ (block[c.fromPages * doublesPerPage - 1], 6.0);
        }
        EXPECT_TRUE (allZero (block, kept * doublesPerPage, block.getCapacity()));
        EXPECT_EQ (neighbour[0], -1.0);
        if (!c.nextFreed)
        {
            EXPECT_EQ (after[0], -2.0);
        }

        // Down inside the last page and up again: no old samples.
        for (std::int64_t k = 0; k < block.getCapacity(); ++k)
            block[k] = 7.0;
        const auto size = block.getCapacity();
        ASSERT_TRUE (block.setCapacity (size - 10));
        ASSERT_TRUE (block.setCapacity (size + doublesPerPage));
        EXPECT_EQ (block[size - 11], 7.0);
        EXPECT_TRUE (allZero (block, size - 10, block.getCapacity()));
    }
}
