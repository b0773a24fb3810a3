// Kept apart: X's header defines names that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdint>
#include <vector>

// The error handler belongs to the whole process. Xlib's default one prints the error and exits,
// while this one returns, so that a failed request only makes its own call fail. XInitThreads
// comes first because Xlib wants it called before its other functions.
void ignoreXErrors()
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

namespace
{
/** The X server's own test input on a connection of its own. */
class FakeInput
{
public:
    // With no display name Xlib takes the one in DISPLAY. Without a server or its XTest extension
    // usable stays false, and every send below returns false.
    FakeInput() : display (XOpenDisplay (nullptr))
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        usable = display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    }
    // Requests sit in Xlib's buffer, so the sync sends them and waits until the server has worked
    // through them, delays included, before the connection closes.
    ~FakeInput()
    {
        if (display != nullptr)
        {
            XSync (display, False);
            XCloseDisplay (display);
        }
    }

    // Screen -1 is the one the pointer is on. CurrentTime is 0 and stands here for no delay, while
    // buttons and keys wait 40 ms each.
    bool moveTo (int x, int y) { return usable && XTestFakeMotionEvent (display, -1, x, y, CurrentTime); }
    /** Button 1 is the first, 3 the right one; 4 and 5 are the wheel's notches up and down. */
    bool button (bool down, unsigned int number = 1)
    {
        return usable && XTestFakeButtonEvent (display, number, down ? True : False, 40);
    }
    // The server takes key codes, not symbols, and 0 means that no key carries the symbol. Shift
    // is not held, so a capital letter types as its key alone does.
    bool key (KeySym symbol, bool down)
    {
        const KeyCode code = usable ? XKeysymToKeycode (display, symbol) : 0;
        return code != 0 && XTestFakeKeyEvent (display, code, down ? True : False, 40);
    }
    bool press (KeySym symbol) { return key (symbol, true) && key (symbol, false); }

private:
    Display* display;
    bool usable = false;
};
} // namespace

bool clickOnScreen (int x, int y)
{
    FakeInput input;
    return input.moveTo (x, y) && input.button (true) && input.button (false);
}

bool dragOnScreen (int fromX, int fromY, int toX, int toY)
{
    FakeInput input;
    if (!input.moveTo (fromX, fromY) || !input.button (true))
        return false;
    // In steps, as a hand moves.
    constexpr int steps = 8;
    // Multiplying before dividing makes the last step land exactly on the target: from 100 to 183
    // the steps are 110, 120, 131 and so on to 183.
    for (int i = 1; i <= steps; ++i)
        if (!input.moveTo (fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps))
            return false;
    return input.button (false);
}

// Leaves the button down after the connection closes, for moveOnScreen and releaseOnScreen to
// carry on.
bool pressOnScreen (int x, int y)
{
    FakeInput input;
    return input.moveTo (x, y) && input.button (true);
}

bool moveOnScreen (int x, int y)
{
    FakeInput input;
    return input.moveTo (x, y);
}

bool releaseOnScreen()
{
    FakeInput input;
    return input.button (false);
}

bool doubleClickOnScreen (int x, int y)
{
    FakeInput input;
    return input.moveTo (x, y) && input.button (true) && input.button (false) && input.button (true)
        && input.button (false);
}

bool wheelOnScreen (int x, int y, bool up)
{
    FakeInput input;
    const unsigned int notch = up ? 4 : 5;
    return input.moveTo (x, y) && input.button (true, notch) && input.button (false, notch);
}

bool controlRightClickOnScreen (int x, int y)
{
    FakeInput input;
    return input.moveTo (x, y) && input.key (XK_Control_L, true) && input.button (true, 3) && input.button (false, 3)
        && input.key (XK_Control_L, false);
}

// Letters and digits are their own symbol names, but the full stop and the minus need theirs
// given. A character without a symbol or key ends the typing before Return, with the earlier ones
// already sent.
bool typeOnScreen (const char* text)
{
    FakeInput input;
    for (const char* c = text; *c != 0; ++c)
    {
        const char name[2] = { *c, 0 };
        const KeySym symbol = *c == '.' ? XK_period : *c == '-' ? XK_minus : XStringToKeysym (name);
        if (symbol == NoSymbol || !input.press (symbol))
            return false;
    }
    return input.press (XK_Return);
}

// Row by row from the top left, in the server's own pixel format; empty when there is no display
// or no image. A rectangle reaching off the screen is an X error, which ends the process unless
// ignoreXErrors has run.
std::vector<std::uint32_t> grabScreen (int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, static_cast<unsigned> (width),
            static_cast<unsigned> (height), AllPlanes, ZPixmap))
    {
        pixels.reserve (static_cast<std::size_t> (width) * static_cast<std::size_t> (height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back (static_cast<std::uint32_t> (XGetPixel (image, column, row)));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}
