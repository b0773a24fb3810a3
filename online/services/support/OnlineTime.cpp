/*
 * Routes the background work's time calls through one replaceable source held in an atomic
 * pointer; while none is set they use the steady clock, a real sleep and the nominal period. It
 * also prints whole lines to standard output.
 */
#include "online/services/support/OnlineTime.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace OnlineTime
{
namespace
{
std::atomic<Source*> source { nullptr };
}

Clock::time_point now()
{
    if (auto* s = source.load (std::memory_order_acquire))
        return s->now();
    return Clock::now();
}

void sleepFor (Milliseconds duration)
{
    if (auto* s = source.load (std::memory_order_acquire))
        s->sleepFor (duration);
    else
        std::this_thread::sleep_for (duration);
}

int timerPeriodMs (int nominalMs)
{
    if (auto* s = source.load (std::memory_order_acquire))
        return s->timerPeriodMs (nominalMs);
    return nominalMs;
}

void setSource (Source* newSource)
{
    // Pairs with the acquire loads above, so a thread that sees the new pointer also sees the
    // source fully built.
    source.store (newSource, std::memory_order_release);
}
} // namespace OnlineTime

void printDiagnosticLine (std::string_view line)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard (lock);
    std::fwrite (line.data(), 1, line.size(), stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}
