/*
 * Checks how values and mouse gestures become pictures in the strip-based knobs, switches, faders
 * and buttons, and in the icon buttons and drawn meters. The strips are frame coded, so frameShown
 * can render a control, read one pixel and tell which frame was drawn, with -1 for none. The Mouse
 * helpers drive the controls without a real pointer; button clicks can arrive later, so those
 * tests pump the message loop before counting them. The last test takes the strip controls and the
 * fader through one sequence: press, leave the screen, return, release, press again.
 */
#include "tests/ui/controls/ControlsTestSupport.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/KnobListeningValueLabel.h"
#include "ui/controls/VectorMeters.h"

#include <gtest/gtest.h>

namespace Mouse = FerroxGuiTest::Mouse;
using ControlsTest::frameShown;
using Ferrox::String;
using FerroxGuiTest::makeFrameCodedStrip;
using Mapper = Ferrox::ParameterTextToValueMapper<double>;

namespace
{
// Acts as a parent. A JUCE component that doesn't handle the wheel passes it upwards, so a count
// of zero proves that the child kept it.
struct WheelCatcher : public juce::Component
{
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

// Lets a test check that each drag the slider starts is also ended: starts and ends must match
// whenever no button is held. The slider keeps a bare pointer to it, so it has to be removed
// before it goes out of scope.
struct DragCounter : public juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    void sliderDragStarted (juce::Slider*) override { ++starts; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }
    int changes = 0, starts = 0, ends = 0;
};

juce::Image solid (int w, int h, juce::Colour colour)
{
    // A software image keeps its pixels in ordinary memory, independent of the platform's native
    // image type.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace

TEST (FilmStripKnob, FrameOfEachValue)
{
    // Covers the ends, the reversed order and the rounding. 0.5 of 128 frames must give 64, where
    // cutting off 0.5 x 127 = 63.5 would give 63; 0.999 of 45 frames must already give the last,
    // 44. Reversed strips count from the other end, so 0.0 gives 110 of 111.
    const struct
    {
        int frames;
        bool reversed;
        double value;
        int frame;
    } cases[] = {
        { 111, false, 0.0, 0 },
        { 111, false, 1.0, 110 },
        { 111, false, 0.5, 55 },
        { 111, true, 0.0, 110 },
        { 111, true, 1.0, 0 },
        { 128, false, 0.5, 64 },
        { 99, false, 1.0, 98 },
        { 45, false, 0.999, 44 },
        { 3, false, 1.0 / 3.0, 1 },
    };
    for (const auto& c : cases)
    {
        // Takes the size of one frame, 20 x 16, as its first size.
        FilmStripKnob knob (makeFrameCodedStrip (c.frames, 20, 16), c.frames, c.reversed, "knob");
        EXPECT_EQ (knob.getWidth(), 20);
        EXPECT_EQ (knob.getHeight(), 16);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getFrameIndex(), c.frame) << c.frames << " at " << c.value;
        // The frame is drawn scaled to any size the owner gives.
        knob.setSize (60, 48);
        EXPECT_EQ (frameShown (knob), c.frame) << c.frames << " at " << c.value;
    }

    // Without an image the knob has no size and draws nothing. It is enlarged by hand because a
    // snapshot of 0 x 0 would have no pixel to read.
    FilmStripKnob empty (juce::Image(), 111, false, "empty");
    EXPECT_EQ (empty.getWidth(), 0);
    empty.setSize (10, 10);
    EXPECT_EQ (frameShown (empty), -1);
}

TEST (FilmStripMultiStateButton, StepsThroughBandCentres)
{
    FilmStripMultiStateButton button (makeFrameCodedStrip (3, 20, 20), 3, false, "switch");
    DragCounter counter;
    button.addListener (&counter);
    // Three states split 0 to 1 into bands a third wide, with centres at 1/6, 1/2 and 5/6. A click
    // moves to the next centre, and from 5/6 it wraps round to 1/6.
    button.setValue (1.0 / 6.0, juce::dontSendNotification);
    const double expected[] = { 0.5, 5.0 / 6.0, 1.0 / 6.0, 0.5 };
    for (const double next : expected)
    {
        Mouse::click (button);
        EXPECT_NEAR (button.getValue(), next, 1e-6);
        // Multiplying by 3 and cutting off gives the band: 0.5 gives 1, 5/6 gives 2 and 1/6 gives
        // 0.
        EXPECT_EQ (frameShown (button), static_cast<int> (next * 3.0));
    }
    EXPECT_EQ (counter.starts, counter.ends) << "every press the slider began is ended";
    // One change for each of the four clicks: a click must not notify twice, once for the press
    // and once for the step.
    EXPECT_EQ (counter.changes, 4);

    // Dragging changes nothing (the release is the click); nor does a click while disabled.
    Mouse::press (button, Mouse::left, { 10.0f, 10.0f });
    // Far enough to move an ordinary slider a long way, and well outside the 20 pixel button. The
    // value stays at 0.5 until the release, which still counts as the click and steps to 5/6.
    Mouse::dragTo (button, { 10.0f, -100.0f });
    Mouse::dragTo (button, { 10.0f, -200.0f });
    EXPECT_NEAR (button.getValue(), 0.5, 1e-6);
    Mouse::release (button, Mouse::left, { 10.0f, -200.0f });
    EXPECT_NEAR (button.getValue(), 5.0 / 6.0, 1e-6);
    button.setEnabled (false);
    Mouse::click (button);
    EXPECT_NEAR (button.getValue(), 5.0 / 6.0, 1e-6);
    button.setEnabled (true);

    // A right-click opens the menu instead of stepping.
    struct Listener : MidiLearnListener
    {
        void handleMidiLearnRequest (const MidiLearnRequest&) override { }
    } listener;
    button.configureMidiLearn (&listener, { 1, 0.0f, 1.0f, {}, false }, nullptr);
    // Asks for the decision alone, so no menu opens during the test.
    EXPECT_TRUE (button.shouldShowConfigurationMenu (Mouse::right));
    EXPECT_EQ (button.wheelFactors[0], 5.0f);
    EXPECT_EQ (button.wheelFactors[1], 2.5f);
    button.removeListener (&counter);
}

TEST (FilmStripToggleButton, FramesAndWheel)
{
    FilmStripToggleButton toggle (makeFrameCodedStrip (2, 30, 20), false, "toggle");
    EXPECT_EQ (toggle.getHeight(), 20);
    // Placed around the toggle to catch whatever wheel events it lets through, until the check at
    // the end of the wheel tests.
    WheelCatcher parent;
    parent.setSize (100, 100);
    parent.addAndMakeVisible (toggle);

    EXPECT_EQ (frameShown (toggle), 0);
    Mouse::click (toggle);
    FerroxGuiTest::runMessageLoop (10);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (frameShown (toggle), 1);

    // Travel accumulates across events; down switches off, up on.
    Mouse::wheel (toggle, 0.0f, -0.6f);
    EXPECT_TRUE (toggle.getToggleState());
    Mouse::wheel (toggle, 0.0f, -0.6f);
    EXPECT_FALSE (toggle.getToggleState());
    // The total starts again from zero after a switch. Sideways 0.5 makes it -0.5, up 0.6 brings
    // it to 0.1, and 0.9 more reaches 1.0 and switches on. Were the sideways travel added, 0.5 and
    // 0.6 would already make 1.1.
    Mouse::wheel (toggle, 0.5f, 0.0f);
    Mouse::wheel (toggle, 0.0f, 0.6f);
    EXPECT_FALSE (toggle.getToggleState()) << "the horizontal travel counts against the vertical";
    Mouse::wheel (toggle, 0.0f, 0.9f);
    EXPECT_TRUE (toggle.getToggleState());
    // Hiding discards partial travel.
    Mouse::wheel (toggle, 0.0f, -0.6f);
    toggle.setVisible (false);
    toggle.setVisible (true);
    EXPECT_EQ (toggle.getWheelAccumulator(), 0.0f);
    // Had the travel from before the hiding been kept, this would make 1.2 and switch it off.
    Mouse::wheel (toggle, 0.0f, -0.6f);
    EXPECT_TRUE (toggle.getToggleState());

    // A threshold of zero turns switching by wheel off altogether, so even a large movement
    // changes nothing. The events are still consumed, as the parent's count shows.
    toggle.setWheelToggleThreshold (0.0f);
    Mouse::wheel (toggle, 0.0f, -5.0f);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (parent.wheels, 0) << "the wheel never reaches the parent";

    // Following the press: the second frame only while held, whatever the state.
    FilmStripToggleButton footswitch (makeFrameCodedStrip (2, 30, 20), false, "footswitch");
    footswitch.showsPressedState = true;
    // Switched on, yet still on frame 0: with showsPressedState the toggle state no longer picks
    // the frame.
    footswitch.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (frameShown (footswitch), 0);
    footswitch.setState (juce::Button::buttonDown);
    EXPECT_EQ (frameShown (footswitch), 1);
    // Inverting swaps the two frames, so a button that is off shows frame 1.
    FilmStripToggleButton inverted (makeFrameCodedStrip (2, 30, 20), true, "inverted");
    EXPECT_EQ (frameShown (inverted), 1);
}

TEST (FilmStripKickButton, SecondFrameOnlyWhileHeld)
{
    for (const bool inverted : { false, true })
    {
        FilmStripKickButton kick (makeFrameCodedStrip (2, 30, 20), inverted, "kick");
        int clicks = 0;
        kick.onClick = [&clicks] { ++clicks; };
        EXPECT_EQ (frameShown (kick), inverted ? 1 : 0);
        kick.setState (juce::Button::buttonDown);
        EXPECT_EQ (frameShown (kick), inverted ? 0 : 1);
        kick.setState (juce::Button::buttonNormal);
        kick.triggerClick();
        FerroxGuiTest::runMessageLoop (10);
        EXPECT_EQ (clicks, 1);
        // A click leaves no state behind, unlike with the toggle button; the picture depends on
        // the press alone.
        EXPECT_FALSE (kick.getToggleState());
    }
    FilmStripKickButton none (juce::Image(), false, "none");
    EXPECT_EQ (none.getWidth(), 0);
}

TEST (IconButtons, IconsFitTheirShareOfTheButton)
{
    IconButton button (solid (40, 40, juce::Colours::red), 0.75f, "icon");
    // Background and outline are made transparent so that any pixel found in the picture comes
    // from the icon.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    EXPECT_EQ (button.getWidth(), 40);
    // 0.75 of 40 is 30, centred with (40 - 30) / 2 = 5 on each side. The pixels at 6 and 33 lie
    // inside 5 to 35, those at 3 and 36 outside.
    EXPECT_EQ (button.getIconArea(), juce::Rectangle<float> (5.0f, 5.0f, 30.0f, 30.0f));
    auto image = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (image.getPixelAt (6, 6), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (33, 33), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (36, 36).getAlpha(), 0);

    // A wide icon keeps its proportions inside the area.
    button.setIcon (solid (40, 20, juce::Colours::red), 0.75f);
    image = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);

