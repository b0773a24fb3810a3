#pragma once

/** Counts the instances of the plug-in (or the standalone program's
    processor) in the process. As the first base of the application object it
    is built before and ends after every other part of an instance: when the
    last instance has ended, what the process kept for its instances is let
    go and the heap hands its free pages back to the system. */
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
