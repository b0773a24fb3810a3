/*
 * Draws knobs, buttons and sliders from images instead of vector shapes. A strip holds equal
 * frames stacked from top to bottom; painting picks one from the value, the toggle state or the
 * held mouse button and stretches it over the component, while ImageSlider moves one whole thumb
 * image along its track. For controls that track presses, a mouse down takes the press, drags
 * count only while it is held, and the release gives it back before the menu or the JUCE base
 * class reacts. Hiding or reparenting such a button or slider in mid-press goes through
 * letGoOfPressOffScreen.
 */
#include "ui/controls/FilmStripControls.h"

#include "ui/controls/KnobListeningValueLabel.h"

#include <cmath>

namespace
{
/** Draws the source area of the strip stretched onto the target. */
void drawFrame (juce::Graphics& g, const juce::Image& strip, juce::Rectangle<int> source, juce::Rectangle<float> target)
{
    // An empty source would divide by zero in the scale below. It occurs when a strip has fewer
    // pixel rows than frames, as the integer frame height is then 0.
    if (!strip.isValid() || source.isEmpty() || target.isEmpty())
        return;
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // Scaling comes before the translation, so the target's position is not scaled too. A 64 x 64
    // frame for a 32 x 48 target at (10, 5) is scaled by 0.5 and 0.75, then moved by 10 and 5.
    g.drawImageTransformed (strip.getClippedImage (source),
        juce::AffineTransform::scale (target.getWidth() / static_cast<float> (source.getWidth()),
            target.getHeight() / static_cast<float> (source.getHeight()))
            .translated (target.getX(), target.getY()),
        false);
}

// Scales about the centre: 100 x 40 at the origin with both factors 0.5 gives 50 x 20 at (25, 10).
juce::Rectangle<float> scaledCentre (juce::Rectangle<int> bounds, float scaleX, float scaleY)
{
    const auto b = bounds.toFloat();
    return b.withSizeKeepingCentre (b.getWidth() * scaleX, b.getHeight() * scaleY);
}

// Frame height of a two-frame strip. An odd last row is dropped: 65 rows give 32.
int halfHeight (const juce::Image& image)
{
    return image.isValid() ? image.getHeight() / 2 : 0;
}
} // namespace

//==============================================================================
FilmStripKnob::FilmStripKnob (const juce::Image& strip, int frames, bool isReversed, const juce::String& name)
    : SliderMidiAware (juce::Slider::RotaryVerticalDrag, name)
    , filmStrip (strip)
    , frameCount (juce::jmax (1, frames))
    , frameWidth (strip.isValid() ? strip.getWidth() : 0)
    , frameHeight (strip.isValid() ? strip.getHeight() / juce::jmax (1, frames) : 0)
    , reversed (isReversed)
{
    // Starts on the top frame; paint moves the area before each drawing. A 64 x 6400 strip of 100
    // frames gives a 64 x 64 knob, and rows left over by the integer division are never shown.
    frameArea = { 0, 0, frameWidth, frameHeight };
    setSize (frameWidth, frameHeight);
}

FilmStripKnob::~FilmStripKnob() = default;

// Maps the value linearly to a frame, without the slider's skew. With 100 frames and a range of 0
// to 1, 0.5 gives frame 50, or 49 when reversed.
int FilmStripKnob::getFrameIndex() const
{
    // A range of zero length shows the first position instead of dividing by zero.
    const double range = getMaximum() - getMinimum();
    double p = range != 0.0 ? (getValue() - getMinimum()) / range : 0.0;
    // Snaps the picture, not the value, to evenly spaced steps. With 5 steps, 0.3 becomes round
    // (1.2) / 4 = 0.25. A single step is left out because it would divide by zero.
    if (stepCount > 1)
        p = std::round (p * (stepCount - 1)) / (stepCount - 1);
    int k = static_cast<int> (static_cast<double> (frameCount) * p);
    // The maximum value gives k == frameCount, one past the last frame.
    if (k >= frameCount)
        k = frameCount - 1;
    if (k < 0)
        k = 0;
    // Mirrored after the clamping, so the result stays within the strip.
    return reversed ? frameCount - 1 - k : k;
}

