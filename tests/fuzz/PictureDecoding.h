#pragma once

#include "online/sharing/ProfileImageCache.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstddef>
#include <optional>

namespace FerroxFuzz
{

/** A picture decoded whole and at the size the cache keeps. */
struct DecodedPicture
{
    juce::Image whole, kept;
};

/** Decodes a picture the header check lets through, whole and at the kept
    size, each within its largest side when it decodes; nothing for bytes
    the check refuses. */
inline std::optional<DecodedPicture> decodeWithinLimits (const void* data, std::size_t size)
{
    if (!ProfileImageCache::isPictureWithinLimits (data, size))
        return std::nullopt;
    DecodedPicture decoded;
    decoded.whole = ProfileImageCache::decodePicture (data, size);
    if (decoded.whole.isValid())
        FUZZ_CHECK (decoded.whole.getWidth() <= ProfileImageCache::maxPictureSide
            && decoded.whole.getHeight() <= ProfileImageCache::maxPictureSide);
    decoded.kept = ProfileImageCache::decodePicture (data, size, ProfileImageCache::keptSide);
    if (decoded.kept.isValid())
        FUZZ_CHECK (decoded.kept.getWidth() <= ProfileImageCache::keptSide
            && decoded.kept.getHeight() <= ProfileImageCache::keptSide);
    return decoded;
}

} // namespace FerroxFuzz
