// The zip reader from memory and from a file: both list the same members and
// extract the same bytes; an extracted member has its declared size and
// CRC-32; a lookup by name finds the first member of that name.
#include "core/MemoryOutputStream.h"
#include "core/ZipFile.h"
#include "tests/core/ZipBuilder.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/FileContent.h"

#include <cstring>
#include <zlib.h>

using namespace Ferrox;
using namespace FerroxFuzz;

namespace
{
struct Extracted
{
    bool ok = false;
    std::string bytes;
};

// Extracts one member by index into a local block and copies the bytes out, because the block is
// freed on return. The bytes are collected after a failure too, so the caller can check that
// nothing was left behind.
Extracted extract (ZipFile& archive, std::uint32_t index)
{
    HeapBlock<std::uint8_t> block;
    MemoryOutputStream out (block);
    Extracted e;
    e.ok = archive.extractEntry (index, out).wasOk();
    // The length is taken from the block's capacity, so the caller's size check also relies on the
    // stream leaving no spare room in the block.
    e.bytes.assign (reinterpret_cast<const char*> (block.getData()), static_cast<std::size_t> (block.getCapacity()));
    return e;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    HeapBlock<std::uint8_t> bytes (static_cast<std::int64_t> (size));
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy (bytes.getData(), data, size);
    ZipFile inMemory (bytes);

    // The path is worked out once per process, and each input overwrites the same file before the
    // second reader opens it.
    static const auto path = scratchFolder() / "input.zip";
    FerroxTest::writeFile (path, std::string (reinterpret_cast<const char*> (data), size));
    ZipFile onDisk { File (String (path.string())) };

    // The counts must agree before the loop, which indexes both readers with the count of the
    // first.
    FUZZ_CHECK (inMemory.getNumEntries() == onDisk.getNumEntries());
    // At most 64 members are compared to bound the time per input; of 1000 members the first 64
    // are looked at.
    const int count = std::min (inMemory.getNumEntries(), 64);
    for (int i = 0; i < count; ++i)
    {
        const ZipFile::Entry& entry = *inMemory.getEntry (i);
        const ZipFile::Entry& same = *onDisk.getEntry (i);
        FUZZ_CHECK (entry.index == same.index && entry.name == same.name && entry.crc32 == same.crc32
            && entry.uncompressedSize == same.uncompressedSize && entry.compressionMethod == same.compressionMethod);
        FUZZ_CHECK (entry.archive == &inMemory);

        // With two members named "a" at 0 and 1, both lookups must give 0, hence the test for an
        // index not above the entry's own.
        const ZipFile::Entry* found = inMemory.findEntry (entry.name);
        if (!entry.name.isNull())
            FUZZ_CHECK (found != nullptr && found->name == entry.name && found->index <= entry.index);

        // Large members take long to inflate; they are limited in the reader.
        if (entry.uncompressedSize > (1u << 20))
            continue;
        const Extracted a = extract (inMemory, entry.index);
        const Extracted b = extract (onDisk, same.index);
        FUZZ_CHECK (a.ok == b.ok && a.bytes == b.bytes);
        if (!a.ok)
        {
            FUZZ_CHECK (a.bytes.empty());
            continue;
        }
        FUZZ_CHECK (a.bytes.size() == entry.uncompressedSize);
        if (!a.bytes.empty())
            FUZZ_CHECK (::crc32 (0, reinterpret_cast<const Bytef*> (a.bytes.data()), static_cast<uInt> (a.bytes.size()))
                == entry.crc32);
    }
    // An index equal to the count is one past the last member and must be refused; for an empty
    // archive that is index 0.
    FUZZ_CHECK (extract (inMemory, static_cast<std::uint32_t> (inMemory.getNumEntries())).ok == false);
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    using FerroxTest::ZipBuilder;
    const std::string configText = "{ \"Name\" : \"Cabinet\", \"Impulses\" : [ \"a.wav\" ] }";
    const std::vector<std::uint8_t> config (configText.begin(), configText.end());
    std::vector<std::uint8_t> impulse;
    // The products wrap at 256, so i = 37 gives 259, stored as 3.
    for (int i = 0; i < 300; ++i)
        impulse.push_back (static_cast<std::uint8_t> (i * 7));

    const auto asString = [] (const std::vector<std::uint8_t>& v) { return std::string (v.begin(), v.end()); };
    seeds.add ("cabinet.zip",
        asString (ZipBuilder().addStored ("Config.json", config).addDeflated ("IR/a.wav", impulse).build()));
    seeds.add ("empty-member.zip", asString (ZipBuilder().addStored ("folder/", {}).addStored ("x", {}).build()));
    seeds.add ("repeated-name.zip", asString (ZipBuilder().addStored ("a", config).addDeflated ("a", impulse).build()));
    seeds.add (
        "wrong-crc.zip", asString (ZipBuilder().add (ZipBuilder::member ("bad", impulse, 0, 1234, 300)).build()));
}