void FilmStripKnob::paint (juce::Graphics& g)
{
    frameArea = { 0, getFrameIndex() * frameHeight, frameWidth, frameHeight };
    drawFrame (g, filmStrip, frameArea, scaledCentre (getLocalBounds(), imageScaleX, imageScaleY));
}

//==============================================================================
FilmStripMultiStateButton::FilmStripMultiStateButton (
    const juce::Image& strip, int stateCount, bool isReversed, const juce::String& name)
    : FilmStripKnob (strip, stateCount, isReversed, name)
{
    wheelFactors[0] = 5.0f;
    wheelFactors[1] = 2.5f;
}

FilmStripMultiStateButton::~FilmStripMultiStateButton() = default;

void FilmStripMultiStateButton::mouseUp (const juce::MouseEvent& e)
{
    // Without a held press the release is ignored, and a release that opens the menu does not
    // advance the state.
    if (!releasePress() || openConfigurationMenuOnRelease (e))
        return;
    if (isEnabled())
    {
        // Treats the value as 0 to 1, cut into n equal bands, and goes to the next band, wrapping
        // after the last. With n = 4, 0.3 lies in band 1, so the next is 2; from band 3 it returns
        // to 0.
        const int n = frameCount;
        int k = static_cast<int> (static_cast<double> (n) * getValue());
        if (k >= n)
            k = n - 1;
        const int next = k >= n - 1 ? 0 : k + 1;
        const float step = 1.0f / static_cast<float> (n);
        // Aims at the middle of the band, 2 * 0.25 + 0.125 = 0.625 in that example, so rounding
        // cannot tip the value into a neighbouring band. The synchronous notification reaches
        // listeners before the drag ends below.
        setValue (static_cast<float> (next) * step + 0.5f * step, juce::sendNotificationSync);
    }
    // Ends the press the slider began, so every drag start has its end.
    juce::Slider::mouseUp (e);
}

//==============================================================================
FilmStripToggleButton::FilmStripToggleButton (const juce::Image& strip, bool isInverted, const juce::String& name)
    : juce::ToggleButton (name)
    , filmStrip (strip)
    , frameWidth (strip.isValid() ? strip.getWidth() : 0)
    , frameHeight (halfHeight (strip))
    , inverted (isInverted)
{
    setSize (frameWidth, frameHeight);
}

FilmStripToggleButton::~FilmStripToggleButton() = default;

void FilmStripToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // Taken for menu clicks as well, since mouseUp opens the menu only if releasePress succeeds.
    takePress();
    if (!isConfigurationMenuEvent (e))
        juce::ToggleButton::mouseDown (e);
}

void FilmStripToggleButton::mouseDrag (const juce::MouseEvent& e)
{
    if (isPressHeld() && !isConfigurationMenuEvent (e))
        juce::ToggleButton::mouseDrag (e);
}

void FilmStripToggleButton::mouseUp (const juce::MouseEvent& e)
{
    // releasePress must stay first: it ends the press even when the menu then opens and the base
    // class never sees the release.
    if (releasePress() && !openConfigurationMenuOnRelease (e))
        juce::ToggleButton::mouseUp (e);
}

void FilmStripToggleButton::parentHierarchyChanged()
{
    juce::ToggleButton::parentHierarchyChanged();
    letGoOfPressOffScreen (*this);
}

void FilmStripToggleButton::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Both axes add up, so small trackpad movements count together and opposite ones cancel out.
    // With a threshold of 0.5, three moves of 0.2 act on the third. A threshold of 0 turns wheel
    // toggling off.
    wheelAccumulator += (reverseWheelY ? -wheel.deltaY : wheel.deltaY) + (reverseWheelX ? -wheel.deltaX : wheel.deltaX);
    if (wheelToggleThreshold != 0.0f && std::abs (wheelAccumulator) >= wheelToggleThreshold)
    {
        // triggerClick posts the click for later, so the accumulator is already cleared when it is
        // handled.
        if (wheelClicks)
            triggerClick();
        else
            setToggleState (wheelAccumulator >= 1.0f, juce::sendNotification);
        wheelAccumulator = 0.0f;
    }
    // The wheel never reaches the parent.
}

void FilmStripToggleButton::visibilityChanged()
{
    juce::ToggleButton::visibilityChanged();
    // Drops a partial wheel turn, so it cannot count towards a toggle once the button is shown
    // again.
    wheelAccumulator = 0.0f;
    letGoOfPressOffScreen (*this);
}

