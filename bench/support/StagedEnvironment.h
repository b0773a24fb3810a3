#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>

namespace FerroxBench
{
/** Special folders in a fresh temporary folder, the data staged by the build
    (dataFolder), no window system. Made once per process by
    stagedEnvironment(). */
struct StagedEnvironment
{
    explicit StagedEnvironment (const char* dataFolder)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferrox-bench-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        for (const char* name : { "HOME", "DOCUMENTS", "USER_APPLICATION_DATA", "COMMON_DOCUMENTS", "TEMP" })
        {
            std::filesystem::create_directories (folder / name);
            ::setenv ((std::string ("FERROX_") + name + "_DIR").c_str(), (folder / name).c_str(), 1);
        }
        ::setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", dataFolder, 1);
        ::setenv ("DISPLAY", ":65535", 1);
    }
    ~StagedEnvironment()
    {
        std::error_code ec;
        std::filesystem::remove_all (folder, ec);
    }
    std::filesystem::path folder;
};

inline StagedEnvironment& stagedEnvironment (const char* dataFolder)
{
    static StagedEnvironment e (dataFolder);
    return e;
}
} // namespace FerroxBench
