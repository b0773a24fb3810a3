#pragma once

#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace FerroxTest
{

/** Runs a program (the first argument is its path) and waits for it: its
    exit status (128 + the signal that ended it; -1 when it did not run) and
    what it wrote to its output, and to its error output too when asked.
    With a library folder, the program's libraries are looked for there
    first; more variables (NAME=value) are set in its environment. */
inline std::pair<int, std::string> runProgram (std::vector<std::string> arguments,
    const std::filesystem::path& libraryFolder = {}, bool withErrorOutput = false,
    const std::vector<std::string>& moreEnvironment = {})
{
    std::vector<std::string> added = moreEnvironment;
    if (!libraryFolder.empty())
        added.push_back ("LD_LIBRARY_PATH=" + libraryFolder.string());
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string_view variable (*e);
        bool replaced = false;
        for (const auto& a : added)
            replaced = replaced || variable.substr (0, variable.find ('=') + 1) == a.substr (0, a.find ('=') + 1);
        if (!replaced)
            environment.emplace_back (*e);
    }
    environment.insert (environment.end(), added.begin(), added.end());
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int fds[2];
    if (::pipe (fds) != 0)
        return { -1, "no pipe" };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    if (withErrorOutput)
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
        output.append (buffer, (size_t) n);
    ::close (fds[0]);
    int status = -1;
    if (spawned != 0 || ::waitpid (pid, &status, 0) != pid)
        return { -1, "not run" };
    return { WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status), output };
}

} // namespace FerroxTest
