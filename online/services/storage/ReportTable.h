#pragma once

#include "online/services/storage/Sqlite.h"

#include <cstdint>
#include <string>
#include <vector>

/** One row of the table "report": a stretch of audio that one processor
    instance played with one pack, under one account e-mail, at one sample
    rate. States: 1 open, 2 closed (waiting for upload), 3 being uploaded
    (claimed, with its claim time in "report_claim"), 4 uploaded. */
struct ReportEntry
{
    static constexpr std::int32_t open = 1;
    static constexpr std::int32_t closed = 2;
    static constexpr std::int32_t claimed = 3;
    static constexpr std::int32_t uploaded = 4;

    std::int64_t mPrimaryId = -1;
    std::string mUserEmail;
    std::string mPackName;
    std::uint32_t mTotalUsec = 0;
    std::uint32_t mSamplerate = 0;
    std::uint32_t mTotalNumSamples = 0;
    std::uint32_t mPluginInstanceId = 0;
    std::int64_t mInitialTstamp = 0;
    std::int64_t mLastCallTstamp = 0;
    std::int32_t mEntryState = 0;
};

/** The statements on "report" and "report_claim"; every value is a bound
    parameter. */
namespace ReportTable
{
/** Inserts every column but the id; answers the new row id. */
std::int64_t insert (Sqlite::Connection& connection, const ReportEntry& row);
/** Writes every column but the id of the row with that id. */
void update (Sqlite::Connection& connection, const ReportEntry& row);
void remove (Sqlite::Connection& connection, std::int64_t primaryId);
/** Rows of more than a second are kept (updated), shorter ones deleted. */
void closeAndKeepOrDelete (Sqlite::Connection& connection, const ReportEntry& row);

/** Rows of the e-mail in the state. */
std::int64_t count (Sqlite::Connection& connection, std::int32_t state, const std::string& email);
/** At most limit rows of the e-mail in the state, in the table's order. */
std::vector<ReportEntry> select (
    Sqlite::Connection& connection, std::int32_t state, const std::string& email, int limit);
/** Every row, by id (for inspection). */
std::vector<ReportEntry> selectAll (Sqlite::Connection& connection);

/** Deletes the uploaded rows of the pack name and e-mail. */
void removeUploaded (Sqlite::Connection& connection, const std::string& packName, const std::string& email);

/** Claims the row for an upload at the time (ms since 1970). */
void claim (Sqlite::Connection& connection, std::int64_t primaryId, std::int64_t claimTimeMs);
/** The row is still claimed at exactly that time. */
bool isClaimed (Sqlite::Connection& connection, std::int64_t primaryId, std::int64_t claimTimeMs);
/** Ends the claim of the row, leaving it in the state. */
void endClaim (Sqlite::Connection& connection, std::int64_t primaryId, std::int32_t state);
/** Claims made more than maxAgeMs before now (or as far after it) go back
    to closed, as do claimed rows without a claim time. */
void releaseStaleClaims (Sqlite::Connection& connection, std::int64_t nowMs, std::int64_t maxAgeMs);

/** Distinct pack names of the e-mail (the part before a unit separator),
    most recently used first; empty names are left out. */
std::vector<std::string> selectMostRecentPackNames (
    Sqlite::Connection& connection, const std::string& email, int limit);
} // namespace ReportTable
