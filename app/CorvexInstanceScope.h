#pragma once

/** Counts the instances of the plug-in (or the standalone program's
    processor) in the process. As the first base of the application object it
    is built before and ends after every other part of an instance: when the
    last instance has ended, what the process kept for its instances is let
    go. The heap is the host's: nothing here trims or tunes it. */
class CorvexInstanceScope
{
public:
    static int getNumInstances() noexcept;

protected:
    CorvexInstanceScope() noexcept;
    ~CorvexInstanceScope();

    CorvexInstanceScope (const CorvexInstanceScope&) = delete;
    CorvexInstanceScope& operator= (const CorvexInstanceScope&) = delete;
};
