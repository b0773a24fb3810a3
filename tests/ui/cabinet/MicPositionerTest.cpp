// The microphone pad: where it shows the four parameters and what its drags
// and double-clicks write.
#include "tests/ui/cabinet/CabinetViewTestSupport.h"

#include <string>

namespace CabinetViewTest
{
namespace
{
using FerroxGuiTest::Mouse::left;
using FerroxGuiTest::Mouse::right;

// Ctrl with the left button held: vertical drags then write parameter 175 instead of the place.
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

// Counts calls and ignores which pad made them, as a fixture attaches it to its own pad only.
struct Listener : CabinetMicPositionerComponent::MicPositionListener
{
    void micPositionChanged (CabinetMicPositionerComponent*) override { ++changes; }
    void micPositionDragStarted (CabinetMicPositionerComponent*) override { ++starts; }
    void micPositionDragEnded (CabinetMicPositionerComponent*) override { ++ends; }
    int changes = 0;
    int starts = 0;
    int ends = 0;
};

/** A pad of cabinet 1 on the product's application, off the desktop. */
struct PadFixture
{
    PadFixture() : app (FerroxTest::makeApplication()), pad (*app, "CabinetMicPositionerView")
    {
        // Parameters 173 to 176 take positions 0 to 3: horizontal place, vertical place, distance
        // and angle.
        for (int position = 0; position < 4; ++position)
            pad.bindParameter (173 + position, position);
        pad.addListener (&listener);
    }

    // Changes the parameter only; the pointer stays where it is until slowRefresh.
    void set (int index, float value) { app->getParameters()[index]->setValueNotifyingHost (value); }
    float get (int index) { return app->getParameters()[index]->getValue(); }
    // In pad coordinates with the pointer's transform applied, so it is the spot a press must hit.
    // Refresh first, or it gives the old place.
    juce::Point<float> pointerCentre() { return pad.getPointer().getBoundsInParent().getCentre().toFloat(); }

