#pragma once

#include <atomic>

class AutoLoginManager;

/** The common base of the four content managers of the shared account
    session. A manager's checks stay idle until something requests them;
    then at most one check of a manager is queued or running at a time, on
    the owner's one-thread pool. */
class BaseManagerExtension
{
public:
    explicit BaseManagerExtension (AutoLoginManager& ownerToUse) : owner (&ownerToUse) { }
    virtual ~BaseManagerExtension() = default;

    BaseManagerExtension (const BaseManagerExtension&) = delete;
    BaseManagerExtension& operator= (const BaseManagerExtension&) = delete;

    bool areChecksRequested() const noexcept { return checksRequested.load(); }

protected:
    /** Adds one check job to the owner's pool unless one is queued or
        running; the job clears the mark when it ends, however it ends. */
    template <typename Check> void queueCheck (Check check);

    AutoLoginManager* const owner;
    std::atomic<bool> checksRequested { false };
    std::atomic<int> checkRunning { 0 };
};
