// Reads an archive, as a process of its own:
//   ferrox_archive_read_program <archive> [no-namespace-left | <module> <times>]
// The zip tests run it with the archive library missing, and with another
// archive library loaded before it. It prints the number of members and the
// first member's bytes, from the file and from memory. With
// "no-namespace-left", the process first takes every namespace the system
// loader can make. With a module (tests/core/ArchiveReadModule.cpp), it
// loads the module, reads the archive through it and unloads it again, that
// many times, printing each number of members, and then how many times the
// process has the archive library loaded.
#include "core/File.h"
#include "core/MemoryOutputStream.h"
#include "core/ZipFile.h"
#include "tests/support/LoadedLibraries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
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

/** Loads the module and reads through it, times times; status 5 when the
    module stays loaded. */
int readThroughModule (const char* archive, const char* module, int times)
{
    for (int i = 0; i < times; ++i)
    {
        void* library = ::dlopen (module, RTLD_NOW | RTLD_LOCAL);
        auto* members = library != nullptr
            ? reinterpret_cast<int (*) (const char*)> (::dlsym (library, "ferroxArchiveMembers"))
            : nullptr;
        if (members == nullptr)
        {
            std::printf ("no module: %s\n", ::dlerror());
            return 4;
        }
        std::printf ("%d ", members (archive));
        ::dlclose (library);
        if (::dlopen (module, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        {
            std::printf ("\nthe module stays loaded\n");
            return 5;
        }
    }
    std::printf (
        "\n%s loaded %d times\n", Ferrox::ZipFile::libraryName, FerroxTest::timesLoaded (Ferrox::ZipFile::libraryName));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 4)
        return 3;
    if (argc == 4)
        return readThroughModule (argv[1], argv[2], std::atoi (argv[3]));
    if (argc == 3)
    {
        if (std::strcmp (argv[2], "no-namespace-left") != 0)
            return 3;
        // Each new namespace holds another C library, until the loader has
        // no namespace or no thread data left for one.
        int made = 0;
        while (made < 16 && ::dlmopen (LM_ID_NEWLM, "libz.so.1", RTLD_NOW | RTLD_LOCAL) != nullptr)
            ++made;
        if (made == 16)
            return 4;
    }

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
