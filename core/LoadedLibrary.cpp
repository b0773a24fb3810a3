#include "core/LoadedLibrary.h"

#include <cstddef>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace Ferrox
{

namespace
{
/** The absolute folders the loader searches for what the binary holding
    address needs, in its order; empty when they cannot be had. */
std::vector<std::string> searchFolders (const void* address)
{
    Dl_info info;
    void* binary = nullptr;
    if (::dladdr1 (address, &info, &binary, RTLD_DL_LINKMAP) == 0 || binary == nullptr)
        return {};
    Dl_serinfo size;
    if (::dlinfo (binary, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    // Aligned for the structure, as new[] of bytes is.
    std::unique_ptr<std::byte[]> block (new std::byte[size.dls_size]);
    auto* folders = new (block.get()) Dl_serinfo (size);
    if (::dlinfo (binary, RTLD_DI_SERINFOSIZE, folders) != 0 || ::dlinfo (binary, RTLD_DI_SERINFO, folders) != 0)
        return {};
    // Relative ones (a build tree's padded run path has ".") would load
    // whatever the current folder holds.
    std::vector<std::string> names;
    for (unsigned int i = 0; i < folders->dls_cnt; ++i)
        if (const char* name = folders->dls_serpath[i].dls_name; name != nullptr && name[0] == '/')
            names.emplace_back (name);
    return names;
}
} // namespace

LoadedLibrary::LoadedLibrary (const char* fileName) noexcept
{
    open (fileName);
}

LoadedLibrary::LoadedLibrary (const char* fileName, const void* addressInBinary) noexcept
{
    try
    {
        for (const auto& folder : searchFolders (addressInBinary))
            if (const auto path = folder + "/" + fileName; ::access (path.c_str(), F_OK) == 0)
            {
                open (path.c_str());
                return;
            }
    }
    catch (...)
    {
    }
    // Where the system's cache has it, or for the loader's own words.
    open (fileName);
}

void LoadedLibrary::open (const char* path) noexcept
{
    handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = ::dlerror();
        try
        {
            loaderError = reason != nullptr ? reason : path;
        }
        catch (...)
        {
        }
    }
}

void* LoadedLibrary::lookUp (const char* name) const noexcept
{
    return handle != nullptr ? ::dlsym (handle, name) : nullptr;
}

std::string LoadedLibrary::whyNot() const
{
    if (handle == nullptr)
        return loaderError;
    return missing.empty() ? std::string() : "it has no " + missing;
}

} // namespace Ferrox
