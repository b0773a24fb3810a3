// Opens a database file through the storage, as a process of its own:
//   ferrox_database_open_program <file> [<library>...]
// having first loaded the libraries into the process's global scope, as a
// host linked with them has them. The store tests run it with the database
// library missing, and with other SQLite libraries loaded. It prints
// "opened", or the error's category, SQLite primary code and text, and the
// category's text of another code; status 0 when opened, 1 on an error of
// the sqlite category, 2 on any other, 4 when a library does not load.
#include "online/services/storage/DbStorage.h"

#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <sqlite3.h>
#include <system_error>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 3;
    for (int i = 2; i < argc; ++i)
        if (::dlopen (argv[i], RTLD_NOW | RTLD_GLOBAL) == nullptr)
        {
            std::printf ("not loaded: %s\n", ::dlerror());
            return 4;
        }
    DbStorage::Options options;
    options.passphrase = [] (const std::string&, std::string& passphrase)
    {
        passphrase.assign (64, 'k');
        return true;
    };
    try
    {
        DbStorage::create (argv[1], std::move (options))->open();
        std::printf ("opened\n");
        return 0;
    }
    catch (const std::system_error& e)
    {
        std::printf ("%s %d %s | %s\n", e.code().category().name(), Sqlite::primaryCode (e), e.what(),
            Sqlite::sqliteCategory().message (SQLITE_BUSY).c_str());
        return e.code().category() == Sqlite::sqliteCategory() ? 1 : 2;
    }
    catch (const std::exception& e)
    {
        std::printf ("other %s\n", e.what());
        return 2;
    }
}
