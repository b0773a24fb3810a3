#pragma once

#include <filesystem>

namespace FerroxTest
{

/** A fresh, uniquely named folder below $FERROX_TEST_TMPDIR (or the system's
    temporary folder), removed with everything in it on destruction. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::filesystem::path& getPath() const noexcept { return path; }

    /** Points every special-folder override variable (FERROX_*_DIR) at a
        subfolder of this folder named after the location, so that code under
        test never touches the user's own folders. Call before the code under
        test first asks for a special folder. */
    void overrideSpecialFolders() const;

private:
    std::filesystem::path path;
};

} // namespace FerroxTest
