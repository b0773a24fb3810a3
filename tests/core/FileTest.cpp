/*
 * Exercises path handling, special folder lookup, file system work and error results against the
 * real disk. Fixture tests use short relative names, which File resolves against a fresh working
 * directory, and then compare the outcome with std::filesystem or readFile rather than with File
 * itself. The SpecialFolders tests skip the fixture because they set HOME, the XDG variables and
 * the overrides themselves. Environment and working directory belong to the whole process, so a
 * test has to set up what it depends on before its first lookup.
 */
#include "core/File.h"

#include "core/FileInputStream.h"
#include "core/platform/SpecialFolders.h"
#include "core/platform/SystemError.h"
#include "tests/support/FileContent.h"
#include "tests/support/TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using Ferrox::File;
using Ferrox::String;
using FerroxTest::readFile;
using FerroxTest::writeFile;

namespace
{
// Keeps a null String apart from an empty one in comparisons. The text "<null>" expected further
// down is therefore a real, non-null result of getFileName, not this marker.
std::string text (const String& s)
{
    return s.isNull() ? std::string ("<no text>") : s.toStdString();
}

// An expected "" means a path that is empty but not null, since a null one would read "<no text>".
std::string pathOf (const File& f)
{
    return text (f.getFullPathName());
}

/** Each test works in a fresh folder that is also the working directory,
    with every special folder pointed below it. */
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp.overrideSpecialFolders();
        // The working directory is reported with symbolic links resolved. Without canonical, a
        // temporary folder reached through a link would make the text comparisons of expanded
        // relative paths fail.
        root = std::filesystem::canonical (temp.getPath());
        std::filesystem::current_path (root);
    }

    // Builds the expected path only, without creating or checking anything: special ("TEMP") gives
    // root/special/TEMP.
    std::string special (const char* name) const { return (root / "special" / name).string(); }

    FerroxTest::TemporaryFolder temp;
    std::filesystem::path root;
};
} // namespace

TEST_F (FileTest, NormalisesPathTexts)
{
    const std::string cwd = root.string();
    const std::string parent = root.parent_path().string();
    // Trailing slashes go, except for the root itself, while doubled slashes and dot steps inside
    // an absolute path stay. A relative path has its leading "./" or "../" resolved against the
    // working directory, so "../x" lands beside root.
    const struct
    {
        const char* in;
        std::string out;
    } cases[] = {
        { "/data/banks/", "/data/banks" },
        { "/data/banks///", "/data/banks" },
        { "/", "/" },
        { "//", "/" },
        { "/data//x/./y/../z", "/data//x/./y/../z" }, // no other cleaning
        { "/Data", "/Data" },
        { "Banks/x.bank", cwd + "/Banks/x.bank" },
        { "./Banks", cwd + "/Banks" },
        { "../x", parent + "/x" },
        { "a\\b", cwd + "/a\\b" }, // a backslash is an ordinary character
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pathOf (File (c.in)), c.out) << c.in;

    // A null String gives a File with an empty path, just as "" does; a null path would show as
    // "<no text>" here.
    EXPECT_EQ (pathOf (File (String())), "");
    EXPECT_TRUE (File::isAbsolutePath (String ("/x")));
    EXPECT_FALSE (File::isAbsolutePath (String ("x/y")));
    // Empty and null texts count as not absolute.
    EXPECT_FALSE (File::isAbsolutePath (String ("")));
    EXPECT_FALSE (File::isAbsolutePath (String()));
}

