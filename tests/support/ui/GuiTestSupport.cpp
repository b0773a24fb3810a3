/*
 * Gives GUI tests a JUCE environment with redirected folders and a chosen skin, simulated mouse
 * gestures, windows, screenshots and checks of what is painted. Environment::SetUp must run first,
 * since it sets the data folder and starts JUCE, on which the rest depends. Gestures take one of
 * two routes: a component in a window gets its events through the window's peer, and one without
 * gets its mouse methods called directly, with the click count and drag flag kept in shared static
 * state. Message loop runs between steps let JUCE deliver asynchronous work before a result is
 * read.
 */
#include "tests/support/ui/GuiTestSupport.h"

#include "tests/support/TemporaryFolder.h"
#include "tools/resources/ResourceList.h"
#include "ui/controls/CorvexLookAndFeel.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace FerroxGuiTest
{

void ignoreXErrors();

namespace
{
std::filesystem::path resourcesBelow (const std::filesystem::path& commonApplicationData)
{
    return commonApplicationData / "Varro/Mirelle/Oskel Varden/Resources";
}

juce::File toJuceFile (const std::filesystem::path& p)
{
    // The path's bytes are decoded as UTF-8, because juce::String's plain const char* constructor
    // expects ASCII. juce::File wants an absolute path.
    return juce::File (juce::String::fromUTF8 (p.string().c_str()));
}

} // namespace

// What lives from SetUp to TearDown. Members are destroyed in reverse order, so JUCE shuts down
// before the temporary folder goes; keep juce declared last.
struct Environment::State
{
    FerroxTest::TemporaryFolder folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

Environment::Environment (Skin skinToUse) : skin (skinToUse) { }

Environment::~Environment() = default;

std::filesystem::path Environment::getResourcesFolder()
{
    const char* common = std::getenv ("FERROX_COMMON_APPLICATION_DATA_DIR");
    // With the variable unset the result is a path relative to the working directory.
    return resourcesBelow (common != nullptr ? common : "");
}

void Environment::SetUp()
{
    state = std::make_unique<State>();
    // Comes before the skin's setenv, which overwrites the variable, so that the skin's value is
    // the one getResourcesFolder() reads below.
    state->folder.overrideSpecialFolders();
    // The skins are written by the build; the tests only read them.
    if (skin == Skin::built)
        ::setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", FERROX_STAGED_DATA_DIR, 1);
    else if (skin == Skin::frameCoded)
        ::setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", FERROX_FRAME_CODED_DATA_DIR, 1);
    const auto resources = getResourcesFolder();
    std::filesystem::create_directories (resources);
    // A failed ASSERT returns from SetUp, so without the skin's Commons.rsc JUCE is not started
    // here. Skin::none passes with whatever the folder holds.
    ASSERT_TRUE (skin == Skin::none || std::filesystem::exists (resources / "Commons.rsc"))
        << "the build writes the skin: " << resources;
    ignoreXErrors();
    state->juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    CorvexLookAndFeel::installAsDefault();
}

void Environment::TearDown()
{
    // Messages still queued are delivered while JUCE is up; the reset then ends it.
    runMessageLoop (10);
    state.reset();
}

//==============================================================================
juce::Colour frameColour (int frame)
{
    return juce::Colour (FerroxResourceList::frameCodedColour (frame));
}

int frameOf (juce::Colour pixel)
{
    // Only an opaque pixel whose red and green add up to 255 and whose blue is at least 77 carries
    // a frame number; others, blended edges among them as a rule, give -1. Red holds the low eight
    // bits and blue, counted from 77, the higher ones: red 44, green 211, blue 78 is 44 + (1 << 8)
    // = 300.
    if (pixel.getAlpha() != 255 || pixel.getRed() + pixel.getGreen() != 255 || pixel.getBlue() < 77)
        return -1;
    return pixel.getRed() + ((pixel.getBlue() - 77) << 8);
}

juce::Image makeFrameCodedStrip (int frames, int width, int height)
{
    // Frames are stacked downwards: with a height of 20, frame 3 fills rows 60 to 79. The image is
    // cleared first and kept in memory by the software image type.
    juce::Image strip (juce::Image::ARGB, width, height * frames, true, juce::SoftwareImageType());
    juce::Graphics g (strip);
    for (int k = 0; k < frames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (0, k * height, width, height);
    }
    return strip;
}

//==============================================================================
namespace Mouse
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

namespace
{
/** Event times of our own, 40 ms apart: clicks in one gesture stay within
    the double-click time, separate gestures never run into each other. */
juce::int64 nextTime (juce::int64 step = 40)
{
    // One clock for both routes, started at the real time on first use and then moved only by
    // calls. Event times therefore keep rising in even steps however slowly the test runs.
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += step;
    return time;
}

// The last press on a component without a window. It stands in for what JUCE's mouse source would
// remember: where and when the button went down, how many clicks have followed each other, and
// whether a drag came after.
struct DirectPress
{
    juce::Point<float> position;
    juce::Time time;
    int clicks = 0;
    bool dragged = false;
};

DirectPress& directPress()
{
    static DirectPress press;
    return press;
}

// Builds an event in the component's own coordinates. The press position, time, click count and
// drag flag are copied from directPress(), so callers must update that state first. The count is
// at least 1, even for a move before the first press.
juce::MouseEvent directEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto& press = directPress();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time (nextTime()), press.position, press.time,
        juce::jmax (1, press.clicks), press.dragged);
}

/** Sends the state to the window: position and buttons; keys go through
    JUCE's current modifiers. */
void sendToPeer (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, juce::int64 time)
{
    // The component must be in a window, as the peer is used unchecked; callers test getPeer()
    // first. The position is converted from the component's coordinates to those of the window's
    // component.
    auto* peer = c.getPeer();
    juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
    const auto inPeer = peer->getComponent().getLocalPoint (&c, position);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods.withOnlyMouseButtons(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

juce::Point<float> centreOf (const juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}
} // namespace

void move (juce::Component& c, juce::Point<float> position)
{
    if (c.getPeer() != nullptr)
        sendToPeer (c, position, {}, nextTime());
    else
        c.mouseMove (directEvent (c, position, {}));
}

void press (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> position)
{
    if (c.getPeer() != nullptr)
    {
        // A move without buttons brings the pointer to the position first; the second event, with
        // the button added, is then the press. The mods must hold a mouse button for that.
        sendToPeer (c, position, mods.withoutMouseButtons(), nextTime());
        sendToPeer (c, position, mods, nextTime());
        return;
    }
    auto& state = directPress();
    const auto now = juce::Time (nextTime());
    // A press at the same position within the double-click time raises the count, otherwise it
    // starts again at 1. In doubleClick() the second press comes three clock steps after the first
    // (mouse down, mouse up, press), so 120 ms later.
    state.clicks
        = (now - state.time).inMilliseconds() < juce::MouseEvent::getDoubleClickTimeout() && state.position == position
        ? state.clicks + 1
        : 1;
    state.position = position;
    state.time = now;
    state.dragged = false;
    c.mouseDown (directEvent (c, position, mods));
}

void release (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> position)
{
    if (c.getPeer() != nullptr)
    {
        sendToPeer (c, position, mods.withoutMouseButtons(), nextTime());
        // Keys held for the gesture are let go, or they would colour later events that read JUCE's
        // current modifiers.
        juce::ModifierKeys::currentModifiers = {};
        return;
    }
    const auto e = directEvent (c, position, mods);
    c.mouseUp (e);
    // The double click follows the second mouse up, and a press that was dragged gives none.
    if (directPress().clicks >= 2 && !directPress().dragged)
        c.mouseDoubleClick (e);
}

void click (juce::Component& c, juce::ModifierKeys mods)
{
    click (c, mods, centreOf (c));
}

void click (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> position)
{
    press (c, mods, position);
    release (c, mods, position);
}

void doubleClick (juce::Component& c, juce::ModifierKeys mods)
{
    click (c, mods);
    click (c, mods);
}

void dragTo (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
{
    if (c.getPeer() != nullptr)
        sendToPeer (c, position, mods, nextTime());
    else
    {
        // Set before the event is built, because directEvent() copies it.
        directPress().dragged = true;
        c.mouseDrag (directEvent (c, position, mods));
    }
}

void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods, int steps)
{
    press (c, mods, from);
    // Positions are evenly spaced and the last one is the target itself: from 0 to 100 in 4 steps
    // gives 25, 50, 75 and 100. With no steps, only the press and the release are sent.
    for (int i = 1; i <= steps; ++i)
        dragTo (c, from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps)), mods);
    release (c, mods, to);
}

