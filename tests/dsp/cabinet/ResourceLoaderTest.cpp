/*
 * Reads pictures through one loader from an archive built in a temporary folder, and checks the
 * decoded sizes, the exact matching of names and what is remembered between calls. The steps share
 * that loader, so their order matters: the extraction count is read before any other entry is
 * asked for.
 */
#include "dsp/cabinet/CorvexResourceLoader.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
std::vector<std::uint8_t> pngBytes (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.setPixelAt (0, 0, juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return std::vector<std::uint8_t> (data, data + out.getDataSize());
}
} // namespace

TEST (CorvexResourceLoader, DecodesEntriesOnceAndCachesArchivesByName)
{
    FerroxTest::TemporaryFolder folder;
    const Ferrox::File root (folder.getPath().string().c_str());
    FerroxTest::ZipBuilder zip;
    zip.addDeflated ("Selector.png", pngBytes (3, 2));
    zip.addStored ("knobs/KnobDefault.png", pngBytes (5, 5));
    zip.addStored ("Broken.png", FerroxTest::bytesOf ("not a picture"));
    FerroxTest::writeFile (folder.getPath() / "Commons.rsc", zip.build());

    CorvexResourceLoader loader;
    const auto image = loader.getImageFromFolder (root, "Commons", "Selector.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getHeight(), 2);
    EXPECT_TRUE (loader.getImageFromFolder (root, "Commons", "Selector.png").isValid());
    // The same picture has been asked for twice by now, so a count of 1 shows that the second
    // request needed no further extraction.
    EXPECT_EQ (loader.getArchive (root, "Commons").getNumExtracted(), 1);

    // Names are whole and exact: case and folders count.
    EXPECT_FALSE (loader.getImageFromFolder (root, "Commons", "selector.png").isValid());
    EXPECT_FALSE (loader.getImageFromFolder (root, "Commons", "KnobDefault.png").isValid());
    EXPECT_EQ (loader.getImageFromFolder (root, "Commons", "knobs/KnobDefault.png").getWidth(), 5);
    // This entry is found by name, but its bytes do not decode, and the result is an invalid
    // image.
    EXPECT_FALSE (loader.getImageFromFolder (root, "Commons", "Broken.png").isValid());

    // A missing archive stays missing for the life of the loader.
    EXPECT_FALSE (loader.getImageFromFolder (root, "Late", "Selector.png").isValid());
    // The bytes are those of Commons.rsc, so only the remembered miss can make the next call fail.
    FerroxTest::writeFile (folder.getPath() / "Late.rsc", zip.build());
    EXPECT_FALSE (loader.getImageFromFolder (root, "Late", "Selector.png").isValid());
}
