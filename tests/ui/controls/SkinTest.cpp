/*
 * Checks the skin pictures as the interface gets them: their size, when they are decoded and
 * released, how well text shows against them, and whether the archive tool repeats its output. The
 * global environment is registered during static initialisation, so it is set up before the tests
 * run and supplies the resources folder that two of them read. Table-driven tests walk
 * FerroxResourceList and fetch pictures through pictureOf. The count of decoded pictures is shared
 * across the process, so the test that relies on it releases everything first.
 */
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "tools/resources/ResourceList.h"
#include "ui/controls/SkinImages.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace
{
::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::built));

// "Commons" is tested first because it is not looked up as a model. A negative index from
// findByName becomes a null image instead of being cast to the enum, so the callers' isValid
// checks report the unknown name.
juce::Image pictureOf (const char* archive, const char* entry)
{
    if (juce::String (archive) == "Commons")
        return getCommonsImage (entry);
    const int model = Corvex::Model::findByName (archive);
    return model < 0 ? juce::Image() : getModelImage (entry, static_cast<Corvex::Model::Value> (model));
}

// WCAG relative luminance: each channel is made linear before weighting, and the weights add up to
// 1, so black gives 0 and white gives 1. Alpha plays no part.
double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

// The order of the arguments does not matter, since the lighter colour always goes on top. Equal
// colours give 1; black and white give 1.05 / 0.05 = 21, the maximum.
double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// Binary mode prevents newline translation. A file that cannot be opened gives an empty string.
std::string bytesOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}
} // namespace

TEST (Skin, EveryListedEntryDecodesAtItsFrameSize)
{
    for (const auto& e : FerroxResourceList::entries)
    {
        const auto image = pictureOf (e.archive, e.entry);
        ASSERT_TRUE (image.isValid()) << e.archive << " / " << e.entry;
        EXPECT_EQ (image.getWidth(), e.width) << e.archive << " / " << e.entry;
        // Frames are stacked vertically, so 10 frames of height 40 need a picture 400 high.
        EXPECT_EQ (image.getHeight(), e.frames * e.height) << e.archive << " / " << e.entry;
        EXPECT_TRUE (image.hasAlphaChannel()) << e.archive << " / " << e.entry;
    }
    // The cabinet pictures of the view's catalogue, per side.
    for (const char* id : { "CabDiezelV30", "CabDiezelK100", "CabMarshall", "CabMesa", "CabEngl" })
        for (const char* side : { "Left.png", "Right.png" })
            EXPECT_TRUE (getCommonsImage (juce::String (id) + side).isValid()) << id << side;
}

TEST (Skin, PicturesAreDecodedWhenFirstDrawnSharedAndLetGoAtRelease)
{
    releaseSkinImages();
    ASSERT_EQ (getNumDecodedSkinImages(), 0);
    const auto& e = FerroxResourceList::entries[0];
    const auto picture = pictureOf (e.archive, e.entry);
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), e.width);
    EXPECT_EQ (picture.getHeight(), e.frames * e.height);
    EXPECT_TRUE (picture.hasAlphaChannel());
    // Size and alpha queries must not trigger decoding, so this check has to come before the first
    // getPixelAt.
    EXPECT_EQ (getNumDecodedSkinImages(), 0) << "a panel that is never shown decodes nothing";

    // The pixels are the archive entry's, decoded on the first read.
    const auto folder = FerroxGuiTest::Environment::getResourcesFolder();
    juce::MemoryBlock bytes;
    {
        // The reference copy is read straight from the archive, bypassing the skin's own loading
        // and its count. The stream is declared after the archive and so is destroyed before it.
        juce::ZipFile archive (juce::File (juce::String ((folder / (std::string (e.archive) + ".rsc")).string())));
        const int index = archive.getIndexOfFileName (e.entry);
        ASSERT_GE (index, 0);
        std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));
        ASSERT_NE (in, nullptr);
        in->readIntoMemoryBlock (bytes);
    }
    const auto expected = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    ASSERT_EQ (expected.getBounds(), picture.getBounds());
    // Samples the first pixel, the middle of the first frame and the last pixel of the last frame.
    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { e.width / 2, e.height / 2 },
             std::pair { e.width - 1, e.frames * e.height - 1 } })
        EXPECT_EQ (picture.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
    EXPECT_EQ (getNumDecodedSkinImages(), 1);

    // Drawing reads the same pixels; asking again decodes nothing more.
    juce::Image canvas (juce::Image::ARGB, e.width, e.height, true);
    {
        // The block ends the graphics context before the canvas is read. The canvas is one frame
        // high, so later frames are clipped.
        juce::Graphics g (canvas);
        g.drawImageAt (pictureOf (e.archive, e.entry), 0, 0);
    }
    EXPECT_EQ (canvas.getPixelAt (e.width / 2, e.height / 2), expected.getPixelAt (e.width / 2, e.height / 2));
    EXPECT_EQ (getNumDecodedSkinImages(), 1);

    // Released when the last instance ends: a picture still held stays whole.
    releaseSkinImages();
    EXPECT_EQ (getNumDecodedSkinImages(), 0);
    EXPECT_EQ (picture.getPixelAt (e.width / 2, e.height / 2), expected.getPixelAt (e.width / 2, e.height / 2));
}