TEST_F (FileTest, ExpandsPlaceholdersAtTheStartOnly)
{
    EXPECT_EQ (pathOf (File ("${documents}")), special ("DOCUMENTS"));
    EXPECT_EQ (pathOf (File ("${documents}/Banks")), special ("DOCUMENTS") + "/Banks");
    // The trailing slash is removed after expansion too, so this equals the plain placeholder.
    EXPECT_EQ (pathOf (File ("${temp}/")), special ("TEMP"));
    EXPECT_EQ (pathOf (File ("${user_application_data}")), special ("USER_APPLICATION_DATA"));
    EXPECT_EQ (pathOf (File ("${current_working_directory}/a")), root.string() + "/a");

    // Letter case counts; an unknown placeholder gives the empty File, also
    // with more text behind it (never a path below the root).
    EXPECT_EQ (pathOf (File ("${Documents}")), "");
    EXPECT_EQ (pathOf (File ("${Documents}/Banks")), "");
    // Without the closing brace this is no placeholder at all but an ordinary relative name, so it
    // lands below the working directory instead of giving the empty File.
    EXPECT_EQ (pathOf (File ("${nothing")), root.string() + "/${nothing");
    EXPECT_EQ (pathOf (File ("x${documents}")), root.string() + "/x${documents}");

    EXPECT_EQ (File::getSpecialLocationType (String ("${programs}")), 9);
    EXPECT_EQ (File::getSpecialLocationType (String ("${host_application_path}")), 15);
    // Location type 8 leads to the COMMON_DOCUMENTS folder but has no placeholder under this name,
    // so the lookup answers -1, the same as for an unknown one.
    EXPECT_EQ (File::getSpecialLocationType (String ("${common_documents}")), -1);
}

TEST_F (FileTest, FindsSpecialLocations)
{
    // Pairs each location number with the folder its override points to. The numbers are part of
    // the contract: a renumbering would silently send callers to another folder.
    const struct
    {
        int type;
        const char* folder;
    } overridden[] = { { 0, "HOME" }, { 1, "DOCUMENTS" }, { 2, "DESKTOP" }, { 3, "MUSIC" }, { 4, "VIDEOS" },
        { 5, "PICTURES" }, { 6, "USER_APPLICATION_DATA" }, { 7, "COMMON_APPLICATION_DATA" }, { 8, "COMMON_DOCUMENTS" },
        { 9, "PROGRAMS" }, { 10, "TEMP" } };
    for (const auto& o : overridden)
        EXPECT_EQ (pathOf (File::getSpecialLocation (o.type)), special (o.folder)) << o.type;

    // Type 13 is the working directory and follows the current_path call in SetUp, not an
    // override.
    EXPECT_EQ (pathOf (File::getSpecialLocation (13)), root.string());
    EXPECT_EQ (pathOf (File::getCurrentWorkingDirectory()), root.string());
    for (int type : { 11, 12, 14, 15 })
    {
        EXPECT_TRUE (File::getSpecialLocation (type).existsAsFile()) << type;
        // Two Files without a path compare unequal, so this equality also proves that each of
        // these types yields one.
        EXPECT_EQ (File::getSpecialLocation (type), File::getSpecialLocation (11));
    }

    // One below the range, one above it and one far outside: each gives a File with a null path
    // rather than a fallback folder.
    for (int type : { -1, 16, 100 })
    {
        const File none = File::getSpecialLocation (type);
        EXPECT_TRUE (none.getFullPathName().isNull());
        EXPECT_EQ (text (none.getFileName()), "<null>");
        EXPECT_FALSE (none.exists());
    }
}

TEST (SpecialFolders, FollowXdgWithoutOverrides)
{
    FerroxTest::TemporaryFolder temp;
    const auto home = temp.getPath() / "home";
    std::filesystem::create_directories (home / "cfg");
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
    ::setenv ("TMPDIR", "/var/tmp", 1);
    // An override wins over HOME and the XDG variables, so one left in the environment would hide
    // the defaults checked here.
    for (int i = 0; i <= 10; ++i)
        ::unsetenv (Ferrox::Platform::getOverrideVariableName (static_cast<Ferrox::Platform::SpecialFolder> (i)));

    using Ferrox::Platform::lookUpSpecialFolderPath;
    using Ferrox::Platform::SpecialFolder;
    // No user-dirs.dirs exists yet, so documents falls back to its default name below HOME.
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::documents), home.string() + "/Documents");
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::userApplicationData), (home / "cfg").string());
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::commonApplicationData), "/usr/local/share");
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::temp), "/var/tmp");

    // Covers a comment line, an entry below $HOME, an absolute entry and one that is $HOME alone.
    // Pictures is left out on purpose, to show that a missing entry falls back to the default.
    writeFile (home / "cfg" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
        "XDG_MUSIC_DIR=\"$HOME/\"\n");
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::desktop), home.string() + "/Schreibtisch");
    // The same lookup gave home/Documents before the file was written, so its result must not be
    // cached across calls.
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::documents), "/srv/docs");
    // "$HOME/" comes out as the home folder without its trailing slash.
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::music), home.string());
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::pictures), home.string() + "/Pictures");

    ::unsetenv ("XDG_CONFIG_HOME");
    // With the variable gone the default is .config below HOME, and it is returned although that
    // folder was not created here.
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::userApplicationData), home.string() + "/.config");

    ::setenv ("FERROX_DOCUMENTS_DIR", "/elsewhere", 1);
    // The override is taken as it stands; /elsewhere need not exist.
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::documents), "/elsewhere");
}

