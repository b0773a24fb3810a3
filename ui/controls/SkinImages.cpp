#include "ui/controls/SkinImages.h"

#include "EmbeddedResources.h"
#include "core/ConsoleOutputStream.h"
#include "core/CriticalSection.h"
#include "core/Logger.h"
#include "dsp/cabinet/CorvexResourceLoader.h"
#include "programs/PluginProperties.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace
{
/** The decoded pictures, kept so that no paint ever decodes one again.
    Entries with the same bytes (the same knob strip under several names)
    share one decoded picture. */
class DecodedImages
{
public:
    static DecodedImages& get()
    {
        static DecodedImages images;
        return images;
    }

    juce::Image find (const juce::String& archive, const juce::String& entry)
    {
        const auto key = archive + "/" + entry;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (auto found = byName.find (key); found != byName.end())
                return found->second;
        }
        // The loader keeps an entry's bytes for the rest of the process.
        const auto* bytes
            = CorvexResourceLoader::getInstance()
                  .getArchive (PluginProperties::getInstance().getResourcesFolder(), Ferrox::String (archive))
                  .getEntryData (Ferrox::String (entry));
        const std::lock_guard<std::mutex> guard (lock);
        if (auto found = byName.find (key); found != byName.end())
            return found->second;
        juce::Image image;
        if (bytes != nullptr && bytes->getCapacity() > 0)
            image = decodeShared (bytes->getData(), static_cast<size_t> (bytes->getCapacity()));
        return byName.emplace (key, image).first->second;
    }

private:
    struct Decoded
    {
        const std::uint8_t* bytes;
        size_t size;
        juce::Image image;
    };

    juce::Image decodeShared (const std::uint8_t* data, size_t size)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 1099511628211ull;
        auto range = byContent.equal_range (hash);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.size == size && std::memcmp (it->second.bytes, data, size) == 0)
                return it->second.image;
        auto image = juce::ImageFileFormat::loadFrom (data, size);
        byContent.emplace (hash, Decoded { data, size, image });
        return image;
    }

    std::mutex lock;
    std::map<juce::String, juce::Image> byName;
    std::multimap<std::uint64_t, Decoded> byContent;
};

} // namespace

std::uint32_t getEmbeddedResourceHash (const char* identifier) noexcept
{
    std::uint32_t hash = 0;
    for (const char* c = identifier; c != nullptr && *c != 0; ++c)
        hash = hash * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*c)));
    return hash;
}

juce::Image getModelImage (const juce::String& fileName, Corvex::Model::Value model)
{
    const auto* descriptor = Corvex::Model::getDescriptor (model);
    if (descriptor == nullptr)
        return {};
    return DecodedImages::get().find (descriptor->name, fileName);
}

juce::Image getCommonsImage (const juce::String& fileName)
{
    return DecodedImages::get().find ("Commons", fileName);
}

juce::String getMissingResourcesMessage()
{
    const Ferrox::File folder = PluginProperties::getInstance().getResourcesFolder();
    const Ferrox::String archive
        = Ferrox::String ("Commons.") + PluginProperties::getInstance().getResourceFileExtension();
    if (folder.getChildFile (archive).existsAsFile())
        return {};

    const juce::String path = folder.getFullPathName().toJuceString();
    static std::once_flag logged;
    std::call_once (logged,
        [&]
        {
            Ferrox::ConsoleLogger::getInstance().log (Ferrox::Logger::warning,
                Ferrox::String ("The resources were not found: they were looked for in \"" + path
                    + "\", which holds no " + archive.toJuceString()
                    + ". Install the data, or set FERROX_COMMON_APPLICATION_DATA_DIR to the folder "
                      "that holds Varro/Mirelle/Oskel Varden/Resources."));
            Ferrox::ConsoleOutputStream::getInstance().flush();
        });
    return "The resources were not found.\n\nThey were looked for in\n" + path
        + "\n\nWithout them there are no pictures, no amplifier, pedal or effect models and no cabinets. "
          "Install the data, or set FERROX_COMMON_APPLICATION_DATA_DIR to the folder that holds "
          "Varro/Mirelle/Oskel Varden/Resources, and start again.";
}

juce::DrawableImage* createCommonsDrawable (const juce::String& fileName)
{
    auto* drawable = new juce::DrawableImage();
    drawable->setImage (getCommonsImage (fileName));
    return drawable;
}

const char* getEmbeddedResource (const char* identifier, int& length)
{
    length = 0;
    if (identifier == nullptr || *identifier == 0)
        return nullptr;
    const auto hash = getEmbeddedResourceHash (identifier);
    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
        if (getEmbeddedResourceHash (EmbeddedResources::namedResourceList[i]) == hash)
            return EmbeddedResources::getNamedResource (EmbeddedResources::namedResourceList[i], length);
    return nullptr;
}

juce::Drawable* getEmbeddedDrawable (const std::string& fileName)
{
    static std::map<std::string, std::unique_ptr<juce::Drawable>> cache;
    if (auto found = cache.find (fileName); found != cache.end())
        return found->second.get();

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        if (fileName != EmbeddedResources::originalFilenames[i])
            continue;
        int length = 0;
        const char* data = getEmbeddedResource (EmbeddedResources::namedResourceList[i], length);
        auto drawable
            = data != nullptr ? juce::Drawable::createFromImageData (data, static_cast<size_t> (length)) : nullptr;
        return cache.emplace (fileName, std::move (drawable)).first->second.get();
    }
    return nullptr;
}

const juce::AffineTransform& getHalfScaleTransform()
{
    static const juce::AffineTransform transform = juce::AffineTransform::scale (0.5f);
    return transform;
}
