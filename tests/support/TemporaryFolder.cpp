/*
 * Creates a uniquely named directory that lives as long as its object and can point environment
 * variables at subfolders of it. The constructor fills in the path, on which the destructor and
 * overrideSpecialFolders both rely.
 */
#include "tests/support/TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace FerroxTest
{

TemporaryFolder::TemporaryFolder()
{
    std::filesystem::path root;
    if (const char* env = std::getenv ("FERROX_TEST_TMPDIR"); env != nullptr && *env != 0)
        root = env;
    else
        root = std::filesystem::temp_directory_path();

    std::filesystem::create_directories (root);
    // mkdtemp replaces the X's in place, so the pattern must be a writable string and path is
    // taken from it only after the call.
    std::string pattern = (root / "ferrox-XXXXXX").string();
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder below " + root.string());
    path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Errors go to ec because an exception leaving a destructor would end the program.
    std::error_code ec;
    // Read-only subfolders made by tests must not keep their contents alive.
    for (auto it = std::filesystem::recursive_directory_iterator (path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment (ec))
        std::filesystem::permissions (
            it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all (path, ec);
}

void TemporaryFolder::overrideSpecialFolders() const
{
    static const char* const names[] = { "HOME", "DOCUMENTS", "DESKTOP", "MUSIC", "VIDEOS", "PICTURES",
        "USER_APPLICATION_DATA", "COMMON_APPLICATION_DATA", "COMMON_DOCUMENTS", "PROGRAMS", "TEMP" };
    for (const char* name : names)
    {
        const auto folder = path / "special" / name;
        // The folder must exist before setenv publishes its name to code that may open it.
        std::filesystem::create_directories (folder);
        ::setenv ((std::string ("FERROX_") + name + "_DIR").c_str(), folder.c_str(), 1);
    }
}

} // namespace FerroxTest
