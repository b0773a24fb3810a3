#pragma once

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace Ferrox
{

/** One background thread that rebuilds impulse responses for the processors
    that ask, so that the audio thread never blends, resamples or prepares a
    convolver itself.

    Asking (schedule) is safe on the audio thread: it sets the client's flag
    and wakes the thread, without a lock or an allocation. Requests coalesce:
    a client asked several times before its turn renders once, from the
    newest settings. */
class ImpulseResponseRenderer
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;

        /** On the renderer's thread: build what the newest settings ask. */
        virtual void renderPending() = 0;

    private:
        friend class ImpulseResponseRenderer;
        std::atomic<bool> pending { false };
    };

    /** Starts the thread. Without one (no thread can be had) it logs so,
        once, naming itself and what waits: requests then wait for a later
        start, tried again by add() and waitUntilIdle(). */
    explicit ImpulseResponseRenderer (const char* name = "the impulse-response renderer",
        const char* withoutThread = "the responses asked of it wait until it can start");
    ~ImpulseResponseRenderer();

    ImpulseResponseRenderer (const ImpulseResponseRenderer&) = delete;
    ImpulseResponseRenderer& operator= (const ImpulseResponseRenderer&) = delete;

    /** The process's renderer, started on first use. */
    static ImpulseResponseRenderer& getShared();
    /** A second thread of the same kind that prepares the delay lines' sample
        memories (ElasticDelayLine), so that a long render never holds one up. */
    static ImpulseResponseRenderer& getSharedForMemories();

    /** Not on the audio thread. After remove() returns, the client is never
        called again (a render in progress has finished). */
    void add (Client& client);
    void remove (Client& client);

    /** Any thread, the audio thread included. */
    void schedule (Client& client) noexcept;

    /** Waits until every scheduled request has been rendered (for set-up and
        tests); without a thread they are rendered here. */
    void waitUntilIdle();

    /** Whether the thread runs. Any thread. */
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }

private:
    /** Starts the thread unless it runs; whether it does. */
    bool start() noexcept;
    void run();
    /** Renders what is pending, under the clients' lock. */
    void renderPendingClients();

    std::mutex clientsLock;
    std::vector<Client*> clients;
    std::counting_semaphore<> wake { 0 };
    std::atomic<bool> quit { false };
    std::atomic<int> outstanding { 0 };
    const char* const name;
    const char* const withoutThread;
    std::mutex startLock;
    bool failureLogged = false; // under startLock
    std::atomic<bool> running { false };
    std::thread thread;
};

} // namespace Ferrox
