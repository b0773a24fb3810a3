#include "core/ZipFile.h"

#include "core/LoadedLibrary.h"
#include "core/Logger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <zip.h>

namespace Ferrox
{
namespace
{
/** libzip, loaded on the first archive rather than with the program or the
    plug-in: it brings the TLS library, which together take a host that has
    not loaded them about 2 ms to load. The first instance loads it on a
    cabinet reading thread, off the host's. It is loaded apart, with its own
    C library: libzip calls its own functions by their exported names, which
    a host's archive library (another version, or one linked in) would
    otherwise take. No memory passes between it and this code to be freed by
    the other side: archives in memory are read from blocks it never frees,
    and what it gives (names, comments) is copied. */
struct ZipLibrary
{
    decltype (&::zip_open) open;
    decltype (&::zip_open_from_source) open_from_source;
    decltype (&::zip_source_buffer_create) source_buffer_create;
    decltype (&::zip_source_free) source_free;
    decltype (&::zip_discard) discard;
    decltype (&::zip_error_init) error_init;
    decltype (&::zip_error_fini) error_fini;
    decltype (&::zip_get_num_entries) get_num_entries;
    decltype (&::zip_stat_init) stat_init;
    decltype (&::zip_stat_index) stat_index;
    decltype (&::zip_file_get_comment) file_get_comment;
    decltype (&::zip_fopen_index) fopen_index;
    decltype (&::zip_fread) fread;
    decltype (&::zip_fclose) fclose;

    /** The library, loaded on the first call (any thread); null when it or
        one of its functions is not there, which is logged once. */
    static const ZipLibrary* get()
    {
        static const ZipLibrary* const loaded = load();
        return loaded;
    }

    /** Why get() gives null; set before it returns. */
    static std::string failure;

private:
    static const ZipLibrary* load()
    {
        LoadedLibrary library (ZipFile::libraryName, LoadedLibrary::apart);
        static ZipLibrary zip;
        library.find (zip.open, "zip_open");
        library.find (zip.open_from_source, "zip_open_from_source");
        library.find (zip.source_buffer_create, "zip_source_buffer_create");
        library.find (zip.source_free, "zip_source_free");
        library.find (zip.discard, "zip_discard");
        library.find (zip.error_init, "zip_error_init");
        library.find (zip.error_fini, "zip_error_fini");
        library.find (zip.get_num_entries, "zip_get_num_entries");
        library.find (zip.stat_init, "zip_stat_init");
        library.find (zip.stat_index, "zip_stat_index");
        library.find (zip.file_get_comment, "zip_file_get_comment");
        library.find (zip.fopen_index, "zip_fopen_index");
        library.find (zip.fread, "zip_fread");
        library.find (zip.fclose, "zip_fclose");
        if (!library.isComplete())
        {
            failure = library.whyNot();
            logError (
                "The archive library could not be loaded: ", String (failure.c_str()), "; no archive can be read");
            return nullptr;
        }
        if (!library.whyNotApart().empty())
            logError ("The archive library could not be loaded apart from the process's other libraries: ",
                String (library.whyNotApart().c_str()), "; it is loaded among them");
        return &zip;
    }
};

std::string ZipLibrary::failure;
} // namespace

bool ZipFile::loadLibrary()
{
    return ZipLibrary::get() != nullptr;
}

String ZipFile::whyLibraryCannotLoad()
{
    return loadLibrary() ? String ("") : String (ZipLibrary::failure.c_str());
}

struct ZipFile::Reader
{
    const ZipLibrary& zip;
    zip_t* archive = nullptr;
    /** What an archive in memory reads from. */
    HeapBlock<std::uint8_t> bytes {};
};

ZipFile::ZipFile (const File& archiveFile) : name (archiveFile.getFullPathName())
{
    const char* path = name.toCString();
    const ZipLibrary* zip = ZipLibrary::get();
    if (path == nullptr || *path == 0 || zip == nullptr)
        return;

    int error = 0;
    if (zip_t* archive = zip->open (path, ZIP_RDONLY, &error); archive != nullptr)
    {
        reader = new Reader { *zip, archive };
        readEntries();
    }
}

ZipFile::ZipFile (const HeapBlock<std::uint8_t>& bytes) : name ("IN_MEMORY_FILE")
{
    // A copy of its own, as the block may go before the archive (none: no members).
    HeapBlock<std::uint8_t> copy;
    if (bytes.getCapacity() > 0 && (bytes.getData() == nullptr || !copy.setCapacity (bytes.getCapacity())))
        return;
    if (bytes.getCapacity() > 0)
        std::memcpy (copy.getData(), bytes.getData(), static_cast<std::size_t> (bytes.getCapacity()));
    openInMemory (std::move (copy));
}

ZipFile::ZipFile (HeapBlock<std::uint8_t>&& bytes) : name ("IN_MEMORY_FILE")
{
    openInMemory (std::move (bytes));
}

void ZipFile::openInMemory (HeapBlock<std::uint8_t>&& bytes)
{
    const ZipLibrary* zip = ZipLibrary::get();
    if (zip == nullptr)
        return;
    const auto size = static_cast<std::size_t> (std::max<std::int64_t> (0, bytes.getCapacity()));
    if (size > 0 && bytes.getData() == nullptr)
        return;

    zip_error_t error;
    zip->error_init (&error);
    // The source reads the block, which the reader keeps until the archive is discarded.
    zip_source_t* source = zip->source_buffer_create (size > 0 ? bytes.getData() : nullptr, size, 0, &error);
    if (source == nullptr)
    {
        zip->error_fini (&error);
        return;
    }

    zip_t* archive = zip->open_from_source (source, ZIP_RDONLY, &error);
    if (archive == nullptr)
        zip->source_free (source);
    else
    {
        reader = new Reader { *zip, archive, std::move (bytes) };
        readEntries();
    }
    zip->error_fini (&error);
}

ZipFile::~ZipFile()
{
    if (reader != nullptr)
        reader->zip.discard (reader->archive);
    delete reader;
}

void ZipFile::readEntries()
{
    const ZipLibrary& zip = reader->zip;
    const zip_int64_t count = zip.get_num_entries (reader->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t info;
        zip.stat_init (&info);
        if (zip.stat_index (reader->archive, static_cast<zip_uint64_t> (i), 0, &info) != 0)
            continue;

        auto* entry = new Entry();
        entry->archive = this;
        entry->index = static_cast<std::uint32_t> (i);
        entry->name = String ((info.valid & ZIP_STAT_NAME) != 0 && info.name != nullptr ? info.name : "");
        zip_uint32_t commentLength = 0;
        const char* comment = zip.file_get_comment (reader->archive, static_cast<zip_uint64_t> (i), &commentLength, 0);
        entry->comment = comment != nullptr ? String (comment, 0, commentLength) : String ("");
        entry->uncompressedSize = info.size;
        entry->compressedSize = info.comp_size;
        entry->crc32 = info.crc;
        entry->compressionMethod = info.comp_method;
        entry->modificationTime = static_cast<std::int64_t> (info.mtime);
        entries.add (entry);
    }
}

const ZipFile::Entry* ZipFile::findEntry (const String& entryName) const
{
    if (entryName.isNull())
        return nullptr;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->name == entryName)
            return entries[i];
    return nullptr;
}