TEST (SpecialFolders, AnInstalledModuleFindsItsDataWhereItsInstallPutIt)
{
    FerroxTest::TemporaryFolder temp;
    const std::string root = temp.getPath().string();
    const std::string name = "Varro Mirelle - Oskel Varden";
    const std::string user = root + "/home/.vst3/" + name + ".vst3/Contents";
    std::filesystem::create_directories (user + "/Resources");
    // The record sits in the bundle's Resources folder and holds one absolute path. Its line end
    // must not become part of the result.
    writeFile (user + "/Resources/" + Ferrox::Platform::installedDataFolderRecord, "/home/user/.local/share\n");
    const std::string relative = root + "/relative.vst3/Contents";
    std::filesystem::create_directories (relative + "/Resources");
    writeFile (relative + "/Resources/" + Ferrox::Platform::installedDataFolderRecord, "share\n");

    struct Case
    {
        std::string module, data; // data empty: not an installed place
    };
    // A program in an absolute bin folder finds share beside that bin: /opt/ferrox/bin/name gives
    // /opt/ferrox/share. A module in a bundle goes by the record instead. The relative "bin/" path
    // shows that the folder name alone is not enough.
    const Case cases[] = {
        { "/opt/ferrox/bin/" + name, "/opt/ferrox/share" },
        { "/usr/local/bin/" + name, "/usr/local/share" },
        { user + "/x86_64-linux/" + name + ".so", "/home/user/.local/share" },
        // A bundle without the record, or with a relative one: copied by hand.
        { root + "/lib/vst3/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so", "" },
        { relative + "/x86_64-linux/" + name + ".so", "" },
        { "/work/build/release/deliverables/" + name, "" },
        { "bin/" + name, "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ (Ferrox::Platform::findInstalledDataFolder (c.module), c.data) << c.module;

    // This test program lives in a build tree.
    EXPECT_FALSE (Ferrox::Platform::getModulePath().empty());
    // Here the code is part of the test program, so module and executable are one file; in a
    // plug-in they would differ.
    EXPECT_EQ (Ferrox::Platform::getModulePath(), Ferrox::Platform::getExecutablePath());
}

TEST (SpecialFolders, TheHomeOverrideMovesTheDefaultsThatFollowTheHome)
{
    FerroxTest::TemporaryFolder temp;
    // HOME names one folder and the override another, so a default that still followed HOME would
    // show up as a path below "home".
    const auto home = temp.getPath() / "home", moved = temp.getPath() / "moved";
    std::filesystem::create_directories (moved / ".config");
    ::setenv ("HOME", home.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    // Has to run before the home override is set, so that this one is the only override left for
    // the lookups.
    for (int i = 0; i <= 10; ++i)
        ::unsetenv (Ferrox::Platform::getOverrideVariableName (static_cast<Ferrox::Platform::SpecialFolder> (i)));
    ::setenv ("FERROX_HOME_DIR", moved.c_str(), 1);

    using Ferrox::Platform::lookUpSpecialFolderPath;
    using Ferrox::Platform::SpecialFolder;
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::home), moved.string());
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::documents), moved.string() + "/Documents");
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::userApplicationData), moved.string() + "/.config");

    // The moved home's user-dirs.dirs is read, and its $HOME is the moved home.
    writeFile (moved / ".config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    EXPECT_EQ (lookUpSpecialFolderPath (SpecialFolder::music), moved.string() + "/Tunes");
    ::unsetenv ("FERROX_HOME_DIR");
}

