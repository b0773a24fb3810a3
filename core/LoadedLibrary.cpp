#include "core/LoadedLibrary.h"

#include <cstddef>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <new>
#include <string_view>
#include <unistd.h>
#include <utility>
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

/** The namespace, other than the process's own, whose first library was
    loaded by the file name: the one made by loading apart before, which
    code loaded again so finds; LM_ID_BASE when none. The loader's record of
    its namespaces, which the program's DT_DEBUG entry points to, is read
    while the loader holds its list of libraries, as it does while it calls
    back. (Only a namespace that has libraries may be named to the loader:
    asked for another, glibc keeps its lock and every later load waits for
    ever.) */
Lmid_t namespaceLoadedBy (const char* fileName) noexcept
{
    struct Search
    {
        const char* fileName;
        Lmid_t found = LM_ID_BASE;
    } search { fileName };
    ::dl_iterate_phdr (
        [] (dl_phdr_info* info, std::size_t, void* data) -> int
        {
            auto& search = *static_cast<Search*> (data);
            const ElfW (Dyn)* dynamic = nullptr;
            for (ElfW (Half) i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    dynamic = reinterpret_cast<const ElfW (Dyn)*> (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            const r_debug_extended* record = nullptr;
            for (; dynamic != nullptr && dynamic->d_tag != DT_NULL; ++dynamic)
                if (dynamic->d_tag == DT_DEBUG)
                    record = reinterpret_cast<const r_debug_extended*> (dynamic->d_un.d_ptr);
            if (record == nullptr)
                return 0; // a library: the program has it
            if (record->base.r_version < 2)
                return 1; // no namespace but the process's own
            const std::string_view wanted (search.fileName);
            for (const r_debug_extended* other = record->r_next; other != nullptr; other = other->r_next)
                if (link_map* first = other->base.r_map; first != nullptr && first->l_name != nullptr)
                {
                    const std::string_view name (first->l_name);
                    Lmid_t id = LM_ID_BASE;
                    // A handle of glibc's is its link map.
                    const bool named = name.ends_with (wanted)
                        && (name.size() == wanted.size() || name[name.size() - wanted.size() - 1] == '/');
                    if (named && ::dlinfo (first, RTLD_DI_LMID, &id) == 0 && id != LM_ID_BASE)
                    {
                        search.found = id;
                        break;
                    }
                }
            return 1;
        },
        &search);
    return search.found;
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

LoadedLibrary::LoadedLibrary (const char* fileName, Apart) noexcept
{
    if (const Lmid_t before = namespaceLoadedBy (fileName); before != LM_ID_BASE)
        handle = ::dlmopen (before, fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr)
        handle = ::dlmopen (LM_ID_NEWLM, fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr)
        return;
    std::string reason;
    try
    {
        const char* text = ::dlerror();
        reason = text != nullptr ? text : fileName;
    }
    catch (...)
    {
    }
    // As it is where the process has no namespace left (or no room for
    // another C library's thread data); a file that is no library fails
    // here again, in the loader's same words.
    open (fileName);
    if (handle != nullptr)
        apartFailure = std::move (reason);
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
