// The screen of the X display, for the process checks:
//   ferrox_screen_grab <png file> [<x> <y>]...
// writes the whole screen as a PNG and prints "r g b" for each point given.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <juce_graphics/juce_graphics.h>

// Copies the root window of the default X screen into a JUCE image, saves that as a PNG, then
// reads the requested points back from the same image, so the printed colours match the file.
// Nothing is printed unless the PNG was written. Wrong usage returns 2, a display or file failure
// 1.
int main (int argc, char** argv)
{
    // Program name, file and coordinate pairs make an even count: 2 without points, 4 with one.
    if (argc < 2 || argc % 2 != 0)
    {
        std::fprintf (stderr, "usage: ferrox_screen_grab <png file> [<x> <y>]...\n");
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 1;
    }
    const int screen = DefaultScreen (display);
    const int width = DisplayWidth (display, screen);
    const int height = DisplayHeight (display, screen);
    XImage* grabbed = XGetImage (display, RootWindow (display, screen), 0, 0, static_cast<unsigned> (width),
        static_cast<unsigned> (height), AllPlanes, ZPixmap);
    if (grabbed == nullptr)
    {
        std::fprintf (stderr, "the screen could not be read\n");
        return 1;
    }

    juce::Image image (juce::Image::RGB, width, height, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Red is taken from bits 16 to 23, green from 8 to 15, blue from 0 to 7: 0x336699
                // becomes 51, 102, 153.
                const unsigned long p = XGetPixel (grabbed, x, y);
                pixels.setPixelColour (x, y,
                    juce::Colour (static_cast<juce::uint8> ((p >> 16) & 0xff),
                        static_cast<juce::uint8> ((p >> 8) & 0xff), static_cast<juce::uint8> (p & 0xff)));
            }
    }
    XDestroyImage (grabbed);
    XCloseDisplay (display);

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old PNG would stay in front of the new
    // one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::fprintf (stderr, "%s could not be written\n", argv[1]);
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2)
    {
        // A point outside the image prints "0 0 0".
        const juce::Colour c = image.getPixelAt (std::atoi (argv[i]), std::atoi (argv[i + 1]));
        std::printf ("%d %d %d\n", c.getRed(), c.getGreen(), c.getBlue());
    }
    return 0;
}
