/*
 * Finds skin pictures in the resource archives and keeps them in two process-wide caches, one by
 * archive and entry name, one by the content of the bytes. A request goes to the name cache first;
 * on a miss only the start of the entry is read, and a PNG header that tells size and alpha gives
 * a placeholder whose pixels come from the content cache when something first uses them. The
 * remaining functions look up embedded resources by a hash of their identifier and build the
 * messages for an absent folder or archive library.
 */
#include "ui/controls/SkinImages.h"

#include "EmbeddedResources.h"
#include "core/ConsoleOutputStream.h"
#include "core/CriticalSection.h"
#include "core/Logger.h"
#include "core/ZipFile.h"
#include "dsp/cabinet/CorvexResourceLoader.h"
#include "programs/PluginProperties.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace
{
using Archive = CorvexResourceLoader::Archive;

Archive& archiveNamed (const juce::String& name)
{
    return CorvexResourceLoader::getInstance().getArchive (
        PluginProperties::getInstance().getResourcesFolder(), Ferrox::String (name));
}

std::uint32_t bigEndian32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3];
}

/** What decoding a PNG will give, read from its first bytes: size and whether
    the picture has alpha (an alpha colour type, or a transparency chunk before
    the image data, as the decoder decides). False when those bytes do not
    tell. */
bool readPngHeader (const std::uint8_t* bytes, std::int64_t length, int& width, int& height, bool& alpha)
{
    static constexpr std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13, checksum
    // 4. With that many present, the fixed reads below, up to offset 25, stay inside the buffer.
    if (length < 33 || std::memcmp (bytes, signature, 8) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return false;
    const auto w = bigEndian32 (bytes + 16);
    const auto h = bigEndian32 (bytes + 20);
    // Checked while still unsigned, so a size of 0x80000000 or more is refused here instead of
    // turning negative in the casts.
    if (w == 0 || h == 0 || w > 32767 || h > 32767)
        return false;
    width = static_cast<int> (w);
    height = static_cast<int> (h);
    const std::uint8_t colourType = bytes[25];
    // Bit 4 of the colour type marks an alpha channel: types 4 and 6 have it, while 0, 2 and 3 go
    // on to the chunk search.
    if ((colourType & 4) != 0)
    {
        alpha = true;
        return true;
    }
    // Chunks up to the image data: a transparency chunk gives alpha.
    std::int64_t at = 33;
    while (at + 8 <= length)
    {
        const std::int64_t size = bigEndian32 (bytes + at);
        const std::uint8_t* type = bytes + at + 4;
        if (std::memcmp (type, "IDAT", 4) == 0)
        {
            alpha = false;
            return true;
        }
        if (std::memcmp (type, "tRNS", 4) == 0)
        {
            // A transparency chunk without data counts as no alpha.
            alpha = size > 0;
            return true;
        }
        // 12 is the length, type and checksum around the data, 4 bytes each: a 9-byte chunk at 33
        // puts the next at 54. The sum is 64-bit, so even a length of 0xffffffff cannot wrap; it
        // moves past the end and stops the loop.
        at += 12 + size;
    }
    // Neither chunk starts within the bytes given. Width and height are already set by now, so the
    // caller must go by the result alone.
    return false;
}

/** A fast hash of a picture's bytes, eight at a time, for recognising the
    same picture under several names. */
std::uint64_t contentHash (const std::uint8_t* data, size_t size) noexcept
{
    // The length seeds the hash, and the up to 7 bytes left after the last full word are mixed in
    // one by one.
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, as the data may not be aligned for 64
        // bits. The word has the machine's byte order, so the hash is only good within a running
        // process.
        std::memcpy (&word, data + i, 8);
        hash = (hash ^ word) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    for (; i < size; ++i)
        hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash ^ (hash >> 32);
}

/** The pixels of one skin picture, shared by every name whose bytes are the
    same; kept while an instance of the plug-in lives. */
class DecodedPixels
{
public:
    static DecodedPixels& get()
    {
        static DecodedPixels pixels;
        return pixels;
    }

    /** The picture of the entry's bytes, decoded by the first request of
        those bytes; null when they do not decode. */
    juce::Image decode (const juce::String& archive, const juce::String& entry)
    {
        Ferrox::HeapBlock<std::uint8_t> bytes;
        if (!archiveNamed (archive).copyEntryData (Ferrox::String (entry), bytes) || bytes.getCapacity() <= 0)
            return {};
        const auto size = static_cast<size_t> (bytes.getCapacity());
        const Key key { size, contentHash (bytes.getData(), size) };
        // The entry was read and hashed without the lock, but decoding happens under it: two
        // threads with the same bytes decode them once, and requests for other pictures wait
        // meanwhile.
        const std::lock_guard<std::mutex> guard (lock);
        if (auto found = byContent.find (key); found != byContent.end())
            return found->second;
        auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), size);
        // A failed decode is stored too, as a null image, so the same bytes are not tried again
        // until the cache is cleared.
        byContent.emplace (key, image);
        return image;
    }

    void clear()
    {
        // Images are reference counted, so this drops only the cache's share; pixels held by a
        // picture elsewhere live on.
        const std::lock_guard<std::mutex> guard (lock);
        byContent.clear();
    }

    int size()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return static_cast<int> (byContent.size());
    }

