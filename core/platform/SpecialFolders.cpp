/*
 * Finds the user's and the system's standard folders, and the program's own location, from
 * environment variables, the password database, the XDG files and the dynamic loader. A lookup
 * tries the folder's override variable first and falls back to a default, which for most user
 * folders hangs on the home folder. The cached entry point wraps the uncached one, so both follow
 * the same rules. Failure is an empty string throughout.
 */
#include "core/platform/SpecialFolders.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Ferrox::Platform
{
namespace
{
// Has to match the SpecialFolder values, which run from 0 to 10; the names below, the cache and
// the range checks rely on it.
constexpr int numFolders = 11;

// Indexed by the SpecialFolder number, so the order here must follow the enum.
constexpr const char* overrideNames[numFolders] = { "FERROX_HOME_DIR", "FERROX_DOCUMENTS_DIR", "FERROX_DESKTOP_DIR",
    "FERROX_MUSIC_DIR", "FERROX_VIDEOS_DIR", "FERROX_PICTURES_DIR", "FERROX_USER_APPLICATION_DATA_DIR",
    "FERROX_COMMON_APPLICATION_DATA_DIR", "FERROX_COMMON_DOCUMENTS_DIR", "FERROX_PROGRAMS_DIR", "FERROX_TEMP_DIR" };

std::string getEnvironment (const char* name)
{
    // An unset variable and an empty one come out alike, and callers treat both as not given.
    const char* value = std::getenv (name);
    return value != nullptr ? std::string (value) : std::string();
}

std::string findHomeFolder()
{
    if (auto home = getEnvironment ("HOME"); !home.empty())
        return home;

    // sysconf answers -1 when the system states no size; 16384 bytes are used then.
    long size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer (size > 0 ? static_cast<std::size_t> (size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry gives 0 with a null result, hence the separate check. The strings
    // found lie in the buffer, so the path is copied into the returned string before the buffer
    // goes.
    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

/** The home folder that the other defaults follow: its override when set. */
std::string findEffectiveHomeFolder()
{
    // Reads the variable directly instead of calling getSpecialFolderPath, whose lock is already
    // held when a cached lookup leads here.
    if (auto home = getEnvironment (overrideNames[static_cast<int> (SpecialFolder::home)]); !home.empty())
        return home;
    return findHomeFolder();
}

std::string findUserConfigFolder (const std::string& home)
{
    // XDG asks for an absolute path; anything else is ignored.
    if (auto config = getEnvironment ("XDG_CONFIG_HOME"); !config.empty() && config[0] == '/')
        return config;
    return home.empty() ? std::string() : home + "/.config";
}

/** A folder of xdg-user-dirs' user-dirs.dirs: lines of the form
    XDG_DOCUMENTS_DIR="$HOME/Documents". Empty when the file or the line is
    missing or the value is neither absolute nor relative to $HOME. */
std::string readUserDirsEntry (const std::string& home, const char* key)
{
    const std::string config = findUserConfigFolder (home);
    if (config.empty())
        return {};

    std::ifstream file (config + "/user-dirs.dirs");
    const std::string prefix = std::string (key) + "=";
    std::string line;
    std::string result;
    // A missing file simply ends the loop before its first turn and leaves the result empty.
    while (std::getline (file, line))
    {
        // Leading blanks are skipped. A commented line starts with '#' and so fails the prefix
        // comparison.
        const auto start = line.find_first_not_of (" \t");
        if (start == std::string::npos || line.compare (start, prefix.size(), prefix) != 0)
            continue;

        std::string value = line.substr (start + prefix.size());
        // The closing quote must be the line's last character; a value without both quotes is
        // passed over and an earlier result stands.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr (1, value.size() - 2);
        else
            continue;

        // The home folder itself is matched first, so "$HOME/" gives no trailing slash. For
        // "$HOME/Tunes", substr (5) keeps "/Tunes", which makes "/home/ana/Tunes" of the home
        // folder "/home/ana".
        if (value == "$HOME" || value == "$HOME/")
            result = home;
        else if (value.compare (0, 6, "$HOME/") == 0)
            result = home.empty() ? std::string() : home + value.substr (5);
        else if (!value.empty() && value[0] == '/')
            result = value;
        // The last line for a key wins, as when the file is sourced by a shell.
    }
    return result;
}

std::string findXdgUserFolder (const char* key, const char* fallbackName)
{
    // Uses the overridden home folder, so FERROX_HOME_DIR moves these folders along: with "/srv/u"
    // and no entry in user-dirs.dirs, music becomes "/srv/u/Music".
    const std::string home = findEffectiveHomeFolder();
    if (auto folder = readUserDirsEntry (home, key); !folder.empty())
        return folder;
    return home.empty() ? std::string() : home + "/" + fallbackName;
}

std::string findDefaultFolder (SpecialFolder folder)
{
    switch (folder)
    {
    // Needs no look at the override, because lookUpSpecialFolderPath has already found it empty.
    case SpecialFolder::home:
        return findHomeFolder();
    case SpecialFolder::documents:
        return findXdgUserFolder ("XDG_DOCUMENTS_DIR", "Documents");
    case SpecialFolder::desktop:
        return findXdgUserFolder ("XDG_DESKTOP_DIR", "Desktop");
    case SpecialFolder::music:
        return findXdgUserFolder ("XDG_MUSIC_DIR", "Music");
    case SpecialFolder::videos:
        return findXdgUserFolder ("XDG_VIDEOS_DIR", "Videos");
    case SpecialFolder::pictures:
        return findXdgUserFolder ("XDG_PICTURES_DIR", "Pictures");
    case SpecialFolder::userApplicationData:
        return findUserConfigFolder (findEffectiveHomeFolder());
    case SpecialFolder::commonApplicationData:
        if (auto installed = findInstalledDataFolder (getModulePath()); !installed.empty())
            return installed;
        return "/usr/local/share";
    case SpecialFolder::commonDocuments:
        return "/usr/local/share";
    case SpecialFolder::programs:
        return "/usr/local/lib";
    case SpecialFolder::temp:
    {
        auto temp = getEnvironment ("TMPDIR");
        return temp.empty() ? std::string ("/tmp") : temp;
    }
    }
    return {};
}

/** The first line of a small text file; empty when it can't be read. */
std::string readFirstLine (const std::filesystem::path& file)
{
    std::ifstream stream (file);
    std::string line;
    // A first line of more than 4096 characters is taken as no usable path and counts as
    // unreadable.
    if (!stream || !std::getline (stream, line) || line.size() > 4096)
        return {};
    return line;
}
} // namespace

std::string getModulePath()
{
    // The loader is asked which module contains this function's own address. In a plug-in that is
    // the plug-in's library, where /proc/self/exe would name the host.
    Dl_info info {};
    link_map* module = nullptr;
    if (::dladdr1 (
            reinterpret_cast<const void*> (&getModulePath), &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP)
            == 0
        || module == nullptr)
        return {};
    // The executable's own entry has no name.
    if (module->l_name == nullptr || module->l_name[0] == '\0')
        return getExecutablePath();
    // The error code overload reports failure without throwing; the loader's own spelling of the
    // path then serves as the answer.
    std::error_code error;
    const auto resolved = std::filesystem::canonical (module->l_name, error);
    return error ? std::string (module->l_name) : resolved.string();
}

std::string findInstalledDataFolder (const std::string& modulePath)
{
    if (modulePath.empty() || modulePath[0] != '/')
        return {};
    const std::filesystem::path module (modulePath);
    const std::filesystem::path folder = module.parent_path();
    // "/opt/ferrox/bin/tool" gives "/opt/ferrox/share".
    if (folder.filename() == "bin")
        return (folder.parent_path() / "share").string();

    // For "/x/Amp.vst3/Contents/x86_64-linux/Amp.so" the parent of the library's folder is
    // "Contents", and the folder above it has the extension ".vst3".
    const std::filesystem::path contents = folder.parent_path();
    if (contents.filename() == "Contents" && contents.parent_path().extension() == ".vst3")
    {
        const std::string recorded = readFirstLine (contents / "Resources" / installedDataFolderRecord);
        if (!recorded.empty() && recorded[0] == '/')
            return recorded;
    }
    return {};
}

const char* getOverrideVariableName (SpecialFolder folder)
{
    const auto index = static_cast<int> (folder);
    // A number outside the enum gives an empty text, not null, so the answer can be used as a
    // string without a check.
    return index >= 0 && index < numFolders ? overrideNames[index] : "";
}

std::string lookUpSpecialFolderPath (SpecialFolder folder)
{
    const auto index = static_cast<int> (folder);
    if (index < 0 || index >= numFolders)
        return {};
    auto value = getEnvironment (overrideNames[index]);
    return value.empty() ? findDefaultFolder (folder) : value;
}

std::string getSpecialFolderPath (SpecialFolder folder)
{
    const auto index = static_cast<int> (folder);
    if (index < 0 || index >= numFolders)
        return {};

    // The optional tells "not looked up yet" from "looked up and empty", so a failed lookup is
    // kept as well. Later changes to the environment have no effect here.
    static std::mutex lock;
    static std::array<std::optional<std::string>, numFolders> cache;

    // Held during the lookup, so the first callers of a folder wait for one result. The mutex is
    // not recursive: nothing that findDefaultFolder calls may come back to this function.
    std::lock_guard<std::mutex> guard (lock);
    auto& entry = cache[static_cast<std::size_t> (index)];
    if (!entry.has_value())
        entry = lookUpSpecialFolderPath (folder);
    return *entry;
}

std::string getCurrentWorkingDirectory()
{
    std::vector<char> buffer (1024);
    for (;;)
    {
        if (::getcwd (buffer.data(), buffer.size()) != nullptr)
            return std::string (buffer.data());
        // ERANGE means that the path didn't fit, and the buffer grows from 1024 to 5120 bytes and
        // so on. Other errors, such as a deleted folder, end the search.
        if (errno != ERANGE)
            return {};
        buffer.resize (buffer.size() + 4096);
    }
}

std::string getExecutablePath()
{
    std::vector<char> buffer (1024);
    for (;;)
    {
        const auto length = ::readlink ("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink cuts a long path without telling and adds no terminating zero. A length of 1024
        // in a buffer of 1024 may therefore be cut and is read again with 2048, while 1023 is
        // known to be complete.
        if (static_cast<std::size_t> (length) < buffer.size())
            return std::string (buffer.data(), static_cast<std::size_t> (length));
        buffer.resize (buffer.size() * 2);
    }
}

} // namespace Ferrox::Platform
