/*
 * Finds a picture's bytes in a resource archive and hands them to JUCE for decoding.
 * getImageFromFolder() gets the archive from getArchive(), then the entry from that archive's
 * cache, each filled on first use. The loader's lock guards the table of archives and each
 * archive's own lock guards its entries, and the first is released before the second is taken, so
 * a slow extraction does not hold up requests for other archives.
 */
#include "dsp/cabinet/CorvexResourceLoader.h"

#include "core/MemoryOutputStream.h"
#include "programs/PluginProperties.h"

#include <mutex>

using Ferrox::File;
using Ferrox::String;

CorvexResourceLoader::Archive::Archive (const File& file) : Ferrox::ZipFile (file) { }

CorvexResourceLoader::Archive::~Archive() = default;

const Ferrox::HeapBlock<std::uint8_t>* CorvexResourceLoader::Archive::getEntryData (const String& entryName)
{
    // The lock is held through the extraction, so two threads asking for the same entry extract it
    // only once.
    const std::lock_guard<Ferrox::CriticalSection> guard (lock);
    if (entryCache.containsKey (entryName))
        return entryCache.get (entryName);

    // A missing name is not cached; it is looked up again on each request.
    if (findEntry (entryName) == nullptr)
        return nullptr;

    auto* block = new Ferrox::HeapBlock<std::uint8_t>();
    {
        Ferrox::MemoryOutputStream stream (*block);
        // A failed extraction is cached as it is: it gives no picture.
        (void) extractEntryNamed (entryName, stream);
    }
    // The array owns the block and the map only points to it, so the returned pointer stays valid
    // after the lock is released.
    blocks.add (block);
    entryCache.set (entryName, block);
    return block;
}

int CorvexResourceLoader::Archive::getNumExtracted() const
{
    const std::lock_guard<Ferrox::CriticalSection> guard (lock);
    // Failed extractions count too, as their blocks are kept.
    return blocks.size();
}

std::int64_t CorvexResourceLoader::Archive::readEntryStart (const String& entryName, void* buffer, std::int64_t size)
{
    const std::lock_guard<Ferrox::CriticalSection> guard (lock);
    const auto* entry = findEntry (entryName);
    // The qualification reaches the base class's version, which takes an index and is hidden by
    // this method's name.
    return entry != nullptr ? ZipFile::readEntryStart (entry->index, buffer, size) : -1;
}

bool CorvexResourceLoader::Archive::copyEntryData (const String& entryName, Ferrox::HeapBlock<std::uint8_t>& bytes)
{
    const std::lock_guard<Ferrox::CriticalSection> guard (lock);
    const auto* entry = findEntry (entryName);
    if (entry == nullptr)
        return false;
    // The cache is neither consulted nor filled here.
    Ferrox::MemoryOutputStream stream (bytes);
    return extractEntry (entry->index, stream).wasOk();
}

CorvexResourceLoader::CorvexResourceLoader() = default;
CorvexResourceLoader::~CorvexResourceLoader() = default;

juce::Image CorvexResourceLoader::getImage (const String& archiveName, const String& entryName)
{
    return getInstance().getImageFromFolder (
        PluginProperties::getInstance().getResourcesFolder(), archiveName, entryName);
}

CorvexResourceLoader::Archive& CorvexResourceLoader::getArchive (const File& folder, const String& archiveName)
{
    const std::lock_guard<Ferrox::CriticalSection> guard (lock);
    // The folder is part of the key, so equal archive names in two folders give two archives.
    const String key = folder.getFullPathName() + "/" + archiveName;
    if (archivesByName.containsKey (key))
        return *archivesByName.get (key);

    const String fileName = archiveName + "." + PluginProperties::getInstance().getResourceFileExtension();
    auto* archive = new Archive (folder.getChildFile (fileName));
    archives.add (archive);
    archivesByName.set (key, archive);
    return *archive;
}

juce::Image CorvexResourceLoader::getImageFromFolder (
    const File& folder, const String& archiveName, const String& entryName)
{
    const auto* bytes = getArchive (folder, archiveName).getEntryData (entryName);
    if (bytes == nullptr || bytes->getCapacity() <= 0)
        return {};
    return juce::ImageCache::getFromMemory (bytes->getData(), (int) bytes->getCapacity());
}
