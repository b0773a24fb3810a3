#pragma once

#include "core/Array.h"
#include "core/CriticalSection.h"
#include "core/File.h"
#include "core/HashMap.h"
#include "core/HeapBlock.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/ZipFile.h"

#include <cstdint>
#include <juce_graphics/juce_graphics.h>

/** Turns (archive name, entry name) into a decoded picture from the resource
    archives "<name>.rsc" of the product's resources folder. Each archive is
    opened once and each entry extracted once; both stay until the process
    ends, so the bytes JUCE's image cache is keyed on never move. Any thread
    may ask. */
class CorvexResourceLoader : public Ferrox::Singleton<CorvexResourceLoader>
{
public:
    /** One opened archive with the entries extracted so far. */
    class Archive : public Ferrox::ZipFile
    {
    public:
        explicit Archive (const Ferrox::File& file);
        ~Archive() override;

        /** The entry's bytes, extracted on the first request; null when the
            archive has no entry of exactly this name. The archive keeps them. */
        const Ferrox::HeapBlock<std::uint8_t>* getEntryData (const Ferrox::String& entryName);

        /** How many entries were extracted so far. */
        int getNumExtracted() const;

        /** Up to size bytes from the start of the entry, read now and not
            kept: how many were read, -1 when there is no such entry or it
            cannot be read. */
        std::int64_t readEntryStart (const Ferrox::String& entryName, void* buffer, std::int64_t size);

        /** The entry's bytes, read now into the caller's block and not kept;
            false when there is no such entry or it cannot be extracted. */
        bool copyEntryData (const Ferrox::String& entryName, Ferrox::HeapBlock<std::uint8_t>& bytes);

    private:
        Ferrox::HashMap<Ferrox::String, Ferrox::HeapBlock<std::uint8_t>*> entryCache;
        Ferrox::OwnedPointersArray<Ferrox::HeapBlock<std::uint8_t>> blocks;
        mutable Ferrox::CriticalSection lock;
    };

    static CorvexResourceLoader& getInstance() { return Ferrox::Singleton<CorvexResourceLoader>::getInstance(); }

    /** From the product's resources folder; a null image when there is no such picture. */
    static juce::Image getImage (const Ferrox::String& archiveName, const Ferrox::String& entryName);

    juce::Image getImageFromFolder (
        const Ferrox::File& folder, const Ferrox::String& archiveName, const Ferrox::String& entryName);

    /** The archive opened for a folder and name, opening it on first use. */
    Archive& getArchive (const Ferrox::File& folder, const Ferrox::String& archiveName);

    CorvexResourceLoader();
    ~CorvexResourceLoader();

private:
    Ferrox::HashMap<Ferrox::String, Archive*> archivesByName;
    Ferrox::OwnedPointersArray<Archive> archives;
    Ferrox::CriticalSection lock;
};
