#pragma once

#include <string>

namespace Ferrox::Platform
{

/** The folders that can be asked for by name; the numbers are the location
    types of Ferrox::File::getSpecialLocation. */
enum class SpecialFolder
{
    home = 0,
    documents = 1,
    desktop = 2,
    music = 3,
    videos = 4,
    pictures = 5,
    userApplicationData = 6,
    commonApplicationData = 7,
    commonDocuments = 8,
    programs = 9,
    temp = 10
};

/** The name of the environment variable that overrides a folder
    ("FERROX_DOCUMENTS_DIR" and so on). */
const char* getOverrideVariableName (SpecialFolder folder);

/** The folder's path: its override variable when that is set and not empty,
    otherwise the XDG location (see README.md); the application data shared
    by all users is the data folder of the installed program or plug-in
    (findInstalledDataFolder), else /usr/local/share. Worked out once per
    process, on first use. Empty when the folder can't be found (no home
    folder). */
std::string getSpecialFolderPath (SpecialFolder folder);

/** The same, worked out anew on every call (for tests of the lookup). */
std::string lookUpSpecialFolderPath (SpecialFolder folder);

/** The process's working directory; empty when it can't be read. */
std::string getCurrentWorkingDirectory();

/** The running program's executable file (/proc/self/exe); empty when it
    can't be read. */
std::string getExecutablePath();

/** The file this code runs from: the executable, or the shared library
    (a plug-in) that holds it; empty when it can't be found. */
std::string getModulePath();

/** The name of the file in a VST3 bundle's Contents/Resources in which the
    install records the absolute path of the data folder. */
constexpr const char* installedDataFolderRecord = "data-folder.txt";

/** Where the data of an installed module lies: <prefix>/share for a program
    in <prefix>/bin; for a plug-in in a VST3 bundle
    (<bundle>/Contents/<architecture>/<library>), the folder its install
    recorded in the bundle. Empty for any other place (a build tree). */
std::string findInstalledDataFolder (const std::string& modulePath);

} // namespace Ferrox::Platform
