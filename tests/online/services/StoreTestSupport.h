#pragma once

#include "online/services/storage/DbStorage.h"
#include "online/services/support/OnlineTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace FerroxTest
{

/** The online layer's monotonic time while alive: the real clock plus an
    offset the test moves, and sleeps cut to at most 2 ms, so that minutes of
    intervals and seconds of retries pass at once. */
class FastTime : public OnlineTime::Source
{
public:
    FastTime() { OnlineTime::setSource (this); }
    ~FastTime() override { OnlineTime::setSource (nullptr); }

    OnlineTime::Clock::time_point now() override
    {
        return OnlineTime::Clock::now() + std::chrono::milliseconds (offsetMs.load());
    }

    void sleepFor (OnlineTime::Milliseconds duration) override
    {
        sleptMs.fetch_add (duration.count());
        std::this_thread::sleep_for (std::min (duration, OnlineTime::Milliseconds (2)));
    }

    int timerPeriodMs (int nominalMs) override { return std::max (1, nominalMs / 100000); }

    void advance (std::chrono::milliseconds by) { offsetMs.fetch_add (by.count()); }

    std::atomic<std::int64_t> offsetMs { 0 };
    std::atomic<std::int64_t> sleptMs { 0 };
};

/** Standard output written while alive. */
class CapturedOutput
{
public:
    CapturedOutput() { ::testing::internal::CaptureStdout(); }
    ~CapturedOutput()
    {
        if (!taken)
            ::testing::internal::GetCapturedStdout();
    }
    std::string take()
    {
        taken = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool taken = false;
};

inline std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

inline void writeBytes (const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::int64_t queryInteger (DbStorage& storage, const char* sql)
{
    const DbStorage::Access access (storage);
    Sqlite::Statement statement (*access, sql);
    return statement.step() ? statement.getInteger (0) : -1;
}

} // namespace FerroxTest