void FilmStripToggleButton::paintButton (
    juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Filled before the strip is checked, so a button without an image still shows its background
    // and hover colour.
    const auto background = backgroundColours[shouldDrawButtonAsHighlighted ? 1 : 0];
    if (!background.isTransparent())
    {
        g.setColour (background);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    }
    if (filmStrip.isNull())
        return;
    // Comparing with inverted swaps the two frames: a button that is on shows the lower frame
    // normally and the upper one when inverted.
    const bool on = showsPressedState ? shouldDrawButtonAsDown != inverted : getToggleState() != inverted;
    drawFrame (g, filmStrip, { 0, on ? frameHeight : 0, frameWidth, frameHeight },
        scaledCentre (getLocalBounds(), imageScaleX, imageScaleY));
}

//==============================================================================
FilmStripKickButton::FilmStripKickButton (const juce::Image& strip, bool isInverted, const juce::String& name)
    : juce::Button (name)
    , filmStrip (strip)
    , frameWidth (strip.isValid() ? strip.getWidth() : 0)
    , frameHeight (halfHeight (strip))
    , inverted (isInverted)
{
    setSize (frameWidth, frameHeight);
}

FilmStripKickButton::~FilmStripKickButton() = default;

void FilmStripKickButton::mouseDown (const juce::MouseEvent& e)
{
    takePress();
    if (!isConfigurationMenuEvent (e))
        juce::Button::mouseDown (e);
}

void FilmStripKickButton::mouseDrag (const juce::MouseEvent& e)
{
    if (isPressHeld() && !isConfigurationMenuEvent (e))
        juce::Button::mouseDrag (e);
}

void FilmStripKickButton::mouseUp (const juce::MouseEvent& e)
{
    if (releasePress() && !openConfigurationMenuOnRelease (e))
        juce::Button::mouseUp (e);
}

void FilmStripKickButton::parentHierarchyChanged()
{
    juce::Button::parentHierarchyChanged();
    letGoOfPressOffScreen (*this);
}

void FilmStripKickButton::visibilityChanged()
{
    juce::Button::visibilityChanged();
    letGoOfPressOffScreen (*this);
}

// Follows only the held mouse button, not the toggle state, and fills the whole bounds without
// scale factors.
void FilmStripKickButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (!filmStrip.isValid())
        return;
    const bool held = shouldDrawButtonAsDown != inverted;
    drawFrame (g, filmStrip, { 0, held ? frameHeight : 0, frameWidth, frameHeight }, getLocalBounds().toFloat());
}

//==============================================================================
FilmStripIconButton::FilmStripIconButton (
    const juce::Image& strip, float scale, bool isInverted, const juce::String& name)
    : juce::TextButton (name), filmStrip (strip), iconScale (scale), inverted (isInverted)
{
    // A TextButton does not toggle by itself; without this, clicks would never change the frame
    // chosen in paint.
    setClickingTogglesState (true);
    setSize (strip.isValid() ? strip.getWidth() : 0, halfHeight (strip));
}

FilmStripIconButton::~FilmStripIconButton() = default;

void FilmStripIconButton::mouseDown (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDown (e);
}

void FilmStripIconButton::mouseDrag (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDrag (e);
}

void FilmStripIconButton::mouseUp (const juce::MouseEvent& e)
{
    if (!openConfigurationMenuOnRelease (e))
        juce::TextButton::mouseUp (e);
}

void FilmStripIconButton::paint (juce::Graphics& g)
{
    // Runs paintButton first, so the text button's background and text lie beneath the icon.
    juce::Button::paint (g);
    if (filmStrip.isNull())
        return;
    const int half = filmStrip.getHeight() / 2;
    const bool on = getToggleState() != inverted;
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    // Centres the scaled area: a width of 40 at scale 0.5 gives x = 20 - 10 = 10 and a width of
    // 20.
    const juce::Rectangle<float> target (
        w / 2.0f - iconScale * w / 2.0f, h / 2.0f - iconScale * h / 2.0f, iconScale * w, iconScale * h);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // Unlike drawFrame, this keeps the frame's proportions: a 16 x 16 frame in a 20 x 10 area is
    // drawn 10 x 10.
    g.drawImage (filmStrip.getClippedImage ({ 0, on ? half : 0, filmStrip.getWidth(), half }), target,
        juce::RectanglePlacement::centred, false);
}