void wheel (juce::Component& c, float deltaX, float deltaY, juce::ModifierKeys keys)
{
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    if (auto* peer = c.getPeer())
    {
        juce::ModifierKeys::currentModifiers = keys.withoutMouseButtons();
        // The pointer is moved over the component first, so that the wheel event finds it there.
        sendToPeer (c, centreOf (c), keys, nextTime());
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
            peer->getComponent().getLocalPoint (&c, centreOf (c)), nextTime(), details);
        juce::ModifierKeys::currentModifiers = {};
        return;
    }
    c.mouseWheelMove (directEvent (c, centreOf (c), keys), details);
}
} // namespace Mouse

//==============================================================================
void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A window without title bar buttons that is put on the desktop at once. The empty
// closeButtonPressed() replaces JUCE's default, which asserts.
struct DesktopWindow::Window : public juce::DocumentWindow
{
    Window() : juce::DocumentWindow ("test", juce::Colours::black, 0, true) { }
    void closeButtonPressed() override { }
};

DesktopWindow::DesktopWindow (juce::Component& content, int width, int height) : window (std::make_unique<Window>())
{
    window->setUsingNativeTitleBar (true);
    // Non-owned: the caller keeps the content and must let it outlive this window.
    window->setContentNonOwned (&content, false);
    window->setTitleBarHeight (0);
    content.setSize (width, height);
    window->setBounds (0, 0, width, height);
    // setBounds() sized the window from outside; this sizes it from the content, which gets the
    // width and height asked for whatever the border takes.
    window->setContentComponentSize (width, height);
    window->setVisible (true);
    runMessageLoop (50);
}

