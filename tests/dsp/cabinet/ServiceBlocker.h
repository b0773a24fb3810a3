#pragma once

#include "dsp/cabinet/ImpulseResponseRenderer.h"

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

namespace FerroxTest
{

/** Holds a background service (a renderer or the memory service) until
    released; schedule() returns once it holds it, so that nothing scheduled
    after is served before the release. */
class ServiceBlocker : public Ferrox::ImpulseResponseRenderer::Client
{
public:
    void renderPending() override
    {
        holding.store (true);
        holding.notify_all();
        release.acquire();
    }

    void schedule (Ferrox::ImpulseResponseRenderer& service)
    {
        service.schedule (*this);
        holding.wait (false);
    }

    /** A thread that releases the service after the given time: join it. */
    std::thread releaseAfter (std::chrono::milliseconds delay)
    {
        return std::thread (
            [this, delay]
            {
                std::this_thread::sleep_for (delay);
                release.release();
            });
    }

    std::binary_semaphore release { 0 };
    std::atomic<bool> holding { false };
};

} // namespace FerroxTest
