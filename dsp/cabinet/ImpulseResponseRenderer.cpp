/*
 * Runs clients' rebuilds on a thread that sleeps on a semaphore until a request arrives. A request
 * raises the client's flag and a shared count; the thread then walks the client list, clears each
 * raised flag, renders, and lowers the count. The list's lock is held through the whole walk, so
 * removal waits for a running render, and a client must not add, remove or wait from inside its
 * own render.
 */
#include "dsp/cabinet/ImpulseResponseRenderer.h"

#include "core/Logger.h"
#include "core/ThreadStart.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace Ferrox
{

ImpulseResponseRenderer::ImpulseResponseRenderer (const char* nameToLog, const char* withoutThreadToLog)
    : name (nameToLog), withoutThread (withoutThreadToLog)
{
    start();
}

ImpulseResponseRenderer::~ImpulseResponseRenderer()
{
    // The flag goes up before the wake: the other way round, the thread could wake, see no quit,
    // sleep again and leave join() waiting forever.
    quit.store (true, std::memory_order_release);
    wake.release();
    const std::lock_guard<std::mutex> guard (startLock);
    if (thread.joinable())
        thread.join();
}

bool ImpulseResponseRenderer::start() noexcept
{
    if (isRunning())
        return true;
    const std::lock_guard<std::mutex> guard (startLock);
    // Another caller may have started the thread while this one waited for the lock.
    if (isRunning())
        return true;
    // Said once until a start succeeds.
    if (!startThread (
            thread, name, withoutThread, [this] { run(); }, !failureLogged))
    {
        failureLogged = true;
        return false;
    }
    failureLogged = false;
    running.store (true, std::memory_order_release);
    return true;
}

ImpulseResponseRenderer& ImpulseResponseRenderer::getShared()
{
    static ImpulseResponseRenderer renderer;
    return renderer;
}

ImpulseResponseRenderer& ImpulseResponseRenderer::getSharedForMemories()
{
    static ImpulseResponseRenderer renderer (
        "the delay lines' memory service", "delay lines keep the memory they have until it can start");
    return renderer;
}

void ImpulseResponseRenderer::add (Client& client)
{
    start();
    const std::lock_guard<std::mutex> guard (clientsLock);
    clients.push_back (&client);
}

void ImpulseResponseRenderer::remove (Client& client)
{
    const std::lock_guard<std::mutex> guard (clientsLock);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
    // A request dropped here still counts as outstanding; left in the count, it would keep
    // waitUntilIdle() waiting.
    if (client.pending.exchange (false, std::memory_order_acq_rel))
        outstanding.fetch_sub (1, std::memory_order_acq_rel);
}

void ImpulseResponseRenderer::schedule (Client& client) noexcept
{
    // Only the change from false to true counts and wakes: three calls before the client's turn
    // add one to the count and cause one render.
    if (!client.pending.exchange (true, std::memory_order_acq_rel))
    {
        outstanding.fetch_add (1, std::memory_order_acq_rel);
        wake.release();
    }
}

void ImpulseResponseRenderer::waitUntilIdle()
{
    if (!start())
    {
        const std::lock_guard<std::mutex> guard (clientsLock);
        renderPendingClients();
        return;
    }
    while (outstanding.load (std::memory_order_acquire) > 0)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    // A render taken off the list may still be running: wait for the lock.
    const std::lock_guard<std::mutex> guard (clientsLock);
}

void ImpulseResponseRenderer::run()
{
    for (;;)
    {
        wake.acquire();
        if (quit.load (std::memory_order_acquire))
            return;

        const std::lock_guard<std::mutex> guard (clientsLock);
        renderPendingClients();
    }
}

void ImpulseResponseRenderer::renderPendingClients()
{
    // The flag is cleared before the render, so a request made during it raises the flag again and
    // gets another turn instead of being lost.
    for (Client* client : clients)
        if (client->pending.exchange (false, std::memory_order_acq_rel))
        {
            // A client reports its own failures; nothing may end this thread.
            try
            {
                client->renderPending();
            }
            catch (const std::bad_alloc&)
            {
                logError ("Out of memory: ", String ("a background render"), " failed");
            }
            catch (...)
            {
                logError ("", String ("A background render"), " failed");
            }
            // Lowered after a failed render too, and not before the work ends, since
            // waitUntilIdle() watches this count.
            outstanding.fetch_sub (1, std::memory_order_acq_rel);
        }
}

} // namespace Ferrox
