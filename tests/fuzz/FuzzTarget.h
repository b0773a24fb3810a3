#pragma once

#include "core/JSON.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

/** The entry point of every fuzz target: libFuzzer calls it in the fuzzing
    build, the replay driver (FuzzDriver.cpp) in the test builds. It answers
    0; a broken oracle aborts with a message. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace FerroxFuzz
{

/** Set by the replay driver (FuzzDriver.cpp): the test builds' replay of a
    corpus, where a target may spend longer on each input than libFuzzer's
    search can. */
inline bool replaying = false;

/** Inputs a target writes with the project's own writers: the seed corpus,
    and inputs that reproduce faults mended in the readers. */
class Seeds
{
public:
    void add (const std::string& name, const std::string& bytes) { inputs.push_back ({ name, bytes }); }
    void add (const std::string& name, const std::vector<unsigned char>& bytes)
    {
        add (name, std::string (bytes.begin(), bytes.end()));
    }

    struct Input
    {
        std::string name, bytes;
    };
    std::vector<Input> inputs;
};

/** Each target defines it. */
void writeSeeds (Seeds& seeds);

/** The input as text: its bytes up to the first NUL. */
inline std::string textOf (const std::uint8_t* data, std::size_t size)
{
    std::string text (reinterpret_cast<const char*> (data), size);
    return text.substr (0, text.find ('\0'));
}

/** The value's JSON text with the members of every object sorted by name:
    maps write their members in an order that depends on how they were
    filled, so documents that went through one are compared this way. */
inline Ferrox::String canonicalText (const Ferrox::Variant& value)
{
    using namespace Ferrox;
    Variant copy (value);
    std::vector<Variant*> pending { &copy };
    while (!pending.empty())
    {
        Variant* v = pending.back();
        pending.pop_back();
        if (v->isObject())
        {
            auto& members = v->getObjectPayload();
            std::vector<NamedVariant> sorted (members.begin(), members.end());
            std::stable_sort (sorted.begin(), sorted.end(),
                [] (const NamedVariant& a, const NamedVariant& b)
                { return a.name.toStdString() < b.name.toStdString(); });
            for (int i = 0; i < members.size(); ++i)
                members[i] = sorted[(std::size_t) i];
            for (auto& member : members)
                pending.push_back (&member.value);
        }
        else if (v->isArray())
            for (auto& element : v->getArrayPayload())
                pending.push_back (&element);
    }
    return JSON::toString (copy);
}

/** A folder of the process for files the targets write, with every special
    folder pointed below it, so that no target touches the user's files. */
inline const std::filesystem::path& scratchFolder()
{
    static const FerroxTest::TemporaryFolder folder;
    static const bool overridden = (folder.overrideSpecialFolders(), true);
    (void) overridden;
    return folder.getPath();
}

[[noreturn]] inline void fail (const char* what, const char* file, int line)
{
    std::fprintf (stderr, "%s:%d: oracle failed: %s\n", file, line, what);
    std::fflush (stderr);
    std::abort();
}

} // namespace FerroxFuzz

/** Aborts when the condition does not hold. */
#define FUZZ_CHECK(condition)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            ::FerroxFuzz::fail (#condition, __FILE__, __LINE__);                                                       \
    } while (false)
