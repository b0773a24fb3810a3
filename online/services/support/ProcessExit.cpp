#include "online/services/support/ProcessExit.h"

#include "framework/transport/CurlLibrary.h"

#include <mutex>
#include <vector>

namespace
{
struct Entry
{
    std::weak_ptr<const void> object;
    std::function<void()> end;
    ProcessExit::Stage stage;
};

struct Registry
{
    std::mutex lock;
    std::vector<Entry> entries;
};

/** Never destroyed: the exit handler may run after the library's statics. */
Registry& registry()
{
    static auto* const made = new Registry();
    return *made;
}

void onExit()
{
    ProcessExit::endAll();
}

} // namespace

namespace ProcessExit
{
void add (std::weak_ptr<const void> object, std::function<void()> end, Stage stage)
{
    static std::once_flag armed;
    // Registered again by each loader of a library that brings the TLS
    // library, after initialising it: ours then runs before its handler.
    std::call_once (armed, [] { Ferrox::TlsLibrary::setExitHandler (onExit); });

    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    std::erase_if (r.entries, [] (const Entry& e) { return e.object.expired(); });
    r.entries.push_back ({ std::move (object), std::move (end), stage });
}

void endAll()
{
    std::vector<Entry> taken;
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> guard (r.lock);
        taken.swap (r.entries);
    }
    // Outside the lock: an object ended here may be released here, and its
    // destructor, or the end of an object it owns, may add or end others.
    for (const auto stage : { Stage::workers, Stage::storage })
        for (auto e = taken.rbegin(); e != taken.rend(); ++e)
        {
            if (e->stage != stage)
                continue;
            if (const auto alive = e->object.lock())
                e->end();
        }
}
} // namespace ProcessExit