Result ZipFile::extractEntryNamed (const String& entryName, OutputStream& stream)
{
    const Entry* entry = findEntry (entryName);
    if (entry == nullptr)
        return Result::failure ("File not found");
    return extractEntry (entry->index, stream);
}

Result ZipFile::extractEntry (std::uint32_t memberIndex, OutputStream& stream)
{
    if (reader == nullptr || static_cast<zip_int64_t> (memberIndex) >= reader->zip.get_num_entries (reader->archive, 0))
        return Result::failure ("KO");
    const ZipLibrary& zip = reader->zip;

    zip_stat_t info;
    zip.stat_init (&info);
    if (zip.stat_index (reader->archive, memberIndex, 0, &info) != 0)
        return Result::failure ("KO");

    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((info.valid & needed) != needed || info.encryption_method != ZIP_EM_NONE)
        return Result::failure ("KO");

    const String memberName (info.name != nullptr ? info.name : "");
    const bool isFolder = memberName.endsWithChar (U'/');
    if ((isFolder || info.comp_size == 0) && info.size == 0)
    {
        stream.write (static_cast<const void*> (""), 0);
        return stream.getStatus();
    }

    if (info.comp_method != ZIP_CM_STORE && info.comp_method != ZIP_CM_DEFLATE)
        return Result::failure ("KO");
    if (info.size > maxEntrySize)
        return Result::failure ("KO");

    const auto size = static_cast<std::size_t> (info.size);
    const std::unique_ptr<std::uint8_t[]> buffer (new (std::nothrow) std::uint8_t[size + 1]);
    if (buffer == nullptr)
        return Result::failure ("KO");

    bool ok = false;
    if (zip_file_t* member = zip.fopen_index (reader->archive, memberIndex, 0); member != nullptr)
    {
        std::size_t got = 0;
        zip_int64_t step = 1;
        while (got < size && (step = zip.fread (member, buffer.get() + got, size - got)) > 0)
            got += static_cast<std::size_t> (step);

        // One more read must find the end: that is where the CRC-32 is
        // checked, and where bytes beyond the declared size would show.
        if (step >= 0 && got == size)
            ok = zip.fread (member, buffer.get() + size, 1) == 0;

        ok = zip.fclose (member) == 0 && ok;
    }

    if (!ok)
        return Result::failure ("KO");

    stream.write (static_cast<const void*> (buffer.get()), static_cast<std::int64_t> (size));
    return stream.getStatus();
}

std::int64_t ZipFile::readEntryStart (std::uint32_t memberIndex, void* buffer, std::int64_t size)
{
    if (reader == nullptr || size < 0
        || static_cast<zip_int64_t> (memberIndex) >= reader->zip.get_num_entries (reader->archive, 0))
        return -1;
    const ZipLibrary& zip = reader->zip;

    zip_stat_t info;
    zip.stat_init (&info);
    if (zip.stat_index (reader->archive, memberIndex, 0, &info) != 0)
        return -1;
    const zip_uint64_t needed = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((info.valid & needed) != needed || info.encryption_method != ZIP_EM_NONE
        || (info.comp_method != ZIP_CM_STORE && info.comp_method != ZIP_CM_DEFLATE))
        return -1;

    zip_file_t* member = zip.fopen_index (reader->archive, memberIndex, 0);
    if (member == nullptr)
        return -1;
    std::int64_t got = 0;
    zip_int64_t step = 1;
    while (got < size
        && (step
               = zip.fread (member, static_cast<std::uint8_t*> (buffer) + got, static_cast<zip_uint64_t> (size - got)))
            > 0)
        got += step;
    // Closing early reports no error: only a member read to its end is checked.
    zip.fclose (member);
    return step < 0 ? -1 : got;
}

} // namespace Ferrox
