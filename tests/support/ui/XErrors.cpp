// Kept apart: X's headers define names that clash with JUCE's.
#include <X11/Xlib.h>

namespace FerroxGuiTest
{

/** A virtual display has no window manager, so some window properties JUCE
    sets name atoms that do not exist there; those requests fail harmlessly
    and must not end the program. */
void ignoreXErrors()
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

} // namespace FerroxGuiTest
