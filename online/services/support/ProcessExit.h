#pragma once

#include <functional>
#include <memory>

/** The end of the process for the online layer's shared objects. A host may
    keep the plug-in's library loaded until the process ends, or delete its
    last instance only after main has returned; by then the C library's exit
    handlers may have finalised the TLS library, which the requests and the
    database's cipher use. So the first object added arms an exit handler
    that runs before the TLS library's (registered again each time a library
    that brings the TLS library is loaded and has initialised it) and ends every object
    still alive: threads stopped and joined, records stored, requests ended,
    the database closed. Whatever is destroyed after that only frees memory:
    no network, TLS or database work is left to a static destructor. */
namespace ProcessExit
{
/** The order of ending: the objects that run threads and requests, then the
    storage they write to. */
enum class Stage
{
    workers,
    storage
};

/** Ends the object at exit with end, unless it is gone by then; end runs
    while a reference keeps the object alive, at most once per call of
    endAll, and must leave the object's destructor only memory to free.
    Within a stage, objects end in the reverse order of their adding. */
void add (std::weak_ptr<const void> object, std::function<void()> end, Stage stage);

template <typename Object>
void endAtExit (const std::shared_ptr<Object>& object, void (Object::*end)(), Stage stage = Stage::workers)
{
    add (
        object, [raw = object.get(), end] { (raw->*end)(); }, stage);
}

/** The exit handler's work (tests call it): ends every object added so far
    that is still alive, and forgets them. */
void endAll();
} // namespace ProcessExit
