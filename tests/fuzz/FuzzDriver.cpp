// Runs a fuzz target without libFuzzer: writes its seed corpus, or replays
// files and folders of inputs through its entry point. Files ending in
// ".hex" hold their bytes as hexadecimal text (white space ignored), so that
// binary reproducers stay text in the repository.
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace
{
std::string readBytes (const std::filesystem::path& path)
{
    // Binary mode keeps line endings and other bytes as stored. A file that cannot be opened gives
    // an empty string and is replayed as an empty input.
    std::ifstream in (path, std::ios::binary);
    std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (path.extension() != ".hex")
        return bytes;

    std::string decoded;
    // The first digit of a pair waits here; -1 means none is waiting. White space does not reset
    // it, so "4 1" still gives 4 * 16 + 1 = 65.
    int high = -1;
    for (const char c : bytes)
    {
        // The cast matters because the character functions are undefined for negative values,
        // which a plain char may hold.
        if (std::isspace (static_cast<unsigned char> (c)))
            continue;
        if (!std::isxdigit (static_cast<unsigned char> (c)))
        {
            std::cerr << path << ": not hexadecimal text\n";
            std::exit (2);
        }
        const int value = std::isdigit (static_cast<unsigned char> (c)) ? c - '0' : (std::tolower (c) - 'a' + 10);
        if (high < 0)
            high = value;
        else
        {
            decoded += static_cast<char> (high * 16 + value);
            high = -1;
        }
    }
    return decoded;
}

int writeSeedCorpus (const std::filesystem::path& folder)
{
    FerroxFuzz::Seeds seeds;
    FerroxFuzz::writeSeeds (seeds);
    std::filesystem::create_directories (folder);
    for (const auto& input : seeds.inputs)
        std::ofstream (folder / input.name, std::ios::binary) << input.bytes;
    std::cout << seeds.inputs.size() << " seeds in " << folder.string() << "\n";
    // An empty corpus counts as failure.
    return seeds.inputs.empty() ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--write-seeds")
        return writeSeedCorpus (argv[2]);

    // Set before the first input runs, so a target sees it from the start.
    FerroxFuzz::replaying = true;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        // Folders are read one level deep, and paths that do not exist are skipped.
        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else if (std::filesystem::exists (path))
            files.push_back (path);
    }
    // Directory iteration has no specified order; sorting makes replays of the same files run
    // alike.
    std::sort (files.begin(), files.end());

    for (const auto& file : files)
    {
        const std::string bytes = readBytes (file);
        // Flushed before the target runs: a failed check aborts the process, and the last path
        // printed then names the input responsible.
        std::cout << file.string() << "\n" << std::flush;
        LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
    }
    std::cout << files.size() << " inputs replayed\n";
    // Replaying nothing is a failure, so a mistyped path cannot pass as a successful run.
    return files.empty() ? 1 : 0;
}
