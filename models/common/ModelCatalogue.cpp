/*
 * Maps slots and models to their fixed properties and builds model descriptors from a static
 * table. A model's number is its row, and its row name also names its resource archive.
 * getDescriptor goes through a table of functions, one per model, each keeping a descriptor that
 * lasts for the process, whereas makeDescriptor builds a separate one on every call. Both end in
 * build, so they differ only in the folder searched and in who owns the result.
 */
#include "models/common/ModelCatalogue.h"

#include "dsp/cabinet/CorvexResourceLoader.h"
#include "programs/PluginProperties.h"

#include <array>
#include <memory>
#include <utility>

namespace Corvex
{

namespace Slot
{
namespace
{
// Indexed by Slot::Value, so the order must match that enumeration.
const char* const names[numSlots] = { "Stompbox 1", "Stompbox 2", "Stompbox 3", "Stompbox 4", "Amplifier", "Cabinet",
    "Effect 1", "Effect 2", "Effect 3", "Effect 4" };
}

const char* getName (int slot) noexcept
{
    return slot >= 0 && slot < numSlots ? names[slot] : nullptr;
}

std::uint64_t getCategory (int slot) noexcept
{
    if (slot >= Stompbox1 && slot <= Stompbox4)
        return Model::Category::stompbox;
    if (slot == Amplifier)
        return Model::Category::amplifier;
    if (slot == Cabinet)
        return Model::Category::cabinet;
    if (slot >= Effect1 && slot <= Effect4)
        return Model::Category::effect;
    // No category bit is set, so masking a model's category with this matches nothing.
    return 0;
}
} // namespace Slot

namespace Model
{
namespace
{
struct Row
{
    const char* name;
    const char* description;
    const char* keywords;
    std::uint64_t category;
    bool oversampled;
};

// Rows stand in Model::Value order: build reads a row by model number and findByName returns the
// row index as the model. A new model needs its enumerator, its row at the same position and a
// higher numModels.
const Row rows[numModels] = {
    { "Dadi Da R7", "7 band graphic eq", "Boss GE7 GE-7", Category::stompbox, false },
    { "Dizivori Dozuzeror", "Custom clean boost", "Airis Effects", Category::stompbox, false },
    { "Ziv Orora Vereva", "Boutique Japanese classic overdrive", "Maxon Apex 808", Category::stompbox, true },
    { "Zudod-Edovez", "This model is based on a Diezel\xc2\xa9 Herbert\xe2\x84\xa2 amplifier", "", Category::amplifier,
        true },
    { "Driftwood Purple Nightmare",
        "This model is the officially licensed model of the Driftwood\xc2\xa9 Purple Nightmare\xe2\x84\xa2 amplifier",
        "", Category::amplifier, true },
    { "Zara Zoraver",
        "This model is based on a Marshall\xc2\xa9 JCM800\xc2\xae 2203 amplifier with Legendary Tones\xc2\xa9 Hot "
        "Mod\xe2\x84\xa2 V2",
        "Marshall JCM800", Category::amplifier, true },
    { "Graphic Eq", "10 band graphic eq", "MXR M108 M-108", Category::effect, false },
    { "Digital Delay", "Stereo Delay with filters and modulation", "", Category::effect, false },
    { "Digital Reverb", "Stereo Reverb with filters and modulation", "", Category::effect, false },
};

std::unique_ptr<Descriptor> build (int value, const Ferrox::File& resourcesFolder)
{
    if (value < 0 || value >= numModels)
        return nullptr;

    const Row& row = rows[value];
    auto descriptor = std::make_unique<Descriptor>();
    // The row texts hold UTF-8 bytes such as \xc2\xa9, which JUCE's plain char pointer constructor
    // does not decode.
    descriptor->name = juce::String::fromUTF8 (row.name);
    descriptor->description = juce::String::fromUTF8 (row.description);
    descriptor->keywords = juce::String::fromUTF8 (row.keywords);
    descriptor->category = row.category;
    descriptor->oversampled = row.oversampled;

    // The archive is looked up by display name, so renaming a row means renaming its file too.
    const Ferrox::String archiveName
        = Ferrox::String (row.name) + "." + PluginProperties::getInstance().getResourceFileExtension();
    // The given folder decides this flag alone; the image loader below receives only the archive
    // name.
    descriptor->installed = resourcesFolder.getChildFile (archiveName).existsAsFile();
    descriptor->enabled = true;
    const Ferrox::String archive (row.name);
    // The image is fetched when the function is called, not while the descriptor is built. The
    // name is captured by value because the function outlives this call.
    descriptor->getSelectorImage
        = [archive] { return CorvexResourceLoader::getImage (archive, Ferrox::String ("Selector.png")); };
    return descriptor;
}

// One function-local static per model, built on the first request for it.
template <int V> const Descriptor* descriptorOf()
{
    // Initialisation of a local static runs once even when several threads ask together. An
    // archive added afterwards does not change the installed flag held here.
    static const std::unique_ptr<Descriptor> descriptor
        = build (V, PluginProperties::getInstance().getResourcesFolder());
    return descriptor.get();
}

// Expands 0 to numModels - 1 into one function pointer each, so entry 4 is descriptorOf<4>. That
// lets a run-time number reach a template argument.
template <int... V> constexpr auto makeDescriptorTable (std::integer_sequence<int, V...>)
{
    return std::array<const Descriptor* (*) (), sizeof...(V)> { &descriptorOf<V>... };
}

// Holds function pointers only, so creating the table builds no descriptor.
constexpr auto descriptorTable = makeDescriptorTable (std::make_integer_sequence<int, numModels>());
} // namespace

const Descriptor* getDescriptor (int value)
{
    // Tested before the cast below, which would turn a negative value into a huge index.
    if (value < 0 || value >= numModels)
        return nullptr;
    return descriptorTable[static_cast<std::size_t> (value)]();
}

std::unique_ptr<Descriptor> makeDescriptor (int value, const Ferrox::File& resourcesFolder)
{
    return build (value, resourcesFolder);
}

int findByName (const juce::String& name)
{
    // The match is exact, letter case included: "Graphic Eq" gives 6, "graphic eq" gives -1.
    for (int i = 0; i < numModels; ++i)
        if (name == juce::String::fromUTF8 (rows[i].name))
            return i;
    return -1;
}
} // namespace Model

} // namespace Corvex
