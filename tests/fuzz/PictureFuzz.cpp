// The profile pictures' decoders (PNG, JPEG, GIF) over outside bytes: a
// picture the header check lets through decodes, or fails to, within the
// limits, whole and at the kept size, and a picture already within the kept
// size comes the same both ways.
#include "tests/fuzz/PictureDecoding.h"
#include "tests/support/GifBytes.h"

using namespace FerroxFuzz;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto decoded = decodeWithinLimits (data, size);
    if (!decoded)
        return 0;
    const auto& [whole, kept] = *decoded;
    if (!whole.isValid() || whole.getWidth() > ProfileImageCache::keptSide
        || whole.getHeight() > ProfileImageCache::keptSide)
        return 0;
    FUZZ_CHECK (kept.isValid());
    FUZZ_CHECK (kept.getWidth() == whole.getWidth() && kept.getHeight() == whole.getHeight());
    FUZZ_CHECK (kept.getFormat() == whole.getFormat());
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            FUZZ_CHECK (kept.getPixelAt (x, y) == whole.getPixelAt (x, y));
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    // PNG and JPEG as JUCE writes them, opaque and not.
    const auto encoded = [] (juce::ImageFileFormat&& format, const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };
    juce::Image opaque (juce::Image::RGB, 5, 3, true), translucent (juce::Image::ARGB, 5, 3, true);
    for (auto* image : { &opaque, &translucent })
    {
        image->setPixelAt (1, 1, juce::Colours::red.withAlpha (0.5f));
        image->setPixelAt (4, 2, juce::Colours::blue);
    }
    seeds.add ("opaque.png", encoded (juce::PNGImageFormat(), opaque));
    seeds.add ("translucent.png", encoded (juce::PNGImageFormat(), translucent));
    seeds.add ("opaque.jpg", encoded (juce::JPEGImageFormat(), opaque));

    // GIFs of each kind the decoder meets, and the shapes that once ended
    // the process.
    using FerroxTest::GifPicture;
    GifPicture plain;
    plain.width = 7;
    plain.height = 5;
    plain.colours.push_back ({ 0, 255, 0 });
    for (int i = 0; i < plain.width * plain.height; ++i)
        plain.indexes.push_back ((std::uint8_t) (i % 4)); // 3: past the table
    seeds.add ("plain.gif", FerroxTest::gifBytes (plain));
    auto interlaced = plain;
    interlaced.interlaced = true;
    interlaced.transparent = 1;
    seeds.add ("interlaced-transparent.gif", FerroxTest::gifBytes (interlaced));
    auto local = plain;
    local.localTable = true;
    local.globalColours = FerroxTest::redAndBlue();
    seeds.add ("local-table.gif", FerroxTest::gifBytes (local));
    GifPicture large;
    large.width = 300;
    large.height = 40;
    seeds.add ("reduced.gif", FerroxTest::gifBytes (large));
    for (const auto& crafted : FerroxTest::craftedGifs())
        seeds.add ("crafted-" + crafted.name + ".gif", crafted.bytes);
}
