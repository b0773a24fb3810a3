/*
 * Tests resampled copies of pictures and their cache, the Lanczos filter, and the lookup of skin
 * and embedded pictures. The resampling tests make their sources in memory from flat colours,
 * stripes, ramps and edges, so the expected pixels follow from the input. Whether a picture is
 * shared or made anew is judged by comparing pixel data pointers and by counting cache entries.
 * The lookup tests read resources built into the program and also ask for names that must not be
 * found.
 */
#include "tests/ui/controls/ControlsTestSupport.h"
#include "ui/controls/CachedResampledImage.h"
#include "ui/controls/LanczosResizer.h"
#include "ui/controls/SkinImages.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
juce::Image filled (juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
{
    // A software image keeps its pixels in ordinary memory, so the result does not depend on the
    // platform's native image type.
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace

TEST (CachedResampledImage, ZeroRuleKeysAndSharing)
{
    auto cached = CachedResampledImage::create (filled (juce::Image::ARGB, 5, 4, juce::Colours::orange));
    ASSERT_TRUE (cached->isValid());
    // A width of 0 is worked out from the height and the source's shape: 5 * 2 / 4 = 2.5. The copy
    // is stored under its final size, so the explicit request for 2 x 2 below finds the same
    // entry.
    const auto copy = cached->getResampled (0, 2);
    EXPECT_EQ (copy.getWidth(), 2) << "2.5 rounds to the even 2";
    EXPECT_EQ (copy.getHeight(), 2);
    // The key is the target size followed by the source area as x, y, width and height.
    EXPECT_EQ (CachedResampledImage::Pimpl::makeKey (2, 2, { 0, 0, 5, 4 }), "2_2__0_0_5_4");
    EXPECT_EQ (cached->getNumCachedImages(), 1);

    const auto again = cached->getResampled (2, 2);
    EXPECT_EQ (again.getPixelData(), copy.getPixelData()) << "resampled once, shared";
    EXPECT_EQ (cached->getNumCachedImages(), 1);

    // The source's own size, or 0 x 0, is the source itself.
    EXPECT_EQ (cached->getResampled (0, 0).getWidth(), 5);
    EXPECT_EQ (cached->getResampled (5, 4).getHeight(), 4);
    // Returning the source itself must not add an entry to the cache.
    EXPECT_EQ (cached->getNumCachedImages(), 1);

    // A null picture still yields an object, so callers ask isValid() rather than test the
    // pointer.
    EXPECT_FALSE (CachedResampledImage::create (juce::Image())->isValid());
}

TEST (CachedResampledImage, DrawsAtThePhysicalPixelScale)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        auto cached = CachedResampledImage::create (filled (juce::Image::ARGB, 180, 180, juce::Colours::teal));
        juce::Image target (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        cached->draw (g, { 0, 0, 90, 90 });
        // At scale 1 the 180 pixel source is shrunk to 90 and cached. At scale 2 the 90 units
        // cover 180 physical pixels, the source's own size, so nothing is resampled.
        EXPECT_EQ (cached->getNumCachedImages(), scale == 2.0f ? 0 : 1) << scale;
        const int inside = static_cast<int> (80.0f * scale);
        EXPECT_EQ (target.getPixelAt (inside, inside), juce::Colours::teal) << scale;
        // 95 is just outside the area of 90 units. Doubled it is 190, still inside the target of
        // 200 pixels.
        EXPECT_EQ (target.getPixelAt (static_cast<int> (95.0f * scale), 10).getAlpha(), 0) << scale;
    }
    // Another aspect ratio stretches the picture.
    auto cached = CachedResampledImage::create (filled (juce::Image::ARGB, 180, 180, juce::Colours::teal));
    juce::Image target (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (target);
    cached->draw (g, { 0, 0, 200, 100 });
    // The far corner is filled only if the square source is stretched to 2:1 rather than fitted in
    // with its proportions kept.
    EXPECT_EQ (target.getPixelAt (199, 99), juce::Colours::teal);
}

TEST (CachedResampledImage, EveryFormatKeepsItsFormat)
{
    const juce::Image::PixelFormat formats[] = { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel };
    for (const auto format : formats)
    {
        const auto source = filled (format, 40, 30, juce::Colour (0xff406080));
        const auto copy = resampleImage (source, 13, 7);
        ASSERT_TRUE (copy.isValid()) << format;
        EXPECT_EQ (copy.getFormat(), format);
        EXPECT_EQ (copy.getWidth(), 13);
        EXPECT_EQ (copy.getHeight(), 7);
        // Holds only if the filter weights of a pixel add up to one; otherwise a flat colour would
        // come out lighter or darker.
        EXPECT_EQ (copy.getPixelAt (6, 3), source.getPixelAt (6, 3)) << "a flat picture stays flat";
    }
    // A target without width gives a null image instead of a failure.
    EXPECT_FALSE (resampleImage (filled (juce::Image::ARGB, 4, 4, juce::Colours::red), 0, 3).isValid());
}

TEST (LanczosResizer, FiltersWhenShrinkingAndKeepsPremultipliedPixelsValid)
{
    // One-pixel stripes come out grey, not black or white, when shrunk.
    std::vector<std::uint8_t> stripes (64 * 4);
    for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 4; ++c)
            stripes[static_cast<size_t> (x * 4 + c)] = c == 3 ? 255 : (x % 2 == 0 ? 255 : 0);
    std::vector<std::uint8_t> small (8 * 4);
    // Eight source pixels go into each result, four white and four black, so the mean is 127.5. A
    // filter that is not widened for shrinking would see only a few stripes and stray from it.
    Ferrox::resizeLanczos3 (stripes.data(), 64, 1, small.data(), 8, 1, 4, true);
    for (int x = 0; x < 8; ++x)
        EXPECT_NEAR (small[static_cast<size_t> (x * 4)], 128, 16) << x;

    // A ramp grows without wobbling between its samples.
    std::vector<std::uint8_t> ramp = { 0, 64, 128, 192, 255 };
    std::vector<std::uint8_t> wide (20);
    Ferrox::resizeLanczos3 (ramp.data(), 5, 1, wide.data(), 20, 1, 1, false);
    // Each sample may fall at most 2 below its neighbour, which allows for rounding but not for
    // visible ripples.
    for (size_t i = 1; i < wide.size(); ++i)
        EXPECT_GE (wide[i] + 2, wide[i - 1]) << i;

    // Ringing at a hard edge never leaves a colour above its alpha.
    std::vector<std::uint8_t> edge (16 * 4, 0);
    for (int x = 8; x < 16; ++x)
        for (int c = 0; c < 4; ++c)
            edge[static_cast<size_t> (x * 4 + c)] = 255;
    std::vector<std::uint8_t> grown (48 * 4);
    // The left half is transparent and the right half opaque white. The filter's negative lobes
    // overshoot at such an edge, and in premultiplied pixels a colour above its alpha is not a
    // valid value.
    Ferrox::resizeLanczos3 (edge.data(), 16, 1, grown.data(), 48, 1, 4, true);
    for (int x = 0; x < 48; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_LE (grown[static_cast<size_t> (x * 4 + c)], grown[static_cast<size_t> (x * 4 + 3)]) << x;
}

TEST (SkinImages, LookupsByArchiveAndName)
{
    const auto first = getModelImage ("Selector.png", Corvex::Model::DadiDaR7);
    // The same file name in another model's archive: a cache that went by the name alone would
    // return the first picture again.
    const auto second = getModelImage ("Selector.png", Corvex::Model::DigitalReverb);
    ASSERT_TRUE (first.isValid());
    ASSERT_TRUE (second.isValid());
    EXPECT_NE (first.getPixelData(), second.getPixelData()) << "two archives";
    EXPECT_EQ (getModelImage ("Selector.png", Corvex::Model::DadiDaR7).getPixelData(), first.getPixelData())
        << "decoded once";
    EXPECT_TRUE (getCommonsImage ("NoSuchImage.png").isNull());
    // A model number outside the known ones must be refused before it is used to find an archive.
    EXPECT_TRUE (getModelImage ("Selector.png", static_cast<Corvex::Model::Value> (42)).isNull());

    std::unique_ptr<juce::DrawableImage> drawable (createCommonsDrawable ("NoSuchImage.png"));
    // For a missing picture the drawable exists but its image is null, so callers can use the
    // pointer without a check.
    ASSERT_NE (drawable, nullptr);
    EXPECT_TRUE (drawable->getImage().isNull());

    EXPECT_EQ (
        juce::Point<float> (10.0f, 20.0f).transformedBy (getHalfScaleTransform()), juce::Point<float> (5.0f, 10.0f));
    // Returned by reference to one lasting object, so the reference stays usable after the call.
    EXPECT_EQ (&getHalfScaleTransform(), &getHalfScaleTransform());
}

TEST (SkinImages, EmbeddedLogoByIdentifierAndFileName)
{
    int length = -1;
    // This lookup takes the identifier, with an underscore in place of the dot.
    // getEmbeddedDrawable takes the file name with the dot, and neither accepts the other's form.
    const char* bytes = getEmbeddedResource ("VarroLogo_png", length);
    ASSERT_NE (bytes, nullptr);
    const auto logo = juce::ImageFileFormat::loadFrom (bytes, static_cast<size_t> (length));
    EXPECT_EQ (logo.getWidth(), 271);
    EXPECT_EQ (logo.getHeight(), 270);
    EXPECT_TRUE (logo.hasAlphaChannel());

    for (const char* identifier : { "VarroLogo.png", "", static_cast<const char*> (nullptr) })
    {
        // Preset to -1 to show that a failed lookup, even with a null name, sets the length to 0.
        length = -1;
        EXPECT_EQ (getEmbeddedResource (identifier, length), nullptr);
        EXPECT_EQ (length, 0);
    }

    // The drawable belongs to the lookup and is shared between calls, so the test must not delete
    // it.
    auto* drawable = getEmbeddedDrawable ("VarroLogo.png");
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (getEmbeddedDrawable ("VarroLogo.png"), drawable);
    for (const char* name : { "varrologo.png", "VarroLogo_png", "Artist Pack Icon.svg" })
    {
        EXPECT_EQ (getEmbeddedDrawable (name), nullptr) << name;
        // Asked twice on purpose: a failure remembered from the first call must still be a
        // failure.
        EXPECT_EQ (getEmbeddedDrawable (name), nullptr) << name;
    }

    EXPECT_EQ (getEmbeddedResourceHash ("a"), 97u);
    // The hash multiplies by 31 and adds the next character: 97 * 31 + 98 = 3105.
    EXPECT_EQ (getEmbeddedResourceHash ("ab"), 3105u);
    // Bytes count as signed: 0xC3 is 195 - 256 = -61, which wraps around in the unsigned result.
    // Treating it as 195 would give another hash for names outside ASCII.
    EXPECT_EQ (getEmbeddedResourceHash ("\xC3"), static_cast<std::uint32_t> (-61));
    EXPECT_EQ (getEmbeddedResourceHash (""), 0u);
}
