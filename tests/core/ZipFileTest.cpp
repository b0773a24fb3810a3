/*
 * Runs ZipFile against small archives, made by ZipBuilder or in one test by libzip, and checks the
 * members listed, the bytes extracted and the results given back. cabinetArchive() supplies the
 * usual five members, whose order fixes the indices and counts that many tests expect, and
 * extract() turns an extraction into a result and bytes to compare. Some tests start a helper
 * program or run themselves again in a new process, because preloaded libraries, allocator
 * settings and the first load of the archive library belong to a process's start and cannot be
 * arranged later.
 */
#include "core/ZipFile.h"

#include "core/FileOutputStream.h"
#include "core/MemoryOutputStream.h"
#include "tests/core/ZipBuilder.h"
#include "tests/support/AtOnce.h"
#include "tests/support/FileContent.h"
#include "tests/support/NoFileWrites.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <zip.h>

using Ferrox::String;
using Ferrox::ZipFile;
using FerroxTest::ZipBuilder;
using Bytes = Ferrox::HeapBlock<std::uint8_t>;

namespace
{
// Repeatable data from a linear congruential generator: the same size and seed give the same
// bytes, so a test can build its expectation again. The unsigned arithmetic wraps by definition.
std::vector<std::uint8_t> pattern (size_t size, unsigned seed)
{
    std::vector<std::uint8_t> data (size);
    unsigned x = seed;
    for (auto& b : data)
    {
        x = x * 1103515245u + 12345u;
        // Only the values 0 to 6 occur, so deflate has less than three bits of information in each
        // byte to keep.
        b = static_cast<std::uint8_t> ((x >> 16) % 7); // compresses well
    }
    return data;
}

std::vector<std::uint8_t> bytesOf (const std::string& s)
{
    return std::vector<std::uint8_t> (s.begin(), s.end());
}

Bytes toBlock (const std::vector<std::uint8_t>& data)
{
    // The block is made exactly as large as the data, since its capacity is the only length it
    // carries. The copy is skipped for empty data, where the pointers may be null and memcpy must
    // not be given them.
    Bytes block (static_cast<std::int64_t> (data.size()));
    if (!data.empty())
        std::memcpy (block.getData(), data.data(), data.size());
    return block;
}

// Takes the whole capacity as content, so comparisons hold only when the stream has left the block
// exactly as large as what was written to it.
std::vector<std::uint8_t> toVector (const Bytes& block)
{
    return std::vector<std::uint8_t> (block.getData(), block.getData() + block.getCapacity());
}

const std::string config = "{ \"Load\" : { \"R0\" : 6.2 } }";
const std::vector<std::uint8_t> impulse = pattern (20000, 1);

// The members by index: 0 Config.json (stored), 1 IR/mic-1.wav (deflated), 2 the folder IR/, 3
// empty.txt and 4 notes.txt with a comment. Adding, removing or moving one changes the counts of
// 5, the indices used below and the text that the helper program is expected to print.
std::vector<std::uint8_t> cabinetArchive()
{
    ZipBuilder builder;
    builder.addStored ("Config.json", bytesOf (config));
    builder.addDeflated ("IR/mic-1.wav", impulse);
    // A folder is a member without data whose name ends in a slash; the attribute is the MS-DOS
    // directory bit.
    auto folder = ZipBuilder::member ("IR/", {}, 0, 0, 0);
    folder.externalAttributes = 0x10;
    builder.add (folder);
    builder.addStored ("empty.txt", {});
    auto commented = ZipBuilder::member ("notes.txt", bytesOf ("n"), 0, ZipBuilder::crcOf (bytesOf ("n")), 1);
    commented.comment = "a comment";
    builder.add (commented);
    return builder.build();
}

// The bytes are kept beside the result even after a failure, so that tests can check that a
// refused member left nothing behind.
struct Extracted
{
    Ferrox::Result result;
    std::vector<std::uint8_t> bytes;
};

Extracted extract (ZipFile& zip, const char* name)
{
    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    // The extraction has to run before the return, because toVector() copies what the block holds
    // at that moment.
    auto result = zip.extractEntryNamed (String (name), out);
    return { result, toVector (block) };
}
} // namespace

