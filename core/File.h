#pragma once

#include "core/AbstractComparator.h"
#include "core/Array.h"
#include "core/Result.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/Uncopyable.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace juce
{
class File;
}

namespace Ferrox
{

class DirectoryIterator;

/** A path with file and folder operations.

    A path is canonical: absolute, '/' separators, no trailing '/' (the root
    is "/"). The empty File has a path of length 0 (an empty path text turns
    into it); the null File has no path text at all (a special location that
    can't be found). Every query on either answers false or 0. Nothing
    throws: failures come back as Results, booleans or empty paths. */
class File
{
public:
    /** Location types of getSpecialLocation. */
    enum SpecialLocationType
    {
        homeDirectory = 0,
        documentsDirectory = 1,
        desktopDirectory = 2,
        musicDirectory = 3,
        videosDirectory = 4,
        picturesDirectory = 5,
        userApplicationDataDirectory = 6,
        commonApplicationDataDirectory = 7,
        commonDocumentsDirectory = 8,
        programsDirectory = 9,
        tempDirectory = 10,
        currentExecutableFile = 11,
        currentApplicationFile = 12,
        currentWorkingDirectory = 13,
        invokedExecutableFile = 14,
        hostApplicationPath = 15
    };

    /** The null File. */
    File() = default;

    /** A path text: a leading placeholder such as "${documents}" is replaced
        by its folder, a relative path is resolved against the working
        directory, and trailing separators are dropped. */
    File (const String& pathText);
    File (const char* pathText);

    /** The File of a location type; the null File for an unknown type or a
        folder that can't be found. */
    static File getSpecialLocation (std::int32_t type);

    static File getCurrentWorkingDirectory();

    /** True when the text begins with '/'. */
    static bool isAbsolutePath (const String& pathText);

    /** The location type of a placeholder ("${temp}" and so on, letter case
        counts); -1 when the table has none. */
    static std::int32_t getSpecialLocationType (const String& placeholder);

    /** The text with a leading placeholder replaced by its folder; the empty
        text when the placeholder is unknown or its folder can't be found. */
    static String expandPlaceholder (const String& pathText);

    /** The canonical form of a path text (see the constructor). */
    static String normalisePath (const String& pathText);

    //==========================================================================
    bool exists() const;
    bool existsAsFile() const;
    bool isDirectory() const;

    /** Size in bytes; 0 when it can't be read. */
    std::int64_t getSize() const;

    /** The text after the last '/'. Without the extension: up to the last
        '.' unless that dot starts the name (".bank" stays whole); "." and
        ".." stay whole. The null File's name is "<null>". */
    String getFileName (bool withExtension = true) const;

    /** From the last '.' after the last '/' to the end (with or without the
        dot); empty when there is none. */
    String getFileExtension (bool withDot = true) const;

    bool isDot() const;
    bool isDotDot() const;
    bool isDotOrDotDot() const;

    /** Both paths have text and are the same. */
    bool operator== (const File& other) const;
    bool operator!= (const File& other) const { return !operator== (other); }

    const String& getFullPathName() const { return path; }

    /** The path as the JUCE framework's file object (callers link the JUCE
        modules and include juce_core). */
    juce::File toJuceFile() const;

    //==========================================================================
    /** The folder above; the root is its own parent, and a path without '/'
        is its own parent. */
    File getParentDirectory() const;

    /** A path below this folder: an absolute text stands alone; leading
        "./" and "../" (or "..") are resolved, never above the root. The
        empty File when this File has no path. */
    File getChildFile (const String& relativePath) const;

    /** The path with one trailing '/' (added only when missing). */
    String withTrailingSeparator() const;

    /** The name escaped into one component of a path: control bytes, DEL,
        '/' and '\\' become "%XX" (two upper-case hex digits); every other
        byte, '%' included, stays, and so do "." and "..". */
    static String escapePathComponent (const String& name);

    /** The entry of this folder with the name (one path component): the
        exact one when anything has that name, else the first file whose name
        differs only in letter case, else the exact one, which is missing. */
    File getChildFileIgnoringCase (const String& name) const;

    //==========================================================================
    /** Makes an empty file together with its missing parent folders;
        "File already exists" (success) when anything is there. */
    Result create() const;

    /** Makes the folder together with its missing parent folders;
        "Directory already exists" (success) when it is there. */
    Result createDirectory() const;

    /** Removes the file, or the folder when it is one (only an empty folder
        can go). Success "OK" when nothing is there; otherwise the flag says
        whether it went, with no message text. */
    Result deleteFile() const;

    /** Replaces the file's content as one step: the bytes go to a new file
        next to it, which is written, flushed to disk and closed, and only
        then renamed over this one. On failure this file is left as it was
        and the result carries the system's text. The folder must exist. */
    Result replaceWithData (const void* data, std::int64_t numBytes) const;

    /** replaceWithData of the text as OutputStream::writeString writes it
        (UTF-8, lone line feeds written as carriage return and line feed). */
    Result replaceWithText (const String& text) const;

    //==========================================================================
    /** Walks this folder's entries, or its parent's when it is not a folder. */
    DirectoryIterator getDirectoryIterator() const;

    /** Folders first, then files, each in name order without regard to case. */
    class CaseInsensitiveTypeAndNameComparator : public AbstractComparator<File>,
                                                 public Singleton<CaseInsensitiveTypeAndNameComparator>,
                                                 private Uncopyable
    {
    public:
        std::int32_t compare (const File& a, const File& b) const override;
        bool equals (const File& a, const File& b) const override;
    };

private:
    /** Creates the folder that holds this entry, as createDirectory does. */
    Result createParentDirectory() const;

    String path;
};

template <> struct IsRelocatable<File> : std::true_type
{
};

//==============================================================================
/** Walks one folder's entries in the file system's order, "." and ".."
    included, without descending into sub-folders. */
class DirectoryIterator
{
public:
    explicit DirectoryIterator (const File& folder);
    ~DirectoryIterator();

    DirectoryIterator (DirectoryIterator&&) noexcept;
    DirectoryIterator& operator= (DirectoryIterator&&) noexcept;

    bool hasNext() const { return pending; }

    /** The pending entry (folder, '/', name), then fetches the next; the null
        File when nothing is pending. */
    File next();

private:
    void fetch();

    struct Search;
    File folder;
    std::unique_ptr<Search> search;
    bool pending = false;
    String pendingPath;
};

//==============================================================================
/** An open runtime file holding the bytes, rewound, that the system removes
    when it is closed; the caller reads it and closes it. Null, with nothing
    written, when no temporary file can be made. */
std::FILE* openTemporaryFileWithData (const void* data, std::int64_t numBytes);

} // namespace Ferrox
