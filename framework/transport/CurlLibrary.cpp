#include "framework/transport/CurlLibrary.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <openssl/crypto.h>

namespace Ferrox
{

namespace
{
template <typename Function> bool find (void* library, Function& function, const char* name)
{
    function = reinterpret_cast<Function> (::dlsym (library, name));
    return function != nullptr;
}

const CurlLibrary* load()
{
    // Kept for the process: libcurl does not expect to be unloaded.
    void* library = ::dlopen ("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    static CurlLibrary curl;
    const bool found = find (library, curl.global_init, "curl_global_init")
        && find (library, curl.version_info, "curl_version_info") && find (library, curl.easy_init, "curl_easy_init")
        && find (library, curl.easy_setopt, "curl_easy_setopt")
        && find (library, curl.easy_getinfo, "curl_easy_getinfo")
        && find (library, curl.easy_cleanup, "curl_easy_cleanup")
        && find (library, curl.slist_append, "curl_slist_append")
        && find (library, curl.slist_free_all, "curl_slist_free_all")
        && find (library, curl.multi_init, "curl_multi_init")
        && find (library, curl.multi_add_handle, "curl_multi_add_handle")
        && find (library, curl.multi_remove_handle, "curl_multi_remove_handle")
        && find (library, curl.multi_perform, "curl_multi_perform")
        && find (library, curl.multi_poll, "curl_multi_poll") && find (library, curl.multi_wakeup, "curl_multi_wakeup")
        && find (library, curl.multi_info_read, "curl_multi_info_read")
        && find (library, curl.multi_cleanup, "curl_multi_cleanup");
    if (!found || curl.global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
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
