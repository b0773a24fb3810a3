#pragma once

#include "core/HeapBlock.h"
#include "core/OutputStream.h"

namespace Ferrox
{

/** Writes into a byte block that the caller owns: the block grows to the
    highest offset ever written and is never cleared or shrunk. */
class MemoryOutputStream : public OutputStream
{
public:
    explicit MemoryOutputStream (HeapBlock<std::uint8_t>& target);

    using OutputStream::write;
    bool write (const void* data, std::int64_t numBytes) override;
    void flush() override;
    std::int64_t getPosition() override;

    /** Any position from 0 on, also one beyond the block's end; a negative
        one is refused. */
    bool setPosition (std::int64_t newPosition) override;

private:
    HeapBlock<std::uint8_t>& block;
    std::int64_t position = 0;
};

} // namespace Ferrox
