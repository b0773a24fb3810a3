/* A stand-in for the system's TLS library, as someone may leave one in a
   folder a host starts from: once loaded, it writes the file that
   FERROX_STAND_IN_MARK names. Its functions (generated beside it, those the
   database library takes from the TLS library) end the process. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__ ((constructor)) static void leaveMark (void)
{
    const char* mark = getenv ("FERROX_STAND_IN_MARK");
    if (mark == NULL)
        return;
    const int fd = open (mark, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
    {
        (void) !write (fd, "loaded\n", 7);
        close (fd);
    }
}
