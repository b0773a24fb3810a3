/*
 * Holds the SQL for the report rows and for the claims that mark a report as being uploaded. A
 * report's state and its row in report_claim belong together: claim writes both, isClaimed demands
 * both, endClaim undoes both and releaseStaleClaims repairs pairs that have expired or come apart.
 * No function here begins a transaction, so a caller that needs several statements to take effect
 * together must supply one. Values are bound as parameters, never pasted into the SQL text.
 */
#include "online/services/storage/ReportTable.h"

namespace ReportTable
{
namespace
{
// readRow fetches by position, so this order and its indices 0 to 9 must change together.
const char* const allColumns = "\"mPrimaryId\", \"mUserEmail\", \"mPackName\", \"mTotalUsec\", \"mSamplerate\", "
                               "\"mTotalNumSamples\", \"mPluginInstanceId\", \"mInitialTstamp\", "
                               "\"mLastCallTstamp\", \"mEntryState\"";

/** Binds every column but the id, from parameter first on. */
void bindValues (Sqlite::Statement& statement, const ReportEntry& row, int first)
{
    // The order must match the parameters of both insert and update; with first = 1 the values
    // fill ?1 to ?9, which leaves ?10 for the id in update.
    statement.bind (first, row.mUserEmail)
        .bind (first + 1, row.mPackName)
        .bind (first + 2, row.mTotalUsec)
        .bind (first + 3, row.mSamplerate)
        .bind (first + 4, row.mTotalNumSamples)
        .bind (first + 5, row.mPluginInstanceId)
        .bind (first + 6, row.mInitialTstamp)
        .bind (first + 7, row.mLastCallTstamp)
        .bind (first + 8, row.mEntryState);
}

ReportEntry readRow (const Sqlite::Statement& statement)
{
    ReportEntry row;
    row.mPrimaryId = statement.getInteger (0);
    row.mUserEmail = statement.getText (1);
    row.mPackName = statement.getText (2);
    // The casts to 32 bits keep only the low bits of a larger stored number: 4294967297 would be
    // read as 1.
    row.mTotalUsec = (std::uint32_t) statement.getInteger (3);
    row.mSamplerate = (std::uint32_t) statement.getInteger (4);
    row.mTotalNumSamples = (std::uint32_t) statement.getInteger (5);
    row.mPluginInstanceId = (std::uint32_t) statement.getInteger (6);
    row.mInitialTstamp = statement.getInteger (7);
    row.mLastCallTstamp = statement.getInteger (8);
    row.mEntryState = (std::int32_t) statement.getInteger (9);
    return row;
}

std::vector<ReportEntry> readRows (Sqlite::Statement& statement)
{
    std::vector<ReportEntry> rows;
    while (statement.step())
        rows.push_back (readRow (statement));
    return rows;
}
} // namespace

// The id in the row is ignored; SQLite assigns one and it is returned. AUTOINCREMENT does not
// reuse the ids of deleted reports, so a leftover claim cannot come to refer to a newer report.
std::int64_t insert (Sqlite::Connection& connection, const ReportEntry& row)
{
    Sqlite::Statement statement (connection,
        "INSERT INTO \"report\" (\"mUserEmail\", \"mPackName\", \"mTotalUsec\", \"mSamplerate\", "
        "\"mTotalNumSamples\", \"mPluginInstanceId\", \"mInitialTstamp\", \"mLastCallTstamp\", \"mEntryState\") "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    bindValues (statement, row, 1);
    statement.run();
    // Belongs to the connection, not to the statement, so it must be read before another insert
    // runs on it.
    return connection.getLastInsertRowId();
}

// Overwrites every column but the id, the state included, so the row must be complete. An id that
// is not in the table changes nothing and raises no error.
void update (Sqlite::Connection& connection, const ReportEntry& row)
{
    Sqlite::Statement statement (connection,
        "UPDATE \"report\" SET \"mUserEmail\" = ?1, \"mPackName\" = ?2, \"mTotalUsec\" = ?3, \"mSamplerate\" = ?4, "
        "\"mTotalNumSamples\" = ?5, \"mPluginInstanceId\" = ?6, \"mInitialTstamp\" = ?7, \"mLastCallTstamp\" = ?8, "
        "\"mEntryState\" = ?9 WHERE \"mPrimaryId\" = ?10");
    bindValues (statement, row, 1);
    statement.bind (10, row.mPrimaryId);
    statement.run();
}

void remove (Sqlite::Connection& connection, std::int64_t primaryId)
{
    Sqlite::Statement statement (connection, "DELETE FROM \"report\" WHERE \"mPrimaryId\" = ?1");
    statement.bind (1, primaryId);
    statement.run();
}

void closeAndKeepOrDelete (Sqlite::Connection& connection, const ReportEntry& row)
{
    // The limit is strict: a total of 999999 deletes the report, 1000000 stores it.
    if (row.mTotalUsec > 999999u)
        update (connection, row);
    else
        remove (connection, row.mPrimaryId);
}

std::int64_t count (Sqlite::Connection& connection, std::int32_t state, const std::string& email)
{
    Sqlite::Statement statement (
        connection, "SELECT COUNT(*) FROM \"report\" WHERE \"mEntryState\" = ?1 AND \"mUserEmail\" = ?2");
    statement.bind (1, state).bind (2, email);
    // COUNT yields one row even when nothing matches.
    return statement.step() ? statement.getInteger (0) : 0;
}

std::vector<ReportEntry> select (
    Sqlite::Connection& connection, std::int32_t state, const std::string& email, int limit)
{
    // Without ORDER BY, which rows fall within the limit is up to SQLite. A negative limit means
    // no limit to SQLite, and 0 returns nothing.
    Sqlite::Statement statement (connection,
        std::string ("SELECT ") + allColumns
            + " FROM \"report\" WHERE \"mEntryState\" = ?1 AND \"mUserEmail\" = ?2 LIMIT ?3");
    statement.bind (1, state).bind (2, email).bind (3, limit);
    return readRows (statement);
}

std::vector<ReportEntry> selectAll (Sqlite::Connection& connection)
{
    Sqlite::Statement statement (
        connection, std::string ("SELECT ") + allColumns + " FROM \"report\" ORDER BY \"mPrimaryId\"");
    return readRows (statement);
}

void removeUploaded (Sqlite::Connection& connection, const std::string& packName, const std::string& email)
{
    Sqlite::Statement statement (
        connection, "DELETE FROM \"report\" WHERE \"mEntryState\" = ?1 AND \"mPackName\" = ?2 AND \"mUserEmail\" = ?3");
    // Reports of the same pack in another state, such as claimed ones, stay.
    statement.bind (1, ReportEntry::uploaded).bind (2, packName).bind (3, email);
    statement.run();
}

// The old state is not checked, and an earlier claim on the same report is overwritten. The time
// thereby identifies the holder: after claims at 1000 and then 5000, isClaimed with 1000 is false
// and the first claimant can tell that it lost the report.
void claim (Sqlite::Connection& connection, std::int64_t primaryId, std::int64_t claimTimeMs)
{
    Sqlite::Statement state (connection, "UPDATE \"report\" SET \"mEntryState\" = ?1 WHERE \"mPrimaryId\" = ?2");
    state.bind (1, ReportEntry::claimed).bind (2, primaryId);
    state.run();
    Sqlite::Statement time (
        connection, "INSERT OR REPLACE INTO \"report_claim\" (\"mPrimaryId\", \"mClaimTstamp\") VALUES (?1, ?2)");
    time.bind (1, primaryId).bind (2, claimTimeMs);
    time.run();
}

bool isClaimed (Sqlite::Connection& connection, std::int64_t primaryId, std::int64_t claimTimeMs)
{
    Sqlite::Statement statement (connection,
        "SELECT COUNT(*) FROM \"report\" INNER JOIN \"report_claim\" "
        "ON \"report\".\"mPrimaryId\" = \"report_claim\".\"mPrimaryId\" "
        "WHERE \"report\".\"mPrimaryId\" = ?1 AND \"report\".\"mEntryState\" = ?2 "
        "AND \"report_claim\".\"mClaimTstamp\" = ?3");
    // The time must match exactly, so pass the very value given to claim.
    statement.bind (1, primaryId).bind (2, ReportEntry::claimed).bind (3, claimTimeMs);
    return statement.step() && statement.getInteger (0) > 0;
}

// Ends whatever claim exists, whoever holds it; a caller that may have lost its own has to ask
// isClaimed first, in the same transaction.
void endClaim (Sqlite::Connection& connection, std::int64_t primaryId, std::int32_t newState)
{
    Sqlite::Statement state (connection, "UPDATE \"report\" SET \"mEntryState\" = ?1 WHERE \"mPrimaryId\" = ?2");
    state.bind (1, newState).bind (2, primaryId);
    state.run();
    Sqlite::Statement time (connection, "DELETE FROM \"report_claim\" WHERE \"mPrimaryId\" = ?1");
    time.bind (1, primaryId);
    time.run();
}

void releaseStaleClaims (Sqlite::Connection& connection, std::int64_t nowMs, std::int64_t maxAgeMs)
{
    Sqlite::Statement stale (connection,
        "DELETE FROM \"report_claim\" WHERE \"mClaimTstamp\" <= ?1 OR \"mClaimTstamp\" >= ?2 "
        "OR \"mPrimaryId\" NOT IN (SELECT \"mPrimaryId\" FROM \"report\" WHERE \"mEntryState\" = ?3)");
    // With now 10000 and a maximum age of 3000, claims up to 7000 and from 13000 on are deleted,
    // and 7001 to 12999 stay. The upper bound catches times far in the future, left when the clock
    // was set back; they would otherwise outlast their age. Claims whose report is gone or no
    // longer claimed go too.
    stale.bind (1, nowMs - maxAgeMs).bind (2, nowMs + maxAgeMs).bind (3, ReportEntry::claimed);
    stale.run();
    // Has to follow the deletion: reports whose claim was just removed have no partner now and
    // return to closed, ready to be claimed again. Run first, it would miss them until the next
    // call.
    Sqlite::Statement unclaimed (connection,
        "UPDATE \"report\" SET \"mEntryState\" = ?1 WHERE \"mEntryState\" = ?2 "
        "AND \"mPrimaryId\" NOT IN (SELECT \"mPrimaryId\" FROM \"report_claim\")");
    unclaimed.bind (1, ReportEntry::closed).bind (2, ReportEntry::claimed);
    unclaimed.run();
}

std::vector<std::string> selectMostRecentPackNames (Sqlite::Connection& connection, const std::string& email, int limit)
{
    // Cuts each name before its first character 31 and groups by the result, so variants of one
    // pack count once towards the limit, ranked by their latest call. With the separator at
    // position 4, SUBSTR takes 4 - 1 = 3 characters from position 1; INSTR gives 0 for a name
    // without it, which is kept whole.
    Sqlite::Statement statement (connection,
        "SELECT CASE WHEN INSTR(\"mPackName\", CHAR(?1)) > ?2 "
        "THEN SUBSTR(\"mPackName\", ?3, INSTR(\"mPackName\", CHAR(?1)) - ?3) ELSE \"mPackName\" END "
        "AS \"PackNameAlias\" FROM \"report\" WHERE \"mUserEmail\" = ?4 AND \"mPackName\" != ?5 "
        "GROUP BY \"PackNameAlias\" ORDER BY MAX(\"mLastCallTstamp\") DESC LIMIT ?6");
    statement.bind (1, 31).bind (2, 0).bind (3, 1).bind (4, email).bind (5, "").bind (6, limit);
    std::vector<std::string> names;
    while (statement.step())
        names.push_back (statement.getText (0));
    return names;
}
} // namespace ReportTable
