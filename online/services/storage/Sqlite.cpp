#include "online/services/storage/Sqlite.h"

#include "core/LoadedLibrary.h"
#include "framework/transport/CurlLibrary.h"
#include "online/services/storage/DatabaseRetries.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sqlite3.h>
#include <thread>

namespace Sqlite
{
namespace
{
/** The cipher's SQLite library, loaded when the first connection opens
    rather than with the program or the plug-in (it and the TLS library it
    needs would add to a first instance's creation). It is our own, which
    keeps its calls inside itself whatever SQLite the host has loaded, and
    lies in the run path of the binary that holds this code. */
struct Library
{
    decltype (&::sqlite3_errstr) errstr;
    decltype (&::sqlite3_errmsg) errmsg;
    decltype (&::sqlite3_open_v2) open_v2;
    decltype (&::sqlite3_close) close;
    decltype (&::sqlite3_extended_result_codes) extended_result_codes;
    decltype (&::sqlite3_key) key;
    decltype (&::sqlite3_exec) exec;
    decltype (&::sqlite3_busy_handler) busy_handler;
    decltype (&::sqlite3_get_autocommit) get_autocommit;
    decltype (&::sqlite3_last_insert_rowid) last_insert_rowid;
    decltype (&::sqlite3_prepare_v2) prepare_v2;
    decltype (&::sqlite3_finalize) finalize;
    decltype (&::sqlite3_bind_int64) bind_int64;
    decltype (&::sqlite3_bind_text64) bind_text64;
    decltype (&::sqlite3_step) step;
    decltype (&::sqlite3_column_int64) column_int64;
    decltype (&::sqlite3_column_text) column_text;
    decltype (&::sqlite3_column_bytes) column_bytes;
    decltype (&::sqlite3_column_type) column_type;
};

/** Set once the library is loaded with every function. */
std::atomic<const Library*> loadedLibrary { nullptr };

/** Empty when loaded; else why not. */
std::string load()
{
    Ferrox::LoadedLibrary loaded ("libferrox-database.so", &loadedLibrary);
    static Library library;
    loaded.find (library.errstr, "sqlite3_errstr");
    loaded.find (library.errmsg, "sqlite3_errmsg");
    loaded.find (library.open_v2, "sqlite3_open_v2");
    loaded.find (library.close, "sqlite3_close");
    loaded.find (library.extended_result_codes, "sqlite3_extended_result_codes");
    loaded.find (library.key, "sqlite3_key");
    loaded.find (library.exec, "sqlite3_exec");
    loaded.find (library.busy_handler, "sqlite3_busy_handler");
    loaded.find (library.get_autocommit, "sqlite3_get_autocommit");
    loaded.find (library.last_insert_rowid, "sqlite3_last_insert_rowid");
    loaded.find (library.prepare_v2, "sqlite3_prepare_v2");
    loaded.find (library.finalize, "sqlite3_finalize");
    loaded.find (library.bind_int64, "sqlite3_bind_int64");
    loaded.find (library.bind_text64, "sqlite3_bind_text64");
    loaded.find (library.step, "sqlite3_step");
    loaded.find (library.column_int64, "sqlite3_column_int64");
    loaded.find (library.column_text, "sqlite3_column_text");
    loaded.find (library.column_bytes, "sqlite3_column_bytes");
    loaded.find (library.column_type, "sqlite3_column_type");
    if (!loaded.isComplete())
        return "The database library could not be loaded (" + loaded.whyNot() + ")";
    // Before any database work: the TLS library's exit handler is then
    // registered, and the online layer's again after it.
    Ferrox::TlsLibrary::initialiseLoaded();
    loadedLibrary.store (&library, std::memory_order_release);
    return {};
}

/** The library of an open connection. */
const Library& lib() noexcept
{
    return *loadedLibrary.load (std::memory_order_acquire);
}

const char* describe (int code) noexcept
{
    if (const auto* library = loadedLibrary.load (std::memory_order_acquire))
        return library->errstr (code);
    // Without the library, for the error that says it is missing.
    return (code & 0xff) == SQLITE_CANTOPEN ? "unable to open database file" : "database error";
}

class Category : public std::error_category
{
public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message (int code) const override { return describe (code); }
};

[[noreturn]] void throwError (int code, const char* message)
{
    const std::error_code errorCode (code, sqliteCategory());
    if (message == nullptr || std::strcmp (message, describe (code)) == 0)
        throw std::system_error (errorCode);
    throw std::system_error (errorCode, message);
}

/** Loads the library on the first call (any thread, once per process);
    throws SQLITE_CANTOPEN when it or one of its functions is missing. */
const Library& loadedOrThrow()
{
    // Never destroyed: a connection may still be opened at the process's exit.
    static const auto* const failure = new std::string (load());
    if (!failure->empty())
        throwError (SQLITE_CANTOPEN, failure->c_str());
    return lib();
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
    const auto& library = loadedOrThrow();
    const int code = library.open_v2 (path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK)
    {
        const std::string message = handle != nullptr ? library.errmsg (handle) : library.errstr (code);
        library.close (handle);
        handle = nullptr;
        throwError (code, message.c_str());
    }
    library.extended_result_codes (handle, 1);
}

Connection::~Connection()
{
    lib().close (handle);
}

int Connection::setKey (std::string_view passphrase) noexcept
{
    return lib().key (handle, passphrase.data(), (int) passphrase.size());
}

void Connection::execute (const char* sql)
{
    if (const int code = lib().exec (handle, sql, nullptr, nullptr, nullptr); code != SQLITE_OK)
        fail (code);
}

void Connection::setBusyTimeout (int milliseconds)
{
    busyTimeoutMs = std::max (0, milliseconds);
    if (const int code = lib().busy_handler (handle, busyTimeoutMs > 0 ? &Connection::waitWhileBusy : nullptr, this);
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
    return lib().get_autocommit (handle) != 0;
}

std::int64_t Connection::getLastInsertRowId() const noexcept
{
    return lib().last_insert_rowid (handle);
}

void Connection::fail (int code) const
{
    throwError (code, lib().errmsg (handle));
}

//==============================================================================
Statement::Statement (Connection& c, std::string_view sql) : connection (c)
{
    if (const int code = lib().prepare_v2 (connection.getHandle(), sql.data(), (int) sql.size(), &statement, nullptr);
        code != SQLITE_OK)
        connection.fail (code);
}

Statement::~Statement()
{
    lib().finalize (statement);
}

void Statement::check (int code) const
{
    if (code != SQLITE_OK)
        connection.fail (code);
}

Statement& Statement::bindInteger (int index, std::int64_t value)
{
    check (lib().bind_int64 (statement, index, value));
    return *this;
}

Statement& Statement::bind (int index, std::string_view text)
{
    check (lib().bind_text64 (statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

bool Statement::step()
{
    const int code = lib().step (statement);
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
    return lib().column_int64 (statement, column);
}

std::string Statement::getText (int column) const
{
    const auto* text = lib().column_text (statement, column);
    if (text == nullptr)
        return {};
    return std::string (reinterpret_cast<const char*> (text), (size_t) lib().column_bytes (statement, column));
}

bool Statement::isNull (int column) const
{
    return lib().column_type (statement, column) == SQLITE_NULL;
}
} // namespace Sqlite
