// Kept apart: X's header defines names that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstdint>
#include <vector>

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
    FakeInput() : display (XOpenDisplay (nullptr))
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        usable = display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    }
    ~FakeInput()
    {
        if (display != nullptr)
        {
            XSync (display, False);
            XCloseDisplay (display);
        }
    }

    bool moveTo (int x, int y) { return usable && XTestFakeMotionEvent (display, -1, x, y, CurrentTime); }
    bool button (bool down) { return usable && XTestFakeButtonEvent (display, 1, down ? True : False, 40); }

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
    for (int i = 1; i <= steps; ++i)
        if (!input.moveTo (fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps))
            return false;
    return input.button (false);
}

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
