#pragma once

#include "core/HeapBlock.h"
#include "core/Result.h"

#include <cstdint>

namespace Ferrox::juce_ext
{

/** Transforms the state chunk that the host stores. The blocks' capacity is
    their size; the output block is resized to what the operation produces. */
class AudioApplicationStateEncryptor
{
public:
    virtual ~AudioApplicationStateEncryptor() = default;

    virtual Result encrypt (const HeapBlock<std::uint8_t>& input, HeapBlock<std::uint8_t>& output) = 0;
    virtual Result decrypt (const HeapBlock<std::uint8_t>& input, HeapBlock<std::uint8_t>& output) = 0;
};

/** Copies the bytes unchanged both ways; never fails. */
class DummyAudioApplicationStateEncryptor : public AudioApplicationStateEncryptor
{
public:
    Result encrypt (const HeapBlock<std::uint8_t>& input, HeapBlock<std::uint8_t>& output) override;
    Result decrypt (const HeapBlock<std::uint8_t>& input, HeapBlock<std::uint8_t>& output) override;
};

} // namespace Ferrox::juce_ext