    // Must stay ahead of the pad, which is constructed on the application and has to be destroyed
    // before it.
    std::unique_ptr<CorvexAudioApplication> app;
    CabinetMicPositionerComponent pad;
    Listener listener;
};

// On a 400 pixel pad the expected centre is 200 + (value - 0.5) * 320, so x = 0 gives 40. The size
// is 64 + 32 * distance and the frame 44 * angle, so 0.5 gives 80 and 22.
TEST (MicPositioner, ShowsThePlaceOnTheCircleTheDistanceAsSizeAndTheAngleAsFrame)
{
    PadFixture f;
    // Before anything is bound or refreshed the pointer sits at the centre.
    CabinetMicPositionerComponent unbound (*f.app, "CabinetMicPositionerView");
    // getBounds leaves out a component's transform, so this is the plain 128 pixel square around
    // (200, 200).
    EXPECT_EQ (unbound.getPointer().getBounds(), juce::Rectangle<int> (136, 136, 128, 128));

    struct Case
    {
        float x, y, z, angle;
        juce::Point<int> centre;
        int size;
        int frame;
    };
    // The corner (1, 1) is pulled to 0.5 + 0.5 * cos 45° = 0.8536 on both axes, which lands at 200
    // + 0.3536 * 320 = 313.
    const Case cases[] = {
        { 1.0f, 1.0f, 0.0f, 1.0f, { 313, 313 }, 64, 44 }, // outside: pulled onto the rim at 45 degrees
        { 0.0f, 0.5f, 1.0f, 0.0f, { 40, 200 }, 96, 0 },   // on the rim: not moved
        { 0.5f, 0.5f, 0.5f, 0.5f, { 200, 200 }, 80, 22 },
    };
    for (const auto& c : cases)
    {
        f.set (173, c.x);
        f.set (174, c.y);
        f.set (175, c.z);
        f.set (176, c.angle);
        f.pad.slowRefresh();
        const auto bounds = f.pad.getPointer().getBoundsInParent();
        // JUCE maps the centre through the inverse transform in whole pixels.
        EXPECT_NEAR (bounds.getCentre().x, c.centre.x, 1) << c.x << ", " << c.y;
        EXPECT_NEAR (bounds.getCentre().y, c.centre.y, 1) << c.x << ", " << c.y;
        // At distance 0 the pointer is exactly half its 128 pixels, and the centre is expected
        // without the one pixel tolerance.
        if (c.z == 0.0f)
        {
            EXPECT_EQ (bounds.getCentre(), c.centre) << c.x << ", " << c.y;
        }
        EXPECT_NEAR (bounds.getWidth(), c.size, 1) << c.z;
        EXPECT_EQ (f.pad.getPointer().getKnob().getFrameIndex(), c.frame) << c.angle;
        // The pad shows values; it never writes them back.
        EXPECT_EQ (f.get (173), c.x);
        EXPECT_EQ (f.get (174), c.y);
    }

    // At twice the size the same place is twice as far out.
    f.pad.setSize (800, 800);
    // The place is recomputed here from the last case's values, 0.5 and 0.5, for the new size.
    f.pad.slowRefresh();
    EXPECT_EQ (f.pad.getPointer().getBoundsInParent().getCentre(), juce::Point<int> (400, 400));
}

// Each case starts from a fresh fixture, with the place at its default 0.5, 0.5. Distance and
// angle change by 1 per 80 pixels of vertical travel, counted from the value at the press.
TEST (MicPositioner, DragsWriteThePlaceDistanceOrAngleFromThePress)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys buttons;
        float z, angle;
        juce::Point<float> travel;
        int parameter;
        float expected;
    };
    // Distance grows downwards: 0.3 + 40 / 80 = 0.8, and 200 pixels stop at 1 or 0. Angle grows
    // upwards: 0.25 + 40 / 80 = 0.75. In the last case the right button takes precedence over
    // Ctrl, so the angle is written.
    const Case cases[] = {
        { "far to the lower right", left, 0.0f, 0.0f, { 2000.0f, 2000.0f }, 173, 0.8535534f },
        { "far to the lower right, Y", left, 0.0f, 0.0f, { 2000.0f, 2000.0f }, 174, 0.8535534f },
        { "Ctrl, 40 down", ctrlLeft, 0.3f, 0.0f, { 0.0f, 40.0f }, 175, 0.8f },
        { "Ctrl, 200 down", ctrlLeft, 0.3f, 0.0f, { 0.0f, 200.0f }, 175, 1.0f },
        { "Ctrl, 200 up", ctrlLeft, 0.3f, 0.0f, { 0.0f, -200.0f }, 175, 0.0f },
        { "right, 40 up", right, 0.0f, 0.25f, { 0.0f, -40.0f }, 176, 0.75f },
        { "Ctrl and both buttons, 40 down", ctrlLeft.withFlags (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.75f,
            { 0.0f, 40.0f }, 176, 0.25f },
    };
    for (const auto& c : cases)
    {
        PadFixture f;
        f.set (175, c.z);
        f.set (176, c.angle);
        f.pad.slowRefresh();
        const auto from = f.pointerCentre();
        FerroxGuiTest::Mouse::drag (f.pad, from, from + c.travel, c.buttons);
        EXPECT_NEAR (f.get (c.parameter), c.expected, 1e-6f) << c.what;
        // A drag may report several changes, but only one start and one end.
        EXPECT_GE (f.listener.changes, 1) << c.what;
        EXPECT_EQ (f.listener.starts, 1) << c.what;
        EXPECT_EQ (f.listener.ends, 1) << c.what;
        // A drag moves nothing by itself: the pointer follows at the refresh.
        EXPECT_EQ (f.pointerCentre(), from) << c.what;
    }
}

TEST (MicPositioner, PressesBesideThePointerOrWithTheMiddleButtonWriteNothing)
{
    PadFixture f;
    f.pad.slowRefresh();
    FerroxGuiTest::Mouse::drag (f.pad, { 10.0f, 10.0f }, { 300.0f, 300.0f }, left);
    EXPECT_EQ (f.get (173), 0.5f);
    EXPECT_EQ (f.listener.starts, 0);
    // The end is reported on release even though the press missed the pointer and no start was
    // sent.
    EXPECT_EQ (f.listener.ends, 1);

    const juce::ModifierKeys middle (juce::ModifierKeys::middleButtonModifier);
    FerroxGuiTest::Mouse::drag (f.pad, f.pointerCentre(), f.pointerCentre() + juce::Point<float> (0, 40), middle);
    // A middle press on the pointer does count as a start, but its 40 pixels of travel write
    // nothing.
    EXPECT_EQ (f.listener.starts, 1);
    EXPECT_EQ (f.listener.changes, 0);
    EXPECT_EQ (f.get (175), 0.0f);
}

TEST (MicPositioner, DoubleClickOnThePointerResetsAllFour)
{
    PadFixture f;
    // None of these is a default, so each reset shows. At 0.2 the pointer's centre is 96 pixels
    // left of the pad's, more than half its width of about 83.
    for (const auto& [index, value] : { std::pair { 173, 0.2f }, { 174, 0.7f }, { 175, 0.6f }, { 176, 0.9f } })
        f.set (index, value);
    f.pad.slowRefresh();
    FerroxGuiTest::Mouse::doubleClick (f.pad, left);
    // The pad's centre is not on the pointer, which sits at the upper left.
    EXPECT_EQ (f.get (173), 0.2f);

    // Calls the handler directly with a click count of 2 at the pointer's centre, so no presses
    // come before it.
    f.pad.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), f.pointerCentre(),
        left, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &f.pad, &f.pad, juce::Time::getCurrentTime(), f.pointerCentre(),
        juce::Time::getCurrentTime(), 2, false));
    EXPECT_EQ (f.get (173), 0.5f);
    EXPECT_EQ (f.get (174), 0.5f);
    EXPECT_EQ (f.get (175), 0.0f);
    EXPECT_EQ (f.get (176), 0.0f);
    // Four parameters are reset, but listeners hear of it once.
    EXPECT_EQ (f.listener.changes, 1);
}
// A press is one gesture on each parameter its drag writes, from the press,
// moved or not, to the release, and one undo step unless it moves nothing;
// a double-click is one step.
TEST (MicPositioner, APressIsOneGesturePerParameterAndOneUndoStep)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { }
        void parameterGestureChanged (int index, bool starting) override
        {
            // Appends in order of arrival, so "b173 b174 e173 e174 " also proves that both
            // gestures were open together.
            text += (starting ? "b" : "e") + std::to_string (index) + " ";
        }
        std::string text;
    };
    struct Case
    {
        const char* what;
        juce::ModifierKeys buttons;
        juce::Point<float> travel;
        const char* gestures;
        int clicks = 0; // instead of the drag
    };
    // The reset handles parameters one after another, closing each gesture before opening the
    // next, whereas a move holds 173 and 174 open side by side.
    const Case cases[] = {
        { "move", left, { 60.0f, 30.0f }, "b173 b174 e173 e174 " },
        { "distance", ctrlLeft, { 0.0f, 30.0f }, "b175 e175 " },
        { "angle", right, { 0.0f, -30.0f }, "b176 e176 " },
        // Its two presses, then the reset.
        { "double-click", left, {}, "b173 b174 e173 e174 b173 b174 e173 e174 b173 e173 b174 e174 b175 e175 b176 e176 ",
            2 },
        { "press without a move", right, {}, "b176 e176 ", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PadFixture f;
        FerroxGuiTest::DesktopWindow window (f.pad, 400, 400);
        for (const auto& [index, value] : { std::pair { 173, 0.3f }, { 174, 0.4f }, { 175, 0.2f }, { 176, 0.4f } })
            f.set (index, value);
        f.pad.slowRefresh();
        Gestures gestures;
        for (int index = 173; index <= 176; ++index)
            f.app->getParameters()[index]->addListener (&gestures);
        auto& history = f.app->getUndoRedoHandler();
        // Read after the starting values are set, so that only steps added by the mouse are
        // compared.
        const int steps = history.getNumSteps();

        const auto from = f.pointerCentre();
        for (int click = 0; click < c.clicks; ++click)
            FerroxGuiTest::Mouse::click (f.pad, c.buttons, from);
        if (c.clicks == 0)
            FerroxGuiTest::Mouse::drag (f.pad, from, from + c.travel, c.buttons);
        EXPECT_EQ (gestures.text, c.gestures);
        // Only the single click leaves the values alone: 0 clicks means a drag, and 2 mean a
        // reset.
        const bool moved = c.clicks != 1;
        EXPECT_EQ (history.getNumSteps(), steps + (moved ? 1 : 0));
        if (moved)
        {
            // One undo has to bring back all the starting values, including the four a
            // double-click resets. Without a move there is no step of its own to undo, and the
            // values must simply be unchanged.
            ASSERT_TRUE (history.undo());
        }
        EXPECT_EQ (f.get (173), 0.3f);
        EXPECT_EQ (f.get (174), 0.4f);
        EXPECT_EQ (f.get (175), 0.2f);
        EXPECT_EQ (f.get (176), 0.4f);
        // The recorder is destroyed before the fixture's application, so it has to be detached
        // first.
        for (int index = 173; index <= 176; ++index)
            f.app->getParameters()[index]->removeListener (&gestures);
    }
}
} // namespace
} // namespace CabinetViewTest