TEST_F (FileTest, SplitsNamesAndExtensions)
{
    // The extension starts at the last dot of the last component; the dot in "/a.b/c" does not
    // count. For "b.c.d" that gives base name "b.c" and extension ".d". A name that starts with
    // its only dot keeps it in the base name and is also its own extension, so for ".bank" the two
    // parts do not add up to the name.
    const struct
    {
        const char* path;
        const char* name;
        const char* baseName;
        const char* extension;
        const char* bareExtension;
    } cases[] = {
        { "/a/b.c.d", "b.c.d", "b.c", ".d", "d" },
        { "/a/.bank", ".bank", ".bank", ".bank", "bank" },
        { "/a.b/c", "c", "c", "", "" },
        { "/a/..", "..", "..", ".", "" },
        { "/a/x.", "x.", "x", ".", "" },
        { "/", "", "", "", "" },
    };
    for (const auto& c : cases)
    {
        const File f (c.path);
        EXPECT_EQ (text (f.getFileName (true)), c.name) << c.path;
        EXPECT_EQ (text (f.getFileName (false)), c.baseName) << c.path;
        EXPECT_EQ (text (f.getFileExtension (true)), c.extension) << c.path;
        EXPECT_EQ (text (f.getFileExtension (false)), c.bareExtension) << c.path;
    }

    EXPECT_TRUE (File ("/a/..").isDotDot());
    EXPECT_TRUE (File ("/a/.").isDot());
    EXPECT_TRUE (File ("/a/.").isDotOrDotDot());
    EXPECT_FALSE (File ("/a/.b").isDotOrDotDot());
    // An empty path has an empty name, whereas a File without a path answers with the text
    // "<null>".
    EXPECT_EQ (text (File ("").getFileName()), "");
    EXPECT_EQ (text (File().getFileName()), "<null>");
}

