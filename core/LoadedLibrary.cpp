#include "core/LoadedLibrary.h"

#include <dlfcn.h>

namespace Ferrox
{

LoadedLibrary::LoadedLibrary (const char* fileName) noexcept : handle (::dlopen (fileName, RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr)
    {
        const char* reason = ::dlerror();
        try
        {
            loaderError = reason != nullptr ? reason : fileName;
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
