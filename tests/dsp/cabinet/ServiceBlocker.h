#pragma once

#include "dsp/cabinet/ImpulseResponseRenderer.h"

#include <atomic>
#include <semaphore>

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

    std::binary_semaphore release { 0 };
    std::atomic<bool> holding { false };
};

} // namespace FerroxTest
