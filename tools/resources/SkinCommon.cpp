/*
 * Builds the textures, lettering and small hardware that the skin's painters draw with. The fills
 * take a seed for their noise, so a caller varies the grain by varying the seed, and they restore
 * the graphics state before returning. The lettering goes through typefaces loaded once and kept,
 * and places the glyphs by measured bounds instead of a text box. The window bands combine these
 * parts on a 1600 x 900 design canvas, so the caller must map the units first. Drawing order
 * matters there, because the shadow below the header has to land on a stage that is already
 * painted.
 */
#include "tools/resources/SkinCommon.h"

#include "FerroxFonts.h"

#include <cmath>

namespace Skin
{

namespace
{
juce::Typeface::Ptr face (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

juce::Typeface::Ptr boldFace()
{
    // A function-local static: the font data is parsed on the first call only, and later calls
    // hand out another reference to the same typeface.
    static const auto typeface = face (FerroxFonts::InterBold_otf, FerroxFonts::InterBold_otfSize);
    return typeface;
}

juce::Typeface::Ptr mediumFace()
{
    static const auto typeface = face (FerroxFonts::InterMedium_otf, FerroxFonts::InterMedium_otfSize);
    return typeface;
}

juce::Typeface::Ptr italicFace()
{
    static const auto typeface
        = face (FerroxFonts::InterDisplayMediumItalic_otf, FerroxFonts::InterDisplayMediumItalic_otfSize);
    return typeface;
}

/** A tile of grain around the base colour. */
juce::Image grainTile (juce::Colour base, std::uint32_t seed, int size, float strength)
{
    // Created without clearing, since the loops below write all size x size pixels.
    juce::Image tile (juce::Image::ARGB, size, size, false, juce::SoftwareImageType());
    Random random (seed);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Pebbled grain: a coarse bump plus fine speckle.
            const float bump = std::sin (static_cast<float> (x) * 0.9f + random.nextFloat() * 0.6f)
                * std::sin (static_cast<float> (y) * 0.9f + random.nextFloat() * 0.6f);
            const float speckle = random.nextFloat() - 0.5f;
            // The weights keep v within plus or minus strength: bump is at most 1 and speckle at
            // most 0.5 in size, so 0.55 + 0.45 = 1. The sign then picks brighter or darker, each
            // of which gets a non-negative amount.
            const float v = strength * (0.55f * bump + 0.9f * speckle);
            tile.setPixelAt (x, y, v >= 0.0f ? base.brighter (v) : base.darker (-v));
        }
    return tile;
}
} // namespace

juce::Font boldFont (float height)
{
    return juce::Font (boldFace()).withHeight (height);
}

juce::Font mediumFont (float height)
{
    return juce::Font (mediumFace()).withHeight (height);
}

juce::Font italicFont (float height)
{
    return juce::Font (italicFace()).withHeight (height);
}

void useDesignUnits (juce::Graphics& g, const juce::Image& image, float designWidth, float designHeight)
{
    // Adds to the transform already in place, so call it once, before drawing. An 800 pixel wide
    // image with a design width of 1600 gets a horizontal scale of 0.5; the two axes scale
    // independently.
    g.addTransform (juce::AffineTransform::scale (
        static_cast<float> (image.getWidth()) / designWidth, static_cast<float> (image.getHeight()) / designHeight));
}

void legendAligned (juce::Graphics& g, const juce::String& text, float x, float y, float height, juce::Colour colour,
    juce::Justification justification, bool bold, float tracking)
{
    auto font = bold ? boldFont (height) : mediumFont (height);
    font.setExtraKerningFactor (tracking);
    juce::GlyphArrangement glyphs;
    // Laid out at the origin first, because the width is known only once the glyphs and their
    // tracking are in place.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    // Centred unless a flag says otherwise. For a width of 40 at x = 100, left becomes 80 when
    // centred, 100 when left-aligned and 60 when right-aligned.
    float left = x - bounds.getWidth() * 0.5f;
    if (justification.testFlags (juce::Justification::left))
        left = x;
    else if (justification.testFlags (juce::Justification::right))
        left = x - bounds.getWidth();
    // Centred on the cap height, so a row of legends lines up whatever letters they hold.
    const float capHeight = height * 0.727f;
    // Subtracting bounds.getX() cancels the offset of the first glyph. The baseline goes half a
    // cap height below y: at height 20 the capitals are 14.54 tall, so it sits 7.27 lower.
    glyphs.moveRangeOfGlyphs (0, -1, left - bounds.getX(), y + capHeight * 0.5f);
    g.setColour (colour);
    glyphs.draw (g);
}

void legend (juce::Graphics& g, const juce::String& text, float x, float y, float height, juce::Colour colour,
    bool bold, float tracking)
{
    legendAligned (g, text, x, y, height, colour, juce::Justification::centred, bold, tracking);
}

void fillTolex (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, std::uint32_t seed, float cornerSize)
{
    const auto tile = grainTile (base, seed, 64, 0.22f);
    g.saveState();
    // The tile is anchored at the origin and not at the area, so neighbouring areas with the same
    // base and seed continue one pattern, which repeats after 64 units.
    g.setTiledImageFill (tile, 0, 0, 1.0f);
    if (cornerSize > 0.0f)
        g.fillRoundedRectangle (area, cornerSize);
    else
        g.fillRect (area);
    g.restoreState();
}

void fillBrushed (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
    std::uint32_t seed, float cornerSize)
{
    g.saveState();
    juce::Path shape;
    shape.addRoundedRectangle (area, cornerSize);
    // The clip gives the gradient and streaks their rounded corners and cuts off scratches that
    // run past the right edge.
    g.reduceClipRegion (shape);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRect (area);
    // One generator feeds the rows and then the scratches, so a change in the area's height or in
    // the number of draws per row also moves the scratches.
    Random random (seed);
    for (float y = area.getY(); y < area.getBottom(); y += 0.5f)
    {
        const float a = random.nextFloat() * 0.05f;
        g.setColour (
            (random.next() & 1) != 0 ? juce::Colours::white.withAlpha (a) : juce::Colours::black.withAlpha (a));
        g.fillRect (area.getX(), y, area.getWidth(), 0.5f);
    }
    // One scratch for each 400 square units: a 1600 x 110 band gets 440, and an area below 400
    // gets none.
    for (int i = 0; i < static_cast<int> (area.getWidth() * area.getHeight() / 400.0f); ++i)
    {
        const float x = area.getX() + random.nextFloat() * area.getWidth();
        const float y = area.getY() + random.nextFloat() * area.getHeight();
        const float length = 20.0f + random.nextFloat() * 120.0f;
        g.setColour (juce::Colours::white.withAlpha (0.02f + 0.04f * random.nextFloat()));
        g.fillRect (x, y, length, 0.5f);
    }
    g.restoreState();
}

void fillGrille (
    juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, juce::Colour thread, float pitch, bool diagonal)
{
    g.saveState();
    g.reduceClipRegion (area.toNearestInt());
    g.setColour (base);
    g.fillRect (area);
    g.setColour (thread);
    if (diagonal)
    {
        const float span = area.getWidth() + area.getHeight();
        // Needs a pitch above zero, or d would not advance. Lines lean sideways by the area's
        // height, so for 100 x 50 the useful offsets run from -50 to 100; the loop covers -150 to
        // 150 and the clip removes the excess.
        for (float d = -span; d < span; d += pitch)
        {
            g.drawLine (
                area.getX() + d, area.getY(), area.getX() + d + area.getHeight(), area.getBottom(), pitch * 0.35f);
            g.drawLine (
                area.getX() + d, area.getBottom(), area.getX() + d + area.getHeight(), area.getY(), pitch * 0.35f);
        }
    }
    else
    {
        // Threads start at the area's own corner, so the weave moves with it. Each takes 0.3 of
        // the pitch and leaves 0.7 of the base showing.
        for (float x = area.getX(); x < area.getRight(); x += pitch)
            g.fillRect (x, area.getY(), pitch * 0.3f, area.getHeight());
        for (float y = area.getY(); y < area.getBottom(); y += pitch)
            g.fillRect (area.getX(), y, area.getWidth(), pitch * 0.3f);
    }
    g.restoreState();
}

void bevel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float depth, bool raised)
{
    const auto light = juce::Colours::white.withAlpha (0.18f);
    const auto dark = juce::Colours::black.withAlpha (0.55f);
    g.setColour (raised ? light : dark);
    // The same outline is drawn twice, half a depth up-left and half a depth down-right, and
    // swapping the two colours turns a recess into a raised edge. The second one wins where they
    // overlap.
    g.drawRoundedRectangle (area.translated (-depth * 0.5f, -depth * 0.5f), cornerSize, depth);
    g.setColour (raised ? dark : light);
    g.drawRoundedRectangle (area.translated (depth * 0.5f, depth * 0.5f), cornerSize, depth);
}

