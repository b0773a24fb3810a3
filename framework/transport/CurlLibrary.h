#pragma once

#include <curl/curl.h>

namespace Ferrox
{

/** libcurl, loaded on the first request rather than with the program or the
    plug-in: it and the libraries it needs take a host that has not loaded
    them about 6 ms to load, which a first instance would wait for. */
struct CurlLibrary
{
    decltype (&::curl_global_init) global_init;
    decltype (&::curl_version_info) version_info;
    decltype (&::curl_easy_init) easy_init;
    decltype (&::curl_easy_setopt) easy_setopt;
    decltype (&::curl_easy_getinfo) easy_getinfo;
    decltype (&::curl_easy_cleanup) easy_cleanup;
    decltype (&::curl_slist_append) slist_append;
    decltype (&::curl_slist_free_all) slist_free_all;
    decltype (&::curl_multi_init) multi_init;
    decltype (&::curl_multi_add_handle) multi_add_handle;
    decltype (&::curl_multi_remove_handle) multi_remove_handle;
    decltype (&::curl_multi_perform) multi_perform;
    decltype (&::curl_multi_poll) multi_poll;
    decltype (&::curl_multi_wakeup) multi_wakeup;
    decltype (&::curl_multi_info_read) multi_info_read;
    decltype (&::curl_multi_cleanup) multi_cleanup;

    /** The library, loaded and initialised on the first call (any thread);
        null when it or one of its functions is not there. */
    static const CurlLibrary* get();
};

/** The TLS library (libcrypto) that libcurl and the database's cipher bring
    with them. It registers its own exit handler when first initialised, and
    exit handlers run in the reverse order of their registering; so each
    loader of a library that brings it initialises it and then registers the
    exit handler given here once more, which then runs before it. */
namespace TlsLibrary
{
/** Registers handler with atexit now, and again after each initialiseLoaded.
    One handler per process; it must be safe to run more than once. */
void setExitHandler (void (*handler)());

/** Initialises the TLS library if it is loaded (all ciphers and digests),
    then registers the exit handler again. Any thread. */
void initialiseLoaded();
} // namespace TlsLibrary

} // namespace Ferrox
