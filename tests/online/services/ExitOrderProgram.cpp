// Whether the online layer's exit handler runs before the TLS library's,
// when that library comes later, with a library loaded after the handler
// was armed:
//   ferrox_exit_order_program database <file>   opens the database
//   ferrox_exit_order_program request           loads the network library
// An object added to the exit handler is alive at the exit; its end prints
// "ended before the TLS library" or "ended after the TLS library". The
// database is left open for the exit handler to close.
#include "framework/transport/CurlLibrary.h"
#include "online/services/storage/DbStorage.h"
#include "online/services/support/ProcessExit.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <openssl/crypto.h>

namespace
{
void reportTheTlsLibrary()
{
    void* library = ::dlopen ("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    const auto initialise = library != nullptr
        ? reinterpret_cast<decltype (&::OPENSSL_init_crypto)> (::dlsym (library, "OPENSSL_init_crypto"))
        : nullptr;
    // Once the library has cleaned up, it cannot be initialised again.
    if (initialise == nullptr)
        std::printf ("no TLS library\n");
    else
        std::printf (initialise (OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr) == 1
                ? "ended before the TLS library\n"
                : "ended after the TLS library\n");
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    const bool database = argc == 3 && std::strcmp (argv[1], "database") == 0;
    const bool request = argc == 2 && std::strcmp (argv[1], "request") == 0;
    if (!database && !request)
        return 2;

    static const auto watched = std::make_shared<int>();
    ProcessExit::add (watched, reportTheTlsLibrary, ProcessExit::Stage::storage);

    static std::shared_ptr<DbStorage> storage;
    if (database)
    {
        DbStorage::Options options;
        options.passphrase = [] (const std::string&, std::string& passphrase)
        {
            passphrase.assign (64, 'k');
            return true;
        };
        storage = DbStorage::create (argv[2], std::move (options));
        storage->open();
        const DbStorage::Access access (*storage);
        access->execute (
            "INSERT INTO config_namespaces (mNamespace, mItems, mUserId, mDirty) VALUES ('exit', 'kept', 'order', 0)");
    }
    else if (Ferrox::CurlLibrary::get() == nullptr)
        return 1;
    return 0;
}
