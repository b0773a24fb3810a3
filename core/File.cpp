#include "core/File.h"

#include "core/FileOutputStream.h"
#include "core/MemoryOutputStream.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SpecialFolders.h"
#include "core/platform/SystemError.h"

#include <cerrno>
#include <iterator>
#include <string>

namespace Ferrox
{
namespace
{
constexpr const char* placeholders[] = { "${home}", "${documents}", "${desktop}", "${music}", "${videos}",
    "${pictures}", "${user_application_data}", "${common_application_data}", nullptr, "${programs}", "${temp}",
    "${current_executable_file}", "${current_application_file}", "${current_working_directory}",
    "${invoked_executable_file}", "${host_application_path}" };

constexpr auto numLocationTypes = static_cast<std::int32_t> (std::size (placeholders));

String fromStd (const std::string& text)
{
    return String (text.c_str(), 0, static_cast<std::int64_t> (text.size()));
}

/** The name part of a path: after its last '/', or all of it. */
std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** The folder with its last component removed; the root stays. */
std::string withoutLastComponent (const std::string& folder)
{
    const auto slash = folder.find_last_of ('/');
    if (slash == std::string::npos)
        return folder;
    return slash == 0 ? std::string ("/") : folder.substr (0, slash);
}

/** Orders a file after a folder (1), a folder before a file (-1); 0 when
    neither holds. */
int typeOrder (const File& a, const File& b)
{
    const auto infoA = Platform::getEntryInfo (a.getFullPathName().toCString());
    const auto infoB = Platform::getEntryInfo (b.getFullPathName().toCString());
    if (infoA.exists && !infoA.isDirectory && infoB.isDirectory)
        return 1;
    if (infoB.exists && !infoB.isDirectory && infoA.isDirectory)
        return -1;
    return 0;
}
} // namespace

//==============================================================================
File::File (const String& pathText) : path (normalisePath (expandPlaceholder (pathText))) { }

File::File (const char* pathText) : File (String (pathText)) { }

File File::getSpecialLocation (std::int32_t type)
{
    std::string text;
    if (type >= 0 && type <= tempDirectory)
        text = Platform::getSpecialFolderPath (static_cast<Platform::SpecialFolder> (type));
    else if (type == currentWorkingDirectory)
        text = Platform::getCurrentWorkingDirectory();
    else if (type == currentExecutableFile || type == currentApplicationFile || type == invokedExecutableFile
        || type == hostApplicationPath)
        // Inside a plug-in this is the host program's executable.
        text = Platform::getExecutablePath();

    if (text.empty())
        return File();
    return File (fromStd (text));
}

File File::getCurrentWorkingDirectory()
{
    return File (fromStd (Platform::getCurrentWorkingDirectory()));
}

bool File::isAbsolutePath (const String& pathText)
{
    return !pathText.isNullOrEmpty() && pathText.toCString()[0] == '/';
}

std::int32_t File::getSpecialLocationType (const String& placeholder)
{
    if (placeholder.isNull())
        return -1;
    for (std::int32_t type = 0; type < numLocationTypes; ++type)
        if (placeholders[type] != nullptr && placeholder == String (placeholders[type]))
            return type;
    return -1;
}

String File::expandPlaceholder (const String& pathText)
{
    const std::string text = pathText.toStdString();
    if (text.compare (0, 2, "${") != 0)
        return pathText;

    const auto brace = text.find ('}');
    if (brace == std::string::npos)
        return pathText;

    // An unknown placeholder, or one whose folder is missing, must not turn
    // the rest of the text into a path below the root.
    const auto type = getSpecialLocationType (fromStd (text.substr (0, brace + 1)));
    if (type < 0)
        return String ("");

    const File location = getSpecialLocation (type);
    if (location.path.isNullOrEmpty())
        return String ("");

    return fromStd (location.path.toStdString() + text.substr (brace + 1));
}

String File::normalisePath (const String& pathText)
{
    if (pathText.isNullOrEmpty())
        return String ("");

    std::string text = pathText.toStdString();
    if (text[0] != '/')
    {
        const File workingDirectory = getCurrentWorkingDirectory();
        if (workingDirectory.path.isNullOrEmpty())
            return String ("");
        return workingDirectory.getChildFile (pathText).path;
    }

    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fromStd (text);
}

//==============================================================================
bool File::exists() const
{
    return Platform::getEntryInfo (path.toCString()).exists;
}

bool File::existsAsFile() const
{
    const auto info = Platform::getEntryInfo (path.toCString());
    return info.exists && !info.isDirectory;
}

bool File::isDirectory() const
{
    return Platform::getEntryInfo (path.toCString()).isDirectory;
}

std::int64_t File::getSize() const
{
    return Platform::getEntryInfo (path.toCString()).size;
}

String File::getFileName (bool withExtension) const
{
    if (path.isNull())
        return String ("<null>");

    const std::string name = nameOf (path.toStdString());
    if (withExtension || name == "." || name == "..")
        return fromStd (name);

    const auto dot = name.find_last_of ('.');
    if (dot == std::string::npos || dot == 0)
        return fromStd (name);
    return fromStd (name.substr (0, dot));
}

String File::getFileExtension (bool withDot) const
{
    const std::string text = path.toStdString();
    const auto dot = text.find_last_of ('.');
    const auto slash = text.find_last_of ('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return String ("");
    return fromStd (text.substr (withDot ? dot : dot + 1));
}

bool File::isDot() const
{
    return !path.isNull() && nameOf (path.toStdString()) == ".";
}

bool File::isDotDot() const
{
    return !path.isNull() && nameOf (path.toStdString()) == "..";
}

bool File::isDotOrDotDot() const
{
    return isDot() || isDotDot();
}

bool File::operator== (const File& other) const
{
    // POSIX file systems tell names apart by letter case.
    return path == other.path;
}

//==============================================================================
File File::getParentDirectory() const
{
    const std::string text = path.toStdString();
    if (text.find ('/') == std::string::npos)
        return *this;
    return File (fromStd (withoutLastComponent (text)));
}

File File::getChildFile (const String& relativePath) const
{
    if (isAbsolutePath (relativePath))
        return File (relativePath);

    // Without a folder there is nothing to be below.
    if (path.isNullOrEmpty())
        return File (String (""));

    std::string folder = path.toStdString();
    std::string rest = relativePath.toStdString();
    while (!rest.empty() && rest[0] == '.')
    {
        if (rest.compare (0, 2, "./") == 0)
            rest.erase (0, 2);
        else if (rest.compare (0, 3, "../") == 0 || rest == "..")
        {
            rest.erase (0, 3);
            folder = withoutLastComponent (folder);
        }
        else
            break;
    }

    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return File (fromStd (folder + rest));
}

String File::withTrailingSeparator() const
{
    if (path.isNull())
        return path;
    if (path.endsWithChar (U'/'))
        return path;
    return path + "/";
}

//==============================================================================
Result File::createParentDirectory() const
{
    const File parent = getParentDirectory();
    if (path.isNullOrEmpty() || parent == *this)
        return Result (false, String ("Cannot create parent directory"), 0);
    return parent.createDirectory();
}

Result File::createDirectory() const
{
    if (isDirectory())
        return Result (true, String ("Directory already exists"), 0);

    if (const Result parentResult = createParentDirectory(); !parentResult.wasOk())
        return parentResult;

    // Exactly the folder whose absence was checked above.
    if (Platform::makeDirectory (path.toCString()) != 0)
    {
        if (errno != EEXIST)
            return Platform::resultFromLastError();
        // Made meanwhile by someone else, or something else in its place:
        // a file, or a link to no folder.
        if (isDirectory())
            return Result (true, String ("Directory already exists"), 0);
        return Platform::resultFromErrno (ENOTDIR);
    }
    return Result::success();
}

Result File::create() const
{
    if (exists())
        return Result (true, String ("File already exists"), 0);

    if (const Result parentResult = createParentDirectory(); !parentResult.wasOk())
        return parentResult;

    FileOutputStream stream (*this, 8);
    stream.close();
    return stream.getStatus();
}

Result File::deleteFile() const
{
    const auto info = Platform::getEntryInfo (path.toCString());
    if (!info.exists)
        return Result::success();

    const bool removed = info.isDirectory ? Platform::removeDirectory (path.toCString()) == 0
                                          : Platform::removeFile (path.toCString()) == 0;
    return Result (removed, String (""), 0);
}

Result File::replaceWithData (const void* data, std::int64_t numBytes) const
{
    if (path.isNullOrEmpty() || numBytes < 0 || (data == nullptr && numBytes > 0))
        return Platform::resultFromErrno (EINVAL);

    static const char nothing = 0;
    if (Platform::replaceFileContent (
            path.toCString(), numBytes > 0 ? data : &nothing, static_cast<std::size_t> (numBytes))
        != 0)
        return Platform::resultFromLastError();
    return Result::success();
}

Result File::replaceWithText (const String& text) const
{
    HeapBlock<std::uint8_t> bytes;
    MemoryOutputStream stream (bytes);
    stream.writeString (text);
    return replaceWithData (bytes.getData(), bytes.getCapacity());
}

String File::escapePathComponent (const String& name)
{
    std::string escaped;
    if (const char* text = name.toCString())
        for (const char* p = text; *p != 0; ++p)
        {
            const auto byte = static_cast<unsigned char> (*p);
            if (byte < 0x20 || byte == 0x7f || byte == '/' || byte == '\\')
            {
                char escape[4];
                std::snprintf (escape, sizeof (escape), "%%%02X", byte);
                escaped += escape;
            }
            else
            {
                escaped += static_cast<char> (byte);
            }
        }
    return fromStd (escaped);
}

File File::getChildFileIgnoringCase (const String& name) const
{
    const File exact (withTrailingSeparator() + name);
    if (exact.exists() || !isDirectory())
        return exact;

    auto it = getDirectoryIterator();
    while (it.hasNext())
    {
        const File entry = it.next();
        if (!entry.isDotOrDotDot() && entry.existsAsFile() && entry.getFileName (true).equalsIgnoreCase (name))
            return entry;
    }
    return exact;
}

//==============================================================================
DirectoryIterator File::getDirectoryIterator() const
{
    return DirectoryIterator (isDirectory() ? *this : getParentDirectory());
}

struct DirectoryIterator::Search
{
    explicit Search (const char* folderPath) : reader (folderPath) { }
    Platform::DirectoryReader reader;
};

DirectoryIterator::DirectoryIterator (const File& folderToWalk)
    : folder (folderToWalk), search (std::make_unique<Search> (folder.getFullPathName().toCString()))
{
    fetch();
}

DirectoryIterator::~DirectoryIterator() = default;
DirectoryIterator::DirectoryIterator (DirectoryIterator&&) noexcept = default;
DirectoryIterator& DirectoryIterator::operator= (DirectoryIterator&&) noexcept = default;

void DirectoryIterator::fetch()
{
    std::string name;
    pending = search != nullptr && search->reader.next (name);
    pendingPath = pending ? folder.withTrailingSeparator() + fromStd (name) : String();
}

File DirectoryIterator::next()
{
    if (!pending)
        return File();

    const File entry (pendingPath);
    fetch();
    return entry;
}

//==============================================================================
std::int32_t File::CaseInsensitiveTypeAndNameComparator::compare (const File& a, const File& b) const
{
    if (const int order = typeOrder (a, b); order != 0)
        return order;

    const int order = a.getFileName (true).compareIgnoreCase (b.getFileName (true));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool File::CaseInsensitiveTypeAndNameComparator::equals (const File& a, const File& b) const
{
    return typeOrder (a, b) == 0 && a.getFileName (true).equalsIgnoreCase (b.getFileName (true));
}

//==============================================================================
std::FILE* openTemporaryFileWithData (const void* data, std::int64_t numBytes)
{
    std::FILE* file = Platform::openAnonymousTemporaryFile();
    if (file == nullptr)
        return nullptr;

    const bool written = numBytes <= 0
        || (data != nullptr
            && std::fwrite (data, 1, static_cast<std::size_t> (numBytes), file) == static_cast<std::size_t> (numBytes));
    if (!written || std::fflush (file) != 0 || std::fseek (file, 0, SEEK_SET) != 0)
    {
        std::fclose (file);
        return nullptr;
    }
    return file;
}

} // namespace Ferrox
