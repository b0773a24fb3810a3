// Reads an archive, as a process of its own:
//   ferrox_archive_read_program <archive>
// The zip tests run it with the archive library missing. It prints the
// number of members and the first member's bytes, from the file and from
// memory.
#include "core/File.h"
#include "core/MemoryOutputStream.h"
#include "core/ZipFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
void print (const char* what, Ferrox::ZipFile& archive)
{
    Ferrox::HeapBlock<std::uint8_t> block;
    Ferrox::MemoryOutputStream out (block);
    const bool extracted = archive.getNumEntries() > 0 && archive.extractEntry (0, out).wasOk();
    std::printf ("%s: %d members, first: %s\n", what, archive.getNumEntries(),
        extracted ? std::string (reinterpret_cast<const char*> (block.getData()), (size_t) out.getPosition()).c_str()
                  : "none");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 3;
    Ferrox::ZipFile onDisk { Ferrox::File (Ferrox::String (argv[1])) };
    print ("file", onDisk);

    std::ifstream in (argv[1], std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    Ferrox::HeapBlock<std::uint8_t> block (static_cast<std::int64_t> (bytes.size()));
    std::copy (bytes.begin(), bytes.end(), block.getData());
    Ferrox::ZipFile inMemory (block);
    print ("memory", inMemory);
    return 0;
}