DesktopWindow::~DesktopWindow()
{
    // The content is detached before the window is deleted; the loop afterwards handles what the
    // closing left queued.
    window->clearContentComponent();
    window.reset();
    runMessageLoop (10);
}

juce::Component& DesktopWindow::getWindow()
{
    return *window;
}

std::filesystem::path getScreenshotFolder()
{
    // An empty variable counts as unset. The folder is only named here; saveScreenshot() creates
    // it.
    if (const char* env = std::getenv ("FERROX_SCREENSHOT_DIR"); env != nullptr && *env != 0)
        return env;
    if (const char* env = std::getenv ("FERROX_TEST_TMPDIR"); env != nullptr && *env != 0)
        return std::filesystem::path (env) / "screenshots";
    return std::filesystem::temp_directory_path() / "screenshots";
}

juce::Image saveScreenshot (juce::Component& c, const juce::String& name, float displayScale)
{
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, displayScale);
    const auto folder = getScreenshotFolder();
    std::filesystem::create_directories (folder);
    const auto file = toJuceFile (folder / (name.toStdString() + ".png"));
    // A FileOutputStream on an existing file appends, which would leave the old picture in front
    // of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

std::vector<std::uint32_t> readScreenPixels (int x, int y, int width, int height);

juce::Image grabFromScreen (juce::Component& c)
{
    const auto bounds = c.getScreenBounds();
    if (!c.isShowing() || bounds.isEmpty())
        return {};
    const auto pixels = readScreenPixels (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
    // A null image tells the caller that the screen could not be read in full. Past this check the
    // row by row copy below cannot run beyond the pixels.
    if (pixels.size() != static_cast<std::size_t> (bounds.getWidth()) * static_cast<std::size_t> (bounds.getHeight()))
        return {};
    juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    std::size_t i = 0;
    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
            data.setPixelColour (x, y, juce::Colour (0xff000000u | pixels[i++]));
    return image;
}

namespace
{
/** The share of sampled pixels in the area whose colours differ clearly. */
double shareOfDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int samples = 0;
    int different = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 3)
        for (int x = area.getX(); x < area.getRight(); x += 3)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            ++samples;
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                std::abs (p.getBlue() - q.getBlue()) });
            // The largest difference of the three channels counts, so small rounding differences
            // in drawing are let through.
            different += d > 24 ? 1 : 0;
        }
    // An area without samples counts as wholly different, so that an empty one never passes for a
    // match.
    return samples > 0 ? static_cast<double> (different) / samples : 1.0;
}
} // namespace