private:
    using Key = std::pair<size_t, std::uint64_t>;
    std::mutex lock;
    std::map<Key, juce::Image> byContent;
};

/** A skin picture that is decoded on first use: building a panel reads only
    the header of each of its pictures, and the pixels come when it is first
    drawn (an editor is shown). Width, height and format are the header's;
    bytes that do not decode as it said give a clear picture. */
class DeferredPicture : public juce::ImagePixelData
{
public:
    DeferredPicture (
        juce::Image::PixelFormat format, int width, int height, juce::String archiveName, juce::String entryName)
        : juce::ImagePixelData (format, width, height), archive (std::move (archiveName)), entry (std::move (entryName))
    {
        // JUCE's PNG decoder sets this same property on the images it loads, so it can be asked
        // for here before anything is decoded.
        userData.set ("originalImageHadAlpha", format == juce::Image::ARGB);
    }

    // Called to draw into the picture, not to draw it. The listeners are told that the content
    // changes, and the context then works on the decoded pixels.
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        auto* pixels = getPixels();
        sendDataChangeMessage();
        return pixels->createLowLevelContext();
    }

    // The clone is made from the decoded pixels, so it is an ordinary image and no longer
    // deferred.
    Ptr clone() override { return getPixels()->clone(); }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::NativeImageType>(); }

    void initialiseBitmapData (
        juce::Image::BitmapData& data, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // The bitmap data is filled in by the decoded image, so its pointers lead to those pixels.
        // Even read-only access decodes on first use, but only modes that may write notify the
        // listeners.
        getPixels()->initialiseBitmapData (data, x, y, mode);
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

private:
    // Decodes on the first call and gives the same pixels from then on. The result is never null,
    // and it stays valid as long as this object, because the image is not replaced once set.
    juce::ImagePixelData* getPixels()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (pixels.isNull())
        {
            auto image = DecodedPixels::get().decode (archive, entry);
            // Format and size were announced at construction and must hold. The conversion makes a
            // new image, so the one in the content cache keeps its own format.
            if (image.isValid() && image.getFormat() != pixelFormat)
                image = image.convertedToFormat (pixelFormat);
            // A null image is 0 wide while the header's width is at least 1, so a failed decode
            // also ends here and becomes a cleared picture of the announced size.
            if (image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (pixelFormat, width, height, true);
            pixels = image;
        }
        return pixels.getPixelData();
    }

    const juce::String archive, entry;
    mutable std::mutex lock;
    juce::Image pixels;
};

/** The skin pictures by archive and entry name. */
class SkinPictures
{
public:
    static SkinPictures& get()
    {
        static SkinPictures pictures;
        return pictures;
    }

    juce::Image find (const juce::String& archive, const juce::String& entry)
    {
        const auto key = archive + "/" + entry;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (auto found = byName.find (key); found != byName.end())
                return found->second;
        }
        // Opened without the lock, so that requests for other names need not wait for the archive.
        auto image = open (archive, entry);
        const std::lock_guard<std::mutex> guard (lock);
        // If another thread added the name in the meantime, emplace keeps that first picture and
        // both callers get it. A null image is kept as well, so an absent entry is not looked for
        // again until the cache is cleared.
        return byName.emplace (key, image).first->second;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        byName.clear();
    }

private:
    static juce::Image open (const juce::String& archive, const juce::String& entry)
    {
        // A PNG's header is within its first bytes, transparency and all but
        // for pictures with long text chunks, which are decoded at once.
        std::uint8_t header[4096];
        const auto length = archiveNamed (archive).readEntryStart (Ferrox::String (entry), header, sizeof header);
        if (length <= 0)
            return {};
        int width = 0, height = 0;
        bool alpha = false;
        if (readPngHeader (header, length, width, height, alpha))
            return juce::Image (
                new DeferredPicture (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, archive, entry));
        // Not a PNG, or its header leaves the alpha open: size and format are only known by
        // decoding now.
        return DecodedPixels::get().decode (archive, entry);
    }

    std::mutex lock;
    std::map<juce::String, juce::Image> byName;
};

} // namespace

