/* The C library's streams, for SQLCipher's object in the database library:
   made for programs, it reads them as a program does, and its references to
   them are renamed to these, set to them when the library is loaded. */
#include <stdio.h>

__attribute__ ((visibility ("hidden"))) FILE* ferrox_database_stdout;
__attribute__ ((visibility ("hidden"))) FILE* ferrox_database_stderr;

__attribute__ ((constructor)) static void takeStreams (void)
{
    ferrox_database_stdout = stdout;
    ferrox_database_stderr = stderr;
}
