#pragma once

#include <cstdint>

namespace Ferrox
{

/** Resizes a packed image of 8-bit interleaved channels (rows of width x
    channels bytes, no gaps) with a separable Lanczos filter of a = 3: each
    target sample sits at the centre of its share of the source ((i + 0.5) x
    source / target - 0.5), and when shrinking the kernel widens by the
    ratio, so it also filters. Channels are filtered independently; edges
    repeat the outermost pixel; results are rounded and clamped to 0..255.
    With premultiplied alpha (4 channels, alpha in the last byte of a pixel)
    no colour byte ends above its alpha. Sizes below 1 do nothing. */
void resizeLanczos3 (const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* target,
    int targetWidth, int targetHeight, int channels, bool premultipliedAlphaLast);

} // namespace Ferrox
