// Kept apart: X's headers define names that clash with JUCE's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdint>
#include <vector>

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

/** The pixels of the display's root window in that rectangle, row by row as
    0xRRGGBB; empty when the display can't be read. */
std::vector<std::uint32_t> readScreenPixels (int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;
    XSync (display, False);
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, static_cast<unsigned> (width),
            static_cast<unsigned> (height), AllPlanes, ZPixmap))
    {
        pixels.reserve (static_cast<std::size_t> (width) * static_cast<std::size_t> (height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back (static_cast<std::uint32_t> (XGetPixel (image, column, row)) & 0xffffffu);
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}

} // namespace FerroxGuiTest
