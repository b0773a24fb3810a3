#include "framework/juce_ext/AudioApplicationStateEncryptor.h"

#include <cstring>

namespace Ferrox::juce_ext
{

namespace
{
Result copyBytes (const HeapBlock<std::uint8_t>& input, HeapBlock<std::uint8_t>& output)
{
    if (&input == &output)
        return Result::success();

    const std::int64_t size = input.getCapacity();
    output.setCapacity (0);
    if (size > 0)
    {
        if (!output.setCapacity (size))
            return Result::failure ("Not enough memory");
        std::memcpy (output.getData(), input.getData(), static_cast<std::size_t> (size));
    }
    return Result::success();
}
} // namespace

Result DummyAudioApplicationStateEncryptor::encrypt (
    const HeapBlock<std::uint8_t>& input, HeapBlock<std::uint8_t>& output)
{
    return copyBytes (input, output);
}

Result DummyAudioApplicationStateEncryptor::decrypt (
    const HeapBlock<std::uint8_t>& input, HeapBlock<std::uint8_t>& output)
{
    return copyBytes (input, output);
}

} // namespace Ferrox::juce_ext
