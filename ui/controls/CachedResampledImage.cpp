/*
 * Scales an image with a Lanczos filter and keeps each result, so that repeated draws at one size
 * resample only once. draw turns its area into device pixels and getResampled passes its size on;
 * both go through getResampledArea, which settles the size, looks in the cache and calls
 * resampleImage on a miss. A request at the source's own size skips the cache.
 */
#include "ui/controls/CachedResampledImage.h"

#include "ui/controls/LanczosResizer.h"

#include <cmath>
#include <vector>

namespace
{
// Offers std::make_unique a public constructor and adds nothing else.
struct make_shared_enabler : public CachedResampledImage
{
    explicit make_shared_enabler (juce::Image source) : CachedResampledImage (std::move (source)) { }
};

// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven (double v)
{
    return static_cast<int> (std::nearbyint (v));
}
} // namespace

std::unique_ptr<CachedResampledImage> CachedResampledImage::create (juce::Image source)
{
    return std::make_unique<make_shared_enabler> (std::move (source));
}

CachedResampledImage::CachedResampledImage (juce::Image source) : pimpl (std::make_unique<Pimpl>())
{
    pimpl->image = std::move (source);
}

CachedResampledImage::~CachedResampledImage()
{
    pimpl->cache.clear();
    pimpl->image = juce::Image();
}

bool CachedResampledImage::isValid() const
{
    return pimpl->image.isValid();
}

int CachedResampledImage::getNumCachedImages() const
{
    return static_cast<int> (pimpl->cache.size());
}

juce::Image CachedResampledImage::getResampled (int width, int height)
{
    return pimpl->getResampledArea (pimpl->image.getBounds(), width, height);
}

void CachedResampledImage::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (!isValid() || area.isEmpty())
        return;
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // An area 100 wide at scale 1.5 needs a copy 150 wide, which the 1 / 1.5 transform brings back
    // to 100 units, so copy pixels match device pixels in size and low resampling quality is
    // enough.
    const int w = static_cast<int> (std::nearbyint (static_cast<float> (area.getWidth()) * s));
    const int h = static_cast<int> (std::nearbyint (static_cast<float> (area.getHeight()) * s));
    const auto transform = juce::AffineTransform::scale (1.0f / s).translated (
        static_cast<float> (area.getX()), static_cast<float> (area.getY()));
    // A side that rounds to 0 is raised to 1, because getResampledArea reads 0 as a side to be
    // derived from the other.
    const auto copy = pimpl->getResampledArea (pimpl->image.getBounds(), juce::jmax (1, w), juce::jmax (1, h));
    g.drawImageTransformed (copy, transform, false);
}

std::string CachedResampledImage::Pimpl::makeKey (int width, int height, juce::Rectangle<int> area)
{
    return std::to_string (width) + "_" + std::to_string (height) + "__" + std::to_string (area.getX()) + "_"
        + std::to_string (area.getY()) + "_" + std::to_string (area.getWidth()) + "_"
        + std::to_string (area.getHeight());
}

juce::Image CachedResampledImage::Pimpl::getResampledArea (juce::Rectangle<int> area, int width, int height)
{
    // A size of 0 x 0 means the area's own size, and a single 0 keeps its proportions: an area of
    // 100 x 50 asked for at 0 x 25 becomes 50 x 25.
    if (width == 0 && height == 0)
    {
        width = area.getWidth();
        height = area.getHeight();
    }
    else if (width == 0 && area.getHeight() != 0)
        width = roundHalfEven (area.getWidth() * (static_cast<double> (height) / area.getHeight()));
    else if (height == 0 && area.getWidth() != 0)
        height = roundHalfEven (area.getHeight() * (static_cast<double> (width) / area.getWidth()));

    auto clipped = image.getClippedImage (area);
    if (width == area.getWidth() && height == area.getHeight())
        return clipped;
    if (width < 1 || height < 1)
        return {};

    // Built from the settled size, so 0 x 25 and 50 x 25 share one entry in that example.
    const auto key = makeKey (width, height, area);
    auto found = cache.find (key);
    if (found == cache.end())
        found = cache.emplace (key, resampleImage (clipped, width, height)).first;
    return found->second;
}

juce::Image resampleImage (const juce::Image& source, int width, int height)
{
    int channels = 0;
    switch (source.getFormat())
    {
    case juce::Image::ARGB:
        channels = 4;
        break;
    case juce::Image::RGB:
        channels = 3;
        break;
    case juce::Image::SingleChannel:
        channels = 1;
        break;
    default:
        return {};
    }
    if (width < 1 || height < 1 || !source.isValid())
        return {};

    juce::Image result (source.getFormat(), width, height, true);
    const int sw = source.getWidth();
    const int sh = source.getHeight();
    const size_t rowIn = static_cast<size_t> (sw) * static_cast<size_t> (channels);
    const size_t rowOut = static_cast<size_t> (width) * static_cast<size_t> (channels);
    // Packed rows: 10 ARGB pixels take exactly 40 bytes, while a bitmap line may be padded, so
    // rows are copied one at a time both ways.
    std::vector<std::uint8_t> in (rowIn * static_cast<size_t> (sh));
    std::vector<std::uint8_t> out (rowOut * static_cast<size_t> (height));
    {
        const juce::Image::BitmapData data (source, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sh; ++y)
            std::memcpy (in.data() + rowIn * static_cast<size_t> (y), data.getLinePointer (y), rowIn);
    }
    Ferrox::resizeLanczos3 (in.data(), sw, sh, out.data(), width, height, channels, channels == 4);
    {
        juce::Image::BitmapData data (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), out.data() + rowOut * static_cast<size_t> (y), rowOut);
    }
    return result;
}
