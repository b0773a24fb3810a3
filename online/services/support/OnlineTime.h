#pragma once

#include <chrono>
#include <string_view>

/** The monotonic time of the online services' background work: the clock
    its intervals are measured on, the sleeps of its threads and retries, and
    the periods of its timers. Tests replace the source to run hours of
    intervals in milliseconds; nullptr restores the system's. */
namespace OnlineTime
{
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

class Source
{
public:
    virtual ~Source() = default;
    virtual Clock::time_point now() = 0;
    virtual void sleepFor (Milliseconds duration) = 0;
    /** The period a timer of that nominal period runs with. */
    virtual int timerPeriodMs (int nominalMs) { return nominalMs; }
};

Clock::time_point now();
void sleepFor (Milliseconds duration);
int timerPeriodMs (int nominalMs);

/** The source stays the caller's; it must outlive every use. */
void setSource (Source* source);
} // namespace OnlineTime

/** Writes one line to standard output and flushes it; lines of several
    threads never mix. */
void printDiagnosticLine (std::string_view line);
