// The test server as a program, for tests that run other processes.
//
//   ferrox_test_server [--tls] [--port-file PATH] [--account EMAIL:PASSWORD[:unverified]]...
//                      [--user EMAIL:USERNAME]...
//
// Prints the base address on the first line of standard output (and writes
// the port to PATH), then serves until SIGTERM or SIGINT. Besides the
// services it takes orders under "/_test/" (never recorded):
//   GET  /_test/requests   the recorded requests as JSON: method, path, query,
//                          headers ([name, value] pairs), body_base64, parts
//                          (name, filename, content_type, content_base64, is_file)
//   GET  /_test/tokens     {"access": [...], "session": [...]}: every token issued
//   POST /_test/accounts   {"email", "password", "verified", "code"}
//   POST /_test/users      {"email", "username"}
//   POST /_test/script     {"method", "path", "status", "body", "delay_ms",
//                           "kind": normal|malformed|oversized|dropped, "times"}
//   POST /_test/reset      forgets the scripts and the recorded requests
//   POST /_test/revoke     refuses every session token issued so far
#include "tests/support/TestServer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>

int main (int argc, char** argv)
{
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    FerroxTest::TestServer::Options options;
    std::string portFile;
    std::vector<std::string> accounts, users;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--tls")
            options.tls = true;
        else if (arg == "--port-file" && hasValue)
            portFile = argv[++i];
        else if (arg == "--account" && hasValue)
            accounts.push_back (argv[++i]);
        else if (arg == "--user" && hasValue)
            users.push_back (argv[++i]);
        else
        {
            std::cerr << "unknown argument: " << arg << "\n";
            return 2;
        }
    }

    FerroxTest::TestServer server (options);
    for (const auto& a : accounts)
    {
        const auto first = a.find (':');
        const auto second = a.find (':', first + 1);
        if (first == std::string::npos)
            return 2;
        const auto password
            = a.substr (first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        server.addAccount (
            a.substr (0, first), password, second == std::string::npos || a.substr (second + 1) != "unverified");
    }
    for (const auto& u : users)
    {
        const auto colon = u.find (':');
        if (colon == std::string::npos)
            return 2;
        server.addSharingUser (u.substr (0, colon), u.substr (colon + 1));
    }

    if (!portFile.empty())
    {
        const auto temporary = portFile + ".tmp";
        std::ofstream (temporary) << server.getPort() << "\n";
        std::rename (temporary.c_str(), portFile.c_str());
    }
    std::cout << server.getBaseAddress() << std::endl;

    int received = 0;
    sigwait (&signals, &received);
    return 0;
}
