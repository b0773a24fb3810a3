// Kept apart: X's header defines names that clash with other headers.
#include <X11/Xlib.h>

void ignoreXErrors()
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
