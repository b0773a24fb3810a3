#pragma once

#include <atomic>
#include <exception>
#include <string>

class AutoLoginManager;

/** The common base of the four content managers of the shared account
    session. A manager does nothing until its own check is requested; then
    it stays active, and at most one check job of the manager is queued or
    running at a time, on the owner's one-thread pool. */
class BaseManagerExtension
{
public:
    explicit BaseManagerExtension (AutoLoginManager& owner) : mOwner (owner) { }
    virtual ~BaseManagerExtension() = default;

    BaseManagerExtension (const BaseManagerExtension&) = delete;
    BaseManagerExtension& operator= (const BaseManagerExtension&) = delete;

    bool isActive() const noexcept { return mActive.load(); }
    bool isCheckPending() const noexcept { return mCheckPending.load(); }

protected:
    /** Queues the check on the owner's pool unless one is queued or running;
        the mark is cleared when the job ends, however it ends. */
    template <typename Check> void queueCheck (Check check);
    /** Queues a job that ends with one line on standard output when it
        throws, instead of ending the program. */
    template <typename Job> void queueJob (const char* name, Job job);

    AutoLoginManager& mOwner;
    std::atomic<bool> mActive { false };
    std::atomic<bool> mCheckPending { false };
};
