/*
 * Writes bytes into a heap block held by reference, at a movable position, growing the block only
 * when a write would end past its capacity.
 */
#include "core/MemoryOutputStream.h"

#include <cstring>

namespace Ferrox
{

MemoryOutputStream::MemoryOutputStream (HeapBlock<std::uint8_t>& target) : block (target) { }

bool MemoryOutputStream::write (const void* data, std::int64_t numBytes)
{
    if (numBytes <= 0)
        return numBytes == 0;

    const std::int64_t end = position + numBytes;
    // At position 6, writing 4 bytes needs a capacity of 10; if growing fails, position stays at
    // 6.
    if (block.getCapacity() < end && !block.setCapacity (end))
        return false;

    std::memcpy (block.getData() + position, data, static_cast<std::size_t> (numBytes));
    position = end;
    return true;
}

void MemoryOutputStream::flush() { }

std::int64_t MemoryOutputStream::getPosition()
{
    return position;
}

bool MemoryOutputStream::setPosition (std::int64_t newPosition)
{
    if (newPosition < 0)
        return false;
    position = newPosition;
    return true;
}

} // namespace Ferrox