std::uint32_t getEmbeddedResourceHash (const char* identifier) noexcept
{
    std::uint32_t hash = 0;
    // "ab" gives 97 x 31 + 98 = 3105, and larger sums wrap at 32 bits. The cast to signed char
    // gives the same hash where plain char is unsigned. A null identifier gives 0.
    for (const char* c = identifier; c != nullptr && *c != 0; ++c)
        hash = hash * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*c)));
    return hash;
}

juce::Image getModelImage (const juce::String& fileName, Corvex::Model::Value model)
{
    const auto* descriptor = Corvex::Model::getDescriptor (model);
    if (descriptor == nullptr)
        return {};
    return SkinPictures::get().find (descriptor->name, fileName);
}

juce::Image getCommonsImage (const juce::String& fileName)
{
    return SkinPictures::get().find ("Commons", fileName);
}

void releaseSkinImages()
{
    // Both caches must go: the named pictures hold references to the decoded pixels and would keep
    // them in memory. A picture still held elsewhere but never drawn decodes when it is used,
    // which fills the content cache again.
    SkinPictures::get().clear();
    DecodedPixels::get().clear();
}

int getNumDecodedSkinImages()
{
    return DecodedPixels::get().size();
}

juce::String getMissingResourcesFolderMessage()
{
    const Ferrox::File folder = PluginProperties::getInstance().getResourcesFolder();
    const Ferrox::String archive
        = Ferrox::String ("Commons.") + PluginProperties::getInstance().getResourceFileExtension();
    // Only the presence of the archive file is tested; it is not opened.
    if (folder.getChildFile (archive).existsAsFile())
        return {};

    const juce::String path = folder.getFullPathName().toJuceString();
    static std::once_flag logged;
    // Later calls, from other threads too, skip the logging but still build and return the
    // message.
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

juce::String getMissingResourcesMessage()
{
    // The folder comes first, so the archive library is asked about only when there is an archive
    // to read.
    if (auto folderMessage = getMissingResourcesFolderMessage(); folderMessage.isNotEmpty())
        return folderMessage;
    const Ferrox::String why = Ferrox::ZipFile::whyLibraryCannotLoad();
    if (why.isNullOrEmpty())
        return {};
    return "The resources could not be read.\n\nThe archive library " + juce::String (Ferrox::ZipFile::libraryName)
        + " could not be loaded:\n" + why.toJuceString()
        + "\n\nWithout it there are no pictures, no amplifier, pedal or effect models and no cabinets. "
          "Install it (Debian's package libzip4), and start again.";
}

juce::DrawableImage* createCommonsDrawable (const juce::String& fileName)
{
    auto* drawable = new juce::DrawableImage();
    drawable->setImage (getCommonsImage (fileName));
    return drawable;
}

const char* getEmbeddedResource (const char* identifier, int& length)
{
    // Set before the early returns, so that each failure leaves a length of 0.
    length = 0;
    if (identifier == nullptr || *identifier == 0)
        return nullptr;
    // The identifier is matched by hash alone. The first table entry with an equal hash wins, and
    // the data is fetched by that entry's own name.
    const auto hash = getEmbeddedResourceHash (identifier);
    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
        if (getEmbeddedResourceHash (EmbeddedResources::namedResourceList[i]) == hash)
            return EmbeddedResources::getNamedResource (EmbeddedResources::namedResourceList[i], length);
    return nullptr;
}

juce::Drawable* getEmbeddedDrawable (const std::string& fileName)
{
    // Owns the drawables, so callers must not delete them. Nothing locks it, hence the limit to
    // one thread. Map nodes do not move, so pointers handed out stay valid as names are added.
    static std::map<std::string, std::unique_ptr<juce::Drawable>> cache;
    if (auto found = cache.find (fileName); found != cache.end())
        return found->second.get();

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        if (fileName != EmbeddedResources::originalFilenames[i])
            continue;
        int length = 0;
        // The file name table and the identifier table run in parallel: the same index names the
        // same resource in both.
        const char* data = getEmbeddedResource (EmbeddedResources::namedResourceList[i], length);
        auto drawable
            = data != nullptr ? juce::Drawable::createFromImageData (data, static_cast<size_t> (length)) : nullptr;
        // Data that gives no drawable is stored as null and not tried again. A name outside the
        // table is not stored, so it is searched for each time.
        return cache.emplace (fileName, std::move (drawable)).first->second.get();
    }
    return nullptr;
}

const juce::AffineTransform& getHalfScaleTransform()
{
    static const juce::AffineTransform transform = juce::AffineTransform::scale (0.5f);
    return transform;
}
