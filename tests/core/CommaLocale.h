#pragma once

#include <clocale>
#include <cstdlib>

namespace FerroxTest
{

/** Makes an installed comma-decimal C locale current; false when none is
    installed (scripts/install-deps installs de_DE.UTF-8). */
inline bool setCommaDecimalLocale()
{
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if (std::setlocale (LC_ALL, name) != nullptr)
            return true;
    return false;
}

/** True in continuous integration (CI set and not empty). */
inline bool runsInContinuousIntegration()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && *ci != 0;
}

} // namespace FerroxTest

/** Makes the comma-decimal locale current; without one the test fails in
    continuous integration and is skipped elsewhere. */
#define FERROX_USE_COMMA_DECIMAL_LOCALE()                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!FerroxTest::setCommaDecimalLocale())                                                                      \
        {                                                                                                              \
            if (FerroxTest::runsInContinuousIntegration())                                                             \
                FAIL() << "no comma-decimal C locale; scripts/install-deps installs de_DE.UTF-8";                      \
            GTEST_SKIP() << "no comma-decimal C locale; scripts/install-deps installs de_DE.UTF-8";                    \
        }                                                                                                              \
    } while (false)