// The same archive is read from a file and from memory, and one loop makes both pass the same
// checks.
TEST (ZipFile, ListsAndExtractsStoredAndDeflatedMembers)
{
    FerroxTest::TemporaryFolder temp;
    const auto path = temp.getPath() / "cabinet.zip";
    const auto archive = cabinetArchive();
    FerroxTest::writeFile (path, std::string (archive.begin(), archive.end()));

    // Held by pointer so that the block can be freed while the archive lives; a ZipFile that still
    // pointed into it would then read freed memory.
    auto fromMemory = std::make_unique<Bytes> (toBlock (archive));
    ZipFile inMemory (*fromMemory);
    fromMemory.reset(); // the archive needs the caller's block no longer

    ZipFile onDisk (Ferrox::File (String (path.string())));
    EXPECT_EQ (onDisk.getName().toStdString(), path.string());
    EXPECT_EQ (inMemory.getName().toStdString(), "IN_MEMORY_FILE");

    for (ZipFile* zip : { &onDisk, &inMemory })
    {
        ASSERT_EQ (zip->getNumEntries(), 5);
        for (int i = 0; i < zip->getNumEntries(); ++i)
        {
            EXPECT_EQ (zip->getEntry (i)->index, static_cast<std::uint32_t> (i));
            // Each entry points back to the archive that owns it, which tells the entries of the
            // two archives apart.
            EXPECT_EQ (zip->getEntry (i)->archive, zip);
        }

        const auto* ir = zip->findEntry (String ("IR/mic-1.wav"));
        ASSERT_NE (ir, nullptr);
        EXPECT_EQ (ir->uncompressedSize, impulse.size());
        EXPECT_LT (ir->compressedSize, impulse.size());
        EXPECT_EQ (ir->compressionMethod, 8);
        EXPECT_EQ (ir->crc32, ZipBuilder::crcOf (impulse));
        // ZipBuilder stamps members with noon on 2024-01-01, about 1704110400 in seconds since
        // 1970. The bound lies weeks below that, so the time zone used for the conversion does not
        // matter.
        EXPECT_GT (ir->modificationTime, 1700000000);
        EXPECT_EQ (zip->getEntry (0)->compressionMethod, 0);
        EXPECT_EQ (zip->findEntry (String ("notes.txt"))->comment.toStdString(), "a comment");
        EXPECT_EQ (zip->findEntry (String ("IR/"))->name.toStdString(), "IR/");

        auto stored = extract (*zip, "Config.json");
        EXPECT_TRUE (stored.result.wasOk());
        EXPECT_EQ (stored.result.getMessage().toStdString(), "OK");
        EXPECT_EQ (stored.bytes, bytesOf (config));

        auto deflated = extract (*zip, "IR/mic-1.wav");
        EXPECT_TRUE (deflated.result.wasOk());
        EXPECT_EQ (deflated.bytes, impulse);

        // A member of no bytes is a success with empty output, and so is a folder; neither counts
        // as a failure.
        for (const char* nothing : { "empty.txt", "IR/" })
        {
            auto empty = extract (*zip, nothing);
            EXPECT_TRUE (empty.result.wasOk()) << nothing;
            EXPECT_TRUE (empty.bytes.empty()) << nothing;
        }

        // By member index.
        Bytes block;
        Ferrox::MemoryOutputStream out (block);
        EXPECT_TRUE (zip->extractEntry (1, out).wasOk());
        EXPECT_EQ (toVector (block), impulse);
    }
}

// The archive is built first, and the guard then lives to the end of the test, so opening and both
// kinds of extraction, stored and deflated, run under it.
TEST (ZipFile, ReadsAnArchiveInMemoryWhereNoFileCanBeWritten)
{
    const auto archive = cabinetArchive();
    const FerroxTest::NoFileWrites noFiles;
    ZipFile zip (toBlock (archive));
    ASSERT_EQ (zip.getNumEntries(), 5);
    EXPECT_EQ (extract (zip, "IR/mic-1.wav").bytes, impulse);
    EXPECT_EQ (extract (zip, "Config.json").bytes, bytesOf (config));
}