TEST_F (FileTest, DerivesParentAndChildPaths)
{
    EXPECT_EQ (pathOf (File ("/a/b").getParentDirectory()), "/a");
    EXPECT_EQ (pathOf (File ("/a").getParentDirectory()), "/");
    // The root is its own parent, so a loop that climbs upwards must stop when the path no longer
    // changes, not wait for an empty one.
    EXPECT_EQ (pathOf (File ("/").getParentDirectory()), "/");

    const File folder ("/a/b");
    // Leading "./" and "../" steps are resolved one at a time: from /a/b, "../../../../c" reaches
    // the root after two steps, stays there for the other two and ends at /c. An absolute path
    // replaces the folder, and dots that merely begin a longer name, as in "...x", are no step.
    const struct
    {
        const char* relative;
        const char* result;
    } cases[] = {
        { "../c", "/a/c" },
        { "./c", "/a/b/c" },
        { "../../c", "/c" },
        { "../../../../c", "/c" }, // never above the root
        { "/x", "/x" },
        { "..", "/a" },
        { "c/d/", "/a/b/c/d" },
        { "...x", "/a/b/...x" },
        { ".c", "/a/b/.c" },
        { "", "/a/b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pathOf (folder.getChildFile (String (c.relative))), c.result) << c.relative;

    // The root already ends in a slash, so joining must not add a second one and give "//x".
    EXPECT_EQ (pathOf (File ("/").getChildFile (String ("x"))), "/x");
    EXPECT_EQ (pathOf (File ("/").getChildFile (String (".."))), "/");
    // Nothing to be below: never a path under the root.
    EXPECT_EQ (pathOf (File().getChildFile (String ("Banks"))), "");
    EXPECT_EQ (pathOf (File ("").getChildFile (String ("Banks"))), "");
    EXPECT_EQ (text (File ("/a").withTrailingSeparator()), "/a/");
    EXPECT_EQ (text (File ("/").withTrailingSeparator()), "/");
}

TEST_F (FileTest, EscapesANameIntoOnePathComponent)
{
    // Slashes, backslashes and control characters, DEL included, turn into a percent sign and two
    // upper-case hex digits: a tab, byte 9, becomes %09. The percent sign in "50%" and the bytes
    // of a UTF-8 letter pass unchanged, so readable names stay readable.
    const struct
    {
        const char* name;
        const char* component;
    } cases[] = {
        { "My Bank (2) 50%", "My Bank (2) 50%" },
        { "../x", "..%2Fx" },
        { "/etc/passwd", "%2Fetc%2Fpasswd" },
        { "a\\b", "a%5Cb" },
        { "tab\there\x7f", "tab%09here%7F" },
        { "..", ".." },
        { "Caf\xc3\xa9", "Caf\xc3\xa9" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (File::escapePathComponent (String (c.name))), c.component) << c.name;
}

TEST_F (FileTest, FindsAChildFileWithoutRegardToCase)
{
    const File folder (String (root.string().c_str()));
    writeFile (root / "lead.bank", "x");
    writeFile (root / "Clean.bank", "x");
    // A folder whose name matches except for case; the search must pass over it, since only files
    // count.
    std::filesystem::create_directory (root / "crunch.bank");

    const struct
    {
        const char* name;
        const char* found;
    } cases[] = {
        { "LEAD.bank", "lead.bank" },       // another case: the existing file
        { "Clean.bank", "Clean.bank" },     // the exact name
        { "Crunch.bank", "Crunch.bank" },   // only a folder matches: the exact, missing one
        { "Missing.bank", "Missing.bank" }, // nothing: the exact, missing one
    };
    for (const auto& c : cases)
    {
        const File child = folder.getChildFileIgnoringCase (String (c.name));
        EXPECT_EQ (pathOf (child), (root / c.found).string()) << c.name;
    }
    // Below a file or a missing folder there is nothing to look through.
    EXPECT_EQ (pathOf (File (String ((root / "lead.bank").string().c_str())).getChildFileIgnoringCase ("x")),
        (root / "lead.bank" / "x").string());
    EXPECT_EQ (pathOf (File (String ((root / "none").string().c_str())).getChildFileIgnoringCase ("LEAD.bank")),
        (root / "none" / "LEAD.bank").string());
}

TEST_F (FileTest, ComparesWholePathsWithLetterCase)
{
    // The trailing slash is dropped when the File is made, so both hold the same path.
    EXPECT_EQ (File ("/a/b"), File ("/a/b/"));
    EXPECT_NE (File ("/a/B"), File ("/a/b"));
    // A File without a path equals nothing, not even another such File, while two empty paths are
    // equal.
    EXPECT_NE (File(), File());
    EXPECT_EQ (File (""), File (""));
    EXPECT_NE (File ("/a"), File());
}

TEST_F (FileTest, AnswersQueriesAboutEntries)
{
    writeFile (root / "ten", "0123456789");
    std::filesystem::create_directory (root / "folder");

    EXPECT_TRUE (File ("ten").exists());
    EXPECT_TRUE (File ("ten").existsAsFile());
    EXPECT_FALSE (File ("ten").isDirectory());
    EXPECT_EQ (File ("ten").getSize(), 10);
    EXPECT_TRUE (File ("folder").isDirectory());
    EXPECT_FALSE (File ("folder").existsAsFile());
    EXPECT_FALSE (File ("missing").exists());
    // A missing file and an empty one both report 0, so only exists can tell them apart.
    EXPECT_EQ (File ("missing").getSize(), 0);

    for (const File& nothing : { File(), File ("") })
    {
        EXPECT_FALSE (nothing.exists());
        EXPECT_FALSE (nothing.existsAsFile());
        EXPECT_FALSE (nothing.isDirectory());
        EXPECT_EQ (nothing.getSize(), 0);
    }
}

TEST_F (FileTest, CreatesFoldersExactlyAsNamed)
{
    const File nested ("x/y/z");
    auto result = nested.createDirectory();
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ (text (result.getMessage()), "OK");
    EXPECT_TRUE (std::filesystem::is_directory (root / "x" / "y" / "z"));

    result = nested.createDirectory();
    EXPECT_TRUE (result.wasOk());
    // Success can carry a message other than "OK"; callers must decide by wasOk and not by the
    // text.
    EXPECT_EQ (text (result.getMessage()), "Directory already exists");

    // Spaces are part of the name: the folder checked is the folder made.
    EXPECT_TRUE (File (" padded ").createDirectory().wasOk());
    EXPECT_TRUE (std::filesystem::is_directory (root / " padded "));
    EXPECT_TRUE (File (" padded ").isDirectory());

    result = File ("").createDirectory();
    EXPECT_FALSE (result.wasOk());
    EXPECT_EQ (text (result.getMessage()), "Cannot create parent directory");
    EXPECT_FALSE (File().createDirectory().wasOk());
}

TEST_F (FileTest, AFileInTheWayOfAFolderIsNotADirectory)
{
    writeFile (root / "plain", "x");
    std::filesystem::create_symlink (root / "plain", root / "link");
    // The link's target does not exist, yet the link itself occupies the name, so no folder can be
    // made there.
    std::filesystem::create_symlink (root / "missing", root / "dangling");
    // The folder itself, a parent, a folder further down, through a link,
    // and as the folder a new file needs.
    for (const char* path : { "plain", "plain/sub", "plain/sub/deeper", "link/sub", "dangling" })
    {
        const auto result = File (path).createDirectory();
        EXPECT_FALSE (result.wasOk()) << path;
        // Failures keep code 0 as well, so the error can be told from the message but not from the
        // code.
        EXPECT_EQ (result.getCode(), 0) << path;
        EXPECT_EQ (text (result.getMessage()), Ferrox::Platform::getErrorText (ENOTDIR)) << path;
    }
    // create makes the parent folders first and passes on their error.
    EXPECT_EQ (text (File ("plain/file.bank").create().getMessage()), Ferrox::Platform::getErrorText (ENOTDIR));
    EXPECT_EQ (readFile (root / "plain"), "x");
}

TEST_F (FileTest, CreatesEmptyFilesWithTheirFolders)
{
    const File file ("new/folder/file.bank");
    auto result = file.create();
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ (text (result.getMessage()), "OK");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    writeFile (root / "new" / "folder" / "file.bank", "keep");
    result = file.create();
    EXPECT_TRUE (result.wasOk());
    // An existing entry counts as success and its content stays, so create cannot be used to empty
    // a file.
    EXPECT_EQ (text (result.getMessage()), "File already exists");
    EXPECT_EQ (readFile (root / "new" / "folder" / "file.bank"), "keep");

    // A folder of that name also satisfies create, with the same message, so success does not
    // prove that a file is there.
    result = File ("new").create();
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ (text (result.getMessage()), "File already exists");
    EXPECT_TRUE (File ("new").isDirectory());
}

TEST_F (FileTest, DeletesFilesAndEmptyFolders)
{
    // The goal, no such entry, is already met, so deleting a missing file succeeds.
    auto result = File ("missing").deleteFile();
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ (text (result.getMessage()), "OK");

    std::filesystem::create_directories (root / "full" / "inner");
    writeFile (root / "full" / "f", "x");
    result = File ("full").deleteFile();
    EXPECT_FALSE (result.wasOk());
    // A folder that still has entries is left alone, and the message is empty, so wasOk is the
    // only sign of the failure.
    EXPECT_EQ (text (result.getMessage()), "");
    EXPECT_TRUE (std::filesystem::exists (root / "full"));

    EXPECT_TRUE (File ("full/f").deleteFile().wasOk());
    EXPECT_FALSE (std::filesystem::exists (root / "full" / "f"));
    EXPECT_TRUE (File ("full/inner").deleteFile().wasOk());
    EXPECT_FALSE (std::filesystem::exists (root / "full" / "inner"));
}

TEST_F (FileTest, ListsAndSortsFolderEntries)
{
    std::filesystem::create_directory (root / "list");
    writeFile (root / "list" / "B", "");
    writeFile (root / "list" / "a.txt", "");
    std::filesystem::create_directory (root / "list" / "z");

    Ferrox::Array<File> entries;
    int dots = 0;
    auto it = File ("list").getDirectoryIterator();
    while (it.hasNext())
    {
        const File entry = it.next();
        EXPECT_EQ (entry.getParentDirectory(), File ("list"));
        // The iterator also hands out "." and "..", which callers have to skip; a recursive walk
        // would otherwise never end.
        if (entry.isDotOrDotDot())
            ++dots;
        else
            entries.add (entry);
    }
    EXPECT_EQ (dots, 2);
    // Past the end, next gives a File without a path instead of failing.
    EXPECT_TRUE (it.next().getFullPathName().isNull());
    ASSERT_EQ (entries.size(), 3);

    // The last index is inclusive. Folders come first, then names without regard to case: z,
    // a.txt, B. Plain byte order would put B before a.txt.
    entries.sort (File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0, entries.size() - 1, true);
    EXPECT_EQ (text (entries[0].getFileName()), "z");
    EXPECT_EQ (text (entries[1].getFileName()), "a.txt");
    EXPECT_EQ (text (entries[2].getFileName()), "B");

    // A file walks its folder.
    int count = 0;
    for (auto walk = File ("list/B").getDirectoryIterator(); walk.hasNext(); walk.next())
        ++count;
    // The three entries of the folder plus "." and "..".
    EXPECT_EQ (count, 5);

    const auto& comparator = File::CaseInsensitiveTypeAndNameComparator::getInstance();
    // Type and name alone are compared, not the folder, so files from different places can be
    // equal here though File's own comparison tells them apart.
    EXPECT_TRUE (comparator.equals (File ("list/B"), File ("/elsewhere/b")));
    EXPECT_FALSE (comparator.equals (File ("list/z"), File ("list/B")));
    EXPECT_EQ (comparator.compare (File ("list/z"), File ("list/B")), -1);
    EXPECT_EQ (comparator.compare (File ("list/a.txt"), File ("list/B")), -1);
    EXPECT_EQ (comparator.compare (File ("list/B"), File ("/x/b")), 0);
}

TEST_F (FileTest, ReplacesContentWithText)
{
    const File bank ("x.bank");
    auto result = bank.replaceWithText (String ("{\n\"a\" : 1\r\n}"));
    ASSERT_TRUE (result.wasOk()) << text (result.getMessage());
    // The lone line feed gains a carriage return, and the pair that was already complete is not
    // doubled.
    EXPECT_EQ (readFile (root / "x.bank"), "{\r\n\"a\" : 1\r\n}");

    ::chmod ((root / "x.bank").c_str(), 0640);
    ASSERT_TRUE (bank.replaceWithText (String ("short")).wasOk());
    // The shorter text must leave no tail of the longer content behind.
    EXPECT_EQ (readFile (root / "x.bank"), "short");
    struct stat status
    {
    };
    ::stat ((root / "x.bank").c_str(), &status);
    // Replacing keeps the permissions the file had, not the defaults of a newly created one.
    EXPECT_EQ (status.st_mode & 0777, 0640u);

    // Through a symbolic link the file behind it is replaced.
    std::filesystem::create_directory (root / "real");
    writeFile (root / "real" / "linked.bank", "before");
    std::filesystem::create_symlink (root / "real" / "linked.bank", root / "link.bank");
    ASSERT_TRUE (File ("link.bank").replaceWithText (String ("after")).wasOk());
    EXPECT_TRUE (std::filesystem::is_symlink (root / "link.bank"));
    EXPECT_EQ (readFile (root / "real" / "linked.bank"), "after");

    // Null data is accepted with length zero and empties the file.
    ASSERT_TRUE (bank.replaceWithData (nullptr, 0).wasOk());
    EXPECT_EQ (std::filesystem::file_size (root / "x.bank"), 0u);

    // Unlike create, a replacement does not make missing folders, so the system's error comes
    // through.
    result = File ("no/such/folder/x.bank").replaceWithText (String ("x"));
    EXPECT_FALSE (result.wasOk());
    EXPECT_EQ (text (result.getMessage()), Ferrox::Platform::getErrorText (ENOENT));

    EXPECT_FALSE (File ("").replaceWithText (String ("x")).wasOk());
    // The target is a folder here, which cannot be replaced by text.
    EXPECT_FALSE (File (root.string()).replaceWithText (String ("x")).wasOk());
}

TEST_F (FileTest, AFailedReplacementKeepsTheOldContent)
{
    writeFile (root / "keep.bank", "old content");

    // Declared outside the block so that the limit is lifted again before the checks read files
    // and report.
    Ferrox::Result result;
    {
        // Writes beyond 64 bytes fail, as on a full disk.
        const FerroxTest::ScopedFileSizeLimit limit (64);
        ASSERT_TRUE (limit.isActive());
        // 1000 bytes exceed the limit of 64, so the write breaks off partway; the old content
        // survives only if it is not touched before the new one is complete.
        result = File ("keep.bank").replaceWithText (String (std::string (1000, 'x')));
    }
    EXPECT_FALSE (result.wasOk());
    EXPECT_EQ (text (result.getMessage()), Ferrox::Platform::getErrorText (EFBIG));
    EXPECT_EQ (readFile (root / "keep.bank"), "old content");

    int entries = 0;
    // Counts what lies beside keep.bank, as an abandoned partial file would raise the number.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator (root))
        ++entries;
    EXPECT_EQ (entries, 2); // keep.bank and the special folders, no leftovers
}

TEST_F (FileTest, OpensAnonymousTemporaryFilesWithData)
{
    // The zero byte in the middle shows that the length decides, not a terminator.
    const char bytes[] = { 'P', 'K', 0, 3, 4 };
    std::FILE* file = Ferrox::openTemporaryFileWithData (bytes, sizeof (bytes));
    ASSERT_NE (file, nullptr);

    char back[8] = {};
    // Reading works without a seek, so the stream must be handed over positioned at its start.
    // Eight bytes are asked for and five come back, so nothing follows the data.
    EXPECT_EQ (std::fread (back, 1, sizeof (back), file), sizeof (bytes));
    EXPECT_EQ (std::memcmp (back, bytes, sizeof (bytes)), 0);
    // Checked while the stream is still open: the file has no name in the temporary folder, so
    // closing it leaves nothing to delete.
    EXPECT_TRUE (std::filesystem::is_empty (special ("TEMP")));
    std::fclose (file);

    // No data still gives an open, empty stream; a null pointer is not the answer for empty input.
    file = Ferrox::openTemporaryFileWithData (nullptr, 0);
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (std::fgetc (file), EOF);
    std::fclose (file);
}

TEST (SystemError, GivesTheSystemTextWithCodeZero)
{
    const auto ok = Ferrox::Platform::resultFromErrno (0);
    EXPECT_TRUE (ok.wasOk());
    EXPECT_EQ (text (ok.getMessage()), "OK");

    const auto failure = Ferrox::Platform::resultFromErrno (ENOENT);
    EXPECT_FALSE (failure.wasOk());
    // The errno value does not become the result's code; it survives only as the system's text.
    EXPECT_EQ (failure.getCode(), 0);
    EXPECT_EQ (text (failure.getMessage()), "No such file or directory");

    errno = 0;
    EXPECT_EQ (text (Ferrox::Result::fromLastSystemError().getMessage()), "OK");
    // errno has to be set right before the call, because other library calls in between may
    // overwrite it.
    errno = EACCES;
    const auto last = Ferrox::Result::fromLastSystemError();
    EXPECT_FALSE (last.wasOk());
    EXPECT_EQ (text (last.getMessage()), "Permission denied");
}
