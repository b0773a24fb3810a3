#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace FerroxTest
{

/** Makes a comma-decimal C locale current: an installed one, else one built
    with localedef into the test folder. False when neither is possible. */
inline bool setCommaDecimalLocale()
{
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if (std::setlocale (LC_ALL, name) != nullptr)
            return true;

    const char* base = std::getenv ("FERROX_TEST_TMPDIR");
    const std::filesystem::path folder = std::filesystem::path (base != nullptr ? base : "/tmp") / "locales";
    std::error_code ignored;
    std::filesystem::create_directories (folder, ignored);
    if (!std::filesystem::exists (folder / "de_DE.UTF-8"))
    {
        const std::string command
            = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system (command.c_str()) < 0)
            return false;
    }
    setenv ("LOCPATH", folder.c_str(), 1);
    return std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
}

} // namespace FerroxTest