// An archive in memory reads from a copy of the caller's block, or from the
// block itself when it is handed over.
TEST (ZipFile, AnArchiveInMemoryReadsFromACopyOrFromTheBlockHandedOver)
{
    const auto archive = cabinetArchive();
    Bytes lent = toBlock (archive);
    ZipFile fromCopy (lent);
    // Replaces the caller's block, so fromCopy can read right only from bytes of its own.
    lent = Bytes();
    Bytes given = toBlock (archive);
    ZipFile fromBlock (std::move (given));
    // An emptied source shows that the block was moved into the archive and not copied.
    EXPECT_EQ (given.getCapacity(), 0);
    for (auto* zip : { &fromCopy, &fromBlock })
    {
        ASSERT_EQ (zip->getNumEntries(), 5);
        EXPECT_EQ (extract (*zip, "IR/mic-1.wav").bytes, impulse);
        EXPECT_EQ (extract (*zip, "Config.json").bytes, bytesOf (config));
    }
}

// Differing case, a trailing space and an empty name must all miss. A hit gives the very entry
// that getEntry() returns, not a copy, which is why the pointers are compared.
TEST (ZipFile, LooksUpNamesExactly)
{
    ZipFile zip (toBlock (cabinetArchive()));
    EXPECT_EQ (zip.findEntry (String ("config.json")), nullptr);
    EXPECT_EQ (zip.findEntry (String ("Config.json ")), nullptr);
    EXPECT_EQ (zip.findEntry (String()), nullptr);
    EXPECT_EQ (zip.findEntry (String ("Config.json")), zip.getEntry (0));

    auto missing = extract (zip, "config.json");
    EXPECT_FALSE (missing.result.wasOk());
    EXPECT_EQ (missing.result.getMessage().toStdString(), "File not found");
    // The code is 0 for this failure too, so callers have to tell it by wasOk() or the message.
    EXPECT_EQ (missing.result.getCode(), 0);

    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    // Index 5 is one past the last of the five members. A bad index gives "KO", while an unknown
    // name gives "File not found".
    EXPECT_EQ (zip.extractEntry (5, out).getMessage().toStdString(), "KO");
}

// Construction reports no error: an empty block, text, a cut archive, a missing file and a default
// File all give an object with no entries, on which later calls fail in the usual way.
TEST (ZipFile, AnArchiveThatDoesNotOpenHasNoMembers)
{
    FerroxTest::TemporaryFolder temp;
    auto truncated = cabinetArchive();
    // The end record has 22 bytes, so cutting 10 leaves 12 of it, and the directory can no longer
    // be located through it.
    truncated.resize (truncated.size() - 10);

    std::vector<std::unique_ptr<ZipFile>> archives;
    archives.push_back (std::make_unique<ZipFile> (Bytes()));
    archives.push_back (std::make_unique<ZipFile> (toBlock (bytesOf ("this is not a zip archive"))));
    archives.push_back (std::make_unique<ZipFile> (toBlock (truncated)));
    archives.push_back (std::make_unique<ZipFile> (Ferrox::File (String ((temp.getPath() / "missing.zip").string()))));
    archives.push_back (std::make_unique<ZipFile> (Ferrox::File()));

    for (auto& zip : archives)
    {
        EXPECT_EQ (zip->getNumEntries(), 0);
        EXPECT_EQ (extract (*zip, "Config.json").result.getMessage().toStdString(), "File not found");

        Bytes block;
        Ferrox::MemoryOutputStream out (block);
        const auto result = zip->extractEntry (0, out);
        EXPECT_FALSE (result.wasOk());
        EXPECT_EQ (result.getMessage().toStdString(), "KO");
    }
}

