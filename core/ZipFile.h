#pragma once

#include "core/Array.h"
#include "core/File.h"
#include "core/HeapBlock.h"
#include "core/OutputStream.h"
#include "core/Result.h"
#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

/** Reads zip archives: lists the members once at opening, finds a member by
    name and extracts a member's bytes into an output stream. Stored and
    deflated members are extracted with their CRC-32 checked; encrypted
    members, other methods, members larger than maxEntrySize and members
    whose bytes do not match their declared size are refused with "KO".
    An archive that does not open has no members. */
class ZipFile
{
public:
    /** The largest member that is extracted (256 MiB). */
    static constexpr std::uint64_t maxEntrySize = 256u * 1024u * 1024u;

    struct Entry
    {
        ZipFile* archive = nullptr;
        /** What extractEntry takes. */
        std::uint32_t index = 0;
        /** As stored, with its folder part and '/' separators. */
        String name;
        String comment;
        std::uint64_t uncompressedSize = 0;
        std::uint64_t compressedSize = 0;
        std::uint32_t crc32 = 0;
        /** 0 stored, 8 deflated; others are listed but not extracted. */
        std::uint16_t compressionMethod = 0;
        /** Seconds since 1970. */
        std::int64_t modificationTime = 0;
    };

    /** The archive library's file name. */
    static constexpr const char* libraryName = "libzip.so.4";

    /** Loads the archive library now (the first archive does otherwise),
        on the calling thread; false when it cannot be loaded. */
    static bool loadLibrary();

    /** Why the archive library cannot be loaded, as the system loader says
        it; empty when it is loaded. Loads it when nothing has. */
    static String whyLibraryCannotLoad();

    explicit ZipFile (const File& archiveFile);

    /** Reads an archive held in memory; the block may be released as soon as
        the constructor returns. */
    explicit ZipFile (const HeapBlock<std::uint8_t>& bytes);
    /** Reads an archive held in memory from the block itself, which it keeps. */
    explicit ZipFile (HeapBlock<std::uint8_t>&& bytes);

    virtual ~ZipFile();

    ZipFile (const ZipFile&) = delete;
    ZipFile& operator= (const ZipFile&) = delete;

    /** The archive's path text, or "IN_MEMORY_FILE". */
    const String& getName() const { return name; }

    std::int32_t getNumEntries() const { return entries.size(); }

    /** The entry at a list position between 0 and the count minus 1. */
    const Entry* getEntry (std::int32_t position) const { return entries[position]; }

    /** The first entry whose name is the same, byte for byte; null when none
        or when the name has no text. */
    const Entry* findEntry (const String& entryName) const;

    /** Writes the member's bytes to the stream in one write: the stream's
        status on success, failure "KO" otherwise (nothing written). */
    Result extractEntry (std::uint32_t memberIndex, OutputStream& stream);

    /** "File not found" when no entry has the name. */
    Result extractEntryNamed (const String& entryName, OutputStream& stream);
    /** Up to size bytes from the start of a stored or deflated member, without
        reading (or checking the CRC-32 of) the rest: how many were read, or
        -1 when the member cannot be read. */
    std::int64_t readEntryStart (std::uint32_t memberIndex, void* buffer, std::int64_t size);

private:
    void openInMemory (HeapBlock<std::uint8_t>&& bytes);
    void readEntries();

    String name;
    OwnedPointersArray<Entry> entries { 16 };
    struct Reader;
    Reader* reader = nullptr;
};

} // namespace Ferrox
