#pragma once

#include <string>

namespace Ferrox
{

/** A library loaded when it is first wanted rather than linked, and
    kept for the process (the libraries loaded so do not expect to be
    unloaded). Its functions are found by name; the first one missing is
    kept, for saying why the library cannot serve. */
class LoadedLibrary
{
public:
    explicit LoadedLibrary (const char* fileName) noexcept;

    /** One of the program's own libraries, looked for as the system loader
        looks for the libraries that the binary holding addressInBinary
        needs: in LD_LIBRARY_PATH, that binary's run path and the system's
        folders (absolute ones only), the first file of the name being the
        one loaded. (A plain load searches its caller's run path, and the
        sanitizers' own load takes the caller's place.) */
    LoadedLibrary (const char* fileName, const void* addressInBinary) noexcept;

    struct Apart
    {
    };
    static constexpr Apart apart {};

    /** In a namespace of the system loader's own, with the libraries it
        needs: their calls bind among themselves, never to a library of the
        same names that the process has (a host's). The process keeps one
        such namespace for the file name: a later load, by code loaded
        again, takes the one made before (the loader has few). Where the
        process can have no other, it is loaded as by the first constructor
        and whyNotApart() says why. */
    LoadedLibrary (const char* fileName, Apart) noexcept;

    /** Sets function to the library's function of that name, or to null. */
    template <typename Function> void find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (lookUp (name));
        if (function == nullptr && missing.empty())
            missing = name;
    }

    /** Loaded, and every function asked for so far found. */
    bool isComplete() const noexcept { return handle != nullptr && missing.empty(); }

    /** Why it is not complete: the system loader's text, or "it has no "
        and the first function missing; empty when it is. */
    std::string whyNot() const;

    /** Why a library asked for apart is loaded with the process's own;
        empty when it is apart or not loaded. */
    const std::string& whyNotApart() const noexcept { return apartFailure; }

private:
    void open (const char* path) noexcept;
    void* lookUp (const char* name) const noexcept;

    void* handle = nullptr;
    std::string loaderError;
    std::string missing;
    std::string apartFailure;
};

} // namespace Ferrox
