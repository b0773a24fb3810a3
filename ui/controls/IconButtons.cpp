/*
 * Draws two kinds of picture button and keeps configuration-menu gestures apart from ordinary
 * clicks. Both classes hand a mouse event to juce::TextButton only when the menu check declines
 * it, and both paint into the area that centredArea derives from the current bounds, so a resize
 * needs no extra step here. IconButton paints over the look-and-feel's button, while
 * MultiIconButton replaces that painting with its own background and picks its image by index.
 */
#include "ui/controls/IconButtons.h"

namespace
{
// A 40 x 20 component at scale 0.5 gives x = 20 - 10 = 10, y = 10 - 5 = 5 and a size of 20 x 10. A
// scale above 1 reaches past the component's edges, with a negative origin.
juce::Rectangle<float> centredArea (const juce::Component& c, float scale)
{
    const float w = static_cast<float> (c.getWidth());
    const float h = static_cast<float> (c.getHeight());
    return { 0.5f * w - 0.5f * scale * w, 0.5f * h - 0.5f * scale * h, scale * w, scale * h };
}
} // namespace

IconButton::IconButton (const juce::String& name) : juce::TextButton (name) { }

IconButton::IconButton (const juce::Image& image, float scale, const juce::String& name)
    : juce::TextButton (name), icon (image), iconScale (scale)
{
    if (image.isValid())
        setSize (image.getWidth(), image.getHeight());
}

IconButton::~IconButton() = default;

// The button keeps its size, so the new icon is fitted into the existing bounds.
void IconButton::setIcon (const juce::Image& newIcon, float scale)
{
    icon = newIcon;
    if (scale >= 0.0f)
    {
        iconScale = scale;
        repaint();
    }
}

void IconButton::setIconScale (float scale)
{
    if (scale < 0.0f)
        return;
    iconScale = scale;
    repaint();
}

juce::Rectangle<float> IconButton::getIconArea() const
{
    return centredArea (*this, iconScale);
}

void IconButton::mouseDown (const juce::MouseEvent& e)
{
    // A press withheld here does not put the TextButton into its down state.
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDown (e);
}

void IconButton::mouseDrag (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDrag (e);
}

void IconButton::mouseUp (const juce::MouseEvent& e)
{
    if (!openConfigurationMenuOnRelease (e))
        juce::TextButton::mouseUp (e);
}

void IconButton::paint (juce::Graphics& g)
{
    juce::Button::paint (g);
    // Without an icon the badge is not drawn either.
    if (icon.isNull())
        return;

    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const float badgeRadius = 0.16f * juce::jmin (w, h);
    const juce::Point<float> badgeCentre (badgeCentreX * w, badgeCentreY * h);

    g.saveState();
    if (showBadge)
    {
        // The icon keeps a ring of clear space around the badge.
        juce::Path outside;
        // Under the even-odd rule the rectangle counts once and the ellipse inside it twice, so
        // the ellipse becomes a hole in the clip. On a 100 x 50 button the badge radius is 0.16 x
        // 50 = 8 and the hole's is 1.35 x 8 = 10.8, which leaves a ring of 2.8.
        outside.addRectangle (getLocalBounds().toFloat());
        outside.addEllipse (juce::Rectangle<float> (2.7f * badgeRadius, 2.7f * badgeRadius).withCentre (badgeCentre));
        outside.setUsingNonZeroWinding (false);
        g.reduceClipRegion (outside);
    }
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    if (tintIcon)
        g.setColour (tintColour);
    // With the last argument true, the icon's alpha serves as a mask for the current colour and
    // its own colours are ignored.
    g.drawImage (icon, getIconArea(), juce::RectanglePlacement::centred, tintIcon);
    g.restoreState();

    // Drawn after restoreState, because the clip above would cut the badge away.
    if (showBadge)
    {
        g.setColour (badgeColour);
        g.fillEllipse (juce::Rectangle<float> (2.0f * badgeRadius, 2.0f * badgeRadius).withCentre (badgeCentre));
    }
}

//==============================================================================
MultiIconButton::MultiIconButton (float scale, const juce::String& name)
    : juce::TextButton (name), iconScale (scale) { }

MultiIconButton::~MultiIconButton() = default;

void MultiIconButton::addIcon (const juce::Image& newIcon)
{
    icons.add (newIcon);
    // Later icons change neither the size nor the selection. An invalid first image is still
    // selected, and paint then shows just the background.
    if (icons.size() == 1)
    {
        if (newIcon.isValid())
            setSize (newIcon.getWidth(), newIcon.getHeight());
        currentIcon = 0;
        repaint();
    }
}

void MultiIconButton::setCurrentIcon (int index)
{
    if (index < -1 || index >= icons.size() || index == currentIcon)
        return;
    currentIcon = index;
    repaint();
}

void MultiIconButton::mouseDown (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDown (e);
}

void MultiIconButton::mouseDrag (const juce::MouseEvent& e)
{
    if (!isConfigurationMenuEvent (e))
        juce::TextButton::mouseDrag (e);
}

void MultiIconButton::mouseUp (const juce::MouseEvent& e)
{
    if (!openConfigurationMenuOnRelease (e))
        juce::TextButton::mouseUp (e);
}

void MultiIconButton::paint (juce::Graphics& g)
{
    // The base class paint is not called, so the button's text and the look-and-feel's button do
    // not appear.
    const auto background = backgroundColours[isOver() ? 1 : 0];
    if (!background.isTransparent())
    {
        g.setColour (background);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    }
    // The range test must come first, since getReference needs a valid index; -1 ends here too.
    if (currentIcon < 0 || currentIcon >= icons.size() || icons.getReference (currentIcon).isNull())
        return;
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImage (
        icons.getReference (currentIcon), centredArea (*this, iconScale), juce::RectanglePlacement::centred, false);
}