    // A negative scale keeps the old one.
    button.setIcon (solid (40, 40, juce::Colours::blue), -1.0f);
    EXPECT_EQ (button.getIconScale(), 0.75f);
    button.setIconScale (-2.0f);
    EXPECT_EQ (button.getIconScale(), 0.75f);
    button.setIconScale (1.0f);
    EXPECT_EQ (button.getIconScale(), 1.0f);

    // A tinted icon is its shape in the tint; a badge is cut into it.
    button.tintIcon = true;
    button.tintColour = juce::Colours::white;
    button.showBadge = true;
    image = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (image.getPixelAt (10, 30), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (30, 10), juce::Colours::red) << "the badge";

    MultiIconButton multi (0.5f, "multi");
    // -1 stands for no icon. The first one added becomes the current one and sets the size; the
    // smaller second one does not shrink the button.
    EXPECT_EQ (multi.getCurrentIcon(), -1);
    multi.addIcon (solid (24, 24, juce::Colours::green));
    multi.addIcon (solid (12, 12, juce::Colours::blue));
    EXPECT_EQ (multi.getCurrentIcon(), 0);
    EXPECT_EQ (multi.getWidth(), 24);
    multi.setCurrentIcon (1);
    image = multi.createComponentSnapshot (multi.getLocalBounds(), false, 1.0f);
    // Half of 24 leaves a 12 x 12 area from 6 to 18, which contains the centre but not the corner
    // pixel.
    EXPECT_EQ (image.getPixelAt (12, 12), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

TEST (FilmStripIconButton, ClickTogglesAndShowsTheFrameOfItsState)
{
    FilmStripIconButton lock (makeFrameCodedStrip (2, 40, 40), 0.75f, false, "lock");
    EXPECT_EQ (lock.getHeight(), 40);
    int clicks = 0;
    bool stateSeen = false;
    lock.onClick = [&]
    {
        ++clicks;
        // Read inside the callback, because the state has to be flipped before onClick runs; a
        // handler that asks for it then gets the new one.
        stateSeen = lock.getToggleState();
    };
    EXPECT_EQ (frameShown (lock), 0);
    lock.triggerClick();
    FerroxGuiTest::runMessageLoop (10);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (stateSeen);
    EXPECT_EQ (frameShown (lock), 1);
    // Three quarters of 40 is 30, leaving a margin of 5 all round, so (3, 3) shows no frame.
    EXPECT_EQ (frameShown (lock, { 3, 3 }), -1) << "the frame keeps to the middle three quarters";
}

TEST (ImageSlider, ThumbStaysInsideAndCtrlRightEdits)
{
    // A strip with a single 20 x 10 frame is the thumb; 254 is the length of the track.
    ImageSlider fader (FerroxGuiTest::makeFrameCodedStrip (1, 20, 10), 254, juce::Slider::LinearVertical, "fader");
    EXPECT_EQ (fader.getWidth(), 20);
    EXPECT_EQ (fader.getHeight(), 254);
    const struct
    {
        double value;
        // The thumb can travel 254 - 10 = 244 and the top of the track is 1.0, so its top is (1 -
        // value) x 244: 122 for 0.5.
        int top;
    } cases[] = { { 1.0, 0 }, { 0.0, 244 }, { 0.5, 122 } };
    for (const auto& c : cases)
    {
        fader.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (fader.getThumbBounds(), juce::Rectangle<int> (0, c.top, 20, 10)) << c.value;
        EXPECT_EQ (frameShown (fader, { 10, c.top + 5 }), 0);
    }
    fader.setSize (40, 254);
    // The thumb follows the width in proportion: 20 to 40 wide makes it 10 to 20 high.
    EXPECT_EQ (fader.getThumbBounds().getHeight(), 20);

    KnobListeningValueLabel label (nullptr);
    fader.attachValueLabel (&label, Mapper (-12.0, 12.0, 0, 1, String ("dB")));
    // The fader still stands at 0.5, the middle of -12 to 12. Attaching fills the label at once,
    // without waiting for a change.
    EXPECT_EQ (label.getText(), "0.0 dB");
    Mouse::click (fader,
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier
            | juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (label.isBeingEdited());
    // True discards what is in the text editor, so closing it does not change the value.
    label.hideEditor (true);

    ImageSlider none (juce::Image(), 240, juce::Slider::LinearVertical, "none");
    EXPECT_TRUE (none.getThumbBounds().isEmpty());
}

TEST (VectorMeters, TunerQuantisesAndKnowsWhenInTune)
{
    VectorSimpleTunerMeterV2 meter (juce::Colours::grey, 400, "tuner");
    meter.setSize (880, 45);
    // 400 steps are 0.0025 apart. 0.5012 x 400 = 200.48 rounds to 200, which is 0.5; 0.5013 x 400
    // = 200.52 rounds to 201, which is 0.5025. Values outside 0 to 1 are clamped.
    const struct
    {
        float value;
        float shown;
    } quantised[] = { { 0.5012f, 0.5f }, { 0.5013f, 0.5025f }, { -1.0f, 0.0f }, { 2.0f, 1.0f } };
    for (const auto& q : quantised)
    {
        meter.setValue (q.value);
        EXPECT_FLOAT_EQ (meter.getDisplayedValue(), q.shown) << q.value;
    }
    // The band around 0.5 leaves out its ends: 0.45 and 0.55 are out of tune, while the nearest
    // steps inside, 0.4525 and 0.5475, are in tune.
    const struct
    {
        float value;
        bool inTune;
    } tuned[]
        = { { 0.4525f, true }, { 0.5475f, true }, { 0.45f, false }, { 0.55f, false }, { 0.5f, true }, { 0.4f, false } };
    for (const auto& t : tuned)
    {
        meter.setValue (t.value);
        EXPECT_EQ (meter.isInTune(), t.inTune) << t.value;
    }
    meter.setValue (0.0f);
    EXPECT_FLOAT_EQ (meter.getBallArea().getCentreX(), 22.0f) << "pinned at the left end";

    VectorSimpleTunerMeterV2 mini (juce::Colours::grey, 100, "mini");
    mini.setSize (57, 12);
    // With 100 steps these are the nearest inside 0.45 and 0.55, so the coarser meter has to
    // accept them too.
    for (const float v : { 0.46f, 0.54f })
    {
        mini.setValue (v);
        EXPECT_TRUE (mini.isInTune()) << v;
    }
}

TEST (VectorMeters, VerticalMeterRepaintsTheChangedBand)
{
    VectorVerticalMeter meter (juce::Colours::grey, juce::Colours::black, 48, "meter");
    // The black background covers everything, so nothing behind the meter needs painting. The
    // translucent background at the end of the test must not claim this.
    EXPECT_TRUE (meter.isOpaque());
    meter.setSize (8, 100);
    // On 100 pixels, 0.5 is at row 50 and 0.25 at row 75. The area is the band between them plus
    // one row, 26 high, so the edge of the old bar is repainted as well.
    EXPECT_EQ (meter.getRepaintArea (0.25, 0.5), juce::Rectangle<int> (0, 50, 8, 26));
    // Shown in steps of 1/48: 0.01 x 48 = 0.48 rounds to 0, and 0.0105 x 48 = 0.504 rounds to 1.
    meter.setValue (0.01f);
    EXPECT_EQ (meter.getDisplayedValue(), 0.0);
    meter.setValue (0.0105f);
    EXPECT_DOUBLE_EQ (meter.getDisplayedValue(), 1.0 / 48.0);
    meter.setValue (3.0f);
    EXPECT_EQ (meter.getDisplayedValue(), 1.0);
    auto image = meter.createComponentSnapshot (meter.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (image.getPixelAt (4, 1), juce::Colours::grey);
    meter.setValue (0.5f);
    image = meter.createComponentSnapshot (meter.getLocalBounds(), false, 1.0f);
    // The bar grows from the bottom: at one half, row 25 shows the background and row 75 the bar.
    // The value was 1.0 before, so the upper half must have been cleared.
    EXPECT_EQ (image.getPixelAt (4, 25), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (4, 75), juce::Colours::grey);

    VectorVerticalMeter seeThrough (juce::Colours::grey, juce::Colours::grey.withAlpha (0.2f), 48, "meter");
    EXPECT_FALSE (seeThrough.isOpaque());
}

// A press held while the control leaves the screen (its window closed under
// the pointer) ends there: the drag it began is over, its value label
// hidden, the button up again. Shown again, the control takes nothing more
// of that press: the drags and the release the pointer still sends of it
// change nothing; a new press acts as ever. (Off the desktop, the mouse
// calls the handlers straight, as the pointer's source still does for that
// press.)
TEST (FilmStripControls, APressCutShortOffTheScreenActsNoMore)
{
    // The controls are created once, outside the loop, and outlive each round's holder. They are
    // never put on the desktop.
    FilmStripKnob knob (makeFrameCodedStrip (111, 40, 40), 111, false, "knob");
    FilmStripMultiStateButton threeWay (makeFrameCodedStrip (3, 40, 40), 3, false, "switch");
    ImageSlider fader (makeFrameCodedStrip (1, 40, 10), 120, juce::Slider::LinearVertical, "fader");
    FilmStripToggleButton toggle (makeFrameCodedStrip (2, 40, 40), false, "toggle");
    FilmStripKickButton kick (makeFrameCodedStrip (2, 40, 40), false, "kick");
    KnobListeningValueLabel label (nullptr);
    knob.attachValueLabel (&label, Mapper (0.0, 10.0, 0, 1, String ("")));
    struct Case
    {
        juce::Component* control;
        juce::Slider* slider; // null: a button
        KnobListeningValueLabel* valueLabel;
    };
    const Case cases[] = {
        { &knob, &knob, &label },
        { &threeWay, &threeWay, nullptr },
        { &fader, &fader, nullptr },
        { &toggle, nullptr, nullptr },
        { &kick, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control->getName());
        juce::Component holder;
        holder.setSize (200, 200);
        holder.addAndMakeVisible (*c.control);
        if (c.valueLabel != nullptr)
            holder.addChildComponent (*c.valueLabel);
        // Fresh for each round, so the counts belong to one control; it is taken off the slider
        // again at the end of the round.
        DragCounter drags;
        int clicks = 0;
        auto* button = dynamic_cast<juce::Button*> (c.control);
        if (c.slider != nullptr)
            c.slider->addListener (&drags);
        else
            button->onClick = [&clicks] { ++clicks; };
        // One number for both kinds, a slider's value or a button's click count, so the checks
        // below needn't tell them apart.
        const auto state = [&] { return c.slider != nullptr ? c.slider->getValue() : static_cast<double> (clicks); };
        const auto centre = c.control->getLocalBounds().getCentre().toFloat();

        // A button is pressed and held; a slider is dragged too. (Off the
        // desktop, a button held under a moving pointer comes up.)
        Mouse::press (*c.control, Mouse::left, centre);
        if (button == nullptr)
            Mouse::dragTo (*c.control, centre.translated (0.0f, -20.0f));
        if (c.valueLabel != nullptr)
        {
            EXPECT_TRUE (c.valueLabel->isVisible());
        }
        // Losing its parent is what takes the control off the screen while the button is still
        // held. No release has been sent at this point.
        holder.removeChildComponent (c.control);
        // A control that never began a drag passes with 0 and 0; one that did has to have ended it
        // by now.
        EXPECT_EQ (drags.ends, drags.starts);
        if (c.valueLabel != nullptr)
        {
            EXPECT_FALSE (c.valueLabel->isVisible());
        }
        if (button != nullptr)
        {
            EXPECT_FALSE (button->isDown());
        }

        holder.addAndMakeVisible (*c.control);
        // Taken after the return rather than before the press: what the drag changed before it was
        // cut short may stay, but nothing may be added to it.
        const double held = state();
        const int starts = drags.starts;
        if (button == nullptr)
        {
            // Goes far down and comes back, so both a long jump and a return to the starting point
            // are covered.
            Mouse::dragTo (*c.control, centre.translated (0.0f, 150.0f));
            Mouse::dragTo (*c.control, centre);
        }
        Mouse::release (*c.control, Mouse::left, centre);
        // Gives a click that was wrongly posted by the release time to arrive, so that it shows up
        // in the comparison.
        FerroxGuiTest::runMessageLoop (10);
        EXPECT_EQ (state(), held);
        EXPECT_EQ (drags.starts, starts);
        if (c.valueLabel != nullptr)
        {
            EXPECT_FALSE (c.valueLabel->isVisible());
        }

        if (button != nullptr)
            Mouse::click (*c.control);
        else
            Mouse::drag (*c.control, centre, centre.translated (0.0f, -10.0f));
        FerroxGuiTest::runMessageLoop (10);
        EXPECT_NE (state(), held) << "a new press acts";
        EXPECT_EQ (drags.ends, drags.starts);
        if (c.slider != nullptr)
            c.slider->removeListener (&drags);
        // Taken out before the holder is destroyed, so that the next round starts with no control
        // left over.
        holder.removeChildComponent (c.control);
        if (c.valueLabel != nullptr)
            holder.removeChildComponent (c.valueLabel);
    }
}
