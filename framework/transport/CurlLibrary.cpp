#include "framework/transport/CurlLibrary.h"

#include "core/LoadedLibrary.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <openssl/crypto.h>

namespace Ferrox
{

namespace
{
const CurlLibrary* load()
{
    LoadedLibrary library ("libcurl.so.4");
    static CurlLibrary curl;
    library.find (curl.global_init, "curl_global_init");
    library.find (curl.version_info, "curl_version_info");
    library.find (curl.easy_init, "curl_easy_init");
    library.find (curl.easy_setopt, "curl_easy_setopt");
    library.find (curl.easy_getinfo, "curl_easy_getinfo");
    library.find (curl.easy_cleanup, "curl_easy_cleanup");
    library.find (curl.slist_append, "curl_slist_append");
    library.find (curl.slist_free_all, "curl_slist_free_all");
    library.find (curl.multi_init, "curl_multi_init");
    library.find (curl.multi_add_handle, "curl_multi_add_handle");
    library.find (curl.multi_remove_handle, "curl_multi_remove_handle");
    library.find (curl.multi_perform, "curl_multi_perform");
    library.find (curl.multi_poll, "curl_multi_poll");
    library.find (curl.multi_wakeup, "curl_multi_wakeup");
    library.find (curl.multi_info_read, "curl_multi_info_read");
    library.find (curl.multi_cleanup, "curl_multi_cleanup");
    if (!library.isComplete() || curl.global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    TlsLibrary::initialiseLoaded();
    return &curl;
}

std::atomic<void (*)()> exitHandler { nullptr };
} // namespace

const CurlLibrary* CurlLibrary::get()
{
    static const CurlLibrary* const loaded = load();
    return loaded;
}

void TlsLibrary::setExitHandler (void (*handler)())
{
    // Stored first: a loader that finds it registers it after the TLS
    // library's handler; one that does not has registered that before this.
    exitHandler.store (handler);
    std::atexit (handler);
}

void TlsLibrary::initialiseLoaded()
{
    // Looked up, not linked: the plug-in's library does not load it.
    void* library = ::dlopen ("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    using Initialise = decltype (&::OPENSSL_init_crypto);
    if (const auto initialise = reinterpret_cast<Initialise> (::dlsym (library, "OPENSSL_init_crypto")))
        initialise (OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    // The reference NOLOAD took; the library stays with its loader's.
    ::dlclose (library);
    if (const auto handler = exitHandler.load())
        std::atexit (handler);
}

} // namespace Ferrox