// Each member but the last has one thing wrong with it. All sit in one archive that still opens,
// so the refusal has to come from the extraction and not from the constructor.
TEST (ZipFile, RefusesMembersItCannotExtractFaithfully)
{
    const auto data = pattern (3000, 2);
    const auto crc = ZipBuilder::crcOf (data);
    const auto deflated = ZipBuilder::deflateRaw (data);
    const auto size = static_cast<std::uint32_t> (data.size());

    ZipBuilder builder;
    // The two checksum cases flip the lowest and the highest bit, so a comparison that drops
    // either end of the CRC-32 is noticed.
    builder.add (ZipBuilder::member ("bad-crc-stored", data, 0, crc ^ 0x1u, size));
    builder.add (ZipBuilder::member ("bad-crc-deflated", deflated, 8, crc ^ 0x80000000u, size));
    // The data is plain and its CRC-32 is right; the encryption bit alone has to cause the
    // refusal.
    builder.add (ZipBuilder::member ("encrypted", data, 0, crc, size, 0x0001));
    builder.add (ZipBuilder::member ("bzip2", data, 12, crc, size));
    // The data unpacks to 3000 bytes, while this member declares 3010 and the next one 2990. The
    // CRC-32 is that of the full data in both.
    builder.add (ZipBuilder::member ("shorter-than-declared", deflated, 8, crc, size + 10));
    builder.add (ZipBuilder::member ("longer-than-declared", deflated, 8, crc, size - 10));
    // Declares 314572800 bytes (300 MiB) for data that unpacks to 3000.
    builder.add (ZipBuilder::member ("too-large", deflated, 8, crc, 300u << 20));
    builder.add (ZipBuilder::member ("missing-data", {}, 8, crc, size));
    // Comes last, and is extracted after the refusals, to show that they do not spoil the archive
    // for a sound member.
    builder.addDeflated ("good", data);

    ZipFile zip (toBlock (builder.build()));
    ASSERT_EQ (zip.getNumEntries(), 9);
    for (const char* name : { "bad-crc-stored", "bad-crc-deflated", "encrypted", "bzip2", "shorter-than-declared",
             "longer-than-declared", "too-large", "missing-data" })
    {
        auto refused = extract (zip, name);
        EXPECT_FALSE (refused.result.wasOk()) << name;
        EXPECT_EQ (refused.result.getMessage().toStdString(), "KO") << name;
        // A wrong CRC-32 shows only after the last byte has been unpacked, so this also demands
        // that no unpacked bytes remain in the target when the check fails.
        EXPECT_TRUE (refused.bytes.empty()) << name;
    }
    EXPECT_EQ (extract (zip, "good").bytes, data);
}

