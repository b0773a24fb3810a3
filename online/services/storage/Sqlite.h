#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

/** A thin owner of SQLite connections and statements. Values always travel
    as bound parameters; statement texts are constants of the code. Errors
    are std::system_error in sqliteCategory(): the code is SQLite's extended
    result code, the text its message. The library is loaded when the first
    connection opens; when it or one of its functions is missing, opening
    throws SQLITE_CANTOPEN with a text that says so. */
namespace Sqlite
{
const std::error_category& sqliteCategory();

/** SQLite's primary result code of an error of sqliteCategory(); 0 for
    errors of other categories. */
int primaryCode (const std::system_error& error) noexcept;

class Connection
{
public:
    /** Opens (and creates) the file for reading and writing; loads the
        library on the first call (any thread). */
    explicit Connection (const std::string& path);
    ~Connection();

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    sqlite3* getHandle() const noexcept { return handle; }

    /** The key of an encrypted file, given before its first statement;
        SQLite's result code. */
    int setKey (std::string_view passphrase) noexcept;
    /** Runs constant statement text that takes no parameters. */
    void execute (const char* sql);
    /** How long a statement waits for another connection's lock; the wait
        also ends once the thread's DatabaseWaitLimit has passed. */
    void setBusyTimeout (int milliseconds);
    bool isAutocommit() const noexcept;
    std::int64_t getLastInsertRowId() const noexcept;

    /** Throws the connection's last error with the code. */
    [[noreturn]] void fail (int code) const;

private:
    static int waitWhileBusy (void* context, int count);

    sqlite3* handle = nullptr;
    int busyTimeoutMs = 0;
    std::chrono::steady_clock::time_point busySince;
};

class Statement
{
public:
    Statement (Connection& connection, std::string_view sql);
    ~Statement();

    Statement (const Statement&) = delete;
    Statement& operator= (const Statement&) = delete;

    /** Parameters count from 1. */
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    Statement& bind (int index, Integer value)
    {
        return bindInteger (index, static_cast<std::int64_t> (value));
    }
    Statement& bind (int index, std::string_view text);
    Statement& bind (int index, const char* text) { return bind (index, std::string_view (text)); }
    Statement& bind (int index, const std::string& text) { return bind (index, std::string_view (text)); }

    /** True with a row to read, false when the statement is done. */
    bool step();
    /** Steps once and requires the statement to be done. */
    void run();

    /** Columns count from 0; NULL reads as 0 or as the empty text. */
    std::int64_t getInteger (int column) const;
    std::string getText (int column) const;
    bool isNull (int column) const;

private:
    Statement& bindInteger (int index, std::int64_t value);
    void check (int code) const;

    Connection& connection;
    sqlite3_stmt* statement = nullptr;
};
} // namespace Sqlite
