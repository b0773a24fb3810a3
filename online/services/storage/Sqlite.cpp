#include "online/services/storage/Sqlite.h"

#include "online/services/storage/DatabaseRetries.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <thread>

namespace Sqlite
{
namespace
{
class Category : public std::error_category
{
public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message (int code) const override { return sqlite3_errstr (code); }
};

[[noreturn]] void throwError (int code, const char* message)
{
    const std::error_code errorCode (code, sqliteCategory());
    if (message == nullptr || std::strcmp (message, sqlite3_errstr (code)) == 0)
        throw std::system_error (errorCode);
    throw std::system_error (errorCode, message);
}
} // namespace

const std::error_category& sqliteCategory()
{
    // Never destroyed: errors may still be raised at the process's exit.
    static const auto* const category = new Category();
    return *category;
}

int primaryCode (const std::system_error& error) noexcept
{
    return error.code().category() == sqliteCategory() ? (error.code().value() & 0xff) : 0;
}

//==============================================================================
Connection::Connection (const std::string& path)
{
    const int code = sqlite3_open_v2 (path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK)
    {
        const std::string message = handle != nullptr ? sqlite3_errmsg (handle) : sqlite3_errstr (code);
        sqlite3_close (handle);
        handle = nullptr;
        throwError (code, message.c_str());
    }
    sqlite3_extended_result_codes (handle, 1);
}

Connection::~Connection()
{
    sqlite3_close (handle);
}

void Connection::execute (const char* sql)
{
    if (const int code = sqlite3_exec (handle, sql, nullptr, nullptr, nullptr); code != SQLITE_OK)
        fail (code);
}

void Connection::setBusyTimeout (int milliseconds)
{
    busyTimeoutMs = std::max (0, milliseconds);
    if (const int code = sqlite3_busy_handler (handle, busyTimeoutMs > 0 ? &Connection::waitWhileBusy : nullptr, this);
        code != SQLITE_OK)
        fail (code);
}

int Connection::waitWhileBusy (void* context, int count)
{
    // Short sleeps first: most locks are held for a moment.
    auto& self = *static_cast<Connection*> (context);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        self.busySince = now;
    const auto left = std::chrono::milliseconds (self.busyTimeoutMs) - (now - self.busySince);
    if (left <= std::chrono::milliseconds::zero() || DatabaseWaitLimit::hasPassedForThisThread())
        return 0;
    const auto step = std::chrono::milliseconds (count < 5 ? 1 : count < 20 ? 5 : 10);
    std::this_thread::sleep_for (std::min<std::chrono::steady_clock::duration> (step, left));
    return 1;
}

bool Connection::isAutocommit() const noexcept
{
    return sqlite3_get_autocommit (handle) != 0;
}

std::int64_t Connection::getLastInsertRowId() const noexcept
{
    return sqlite3_last_insert_rowid (handle);
}

void Connection::fail (int code) const
{
    throwError (code, sqlite3_errmsg (handle));
}

//==============================================================================
Statement::Statement (Connection& c, std::string_view sql) : connection (c)
{
    if (const int code = sqlite3_prepare_v2 (connection.getHandle(), sql.data(), (int) sql.size(), &statement, nullptr);
        code != SQLITE_OK)
        connection.fail (code);
}

Statement::~Statement()
{
    sqlite3_finalize (statement);
}

void Statement::check (int code) const
{
    if (code != SQLITE_OK)
        connection.fail (code);
}

Statement& Statement::bindInteger (int index, std::int64_t value)
{
    check (sqlite3_bind_int64 (statement, index, value));
    return *this;
}

Statement& Statement::bind (int index, std::string_view text)
{
    check (sqlite3_bind_text64 (statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step (statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    connection.fail (code);
}

void Statement::run()
{
    if (step())
        throwError (SQLITE_MISUSE, "statement returned a row where none was expected");
}

std::int64_t Statement::getInteger (int column) const
{
    return sqlite3_column_int64 (statement, column);
}

std::string Statement::getText (int column) const
{
    const auto* text = sqlite3_column_text (statement, column);
    if (text == nullptr)
        return {};
    return std::string (reinterpret_cast<const char*> (text), (size_t) sqlite3_column_bytes (statement, column));
}

bool Statement::isNull (int column) const
{
    return sqlite3_column_type (statement, column) == SQLITE_NULL;
}
} // namespace Sqlite