//==============================================================================
ImageSlider::ImageSlider (
    const juce::Image& thumb, int length, juce::Slider::SliderStyle style, const juce::String& name)
    : juce::Slider (name), thumbImage (thumb), trackLength (length)
{
    setSliderStyle (style);
    setSliderSnapsToMousePosition (false);
    const int tw = thumb.isValid() ? thumb.getWidth() : 0;
    const int th = thumb.isValid() ? thumb.getHeight() : 0;
    // The length runs along the track and the thumb gives the other side: a 20 x 30 thumb with
    // length 200 makes 200 x 30 or 20 x 200. Styles other than LinearHorizontal are laid out
    // vertically.
    if (style == juce::Slider::LinearHorizontal)
        setSize (trackLength, th);
    else
        setSize (tw, trackLength);
    setRange (0.0, 1.0, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
    setPopupMenuEnabled (false);
}

ImageSlider::~ImageSlider() = default;

void ImageSlider::attachValueLabel (KnobListeningValueLabel* label, const Ferrox::GenericParameter<double>& mapper)
{
    if (label == nullptr)
        return;
    valueLabel = label;
    label->attachTo (*this, mapper);
}

// Fits the thumb across the track in its own proportions and places it by the value; paint draws
// it there.
juce::Rectangle<int> ImageSlider::getThumbBounds() const
{
    if (!thumbImage.isValid())
        return {};
    const int w = getWidth();
    const int h = getHeight();
    const float tw = static_cast<float> (thumbImage.getWidth());
    const float th = static_cast<float> (thumbImage.getHeight());
    // Takes the slider's skew into account. The cast is needed because JUCE declares this method
    // non-const.
    const double p = const_cast<ImageSlider*> (this)->valueToProportionOfLength (getValue());
    if (getSliderStyle() != juce::Slider::LinearHorizontal)
    {
        // y grows downwards, so 1 - p puts the maximum at the top. A 40 x 30 thumb in a 20 x 200
        // slider becomes 15 high; at p = 0.25, y = 0.75 * 185 = 138, truncated.
        const int sh = static_cast<int> (static_cast<float> (w) / tw * th);
        int y = static_cast<int> ((1.0 - p) * static_cast<double> (h - sh));
        if (y < 0)
            y = 0;
        else if (y + sh > h)
            y = h - sh;
        return { 0, y, w, sh };
    }
    const int sw = static_cast<int> (static_cast<float> (h) / th * tw);
    int x = static_cast<int> (p * static_cast<double> (w - sw));
    if (x < 0)
        x = 0;
    else if (x + sw > w)
        x = w - sw;
    return { x, 0, sw, h };
}

void ImageSlider::paint (juce::Graphics& g)
{
    if (!thumbImage.isValid())
        return;
    drawFrame (g, thumbImage, thumbImage.getBounds(), getThumbBounds().toFloat());
}

void ImageSlider::mouseDown (const juce::MouseEvent& e)
{
    takePress();
    if (isConfigurationMenuEvent (e))
        return;
    // Opens the attached label for typing instead of starting a drag. The label is made visible
    // first, since nothing inside a hidden component can take the keyboard focus.
    if (e.mods.isCtrlDown() && e.mods.isRightButtonDown())
    {
        if (valueLabel != nullptr)
        {
            valueLabel->setVisible (true);
            valueLabel->showEditor();
        }
        return;
    }
    juce::Slider::mouseDown (e);
}

void ImageSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isPressHeld() && !isConfigurationMenuEvent (e))
        juce::Slider::mouseDrag (e);
}

void ImageSlider::mouseUp (const juce::MouseEvent& e)
{
    if (releasePress() && !openConfigurationMenuOnRelease (e))
        juce::Slider::mouseUp (e);
}

void ImageSlider::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    letGoOfPressOffScreen (*this);
}

void ImageSlider::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    letGoOfPressOffScreen (*this);
}

void ImageSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Keeps a right double-click from resetting the value to the 0.5 set in the constructor.
    if (!e.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick (e);
}
