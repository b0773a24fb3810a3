#include "core/ZipFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <zip.h>

namespace Ferrox
{
struct ZipFile::Reader
{
    zip_t* archive = nullptr;
};

ZipFile::ZipFile (const File& archiveFile) : name (archiveFile.getFullPathName())
{
    const char* path = name.toCString();
    if (path == nullptr || *path == 0)
        return;

    int error = 0;
    if (zip_t* archive = zip_open (path, ZIP_RDONLY, &error); archive != nullptr)
    {
        reader = new Reader { archive };
        readEntries();
    }
}

ZipFile::ZipFile (const HeapBlock<std::uint8_t>& bytes) : name ("IN_MEMORY_FILE")
{
    // The reader keeps a copy of its own, as the block may go before the archive.
    const auto size = (std::size_t) std::max<std::int64_t> (0, bytes.getCapacity());
    void* copy = size > 0 ? std::malloc (size) : nullptr;
    if (size > 0 && (copy == nullptr || bytes.getData() == nullptr))
    {
        std::free (copy);
        return;
    }
    if (size > 0)
        std::memcpy (copy, bytes.getData(), size);

    zip_error_t error;
    zip_error_init (&error);
    // The source frees the copy when it is freed.
    zip_source_t* source = zip_source_buffer_create (copy, size, 1, &error);
    if (source == nullptr)
    {
        std::free (copy);
        zip_error_fini (&error);
        return;
    }

    zip_t* archive = zip_open_from_source (source, ZIP_RDONLY, &error);
    if (archive == nullptr)
        zip_source_free (source);
    else
    {
        reader = new Reader { archive };
        readEntries();
    }
    zip_error_fini (&error);
}

ZipFile::~ZipFile()
{
    if (reader != nullptr)
        zip_discard (reader->archive);
    delete reader;
}

void ZipFile::readEntries()
{
    const zip_int64_t count = zip_get_num_entries (reader->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t info;
        zip_stat_init (&info);
        if (zip_stat_index (reader->archive, static_cast<zip_uint64_t> (i), 0, &info) != 0)
            continue;

        auto* entry = new Entry();
        entry->archive = this;
        entry->index = static_cast<std::uint32_t> (i);
        entry->name = String ((info.valid & ZIP_STAT_NAME) != 0 && info.name != nullptr ? info.name : "");
        zip_uint32_t commentLength = 0;
        const char* comment = zip_file_get_comment (reader->archive, static_cast<zip_uint64_t> (i), &commentLength, 0);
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
    if (reader == nullptr || static_cast<zip_int64_t> (memberIndex) >= zip_get_num_entries (reader->archive, 0))
        return Result::failure ("KO");

    zip_stat_t info;
    zip_stat_init (&info);
    if (zip_stat_index (reader->archive, memberIndex, 0, &info) != 0)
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
    if (zip_file_t* member = zip_fopen_index (reader->archive, memberIndex, 0); member != nullptr)
    {
        std::size_t got = 0;
        zip_int64_t step = 1;
        while (got < size && (step = zip_fread (member, buffer.get() + got, size - got)) > 0)
            got += static_cast<std::size_t> (step);

        // One more read must find the end: that is where the CRC-32 is
        // checked, and where bytes beyond the declared size would show.
        if (step >= 0 && got == size)
            ok = zip_fread (member, buffer.get() + size, 1) == 0;

        ok = zip_fclose (member) == 0 && ok;
    }

    if (!ok)
        return Result::failure ("KO");

    stream.write (static_cast<const void*> (buffer.get()), static_cast<std::int64_t> (size));
    return stream.getStatus();
}

std::int64_t ZipFile::readEntryStart (std::uint32_t memberIndex, void* buffer, std::int64_t size)
{
    if (reader == nullptr || size < 0
        || static_cast<zip_int64_t> (memberIndex) >= zip_get_num_entries (reader->archive, 0))
        return -1;

    zip_stat_t info;
    zip_stat_init (&info);
    if (zip_stat_index (reader->archive, memberIndex, 0, &info) != 0)
        return -1;
    const zip_uint64_t needed = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((info.valid & needed) != needed || info.encryption_method != ZIP_EM_NONE
        || (info.comp_method != ZIP_CM_STORE && info.comp_method != ZIP_CM_DEFLATE))
        return -1;

    zip_file_t* member = zip_fopen_index (reader->archive, memberIndex, 0);
    if (member == nullptr)
        return -1;
    std::int64_t got = 0;
    zip_int64_t step = 1;
    while (got < size
        && (step
               = zip_fread (member, static_cast<std::uint8_t*> (buffer) + got, static_cast<zip_uint64_t> (size - got)))
            > 0)
        got += step;
    // Closing early reports no error: only a member read to its end is checked.
    zip_fclose (member);
    return step < 0 ? -1 : got;
}

} // namespace Ferrox
