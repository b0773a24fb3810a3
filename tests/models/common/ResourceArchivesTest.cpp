// The resource archives the build generates: one per model, each with a
// selector picture that the resource loader can decode, the same bytes on
// every run.
#include "dsp/cabinet/CorvexResourceLoader.h"
#include "models/common/ModelCatalogue.h"
#include "tests/support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <juce_events/juce_events.h>
#include <string>

#ifndef FERROX_RESOURCE_ARCHIVES_TOOL
#error "the test runs the generator"
#endif

namespace
{
std::string bytesOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void generate (const std::filesystem::path& folder)
{
    const std::string command = std::string ("\"") + FERROX_RESOURCE_ARCHIVES_TOOL + "\" \"" + folder.string() + "\"";
    ASSERT_EQ (std::system (command.c_str()), 0);
}
} // namespace

TEST (ResourceArchives, OnePerModelWithASelectorPictureAndTheSameBytesEveryRun)
{
    // The image cache lives with JUCE's message thread; no display is needed.
    ::setenv ("DISPLAY", ":65535", 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    FerroxTest::TemporaryFolder first, second;
    generate (first.getPath());
    generate (second.getPath());

    CorvexResourceLoader loader;
    const Ferrox::File folder (Ferrox::String (first.getPath().c_str()));
    for (int m = 0; m < Corvex::Model::numModels; ++m)
    {
        const auto name = Corvex::Model::makeDescriptor (m, folder);
        SCOPED_TRACE (name->name.toStdString());
        EXPECT_TRUE (name->installed);
        const auto file = name->name.toStdString() + ".rsc";
        EXPECT_EQ (bytesOf (first.getPath() / file), bytesOf (second.getPath() / file));

        const auto image = loader.getImageFromFolder (
            folder, Ferrox::String (name->name.toRawUTF8()), Ferrox::String ("Selector.png"));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 240);
        EXPECT_EQ (image.getHeight(), 160);
    }
}
