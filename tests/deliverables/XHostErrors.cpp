// Kept apart: X's header defines names that clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// Replaces Xlib's process-wide default handler, which would exit on the first X error.
void ignoreXErrors()
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

// False without a display, without XTest or when an event could not be sent. The sync makes the
// server take the click before the connection closes.
bool clickOnScreen (int x, int y)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool done = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor)
        && XTestFakeMotionEvent (display, -1, x, y, CurrentTime) && XTestFakeButtonEvent (display, 1, True, 40)
        && XTestFakeButtonEvent (display, 1, False, 40);
    XSync (display, False);
    XCloseDisplay (display);
    return done;
}
