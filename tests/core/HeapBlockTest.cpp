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
