#pragma once

#include <filesystem>

namespace FerroxTest
{
/** The threads the process runs now. */
inline int threadsOfTheProcess()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}
} // namespace FerroxTest
