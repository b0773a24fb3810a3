// The core library's archive reading in a library of its own, which the
// archive read program loads and unloads again, as a host does a plug-in.
#include "core/File.h"
#include "core/ZipFile.h"

/** The number of members of the archive at path. */
extern "C" __attribute__ ((visibility ("default"))) int ferroxArchiveMembers (const char* path)
{
    const Ferrox::ZipFile archive { Ferrox::File (Ferrox::String (path)) };
    return archive.getNumEntries();
}
