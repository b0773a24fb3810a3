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
    otherwise the XDG location (see README.md). Worked out once per process,
    on first use. Empty when the folder can't be found (no home folder). */
std::string getSpecialFolderPath (SpecialFolder folder);

/** The same, worked out anew on every call (for tests of the lookup). */
std::string lookUpSpecialFolderPath (SpecialFolder folder);

/** The process's working directory; empty when it can't be read. */
std::string getCurrentWorkingDirectory();

/** The running program's executable file (/proc/self/exe); empty when it
    can't be read. */
std::string getExecutablePath();

} // namespace Ferrox::Platform