void screw (juce::Graphics& g, float x, float y, float r)
{
    const auto head = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre ({ x, y });
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffe6e6e6), x - r, y - r, juce::Colour (0xff5c5c5c), x + r, y + r, false));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0xff2a2a2a));
    g.drawEllipse (head, r * 0.15f);
    // The slot is 1.2 r wide and rises 0.2 r to the right, a tilt of about 9 degrees.
    g.drawLine (x - r * 0.6f, y + r * 0.1f, x + r * 0.6f, y - r * 0.1f, r * 0.28f);
}

void dropShadow (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float spread, float alpha)
{
    // Softness comes from six stacked, growing layers: the middle lies under all of them, the rim
    // under one. With alpha 0.6 each layer has 0.1, and the middle reaches 1 - 0.9^6, about 0.47.
    // Larger layers also sink further, by 0.6 of their growth.
    for (int i = 0; i < 6; ++i)
    {
        const float grow = spread * static_cast<float> (i + 1) / 6.0f;
        g.setColour (juce::Colours::black.withAlpha (alpha / 6.0f));
        g.fillRoundedRectangle (area.expanded (grow).translated (0.0f, grow * 0.6f), cornerSize + grow);
    }
}

void paintWindowBands (juce::Graphics& g, juce::Colour stage, std::uint32_t seed)
{
    // Stage: dark tolex.
    fillTolex (g, { 0.0f, headerBottom, 1600.0f, footerTop - headerBottom }, stage, seed);

    // Header: a light, brushed faceplate under the black captions.
    fillBrushed (
        g, { 0.0f, 0.0f, 1600.0f, headerBottom }, juce::Colour (0xffeee9dd), juce::Colour (0xffd9d2c2), seed + 1);
    g.setColour (juce::Colour (0xfff8f5ee));
    g.fillRect (0.0f, 0.0f, 1600.0f, 1.5f);
    g.setColour (juce::Colour (0xff8c8578));
    g.fillRect (0.0f, headerBottom - 3.0f, 1600.0f, 1.0f);
    g.setColour (juce::Colour (0xff2b2824));
    g.fillRect (0.0f, headerBottom - 2.0f, 1600.0f, 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), 0.0f, headerBottom,
        juce::Colours::transparentBlack, 0.0f, headerBottom + 14.0f, false));
    // Shadow of the header on the first 14 units of the stage; it has to follow the tolex fill,
    // which would cover it.
    g.fillRect (0.0f, headerBottom, 1600.0f, 14.0f);

    // Footer: dark brushed steel under the white captions.
    fillBrushed (g, { 0.0f, footerTop, 1600.0f, 900.0f - footerTop }, juce::Colour (0xff2e2f31),
        juce::Colour (0xff18191a), seed + 2);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, footerTop - 12.0f,
        juce::Colours::transparentBlack, 0.0f, footerTop - 12.0f + 12.0f, false));
    g.fillRect (0.0f, footerTop - 12.0f, 1600.0f, 12.0f);
    g.setColour (juce::Colour (0xff5a5b5e));
    g.fillRect (0.0f, footerTop, 1600.0f, 1.5f);
    g.setColour (juce::Colour (0xff0b0b0c));
    g.fillRect (0.0f, footerTop + 1.5f, 1600.0f, 1.0f);
    // Recesses behind the level meters.
    for (const float x : { 45.5f, 1554.5f })
    {
        // Spans y 768 to 892, inside the footer's 760 to 900. The two centres mirror each other:
        // 1600 - 45.5 = 1554.5.
        const auto well = juce::Rectangle<float> (30.0f, 124.0f).withCentre ({ x, 830.0f });
        g.setColour (juce::Colour (0xff0e0e0f));
        g.fillRoundedRectangle (well, 4.0f);
        bevel (g, well, 4.0f, 1.0f, false);
    }
}

} // namespace Skin
