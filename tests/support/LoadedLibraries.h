#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace FerroxTest
{
/** How many times the process has a library of that file name loaded
    (a link to it, as libz.so.1 to libz.so.1.2.13, or the file itself),
    whatever namespace of the loader holds it: its mappings of the file's
    start. */
inline int timesLoaded (const std::string& fileName)
{
    std::ifstream maps ("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline (maps, line);)
    {
        std::istringstream fields (line);
        std::string range, access, offset, device, inode, path;
        fields >> range >> access >> offset >> device >> inode >> path;
        const std::string name = path.substr (path.rfind ('/') + 1);
        if (offset == "00000000" && name.rfind (fileName, 0) == 0
            && (name.size() == fileName.size() || name[fileName.size()] == '.'))
            ++count;
    }
    return count;
}
} // namespace FerroxTest
