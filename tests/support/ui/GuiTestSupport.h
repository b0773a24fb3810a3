#pragma once

// Support for tests of the editor, its views and the module panels:
// JUCE's GUI for the whole program with the product look-and-feel, the skin
// in a folder of its own (the built skin, or a frame-coded one), mouse
// events with explicit modifiers, screenshots to PNG, an editor open/close
// loop and an idle-paint count. GUI test programs are made with
// ferrox_add_gui_test (cmake/FerroxTargets.cmake), which runs each test on a
// virtual display of its own (run-under-xvfb).

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace FerroxGuiTest
{

/** Which pictures the resource archives hold for the test program. */
enum class Skin
{
    /** No archives: every skin lookup gives a null image. */
    none,
    /** The data the build staged: the skin, the cabinets. */
    built,
    /** The build's frame-coded archives: every listed entry at its listed
        size, frame k one solid colour (frameColour). */
    frameCoded
};

/** Special folders in a temporary folder, the chosen skin in its resources
    folder, JUCE's GUI and the product look-and-feel as the default, for the
    whole test program. Register it from main or with a static:
        static auto* env = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (Skin::frameCoded)); */
class Environment : public ::testing::Environment
{
public:
    explicit Environment (Skin skin);
    ~Environment() override;

    void SetUp() override;
    void TearDown() override;

    /** The product's resources folder the skin lookups read. */
    static std::filesystem::path getResourcesFolder();

private:
    Skin skin;
    struct State;
    std::unique_ptr<State> state;
};

/** A processor that does nothing, for editors, views and pop-ups. */
class NullProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "Oskel Varden"; }
    void prepareToPlay (double, int) override { }
    void releaseResources() override { }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock&) override { }
    void setStateInformation (const void*, int) override { }
};

//==============================================================================
/** The colour of frame k of a frame-coded strip; frameAt reads it back. */
juce::Colour frameColour (int frame);
/** The frame whose colour the pixel has, or -1 when it is no frame colour. */
int frameOf (juce::Colour pixel);
/** A strip of frames of width x height, frame k in frameColour (k). */
juce::Image makeFrameCodedStrip (int frames, int width, int height);

//==============================================================================
/** Mouse events with explicit modifiers (keys and buttons). A component on
    the desktop gets them through its window, exactly as a user's would
    (hover, click counting, drag thresholds included); one off the desktop
    gets them by direct calls of its handlers. Positions are local to the
    component; the default is its centre. */
namespace Mouse
{
extern const juce::ModifierKeys left;
extern const juce::ModifierKeys right;

void move (juce::Component& c, juce::Point<float> position);
void press (juce::Component& c, juce::ModifierKeys buttonsAndKeys, juce::Point<float> position);
void release (juce::Component& c, juce::ModifierKeys buttonsAndKeys, juce::Point<float> position);
void click (juce::Component& c, juce::ModifierKeys buttonsAndKeys = left);
void click (juce::Component& c, juce::ModifierKeys buttonsAndKeys, juce::Point<float> position);
void doubleClick (juce::Component& c, juce::ModifierKeys buttonsAndKeys = left);
/** Moves with the buttons held (after press), to the position. */
void dragTo (juce::Component& c, juce::Point<float> position, juce::ModifierKeys buttonsAndKeys = left);
/** Press at from, move in steps to to, release there. */
void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys buttonsAndKeys = left,
    int steps = 8);
void wheel (juce::Component& c, float deltaX, float deltaY, juce::ModifierKeys keys = {});
} // namespace Mouse

//==============================================================================
/** Delivers posted messages, timers and repaints for that long. */
void runMessageLoop (int milliseconds);

/** A top-level window holding the component (not owned) on the virtual
    display, at the given size; the window goes with the object. */
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& content, int width, int height);
    ~DesktopWindow();
    juce::Component& getWindow();

private:
    struct Window;
    std::unique_ptr<Window> window;
};

/** The component painted as on a display of that scale (2 paints twice as
    many pixels); written to <screenshot folder>/<name>.png, where the folder
    is $FERROX_SCREENSHOT_DIR, else "screenshots" below $FERROX_TEST_TMPDIR. */
juce::Image saveScreenshot (juce::Component& c, const juce::String& name, float displayScale);
std::filesystem::path getScreenshotFolder();

/** What the display shows of the component (on the desktop, at display
    scale 1) as its window last painted it: nothing is painted for it. A null
    image when the display can't be read. */
juce::Image grabFromScreen (juce::Component& c);

/** Waits up to the time out until the display shows, in that area of the
    component, what painting the component now would give; false when it
    never does (a stale picture, one that is never repainted). */
bool screenShowsCurrentPicture (juce::Component& c, juce::Rectangle<int> area, int timeoutMilliseconds = 5000);

/** Runs the gesture, lets the message thread deliver what it posted and
    returns the host parameter's normalised value. */
float hostParameterAfter (juce::AudioProcessor& processor, int parameterIndex, const std::function<void()>& gesture);

/** Creates the processor's editor, shows it (in a window when onDesktop),
    lets it run its timers and deletes it, that many times. Returns how many
    editors were made. */
int openAndCloseEditor (juce::AudioProcessor& processor, int times, bool onDesktop);

/** How many times the component, or anything in it, is painted while the
    message loop runs for that long once its pending paints are done (no
    paint for 300 ms, waited for up to 10 s); -1 when it is not painted at
    all (not showing). */
int countIdlePaints (juce::Component& c, int milliseconds);

} // namespace FerroxGuiTest