bool screenShowsCurrentPicture (juce::Component& c, juce::Rectangle<int> area, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    while (true)
    {
        runMessageLoop (30);
        // What the component would paint now; the display is read after it.
        const auto expected = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        const auto shown = grabFromScreen (c);
        // Sizes must agree before pixels are compared. With a sampling step of 3, an area of 90 by
        // 30 gives 300 samples, of which at most 2 may differ. The deadline is looked at after a
        // try, so at least one is made even with a timeout of 0.
        if (shown.isValid() && shown.getBounds() == expected.getBounds()
            && shareOfDifferentPixels (shown, expected, area) < 0.01)
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
    }
}

float hostParameterAfter (juce::AudioProcessor& processor, int parameterIndex, const std::function<void()>& gesture)
{
    gesture();
    runMessageLoop (20);
    auto* parameter = processor.getParameters()[parameterIndex];
    // An index out of range gives a null parameter and -1, which lies outside the 0 to 1 of JUCE's
    // normalised values.
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

int openAndCloseEditor (juce::AudioProcessor& processor, int times, bool onDesktop)
{
    int made = 0;
    for (int i = 0; i < times; ++i)
    {
        // The processor must have no editor open: createEditorIfNeeded() would return that one,
        // and it would be deleted here. For the same reason each editor is deleted before the next
        // turn.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        if (editor == nullptr)
            continue;
        ++made;
        if (onDesktop)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }
        runMessageLoop (5);
        editor.reset();
    }
    runMessageLoop (10);
    return made;
}

int countIdlePaints (juce::Component& c, int milliseconds)
{
    // A transparent cover on top is painted with whatever below it is.
    struct Cover : juce::Component
    {
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    } cover;
    cover.setInterceptsMouseClicks (false, false);
    c.addAndMakeVisible (cover);
    cover.setBounds (c.getLocalBounds());
    const auto waitForPaints = [&] (auto done)
    {
        // The limit counts 10 ms for each turn of the loop, so it is about ten seconds, or longer
        // where the turns are slow.
        for (int waited = 0; !done() && waited < 10000; waited += 10)
            runMessageLoop (10);
        return done();
    };
    // The cover sees a repaint of the component.
    c.repaint();
    if (!waitForPaints ([&] { return cover.paints > 0; }))
    {
        c.removeChildComponent (&cover);
        // Tells a component that was never painted, such as one not showing, from one that is
        // idle, which gives 0.
        return -1;
    }
    // What the component had to paint (its window's late exposures on a
    // loaded machine among it) is done after a second without a paint.
    auto quietSince = juce::Time::getMillisecondCounterHiRes();
    int seen = cover.paints;
    waitForPaints (
        [&]
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // Each new paint restarts the second of quiet. The result of this wait is not used: a
            // component that never stops painting is counted after the limit all the same, and its
            // paints show in the result.
            if (cover.paints != seen)
            {
                seen = cover.paints;
                quietSince = now;
            }
            return now - quietSince >= 1000.0;
        });
    const int before = cover.paints;
    runMessageLoop (milliseconds);
    const int paints = cover.paints - before;
    c.removeChildComponent (&cover);
    return paints;
}

} // namespace FerroxGuiTest
