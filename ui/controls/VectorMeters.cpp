/*
 * Paints two meters, a horizontal tuner ball and a vertical level bar, from values rounded to a
 * fixed number of steps. Setting a value rounds it, compares it with the one shown and requests a
 * repaint only on a difference; painting then reads the stored value. The ball's place and the
 * band to repaint are computed from the current size at each call, so nothing needs updating after
 * a resize.
 */
#include "ui/controls/VectorMeters.h"

#include <cmath>

VectorSimpleTunerMeterV2::VectorSimpleTunerMeterV2 (const juce::Colour& ball, int stepCount, const juce::String& name)
    : juce::Component (name)
    , ballColour (ball)
    , range (0.0f, 1.0f, 1.0f / static_cast<float> (juce::jmax (1, stepCount)))
{
    setOpaque (false);
}

VectorSimpleTunerMeterV2::~VectorSimpleTunerMeterV2() = default;

void VectorSimpleTunerMeterV2::setValue (float value)
{
    // Snapping also clamps to 0..1: with 10 steps, 0.44 becomes 0.4 and 1.3 becomes 1.
    const float q = range.snapToLegalValue (value);
    if (q != displayedValue || std::isnan (q) || std::isnan (displayedValue))
    {
        displayedValue = q;
        repaint();
    }
}

// The centre is held half a height away from both ends so that the ball stays inside. In a 200 x
// 20 bar the ball is 19 wide; value 0 moves its centre to 10 (left edge 0.5), value 1 to 190
// (right edge 199.5).
juce::Rectangle<float> VectorSimpleTunerMeterV2::getBallArea() const
{
    const int w = getWidth();
    const int h = getHeight();
    const float d = 0.95f * static_cast<float> (h);
    const float y0 = 0.5f * static_cast<float> (h) - 0.5f * d;
    float c = static_cast<float> (w) * displayedValue;
    c = juce::jmin (c, static_cast<float> (w - h / 2));
    c = juce::jmax (c, static_cast<float> (h / 2));
    return { c - 0.5f * d, y0, d, d };
}

// The ball must overlap the target and the value lie strictly between 0.45 and 0.55. In a 1000 x
// 20 bar, 0.54 puts the ball's left edge at 530.5, beyond the target's right edge at 509.5, so it
// is not in tune.
bool VectorSimpleTunerMeterV2::isInTune() const
{
    const float d = 0.95f * static_cast<float> (getHeight());
    const float x0 = 0.5f * static_cast<float> (getWidth()) - 0.5f * d;
    const float x = getBallArea().getX();
    const double q = static_cast<double> (displayedValue);
    return d > 0.0f && x < x0 + d && x0 < x + d && 0.45 < q && q < 0.55;
}

void VectorSimpleTunerMeterV2::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h), static_cast<float> (h));
    g.setColour (outlineColour);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h)), 1.0f);

    const float d = 0.95f * static_cast<float> (h);
    const juce::Rectangle<float> target (
        0.5f * static_cast<float> (w) - 0.5f * d, 0.5f * static_cast<float> (h) - 0.5f * d, d, d);
    g.setColour (isInTune() ? inTuneColour : ballColour);
    g.fillEllipse (getBallArea());
    // The target ring comes last, so the ball does not hide it.
    g.setColour (juce::Colours::white);
    g.drawEllipse (target, 1.0f);
}

//==============================================================================
VectorVerticalMeter::VectorVerticalMeter (
    const juce::Colour& fill, const juce::Colour& background, int stepCount, const juce::String& name)
    : juce::Component (name)
    , fillColour (fill)
    , backgroundColour (background)
    , range (0.0, 1.0, 1.0 / static_cast<double> (juce::jmax (1, stepCount)))
{
    // JUCE paints nothing behind an opaque component, so both colours must cover fully.
    setOpaque (fill.isOpaque() && background.isOpaque());
}

VectorVerticalMeter::~VectorVerticalMeter() = default;

// The band has half a pixel of margin on each side before rounding. At a height of 100, going from
// 0.25 to 0.5 gives 49.5 to 75.5, rounded half to even to 50 and 76: y 50, height 26.
juce::Rectangle<int> VectorVerticalMeter::getRepaintArea (double oldLevel, double newLevel) const
{
    const double h = static_cast<double> (getHeight());
    const double w = static_cast<double> (getWidth());
    double top = (1.0 - juce::jmax (oldLevel, newLevel)) * h - 0.5;
    if (fillsFromTop)
        top = juce::jmin (oldLevel, newLevel) * h - 0.5;
    const double bottom = top + juce::jmax (std::abs (newLevel - oldLevel) * h + 1.0, 0.0);
    const auto roundEven = [] (double v) { return static_cast<int> (std::nearbyint (v)); };
    const int y = roundEven (top);
    return { 0, y, roundEven (juce::jmax (w, 0.0)), roundEven (bottom) - y };
}

void VectorVerticalMeter::setValue (float level)
{
    // Stored before the early return, so it follows changes too small to move the bar.
    lastValue = static_cast<double> (level);
    const double q = range.snapToLegalValue (static_cast<double> (level));
    const double old = displayedValue;
    if (q == old)
        return;
    const auto area = getRepaintArea (old, q);
    displayedValue = q;
    repaint (area);
}

void VectorVerticalMeter::paint (juce::Graphics& g)
{
    const double level = displayedValue;
    if (level == 0.0)
    {
        g.fillAll (backgroundColour);
        return;
    }
    if (level == 1.0)
    {
        g.fillAll (fillColour);
        return;
    }
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const float filled = static_cast<float> (level) * h;
    // At 0.25 and a height of 100 the background takes the upper 75 and the fill the lower 25.
    const float empty = static_cast<float> (1.0 - level) * h;
    if (fillsFromTop)
    {
        g.setColour (fillColour);
        g.fillRect (0.0f, 0.0f, w, filled);
        g.setColour (backgroundColour);
        g.fillRect (0.0f, filled, w, empty);
        return;
    }
    g.setColour (backgroundColour);
    g.fillRect (0.0f, 0.0f, w, empty);
    g.setColour (fillColour);
    g.fillRect (0.0f, empty, w, filled);
}
