#pragma once

#include "ui/controls/ConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Controls drawn from film strips: one tall image holding every position as
    a frame of equal height, frame 0 at the top. Each paint draws the frame
    of the current value or state straight from the strip, scaled to the
    control's size at medium quality; nothing is copied or cached. */

/** A rotary knob (vertical drag) showing the frame of its value. */
class FilmStripKnob : public SliderMidiAware
{
public:
    FilmStripKnob (const juce::Image& filmStrip, int frameCount, bool reversed, const juce::String& name);
    ~FilmStripKnob() override;

    /** The frame of a value: n x proportion truncated, n - 1 at the top,
        counted from the other end when reversed. */
    int getFrameIndex() const;
    int getFrameCount() const noexcept { return frameCount; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

    void paint (juce::Graphics&) override;
    void resized() override { }

    /** Positions the frame choice snaps to; 0 draws continuously. */
    int stepCount = 0;
    float imageScaleX = 1.0f;
    float imageScaleY = 1.0f;
    /** The part of the strip drawn last. */
    juce::Rectangle<int> frameArea;

protected:
    juce::Image filmStrip;
    int frameCount;
    int frameWidth;
    int frameHeight;
    bool reversed;
};

/** A switch of n positions on a knob's strip: each click steps to the next
    position (after the last, the first), setting the centre of its band. */
class FilmStripMultiStateButton : public FilmStripKnob
{
public:
    FilmStripMultiStateButton (const juce::Image& filmStrip, int stateCount, bool reversed, const juce::String& name);
    ~FilmStripMultiStateButton() override;

    void mouseDrag (const juce::MouseEvent&) override { }
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override { }
};

/** A toggle button with a two-frame strip (off, then on), toggled by clicks
    and by accumulated wheel travel. */
class FilmStripToggleButton : public juce::ToggleButton, public MidiConfigurableControl
{
public:
    FilmStripToggleButton (const juce::Image& filmStrip, bool inverted, const juce::String& name);
    ~FilmStripToggleButton() override;

    /** The wheel travel that acts; 0 switches the wheel off. */
    void setWheelToggleThreshold (float threshold) noexcept { wheelToggleThreshold = threshold; }
    float getWheelToggleThreshold() const noexcept { return wheelToggleThreshold; }
    float getWheelAccumulator() const noexcept { return wheelAccumulator; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** Off the screen while held: up again, without a click. */
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The frame follows the mouse press instead of the toggle state. */
    bool showsPressedState = false;
    float imageScaleX = 1.0f;
    float imageScaleY = 1.0f;
    /** The horizontal travel counts against the vertical one. */
    bool reverseWheelX = true;
    bool reverseWheelY = false;
    /** Reaching the threshold clicks the button instead of setting its state. */
    bool wheelClicks = false;
    /** Background behind the frame: normal, and under the mouse. */
    juce::Colour backgroundColours[2] = { juce::Colours::transparentBlack, juce::Colours::transparentBlack };
    float cornerSize = 0.0f;

private:
    juce::Image filmStrip;
    int frameWidth;
    int frameHeight;
    bool inverted;
    float wheelToggleThreshold = 1.0f;
    float wheelAccumulator = 0.0f;
};

/** A momentary button with a two-frame strip (up, then held). */
class FilmStripKickButton : public juce::Button, public MidiConfigurableControl
{
public:
    FilmStripKickButton (const juce::Image& filmStrip, bool inverted, const juce::String& name);
    ~FilmStripKickButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Off the screen while held: up again, without a click. */
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image filmStrip;
    int frameWidth;
    int frameHeight;
    bool inverted;
};

/** A toggling text button that draws one frame of a two-frame strip as an
    icon over the look-and-feel's button. */
class FilmStripIconButton : public juce::TextButton, public MidiConfigurableControl
{
public:
    FilmStripIconButton (const juce::Image& filmStrip, float iconScale, bool inverted, const juce::String& name);
    ~FilmStripIconButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Image filmStrip;
    float iconScale;
    bool inverted;
};

/** A linear fader drawn as a thumb picture at the position of its value; the
    track belongs to the panel's background. */
class ImageSlider : public juce::Slider, public MidiConfigurableControl
{
public:
    ImageSlider (const juce::Image& thumb, int trackLength, juce::Slider::SliderStyle style, const juce::String& name);
    ~ImageSlider() override;

    /** As SliderMidiAware::attachValueLabel. */
    void attachValueLabel (KnobListeningValueLabel* label, const Ferrox::GenericParameter<double>& mapper);
    KnobListeningValueLabel* getValueLabel() const noexcept { return valueLabel; }

    /** Where the thumb is drawn for the current value and size. */
    juce::Rectangle<int> getThumbBounds() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** Off the screen while held: the drag ends as at a release. */
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

private:
    juce::Image thumbImage;
    int trackLength;
    KnobListeningValueLabel* valueLabel = nullptr;
};