TEST (ZipFile, RefusesGenuineMembersOfOtherMethodsAndEncryption)
{
    // The second argument asks for support in writing, since the test has to make such members
    // itself.
    if (!zip_compression_method_supported (ZIP_CM_BZIP2, 1) || !zip_encryption_method_supported (ZIP_EM_TRAD_PKWARE, 1))
        GTEST_SKIP() << "this libzip writes no bzip2 or PKWARE encryption";

    // Written with libzip, so the bzip2 data and the encryption are real.
    FerroxTest::TemporaryFolder temp;
    const auto path = temp.getPath() / "written.zip";
    const auto data = pattern (5000, 3);
    zip_t* writer = zip_open (path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE (writer, nullptr);
    for (const char* name : { "bzip2", "encrypted", "plain" })
    {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close(), so
        // data must stay alive and unchanged until then.
        const auto index = zip_file_add (writer, name, zip_source_buffer (writer, data.data(), data.size(), 0), 0);
        ASSERT_GE (index, 0);
        if (std::string (name) == "bzip2")
            zip_set_file_compression (writer, static_cast<zip_uint64_t> (index), ZIP_CM_BZIP2, 0);
        if (std::string (name) == "encrypted")
            zip_file_set_encryption (writer, static_cast<zip_uint64_t> (index), ZIP_EM_TRAD_PKWARE, "secret");
    }
    // The archive is written to disk here, so it has to succeed before ZipFile opens the path.
    ASSERT_EQ (zip_close (writer), 0);

    ZipFile zip (Ferrox::File (String (path.string())));
    ASSERT_EQ (zip.getNumEntries(), 3);
    // A member of an unsupported method is still listed with its method; only its extraction is
    // refused.
    EXPECT_EQ (zip.findEntry (String ("bzip2"))->compressionMethod, ZIP_CM_BZIP2);
    for (const char* name : { "bzip2", "encrypted" })
    {
        auto refused = extract (zip, name);
        EXPECT_EQ (refused.result.getMessage().toStdString(), "KO") << name;
        EXPECT_TRUE (refused.bytes.empty()) << name;
    }
    EXPECT_EQ (extract (zip, "plain").bytes, data);
}

// A failure of the target has to come back in the target's own words and not as the general "KO",
// so that the caller learns that the archive was not at fault.
TEST (ZipFile, ReportsTheTargetStreamsStatus)
{
    FerroxTest::TemporaryFolder temp;
    ZipFile zip (toBlock (cabinetArchive()));

    // The folder "no" does not exist, so the stream cannot open its file and has failed before the
    // extraction starts.
    Ferrox::FileOutputStream broken (Ferrox::File (String ((temp.getPath() / "no" / "file").string())));
    const auto result = zip.extractEntryNamed (String ("Config.json"), broken);
    EXPECT_FALSE (result.wasOk());
    EXPECT_EQ (result.getMessage().toStdString(), broken.getStatus().getMessage().toStdString());

    const auto target = temp.getPath() / "Config.json";
    {
        // The inner scope destroys the stream, and so closes the file, before its content is read
        // back.
        Ferrox::FileOutputStream out (Ferrox::File (String (target.string())));
        EXPECT_TRUE (zip.extractEntryNamed (String ("Config.json"), out).wasOk());
    }
    EXPECT_EQ (FerroxTest::readFile (target), config);
}

namespace
{
/** The archive read by a process of its own, with libraries looked for first
    in folder when there is one: its status and what it printed. */
std::pair<int, std::string> readInAProcess (const std::filesystem::path& archive, const std::filesystem::path& folder,
    const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {})
{
    // The archive's path comes first and the extra arguments follow; they choose the helper's
    // other modes, such as "no-namespace-left".
    std::vector<std::string> command { FERROX_ARCHIVE_READ_PROGRAM, archive.string() };
    command.insert (command.end(), arguments.begin(), arguments.end());
    return FerroxTest::runProgram (command, folder, true, environment);
}

/** What the program prints for the cabinet archive read right. */
const std::string readRight = "file: 5 members, first: " + config + "\nmemory: 5 members, first: " + config + "\n";

/** The running test, run again alone in a process of its own with the
    variables (NAME=value) set in its environment: passed, or what it
    printed. */
::testing::AssertionResult passesInAProcessOfItsOwn (const std::vector<std::string>& environment)
{
    // The variables must make the caller's own check succeed in the new process. Otherwise that
    // process would take the same branch and start yet another one.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The link is resolved here, in the running test, because /proc/self/exe names whichever
    // process looks at it.
    const auto [status, output]
        = FerroxTest::runProgram ({ std::filesystem::read_symlink ("/proc/self/exe"),
                                      std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name() },
            {}, true, environment);
    // Status 0 alone does not prove a pass: googletest also ends with 0 when the test was skipped.
    // The summary line shows that one test really passed.
    if (status == 0 && output.find ("[  PASSED  ] 1 test.") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << status << ":\n" << output;
}

/** The cabinet archive in a file of the folder. */
std::filesystem::path writeCabinetArchive (const FerroxTest::TemporaryFolder& temp)
{
    const auto path = temp.getPath() / "cabinet.zip";
    const auto archive = cabinetArchive();
    FerroxTest::writeFile (path, std::string (archive.begin(), archive.end()));
    return path;
}
} // namespace

// The archive library is loaded with the first archive: without it (a file of
// its name that is no library), every archive reads as one that does not
// open, and the log says why once.
TEST (ZipFile, WithoutItsLibraryEveryArchiveHasNoMembersAndTheLogSaysWhy)
{
    FerroxTest::TemporaryFolder temp;
    const auto path = writeCabinetArchive (temp);

    // The control case without a replaced library. The output is compared as a whole, so a logged
    // message in it fails the test too.
    EXPECT_EQ (readInAProcess (path, {}), std::make_pair (0, readRight));

    const auto notALibrary = temp.getPath() / "not-a-library";
    std::filesystem::create_directories (notALibrary);
    // The file has the library's name in a folder that is searched first, so the loader meets it
    // before the real library and fails on its content.
    FerroxTest::writeFile (notALibrary / "libzip.so.4", "not a library\n");
    const auto [status, output] = readInAProcess (path, notALibrary);
    EXPECT_EQ (status, 0) << output;
    EXPECT_NE (output.find ("file: 0 members, first: none\nmemory: 0 members, first: none\n"), std::string::npos)
        << output;
    const auto said = output.find ("The archive library could not be loaded: ");
    EXPECT_NE (said, std::string::npos) << output;
    // Searches on from just behind the first message: two archives were opened, but the reason may
    // appear only once.
    EXPECT_EQ (output.find ("The archive library could not be loaded: ", said + 1), std::string::npos) << output;
}

// A host may have another archive library loaded before the plug-in (another
// version, or one linked in with its names exported): libzip calls its own
// functions by those names, and they stay its own.
TEST (ZipFile, WithAnotherArchiveLibraryPreloadedEveryArchiveReadsRight)
{
    FerroxTest::TemporaryFolder temp;
    const auto path = writeCabinetArchive (temp);
    // The whole output is compared, so neither a wrong member nor an extra message can pass.
    EXPECT_EQ (
        readInAProcess (path, {}, {}, { "LD_PRELOAD=" FERROX_OTHER_ARCHIVE_LIBRARY }), std::make_pair (0, readRight));
}

// A plug-in unloaded and loaded again finds the archive library where it
// loaded it before: the loader's namespaces are few (about a dozen fit).
TEST (ZipFile, CodeLoadedAgainAndAgainKeepsTheLibraryInItsOneNamespace)
{
    FerroxTest::TemporaryFolder temp;
    const auto path = writeCabinetArchive (temp);
    std::string members;
    // Twenty rounds are more than the dozen or so namespaces that fit, so a new namespace for each
    // load would run out before the end.
    for (int i = 0; i < 20; ++i)
        members += "5 ";
    EXPECT_EQ (readInAProcess (path, {}, { FERROX_ARCHIVE_READ_MODULE, "20" }),
        std::make_pair (0, members + "\nlibzip.so.4 loaded 1 times\n"));
}

// Where the process can have no other namespace, the library is loaded as
// the process's own libraries are, and the log says why once.
TEST (ZipFile, WithNoNamespaceLeftTheLibraryLoadsAmongTheProcesssOwnAndTheLogSaysWhy)
{
    FerroxTest::TemporaryFolder temp;
    const auto path = writeCabinetArchive (temp);
    const auto [status, output] = readInAProcess (path, {}, { "no-namespace-left" });
    EXPECT_EQ (status, 0) << output;
    // Looks for the expected text within the output, not for equality, because the log message is
    // printed as well.
    EXPECT_NE (output.find (readRight), std::string::npos) << output;
    const std::string said = "The archive library could not be loaded apart from the process's other libraries: ";
    const auto at = output.find (said);
    EXPECT_NE (at, std::string::npos) << output;
    EXPECT_EQ (output.find (said, at + 1), std::string::npos) << output;
}

// The archive library allocates from its own C library, whose heap the
// sanitizer build's leak check does not see: archives opened, read to their
// end, read in part, refused and not opened leave nothing in it.
TEST (ZipFile, ArchivesLeaveNothingInTheArchiveLibrarysHeap)
{
    // Without the C library's per-thread cache of freed blocks, which counts
    // as in use.
    const std::string noCache = "GLIBC_TUNABLES=glibc.malloc.tcache_count=0";
    // The C library reads its tunables when a process starts, so setting the variable here would
    // come too late. The test runs again with it set, and the new process finds the exact value
    // and goes on below.
    if (const char* tunables = std::getenv ("GLIBC_TUNABLES");
        tunables == nullptr || "GLIBC_TUNABLES=" + std::string (tunables) != noCache)
    {
        EXPECT_TRUE (passesInAProcessOfItsOwn ({ noCache }));
        return;
    }
    // Must come before the lookup that follows, because RTLD_NOLOAD finds a library only if it is
    // loaded already.
    ASSERT_TRUE (ZipFile::loadLibrary());
    // The process's first namespace other than its own (none is made before).
    void* library = ::dlmopen (1, ZipFile::libraryName, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (library, nullptr) << ::dlerror();
    // Looked up through the library's handle, so it is the mallinfo2 of the C library in that
    // namespace. Calling ::mallinfo2 directly would measure the test's own heap. The decltype only
    // borrows the signature.
    const auto heapInfo = reinterpret_cast<decltype (&::mallinfo2)> (::dlsym (library, "mallinfo2"));
    ASSERT_NE (heapInfo, nullptr);
    const auto inUse = [heapInfo]
    {
        const auto info = heapInfo();
        // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so both are
        // needed.
        return info.uordblks + info.hblkhd;
    };

    FerroxTest::TemporaryFolder temp;
    const auto path = writeCabinetArchive (temp);
    const auto data = pattern (3000, 2);
    const auto crc = ZipBuilder::crcOf (data);
    ZipBuilder builder;
    builder.add (ZipBuilder::member ("bad-crc", ZipBuilder::deflateRaw (data), 8, crc ^ 1u, 3000));
    builder.add (ZipBuilder::member ("shorter-than-declared", ZipBuilder::deflateRaw (data), 8, crc, 3010));
    builder.add (ZipBuilder::member ("encrypted", data, 0, crc, 3000, 0x0001));
    const auto refused = builder.build();
    auto truncated = cabinetArchive();
    truncated.resize (truncated.size() - 10);

    // The archives belong to this lambda and are closed when it returns, so each measurement is
    // taken with none open.
    const auto readAll = [&]
    {
        std::vector<std::unique_ptr<ZipFile>> archives;
        archives.push_back (std::make_unique<ZipFile> (Ferrox::File (String (path.string()))));
        archives.push_back (std::make_unique<ZipFile> (toBlock (cabinetArchive())));
        archives.push_back (std::make_unique<ZipFile> (toBlock (refused)));
        archives.push_back (std::make_unique<ZipFile> (toBlock (truncated)));
        archives.push_back (
            std::make_unique<ZipFile> (Ferrox::File (String ((temp.getPath() / "missing.zip").string()))));
        // Six indices go one past the cabinet's five members and further past the three of the
        // refused archive. On the archives that did not open, each index is missing. The failing
        // paths are thus measured too.
        for (auto& zip : archives)
            for (std::uint32_t i = 0; i < 6; ++i)
            {
                Bytes block;
                Ferrox::MemoryOutputStream out (block);
                zip->extractEntry (i, out);
                std::uint8_t start[8];
                // Asks for 8 bytes at most, so the large member is left partly read.
                zip->readEntryStart (i, start, sizeof (start));
            }
    };
    readAll(); // what the library keeps from its first use
    const auto before = inUse();
    for (int round = 0; round < 20; ++round)
        readAll();
    // Exact equality is meant: a single block lost in each round would show up twenty times.
    EXPECT_EQ (inUse(), before);
}

// The first archives of the process, read on many threads at once (as the
// cabinet readers do), with another archive library loaded before the
// process's own: every thread reads right.
TEST (ZipFileStress, FirstArchivesOnManyThreadsReadRightWithAnotherArchiveLibraryLoaded)
{
    // RTLD_NOLOAD only asks whether the other library is already present. If not, the test runs
    // again with it preloaded, alone in its process, so that the archives below are the first ones
    // there.
    if (::dlopen (FERROX_OTHER_ARCHIVE_LIBRARY, RTLD_NOW | RTLD_NOLOAD) == nullptr)
    {
        EXPECT_TRUE (passesInAProcessOfItsOwn ({ "LD_PRELOAD=" FERROX_OTHER_ARCHIVE_LIBRARY }));
        return;
    }
    FerroxTest::TemporaryFolder temp;
    const auto path = writeCabinetArchive (temp);
    const auto archive = cabinetArchive();
    constexpr int count = 8;
    // One slot for each thread, sized beforehand, so threads write without a lock and the vector
    // never moves. The expectations are checked afterwards on the main thread.
    std::vector<std::string> failures (count);
    FerroxTest::onThreadsAtOnce (count,
        [&] (int i)
        {
            for (int round = 0; round < 20; ++round)
            {
                ZipFile onDisk (Ferrox::File (String (path.string())));
                ZipFile inMemory (toBlock (archive));
                for (ZipFile* zip : { &onDisk, &inMemory })
                    if (zip->getNumEntries() != 5 || extract (*zip, "IR/mic-1.wav").bytes != impulse
                        || extract (*zip, "Config.json").bytes != bytesOf (config))
                    {
                        failures[(size_t) i] = zip->getName().toStdString() + " in round " + std::to_string (round);
                        // The thread stops at its first failure, so its slot keeps the earliest
                        // round that went wrong.
                        return;
                    }
            }
        });
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (failures[(size_t) i], "") << i;
}