TEST (Skin, FixedTextColoursStandOutFromTheArtUnderThem)
{
    const auto fade = getCommonsImage ("BackgroundFade.png");
    ASSERT_TRUE (fade.isValid());
    for (const auto& area : FerroxResourceList::textAreas)
    {
        const auto art = pictureOf (area.archive, area.entry);
        ASSERT_TRUE (art.isValid()) << area.archive << " / " << area.entry;
        const juce::Colour text (area.colour);
        // Areas are given in canvas units. Art 800 wide on a canvas of 1600 gives 0.5, so x = 100
        // reads column 50.
        const float toArtX = static_cast<float> (art.getWidth()) / static_cast<float> (area.canvasWidth);
        const float toArtY = static_cast<float> (art.getHeight()) / static_cast<float> (area.canvasHeight);
        // Starts above the maximum ratio of 21, so the first sampled pixel replaces it.
        double worst = 1000.0;
        for (float y = area.y; y < area.y + area.height; y += 1.0f)
            for (float x = area.x; x < area.x + area.width; x += 1.0f)
            {
                auto pixel = art.getPixelAt (static_cast<int> (x * toArtX), static_cast<int> (y * toArtY));
                // The fade lies over the art, so the text is compared with the blended colour. It
                // is mapped from a 1600 by 900 layout whatever the area's canvas size.
                if (area.underFade)
                    pixel = pixel.overlaidWith (fade.getPixelAt (static_cast<int> (x * fade.getWidth() / 1600.0f),
                        static_cast<int> (y * fade.getHeight() / 900.0f)));
                worst = std::min (worst, contrast (text, pixel));
            }
        // 4.5 is the WCAG AA minimum for normal text, applied here to the worst pixel, not the
        // average.
        EXPECT_GE (worst, 4.5) << area.what << " on " << area.archive << " / " << area.entry;
    }
}

TEST (Skin, ArchivesAreTheSameBytesEveryTime)
{
    FerroxTest::TemporaryFolder folder;
    // The quotes keep a path or name containing spaces as one argument.
    const std::string command = std::string ("\"") + FERROX_RESOURCE_ARCHIVES_TOOL + "\" \"" + folder.getPath().string()
        + "\" \"Dadi Da R7\" \"Graphic Eq\"";
    ASSERT_EQ (std::system (command.c_str()), 0);
    for (const char* name : { "Dadi Da R7.rsc", "Graphic Eq.rsc" })
    {
        const auto fresh = bytesOf (folder.getPath() / name);
        // Without this, two unreadable files would compare equal.
        ASSERT_FALSE (fresh.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps binary contents out of the failure message.
        EXPECT_TRUE (fresh == bytesOf (FerroxGuiTest::Environment::getResourcesFolder() / name)) << name;
    }
}

TEST (Skin, TheCabinetViewsKnobCaptionsAreLargeEnoughToRead)
{
    const auto view = getCommonsImage ("CabinetView.png");
    ASSERT_TRUE (view.isValid());
    const float toImage = static_cast<float> (view.getHeight()) / 900.0f;
    const char* const captions[] = { "DISTANCE", "ANGLE", "LOW CUT", "HIGH CUT", "RESONANCE" };
    // Caption centres run from y = 345 for row 0 to 665 for row 4. Bands reach 12 either way, so
    // rows 80 apart never overlap.
    for (const int column : { 202, 1401 })
        for (int row = 0; row < 5; ++row)
        {
            // The cream letters in the band under the knob of that row.
            const int y = 309 + 80 * row + 36;
            // If no bright pixel is found, these starting values make the height hugely negative
            // and the check fails.
            int top = 1 << 20, bottom = -1;
            for (int py = y - 12; py <= y + 12; ++py)
                for (int px = column - 40; px <= column + 40; ++px)
                    if (view.getPixelAt (static_cast<int> (px * toImage), static_cast<int> (py * toImage))
                            .getBrightness()
                        > 0.6f)
                    {
                        // Extremes are kept in design pixels, so the limit does not depend on the
                        // picture's resolution. Both ends count: 341 to 348 is 8 high.
                        top = std::min (top, py);
                        bottom = std::max (bottom, py);
                    }
            // Capitals 8 design pixels high: 6 on screen at the default scale.
            EXPECT_GE (bottom - top + 1, 8) << captions[row] << " at " << column;
        }
}
