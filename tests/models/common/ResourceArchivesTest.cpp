// The resource archives the build generates: one per model, each with a
// selector picture that the resource loader can decode, the same bytes on
// every run.
#include "dsp/cabinet/CorvexResourceLoader.h"
#include "models/common/ModelCatalogue.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/resources/ResourceList.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <juce_events/juce_events.h>
#include <string>

#if !defined(FERROX_RESOURCE_ARCHIVES_TOOL) || !defined(FERROX_STAGED_RESOURCES_DIR)
#error "the test reads what the build staged and runs the generator"
#endif

namespace
{
std::string bytesOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void generate (const std::filesystem::path& folder, const std::string& archive)
{
    const std::string command = std::string ("\"") + FERROX_RESOURCE_ARCHIVES_TOOL + "\" \"" + folder.string() + "\" \""
        + archive + "\"";
    ASSERT_EQ (std::system (command.c_str()), 0);
}
} // namespace

TEST (ResourceArchives, OnePerModelWithASelectorPictureAndTheSameBytesEveryRun)
{
    // The image cache lives with JUCE's message thread; no display is needed.
    ::setenv ("DISPLAY", ":65535", 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::filesystem::path staged (FERROX_STAGED_RESOURCES_DIR);
    CorvexResourceLoader loader;
    const Ferrox::File folder (Ferrox::String (staged.c_str()));
    for (int m = 0; m < Corvex::Model::numModels; ++m)
    {
        const auto name = Corvex::Model::makeDescriptor (m, folder);
        SCOPED_TRACE (name->name.toStdString());
        EXPECT_TRUE (name->installed);

        const auto* listed = FerroxResourceList::find (name->name.toRawUTF8(), "Selector.png");
        ASSERT_NE (listed, nullptr);
        const auto image = loader.getImageFromFolder (
            folder, Ferrox::String (name->name.toRawUTF8()), Ferrox::String ("Selector.png"));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), listed->width);
        EXPECT_EQ (image.getHeight(), listed->height);
    }

    // A run of its own writes what the build wrote.
    FerroxTest::TemporaryFolder fresh;
    generate (fresh.getPath(), "Digital Reverb");
    const auto bytes = bytesOf (fresh.getPath() / "Digital Reverb.rsc");
    EXPECT_FALSE (bytes.empty());
    EXPECT_TRUE (bytes == bytesOf (staged / "Digital Reverb.rsc"));
}
