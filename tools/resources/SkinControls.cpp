// The controls' pictures: knob strips, switches, buttons, lamps, faders,
// icons and the microphone pointer.
#include "tools/resources/SkinCommon.h"
#include "tools/resources/SkinPainters.h"

#include <cmath>

namespace Skin
{

using FerroxResourceList::Entry;
namespace Look = FerroxResourceList::Look;
namespace Icon = FerroxResourceList::Icon;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Angles are in radians, clockwise from straight up, as in juce::Path::addCentredArc, so points
// and arcs can share one angle. An angle of pi / 2 gives the point directly to the right of the
// centre.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Marks values and lit states in the knobs, buttons and icons below, which derive their shades
// from it with brighter and darker.
const juce::Colour accent (120, 159, 174);
const juce::Colour cream (0xfff1e6c8);

//==============================================================================
struct KnobLook
{
    // knobLook fills these by position, so a change of order here must be made in each of its
    // return statements too.
    juce::Colour skirt, skirtEdge, cap, capHighlight, pointer, ticks;
    // True draws a value arc around a slightly smaller skirt; false draws eleven fixed ticks, and
    // only then is the ticks colour read.
    bool arc;
};

// Turns a variant into the colours and scale style that paintKnob works from. The geometry is the
// same for all looks apart from what arc changes.
KnobLook knobLook (int variant)
{
    switch (variant)
    {
    case Look::ampChrome:
        return { juce::Colour (0xff1a1a1a), juce::Colour (0xff3c3c3c), juce::Colour (0xffb9bcc0),
            juce::Colour (0xfff6f7f8), juce::Colour (0xff111111), cream, false };
    case Look::ampGold:
        return { juce::Colour (0xff141210), juce::Colour (0xff3a3228), juce::Colour (0xffc9a54e),
            juce::Colour (0xfff5e3a4), juce::Colour (0xff111111), juce::Colour (0xff1b1b1b), false };
    case Look::pedalBlack:
        return { juce::Colour (0xff101010), juce::Colour (0xff303030), juce::Colour (0xff1e1e1e),
            juce::Colour (0xff5a5a5a), juce::Colour (0xfff4f4f0), juce::Colour (0xff1a1a1a), false };
    case Look::pedalCream:
        return { juce::Colour (0xff26221c), juce::Colour (0xff4a4236), juce::Colour (0xffe9dfc6),
            juce::Colour (0xfffffaee), juce::Colour (0xff151515), juce::Colour (0xff1a1a1a), false };
    case Look::studio:
        return { juce::Colour (0xff1b1d20), juce::Colour (0xff3b3f44), juce::Colour (0xff2b2e33),
            juce::Colour (0xff60656c), juce::Colour (0xfff2f4f6), juce::Colour (0xff8a9096), true };
    case Look::footer:
    case Look::tuner:
        return { juce::Colour (0xff1c1d1f), juce::Colour (0xff4a4c50), juce::Colour (0xff303236),
            juce::Colour (0xff6d7177), juce::Colour (0xfff4f6f8), juce::Colour (0xff8d9298), true };
    // Shares its return with default, so a variant without a case of its own still gets a complete
    // look.
    case Look::ampBlack:
    default:
        return { juce::Colour (0xff111111), juce::Colour (0xff343434), juce::Colour (0xff202020),
            juce::Colour (0xff6a6a6a), cream, cream, false };
    }
}

/** One knob position: angle from -150 degrees (frame 0) over straight up
    (the middle frame) to +150 degrees (the last frame). */
void paintKnob (juce::Graphics& g, float size, float position, int variant)
{
    const auto look = knobLook (variant);
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    // The sweep is 300 degrees, symmetrical about straight up. Position 0.25 gives -150 + 75 = -75
    // degrees, and 0.5 gives 0.
    const float start = -150.0f * pi / 180.0f;
    const float angle = start + position * 300.0f * pi / 180.0f;

    // Scale: ticks around the knob (or a value arc), fixed.
    const float outer = size * 0.49f;
    if (look.arc)
    {
        juce::Path track, value;
        // Runs from -150 to +150 degrees, since -start is the mirrored end, and leaves a gap of 60
        // degrees at the bottom.
        track.addCentredArc (c.x, c.y, size * 0.445f, size * 0.445f, 0.0f, start, -start, true);
        g.setColour (juce::Colour (0xff0c0c0d).withAlpha (0.85f));
        g.strokePath (
            track, juce::PathStrokeType (size * 0.055f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // At position 0 the arc has no length, so the first frame shows the bare track.
        if (position > 0.0f)
        {
            // Same radius as the track but a thinner stroke, so a dark rim stays visible. At size
            // 100 the track is 5.5 wide and the value 4, which leaves 0.75 on each side.
            value.addCentredArc (c.x, c.y, size * 0.445f, size * 0.445f, 0.0f, start, angle, true);
            g.setColour (accent.brighter (0.35f));
            g.strokePath (value,
                juce::PathStrokeType (size * 0.04f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }
    else
    {
        // Eleven ticks, 30 degrees apart: t = 0 lies at -150, t = 5 at 0 and t = 10 at +150. These
        // three are longer, thicker and fully opaque. The angles start from start and not from
        // angle, so the scale stands still while the knob turns.
        for (int t = 0; t <= 10; ++t)
        {
            const float a = start + static_cast<float> (t) * 30.0f * pi / 180.0f;
            g.setColour (look.ticks.withAlpha (t == 0 || t == 10 || t == 5 ? 1.0f : 0.8f));
            g.drawLine ({ polar (c, size * (t % 5 == 0 ? 0.40f : 0.42f), a), polar (c, outer, a) },
                size * (t % 5 == 0 ? 0.03f : 0.022f));
        }
    }

    // Leaves room for the scale: ticks begin at 0.40 of the size and the skirt ends at 0.375; the
    // arc's track begins at 0.4175 and the skirt ends at 0.37.
    const float skirtRadius = look.arc ? size * 0.37f : size * 0.375f;
    const float capRadius = skirtRadius * 0.78f;
    const auto skirt = juce::Rectangle<float> (2.0f * skirtRadius, 2.0f * skirtRadius).withCentre (c);
    const auto capArea = juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre (c);

    // Shadow, skirt with its grip and ticks, cap with its sheen, pointer.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // Drawn before the skirt, which covers all but the rim; the shift downwards makes the rim
    // widest at the bottom.
    g.fillEllipse (skirt.expanded (size * 0.02f).translated (0.0f, size * 0.03f));
    g.setGradientFill (
        juce::ColourGradient (look.skirtEdge, c.x, c.y - skirtRadius, look.skirt, c.x, c.y + skirtRadius, false));
    g.fillEllipse (skirt);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (skirt, size * 0.01f);
    // Grip lines every 10 degrees, counted from the pointer's angle so that they turn with the
    // knob. They fill the ring between cap and skirt edge.
    for (int t = 0; t < 36; ++t)
    {
        const float a = angle + static_cast<float> (t) * 10.0f * pi / 180.0f;
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawLine ({ polar (c, capRadius * 1.02f, a), polar (c, skirtRadius * 0.97f, a) }, size * 0.012f);
    }

    // A radial gradient with its bright centre towards the upper left. It does not use angle, so
    // the light stays in place from frame to frame while the pointer and grip move.
    g.setGradientFill (juce::ColourGradient (look.capHighlight, c.x - capRadius * 0.6f, c.y - capRadius * 0.8f,
        look.cap, c.x + capRadius * 0.4f, c.y + capRadius, true));
    g.fillEllipse (capArea);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (capArea, size * 0.008f);
    // A sheen over the upper half of the cap: it fades to nothing at the centre, and the lower
    // half stays as it was.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f), c.x, c.y - capRadius,
        juce::Colours::transparentWhite, c.x, c.y, false));
    g.fillEllipse (capArea.reduced (capRadius * 0.08f));

    // The bold pointer: a line from near the centre out over the skirt.
    const auto from = polar (c, capRadius * 0.18f, angle);
    // Starts near the middle of the cap and stops just inside the skirt edge. At size 100 with
    // ticks, the pointer runs from radius 5.3 to 36.8.
    const auto to = polar (c, skirtRadius * 0.98f, angle);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // A wider, slightly lowered dark line under the pointer, 0.075 against 0.06 of the size, gives
    // it an outline that keeps it readable on a cap of similar colour.
    g.drawLine ({ from.translated (0.0f, size * 0.008f), to.translated (0.0f, size * 0.008f) }, size * 0.075f);
    g.setColour (look.pointer);
    juce::Path pointer;
    pointer.startNewSubPath (from);
    pointer.lineTo (to);
    g.strokePath (
        pointer, juce::PathStrokeType (size * 0.06f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
juce::Colour lampColour (int variant)
{
    // Red doubles as the fallback for a variant that is not listed.
    switch (variant)
    {
    case Look::green:
        return juce::Colour (0xff46e35a);
    case Look::amber:
        return juce::Colour (0xffffb02e);
    case Look::blue:
        return juce::Colour (0xff4fb4ff);
    case Look::red:
    default:
        return juce::Colour (0xffff3a2a);
    }
}

void paintLamp (juce::Graphics& g, float size, bool lit, int variant)
{
    const auto colour = lampColour (variant);
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    const float r = size * 0.5f;
    // The glow goes first so that the bezel covers its centre. It fades to zero exactly at the
    // frame's edge, so the frame does not cut it off. At the bezel's rim, 0.74 of the way out,
    // about 0.22 of opacity is left.
    if (lit)
    {
        g.setGradientFill (
            juce::ColourGradient (colour.withAlpha (0.85f), c.x, c.y, colour.withAlpha (0.0f), c.x + r, c.y, true));
        g.fillEllipse (0.0f, 0.0f, size, size);
    }
    const auto bezel = juce::Rectangle<float> (size * 0.74f, size * 0.74f).withCentre (c);
    g.setColour (juce::Colour (0xff151515));
    g.fillEllipse (bezel);
    // Leaves a jewel 0.60 of the size wide inside a bezel of 0.74, so the dark rim is 0.07 on each
    // side.
    const auto jewel = bezel.reduced (size * 0.07f);
    // Lit, the jewel runs from a white core to the lamp's colour; unlit, it runs between two
    // darkened shades of that colour, so the variant can still be told apart when off.
    if (lit)
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x - size * 0.08f, c.y - size * 0.1f, colour,
            c.x + size * 0.15f, c.y + size * 0.2f, true));
    else
        g.setGradientFill (juce::ColourGradient (colour.darker (1.2f).withMultipliedSaturation (0.7f),
            c.x - size * 0.08f, c.y - size * 0.1f, colour.darker (3.0f), c.x + size * 0.2f, c.y + size * 0.2f, true));
    g.fillEllipse (jewel);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.7f : 0.25f));
    g.fillEllipse (
        juce::Rectangle<float> (size * 0.14f, size * 0.1f).withCentre ({ c.x - size * 0.09f, c.y - size * 0.12f }));
}

//==============================================================================
/** A mini toggle: chrome nut and a bat lever at one of the positions
    (0 down, 0.5 straight out, 1 up). */
void paintToggle (juce::Graphics& g, float w, float h, float position)
{
    const juce::Point<float> c (w * 0.5f, h * 0.5f);
    const float r = w * 0.30f;
    // Mounting plate and hex nut.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (juce::Rectangle<float> (r * 2.6f, r * 2.6f).withCentre (c.translated (0.0f, w * 0.03f)));
    juce::Path nut;
    // Turned by 30 degrees, so the nut has a flat side at the top and corners at the left and
    // right.
    nut.addPolygon (c, 6, r * 1.15f, pi / 6.0f);
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xfff2f2f2), c.x - r, c.y - r, juce::Colour (0xff6e6e6e), c.x + r, c.y + r, false));
    g.fillPath (nut);
    g.setColour (juce::Colour (0xff2c2c2c));
    g.strokePath (nut, juce::PathStrokeType (w * 0.02f));
    g.setColour (juce::Colour (0xff1b1b1b));
    g.fillEllipse (juce::Rectangle<float> (r * 1.1f, r * 1.1f).withCentre (c));

    // The bat: foreshortened when it points at the viewer.
    const float reach = (position - 0.5f) * 2.0f; // -1 down .. 1 up
    // The y axis points down, hence the minus. In a frame 100 high the tip lies at 90 for position
    // 0, at 50 for 0.5 and at 10 for 1.
    const float tipY = c.y - reach * h * 0.40f;
    // Near the middle the lever points at the viewer, so its end is drawn larger. In a strip of
    // three frames only the middle one has a reach below 0.2; in a strip of two neither has.
    const float tipR = w * (std::abs (reach) < 0.2f ? 0.2f : 0.17f);
    // The lever widens from its pivot to its tip. At position 0.5 both ends share the same y, so
    // this shape has no height and the ellipse drawn after it stands for the whole lever.
    juce::Path bat;
    bat.startNewSubPath (c.x - w * 0.085f, c.y);
    bat.lineTo (c.x - tipR, tipY);
    bat.lineTo (c.x + tipR, tipY);
    bat.lineTo (c.x + w * 0.085f, c.y);
    bat.closeSubPath();
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xffffffff), c.x - tipR, tipY, juce::Colour (0xff7c7c7c), c.x + tipR, tipY, false));
    g.fillPath (bat);
    // A full circle when seen end on, flattened to 0.8 of its width when the lever is tilted.
    const auto tip = juce::Rectangle<float> (2.0f * tipR, 2.0f * tipR * (std::abs (reach) < 0.2f ? 1.0f : 0.8f))
                         .withCentre ({ c.x, tipY });
    g.setGradientFill (juce::ColourGradient (juce::Colours::white, tip.getX(), tip.getY(), juce::Colour (0xff8a8a8a),
        tip.getRight(), tip.getBottom(), false));
    g.fillEllipse (tip);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawEllipse (tip, w * 0.015f);
}

/** A rectangular push switch in the lower part of its frame; the upper part
    stays clear for the lamp behind it. */
void paintLowerPushSwitch (juce::Graphics& g, float w, float h, bool pressed)
{
    // The body covers 0.56 to 0.94 of the height, and its shadow ends at 0.96. Everything above is
    // left transparent, which the lamp behind relies on.
    const auto body = juce::Rectangle<float> (w * 0.15f, h * 0.56f, w * 0.7f, h * 0.38f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (body.translated (0.0f, h * 0.02f), w * 0.08f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (pressed ? 0xff9a9a9a : 0xffeeeeee), body.getX(), body.getY(),
        juce::Colour (0xff5a5a5a), body.getX(), body.getBottom(), false));
    g.fillRoundedRectangle (body, w * 0.08f);
    // Pressed, the cap is inset further and so looks smaller; together with the darker gradients
    // this is what shows the state, since the body itself does not move.
    const auto cap = body.reduced (w * (pressed ? 0.1f : 0.07f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (pressed ? 0xff1a1a1a : 0xff3a3a3a), cap.getX(), cap.getY(),
        juce::Colour (0xff0d0d0d), cap.getX(), cap.getBottom(), false));
    g.fillRoundedRectangle (cap, w * 0.05f);
}

/** A round push button; lit draws a glowing ring. */
void paintPushButton (juce::Graphics& g, float size, bool pressed, bool lit, bool withLight)
{
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    const float bezel = size * 0.44f;
    // A pressed cap is smaller, and further down it is also shifted by 0.015 of the size, which
    // together read as travel.
    const float cap = size * (pressed ? 0.31f : 0.34f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * bezel, 2.0f * bezel).withCentre (c.translated (0.0f, size * 0.03f)));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0f0f0), c.x - bezel, c.y - bezel,
        juce::Colour (0xff5a5a5a), c.x + bezel, c.y + bezel, false));
    g.fillEllipse (juce::Rectangle<float> (2.0f * bezel, 2.0f * bezel).withCentre (c));
    g.setColour (juce::Colour (0xff202020));
    g.fillEllipse (juce::Rectangle<float> (2.0f * bezel * 0.86f, 2.0f * bezel * 0.86f).withCentre (c));
    // Without a light the dark gap between bezel and cap stays plain, and lit has no effect.
    if (withLight)
    {
        // The stroke covers radii from 0.33 to 0.37 of the size. The cap is painted later with
        // radius 0.34, so at rest it hides the ring's inner edge, and pressed, at 0.31, it
        // uncovers the whole width.
        const auto ring = juce::Rectangle<float> (2.0f * bezel * 0.8f, 2.0f * bezel * 0.8f).withCentre (c);
        g.setColour (lit ? accent.brighter (0.9f) : juce::Colour (0xff2e3a40));
        g.drawEllipse (ring, size * 0.045f);
        if (lit)
        {
            // A wider translucent stroke on the same circle is the glow: it reaches radius 0.40
            // and so spills over onto the chrome bezel.
            g.setColour (accent.brighter (0.6f).withAlpha (0.35f));
            g.drawEllipse (ring, size * 0.1f);
        }
    }
    const auto capArea = juce::Rectangle<float> (2.0f * cap, 2.0f * cap)
                             .withCentre (c.translated (0.0f, pressed ? size * 0.015f : 0.0f));
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (pressed ? 0xff2a2a2a : 0xff5c5c5c), capArea.getX(), capArea.getY(),
            juce::Colour (pressed ? 0xff0a0a0a : 0xff161616), capArea.getRight(), capArea.getBottom(), false));
    g.fillEllipse (capArea);
    // The soft highlight is left out when pressed, so the cap looks flat and shaded.
    if (!pressed)
    {
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.fillEllipse (capArea.reduced (cap * 0.25f).translated (-cap * 0.15f, -cap * 0.25f));
    }
}

/** A chrome stomp switch seen from above. */
void paintFootswitch (juce::Graphics& g, float size, bool pressed)
{
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    const float nut = size * 0.46f;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * nut, 2.0f * nut).withCentre (c.translated (0.0f, size * 0.04f)));
    juce::Path hex;
    // With a start angle of 0 one corner of the hexagon points straight up, unlike the toggle's
    // nut.
    hex.addPolygon (c, 6, nut, 0.0f);
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xffe8e8e8), c.x - nut, c.y - nut, juce::Colour (0xff4c4c4c), c.x + nut, c.y + nut, false));
    g.fillPath (hex);
    g.setColour (juce::Colour (0xff222222));
    g.strokePath (hex, juce::PathStrokeType (size * 0.015f));
    // The dome shrinks and moves down when pressed. The dark collar is derived from the same area,
    // so it follows by itself.
    const float dome = size * (pressed ? 0.28f : 0.32f);
    const auto domeArea = juce::Rectangle<float> (2.0f * dome, 2.0f * dome)
                              .withCentre (c.translated (0.0f, pressed ? size * 0.02f : 0.0f));
    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillEllipse (domeArea.expanded (size * 0.03f));
    // A radial gradient centred on the corner of the dome's bounding box, which lies outside the
    // circle, so the brightness falls off from the upper left.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (pressed ? 0xffb0b0b0 : 0xffffffff), domeArea.getX(), domeArea.getY(),
            juce::Colour (pressed ? 0xff3c3c3c : 0xff6c6c6c), domeArea.getRight(), domeArea.getBottom(), true));
    g.fillEllipse (domeArea);
    g.setColour (juce::Colours::white.withAlpha (pressed ? 0.15f : 0.55f));
    g.fillEllipse (
        juce::Rectangle<float> (dome * 0.7f, dome * 0.45f).withCentre (c.translated (-dome * 0.25f, -dome * 0.35f)));
}

void paintFaderThumb (juce::Graphics& g, float w, float h)
{
    // The inset makes room for the shadow: the body ends at 0.94 of the height, and the shadow,
    // moved down by 0.06, ends exactly at the frame's edge.
    const auto body = juce::Rectangle<float> (w, h).reduced (w * 0.04f, h * 0.06f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (body.translated (0.0f, h * 0.06f), h * 0.15f);
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xfff4f4f4), 0.0f, body.getY(), juce::Colour (0xff4e4e4e), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, h * 0.15f);
    // Three grooves, at one, two and three quarters of the body.
    for (int i = 1; i < 4; ++i)
    {
        const float y = body.getY() + body.getHeight() * static_cast<float> (i) / 4.0f;
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (body.getX() + w * 0.1f, y, body.getWidth() - w * 0.2f, h * 0.04f);
    }
    g.setColour (juce::Colours::white);
    // The white index line lies at half the frame's height, from 0.45 to 0.55. It covers the
    // middle groove, which runs from 0.50 to 0.54, so it has to be drawn after the grooves.
    g.fillRect (body.getX() + w * 0.06f, h * 0.5f - h * 0.05f, body.getWidth() - w * 0.12f, h * 0.1f);
}

void paintMicrophone (juce::Graphics& g, float size, float angleDegrees)
{
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    // Turns all that follows about the centre, clockwise for positive angles, shadows included. It
    // is not undone here: the caller has to save and restore the state around each call, as paint
    // does.
    g.addTransform (juce::AffineTransform::rotation (angleDegrees * pi / 180.0f, c.x, c.y));
    // Body reaching back from the capsule, then the grille head over the speaker.
    const auto body = juce::Rectangle<float> (size * 0.2f, size * 0.42f).withCentre ({ c.x, c.y + size * 0.24f });
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (body.translated (size * 0.02f, size * 0.03f), size * 0.06f);
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xff55585c), body.getX(), 0.0f, juce::Colour (0xff15161a), body.getRight(), 0.0f, false));
    g.fillRoundedRectangle (body, size * 0.06f);
    const auto head = juce::Rectangle<float> (size * 0.34f, size * 0.34f).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (head.translated (size * 0.02f, size * 0.03f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9ecef), head.getX(), head.getY(),
        juce::Colour (0xff6b7077), head.getRight(), head.getBottom(), false));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0xff2f3236));
    // Seven lines each way, from -0.15 to 0.15. The limit is a little above 0.15 because repeated
    // adding of 0.05 can overshoot by a rounding error, which would lose the last line.
    for (float d = -0.15f; d <= 0.151f; d += 0.05f)
    {
        g.drawLine (
            c.x + d * size, head.getY() + size * 0.03f, c.x + d * size, head.getBottom() - size * 0.03f, size * 0.008f);
        g.drawLine (
            head.getX() + size * 0.03f, c.y + d * size, head.getRight() - size * 0.03f, c.y + d * size, size * 0.008f);
    }
    g.setColour (accent.brighter (0.4f));
    g.drawEllipse (head, size * 0.025f);
    // The direction the capsule faces.
    g.setColour (juce::Colours::white);
    juce::Path arrow;
    // Sits just above the head on the side away from the body, and the transform turns it with
    // them, so it shows the angle even at small sizes.
    arrow.addTriangle (c.x, head.getY() - size * 0.1f, c.x - size * 0.05f, head.getY() - size * 0.02f,
        c.x + size * 0.05f, head.getY() - size * 0.02f);
    g.fillPath (arrow);
}

//==============================================================================
/** The glyph of an icon in the unit square, filled. */
juce::Path iconGlyph (int icon, bool on)
{
    // Collects the whole glyph as one fillable outline, so that paintGlyph can colour it in a
    // single fill and trace one halo around it. Only lock, link and mute look at on.
    juce::Path p;
    // Turns a centre line into the outline of a round-ended stroke and appends that to p. The
    // width is a fraction of the unit square and scales with the icon.
    const auto stroke = [&p] (juce::Path line, float width)
    {
        juce::Path out;
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (out, line);
        p.addPath (out);
    };
    switch (icon)
    {
    case Icon::previous:
    case Icon::next:
    {
        juce::Path chevron;
        // Mirrors the chevron about x = 0.5. For next, the tip is at 0.66 and the ends at 0.36;
        // for previous, they are at 0.34 and 0.64.
        const float d = icon == Icon::previous ? -1.0f : 1.0f;
        chevron.startNewSubPath (0.5f - 0.14f * d, 0.2f);
        chevron.lineTo (0.5f + 0.16f * d, 0.5f);
        chevron.lineTo (0.5f - 0.14f * d, 0.8f);
        stroke (chevron, 0.13f);
        break;
    }
    case Icon::resize:
    {
        juce::Path arrows;
        arrows.startNewSubPath (0.24f, 0.76f);
        arrows.lineTo (0.76f, 0.24f);
        stroke (arrows, 0.09f);
        juce::Path heads;
        // One head at each end of the diagonal, each the other turned by half a circle.
        heads.addTriangle (0.8f, 0.2f, 0.48f, 0.24f, 0.76f, 0.52f);
        heads.addTriangle (0.2f, 0.8f, 0.52f, 0.76f, 0.24f, 0.48f);
        p.addPath (heads);
        break;
    }
    case Icon::refresh:
    {
        juce::Path arc;
        // Leaves 0.35 radians open on either side of the top, a gap of about 40 degrees in which
        // the arrow head sits.
        arc.addCentredArc (0.5f, 0.5f, 0.28f, 0.28f, 0.0f, 0.35f, 2.0f * pi - 0.35f, true);
        stroke (arc, 0.1f);
        juce::Path head;
        head.addTriangle (0.5f, 0.06f, 0.72f, 0.22f, 0.48f, 0.36f);
        p.addPath (head);
        break;
    }
    case Icon::gear:
    {
        juce::Path gear;
        for (int t = 0; t < 8; ++t)
        {
            const float a = static_cast<float> (t) * pi / 4.0f;
            juce::Path tooth;
            // The tooth is modelled above the origin and then rotated before it is moved to the
            // centre. The other way round, the rotation would swing it about the corner of the
            // unit square.
            tooth.addRoundedRectangle (-0.07f, -0.44f, 0.14f, 0.2f, 0.03f);
            tooth.applyTransform (juce::AffineTransform::rotation (a).translated (0.5f, 0.5f));
            gear.addPath (tooth);
        }
        gear.addEllipse (0.2f, 0.2f, 0.6f, 0.6f);
        juce::Path hole;
        hole.addEllipse (0.37f, 0.37f, 0.26f, 0.26f);
        gear.addPath (hole);
        // Even-odd filling leaves a point inside two outlines empty, which is what makes the inner
        // circle a hole. Assigning the whole path to p carries this rule along.
        gear.setUsingNonZeroWinding (false);
        p = gear;
        break;
    }
    case Icon::undo:
    case Icon::redo:
    {
        // A hook: the arrow head at the top, its shaft turning back below.
        const bool back = icon == Icon::undo;
        // Redo is undo mirrored about x = 0.5: the arrow tip at 0.14 moves to 0.86. All x values
        // go through this function, so one set of numbers serves both.
        const auto x = [back] (float v) { return back ? v : 1.0f - v; };
        juce::Path shaft;
        shaft.startNewSubPath (x (0.34f), 0.38f);
        shaft.lineTo (x (0.56f), 0.38f);
        // Continues the line instead of starting a new one. With centre y 0.57 and radius 0.19 it
        // leaves at 0.38 and arrives at 0.76, the heights of the two straight parts. Since the
        // shape is mirrored, the sweep must change sign as well.
        shaft.addCentredArc (x (0.56f), 0.57f, 0.19f, 0.19f, 0.0f, 0.0f, back ? pi : -pi, false);
        shaft.lineTo (x (0.36f), 0.76f);
        stroke (shaft, 0.1f);
        juce::Path head;
        head.addTriangle (x (0.14f), 0.38f, x (0.38f), 0.2f, x (0.38f), 0.56f);
        p.addPath (head);
        break;
    }
    case Icon::close:
    {
        juce::Path cross;
        cross.startNewSubPath (0.27f, 0.27f);
        cross.lineTo (0.73f, 0.73f);
        // A second subpath in the same path, so both bars are stroked in one call.
        cross.startNewSubPath (0.73f, 0.27f);
        cross.lineTo (0.27f, 0.73f);
        stroke (cross, 0.12f);
        break;
    }
    case Icon::swap:
    {
        juce::Path lines;
        lines.startNewSubPath (0.2f, 0.36f);
        lines.lineTo (0.7f, 0.36f);
        lines.startNewSubPath (0.8f, 0.64f);
        lines.lineTo (0.3f, 0.64f);
        stroke (lines, 0.09f);
        juce::Path heads;
        // The lower arrow is the upper one turned by half a circle about the middle: the tip at
        // (0.84, 0.36) becomes (0.16, 0.64). Keep the pairs in step when changing one.
        heads.addTriangle (0.84f, 0.36f, 0.64f, 0.2f, 0.64f, 0.52f);
        heads.addTriangle (0.16f, 0.64f, 0.36f, 0.48f, 0.36f, 0.8f);
        p.addPath (heads);
        break;
    }
    case Icon::lock:
    {
        juce::Path shackle;
        // On, the half ring ends at y 0.42, and half the stroke width, 0.04, carries it into the
        // body at 0.45. Off, it is raised by 0.08 and stops 45 degrees right of the top, so the
        // right side hangs open.
        if (on)
            shackle.addCentredArc (0.5f, 0.42f, 0.17f, 0.18f, 0.0f, -pi * 0.5f, pi * 0.5f, true);
        else
            shackle.addCentredArc (0.5f, 0.34f, 0.17f, 0.18f, 0.0f, -pi * 0.5f, pi * 0.25f, true);
        stroke (shackle, 0.08f);
        p.addRoundedRectangle (0.26f, 0.45f, 0.48f, 0.36f, 0.06f);
        break;
    }
    case Icon::power:
    {
        juce::Path ring;
        // The ring stays open for 0.55 radians on either side of the top, about 63 degrees in all,
        // so that the bar can pass through.
        ring.addCentredArc (0.5f, 0.54f, 0.26f, 0.26f, 0.0f, 0.55f, 2.0f * pi - 0.55f, true);
        ring.startNewSubPath (0.5f, 0.18f);
        ring.lineTo (0.5f, 0.5f);
        stroke (ring, 0.1f);
        break;
    }
    case Icon::phase:
    {
        juce::Path sign;
        sign.addEllipse (0.26f, 0.26f, 0.48f, 0.48f);
        sign.startNewSubPath (0.2f, 0.8f);
        sign.lineTo (0.8f, 0.2f);
        stroke (sign, 0.08f);
        break;
    }
    case Icon::link:
    {
        juce::Path links;
        // On, the two rings overlap by 0.12, from x 0.44 to 0.56. Off, each moves outwards by
        // 0.07, so their centre lines end at 0.49 and begin at 0.51 and no longer cross.
        const float gap = on ? 0.0f : 0.07f;
        links.addRoundedRectangle (0.12f - gap, 0.36f, 0.44f, 0.28f, 0.14f);
        links.addRoundedRectangle (0.44f + gap, 0.36f, 0.44f, 0.28f, 0.14f);
        stroke (links, 0.085f);
        break;
    }
    case Icon::mute:
    {
        juce::Path speaker;
        speaker.startNewSubPath (0.14f, 0.4f);
        speaker.lineTo (0.28f, 0.4f);
        speaker.lineTo (0.48f, 0.22f);
        speaker.lineTo (0.48f, 0.78f);
        speaker.lineTo (0.28f, 0.6f);
        speaker.lineTo (0.14f, 0.6f);
        speaker.closeSubPath();
        p.addPath (speaker);
        juce::Path mark;
        // On means muted and puts a cross beside the speaker. Off draws two sound waves, arcs from
        // 45 to 135 degrees, which is the right-hand side.
        if (on)
        {
            mark.startNewSubPath (0.6f, 0.38f);
            mark.lineTo (0.84f, 0.62f);
            mark.startNewSubPath (0.84f, 0.38f);
            mark.lineTo (0.6f, 0.62f);
        }
        else
        {
            mark.addCentredArc (0.5f, 0.5f, 0.2f, 0.2f, 0.0f, pi * 0.25f, pi * 0.75f, true);
            mark.addCentredArc (0.5f, 0.5f, 0.32f, 0.32f, 0.0f, pi * 0.25f, pi * 0.75f, true);
        }
        stroke (mark, 0.07f);
        break;
    }
    case Icon::tuner:
    {
        juce::Path fork;
        fork.startNewSubPath (0.38f, 0.14f);
        fork.lineTo (0.38f, 0.5f);
        fork.quadraticTo (0.38f, 0.64f, 0.5f, 0.64f);
        fork.quadraticTo (0.62f, 0.64f, 0.62f, 0.5f);
        fork.lineTo (0.62f, 0.14f);
        // The stem is a new subpath starting where the two curves of the fork meet.
        fork.startNewSubPath (0.5f, 0.64f);
        fork.lineTo (0.5f, 0.88f);
        stroke (fork, 0.08f);
        break;
    }
    case Icon::stompboxes:
    {
        p.addRoundedRectangle (0.24f, 0.1f, 0.52f, 0.8f, 0.08f);
        juce::Path holes;
        holes.addEllipse (0.32f, 0.2f, 0.14f, 0.14f);
        holes.addEllipse (0.54f, 0.2f, 0.14f, 0.14f);
        holes.addEllipse (0.39f, 0.6f, 0.22f, 0.22f);
        p.addPath (holes);
        // Even-odd filling cuts the three circles out of the box, so the ground shows through
        // them.
        p.setUsingNonZeroWinding (false);
        break;
    }
    case Icon::amplifier:
    {
        p.addRoundedRectangle (0.06f, 0.24f, 0.88f, 0.56f, 0.06f);
        juce::Path inner;
        inner.addRectangle (0.12f, 0.32f, 0.76f, 0.26f);
        for (int i = 0; i < 5; ++i)
            inner.addEllipse (0.17f + 0.14f * static_cast<float> (i), 0.63f, 0.09f, 0.09f);
        p.addPath (inner);
        juce::Path handle;
        // The handle ends at y 0.22, above the cabinet's top at 0.24. If they overlapped, the
        // even-odd rule set below would leave the shared part empty.
        handle.addRoundedRectangle (0.36f, 0.14f, 0.28f, 0.08f, 0.03f);
        p.addPath (handle);
        p.setUsingNonZeroWinding (false);
        break;
    }
    case Icon::cabinet:
    {
        p.addRoundedRectangle (0.14f, 0.1f, 0.72f, 0.8f, 0.06f);
        juce::Path cones;
        // The remainder picks the column and the quotient the row: i = 3 gives column 1, row 1 and
        // so a cone at (0.52, 0.52).
        for (int i = 0; i < 4; ++i)
            cones.addEllipse (
                0.2f + 0.32f * static_cast<float> (i % 2), 0.17f + 0.35f * static_cast<float> (i / 2), 0.28f, 0.28f);
        p.addPath (cones);
        p.setUsingNonZeroWinding (false);
        break;
    }
    case Icon::effects:
    {
        juce::Path wave;
        wave.startNewSubPath (0.08f, 0.5f);
        for (int i = 1; i <= 40; ++i)
        {
            const float x = 0.08f + 0.84f * static_cast<float> (i) / 40.0f;
            // Dividing by 46 and not by 40 keeps the tail from dying out completely: at the last
            // step the swing is still 0.13 of its start.
            const float decay = 1.0f - static_cast<float> (i) / 46.0f;
            wave.lineTo (x, 0.5f - 0.3f * decay * std::sin (static_cast<float> (i) * 0.55f));
        }
        stroke (wave, 0.07f);
        break;
    }
    case Icon::midi:
    {
        p.addEllipse (0.12f, 0.12f, 0.76f, 0.76f);
        juce::Path pins;
        // Outlines are nested for the even-odd rule: one layer fills the rim between radii 0.38
        // and 0.32, two leave the inside empty, and a pin as the third layer is filled again.
        pins.addEllipse (0.18f, 0.18f, 0.64f, 0.64f);
        for (int i = 0; i < 5; ++i)
        {
            // Five pins on the upper arc, from nine to three o'clock.
            const float a = -pi * 0.5f + pi * 0.25f * static_cast<float> (i);
            const auto at = polar ({ 0.5f, 0.54f }, 0.2f, a);
            juce::Path pin;
            pin.addEllipse (at.x - 0.045f, at.y - 0.045f, 0.09f, 0.09f);
            pins.addPath (pin);
        }
        p.addPath (pins);
        p.setUsingNonZeroWinding (false);
        break;
    }
    // An icon without a glyph gives an empty path, and paintGlyph then draws nothing.
    default:
        break;
    }
    return p;
}

/** An icon: its glyph in the colour, with a light halo so that it shows on
    light and on dark grounds. */
void paintGlyph (juce::Graphics& g, const juce::Path& glyph, juce::Rectangle<float> box, juce::Colour colour, bool halo)
{
    // Scales the unit square to the box and then moves it there; the reverse order would scale the
    // box's position too.
    const auto transform
        = juce::AffineTransform::scale (box.getWidth(), box.getHeight()).translated (box.getX(), box.getY());
    if (halo)
    {
        juce::Path outline;
        // The outline is stroked from the transformed glyph, so its width is in target units. It
        // straddles the edge, and the glyph painted afterwards hides the inner half, which leaves
        // a halo of 0.025 of the box width.
        juce::PathStrokeType (box.getWidth() * 0.05f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, glyph, transform);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillPath (outline);
    }
    g.setColour (colour);
    g.fillPath (glyph, transform);
}

void paintIcon (juce::Graphics& g, float size, int icon, bool on)
{
    const juce::Rectangle<float> box (0.0f, 0.0f, size, size);
    const juce::Colour ink (0xff2b2d30);
    // Chooses colours, inset and halo for each icon. Icons with a fixed ground or several colours
    // are finished in their own case; the rest go through iconGlyph and paintGlyph.
    switch (icon)
    {
    case Icon::warning:
    {
        juce::Path triangle;
        triangle.addTriangle (size * 0.5f, size * 0.08f, size * 0.95f, size * 0.9f, size * 0.05f, size * 0.9f);
        // Rounded before filling and stroking, so the yellow face and its dark border share the
        // same corners.
        triangle = triangle.createPathWithRoundedCorners (size * 0.08f);
        g.setColour (juce::Colour (0xfff5b700));
        g.fillPath (triangle);
        g.setColour (juce::Colour (0xff3a2a00));
        g.strokePath (triangle, juce::PathStrokeType (size * 0.04f));
        g.setColour (juce::Colour (0xff1a1a1a));
        g.fillRoundedRectangle (size * 0.455f, size * 0.32f, size * 0.09f, size * 0.34f, size * 0.04f);
        g.fillEllipse (size * 0.445f, size * 0.72f, size * 0.11f, size * 0.11f);
        return;
    }
    case Icon::info:
    {
        g.setColour (juce::Colour (0xff3f8fd0));
        g.fillEllipse (box.reduced (size * 0.06f));
        g.setColour (juce::Colours::white);
        g.drawEllipse (box.reduced (size * 0.06f), size * 0.04f);
        g.fillRoundedRectangle (size * 0.445f, size * 0.42f, size * 0.11f, size * 0.36f, size * 0.04f);
        g.fillEllipse (size * 0.435f, size * 0.22f, size * 0.13f, size * 0.13f);
        return;
    }
    case Icon::refresh:
        g.setColour (juce::Colour (0xfff7c316));
        g.fillEllipse (box.reduced (size * 0.04f));
        g.setColour (juce::Colour (0xff7a5a00));
        g.drawEllipse (box.reduced (size * 0.04f), size * 0.03f);
        // Needs no halo, because it is drawn on the disc painted just above. The larger inset
        // keeps the arrow inside that disc.
        paintGlyph (g, iconGlyph (icon, on), box.reduced (size * 0.12f), juce::Colour (0xff2a2000), false);
        return;
    case Icon::gear:
        paintGlyph (g, iconGlyph (icon, on), box.reduced (size * 0.04f), juce::Colour (0xffd6d9dd), false);
        return;
    case Icon::mute:
        paintGlyph (g, iconGlyph (icon, on), box.reduced (size * 0.14f),
            on ? juce::Colour (0xffff5a4a) : juce::Colour (0xffe8eaec), false);
        return;
    case Icon::power:
    case Icon::phase:
    case Icon::link:
    case Icon::lock:
        // These icons show a state: the accent colour when on, ink at 0.55 opacity when off. The
        // halo stays the same in both.
        paintGlyph (g, iconGlyph (icon, on), box.reduced (size * 0.04f),
            on ? accent.darker (0.35f) : ink.withAlpha (0.55f), true);
        // A dot in the upper right corner repeats the on state for power, phase and link. The lock
        // goes without, and its shackle already changes shape.
        if (on && icon != Icon::lock)
        {
            g.setColour (accent.brighter (0.4f).withAlpha (0.9f));
            g.fillEllipse (
                juce::Rectangle<float> (size * 0.12f, size * 0.12f).withCentre ({ size * 0.86f, size * 0.14f }));
        }
        return;
    default:
        // None of the glyphs that arrive here depend on on, so both frames of a strip look alike.
        paintGlyph (g, iconGlyph (icon, on), box.reduced (size * 0.04f), ink, true);
        return;
    }
}

/** A footer view button: a dark key with its symbol; lit when on. */
void paintViewButton (juce::Graphics& g, float w, float h, int icon, bool on)
{
    // The inset leaves space for the shadow, which is moved down by 0.04 of the height and so
    // still ends inside the frame.
    const auto key = juce::Rectangle<float> (w, h).reduced (w * 0.04f, h * 0.06f);
    const float corner = h * 0.14f;
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (key.translated (0.0f, h * 0.04f), corner);
    g.setGradientFill (juce::ColourGradient (on ? accent.darker (0.9f) : juce::Colour (0xff37393c), 0.0f, key.getY(),
        on ? accent.darker (2.2f) : juce::Colour (0xff1b1c1e), 0.0f, key.getBottom(), false));
    g.fillRoundedRectangle (key, corner);
    g.setColour (on ? accent.brighter (0.5f) : juce::Colour (0xff55585c));
    g.drawRoundedRectangle (key.reduced (h * 0.015f), corner, h * (on ? 0.035f : 0.018f));
    // The light strip along the top edge.
    const auto strip
        = juce::Rectangle<float> (key.getWidth() * 0.5f, h * 0.045f).withCentre ({ w * 0.5f, key.getY() + h * 0.1f });
    g.setColour (on ? accent.brighter (0.9f) : juce::Colour (0xff26292c));
    g.fillRoundedRectangle (strip, strip.getHeight() * 0.5f);
    if (on)
    {
        // A larger translucent shape over the strip is its glow; it spreads onto the key around
        // it.
        g.setColour (accent.brighter (0.6f).withAlpha (0.3f));
        g.fillRoundedRectangle (strip.expanded (h * 0.03f), strip.getHeight());
    }
    // Sized by the height alone, so the symbol stays square whatever the key's width. It covers
    // 0.28 to 0.84 of the height, clear of the light strip centred at 0.16.
    const float glyphSize = h * 0.56f;
    const auto box = juce::Rectangle<float> (glyphSize, glyphSize).withCentre ({ w * 0.5f, h * 0.56f });
    paintGlyph (g, iconGlyph (icon, on), box, on ? juce::Colours::white : juce::Colour (0xff9da2a8), false);
}
} // namespace

//==============================================================================
bool isPicture (FerroxResourceList::Painter painter);
void paintPicture (juce::Image& image, const Entry& e);

// Renders one resource entry as a vertical strip of equal frames, or hands the whole image to
// paintPicture. The painters above draw as if their frame began at (0, 0); the loop here moves
// each one into place.
juce::Image paint (const Entry& e)
{
    using FerroxResourceList::Painter;
    // Cleared to transparent, which the painters depend on since they leave parts of their frames
    // untouched. An entry of 64 x 64 with 3 frames gives an image of 64 x 192.
    juce::Image image (juce::Image::ARGB, e.width, e.height * e.frames, true, juce::SoftwareImageType());
    // Pictures get the image itself and not a graphics context, and they skip the frame loop.
    if (isPicture (e.painter))
    {
        paintPicture (image, e);
        return image;
    }
    juce::Graphics g (image);
    for (int frame = 0; frame < e.frames; ++frame)
    {
        // Undoes the clip, the origin and whatever the painter changed, such as the microphone's
        // rotation, at the end of each frame; otherwise they would add up down the strip.
        juce::Graphics::ScopedSaveState state (g);
        // The clip comes before the move because it is given in strip coordinates; after setOrigin
        // it would be offset twice. It keeps shadows and glows from running into the next frame.
        g.reduceClipRegion (0, frame * e.height, e.width, e.height);
        g.setOrigin (0, frame * e.height);
        const float w = static_cast<float> (e.width);
        const float h = static_cast<float> (e.height);
        // Spreads the frames evenly over 0 to 1: five frames give 0, 0.25, 0.5, 0.75 and 1. A
        // single frame gets 0, which also avoids a division by zero.
        const float position = e.frames > 1 ? static_cast<float> (frame) / static_cast<float> (e.frames - 1) : 0.0f;
        // The state flag for two-frame strips. It is true for frame 1 only, so a third frame would
        // look like the first.
        const bool second = frame == 1;
        switch (e.painter)
        {
        case Painter::knob:
            // Only the width is passed on, here and for the other square controls, so their
            // entries should be as high as they are wide.
            paintKnob (g, w, position, e.variant);
            break;
        case Painter::microphone:
            // The first frame stands upright and the last is turned by 45 degrees, with the others
            // evenly between.
            paintMicrophone (g, w, 45.0f * position);
            break;
        case Painter::faderThumb:
            paintFaderThumb (g, w, h);
            break;
        case Painter::lamp:
            paintLamp (g, w, second, e.variant);
            break;
        case Painter::toggleSwitch:
            // Variant 3 is a push switch with two states; the other variants are levers that use
            // position, so they may have two frames or three.
            if (e.variant == 3)
                paintLowerPushSwitch (g, w, h, second);
            else
                paintToggle (g, w, h, position);
            break;
        case Painter::pushButton:
            // 0: frame 0 at rest; 1 (inverted kick): frame 0 pressed; 2 (inverted toggle): frame 0 lit.
            if (e.variant == 2)
                paintPushButton (g, w, second, !second, true);
            else
                paintPushButton (g, w, e.variant == 1 ? !second : second, false, false);
            break;
        case Painter::footswitch:
            paintFootswitch (g, w, second);
            break;
        case Painter::viewButton:
            paintViewButton (g, w, h, e.variant, second);
            break;
        case Painter::icon:
        case Painter::iconStrip:
            paintIcon (g, w, e.variant, second);
            break;
        // A painter without a case leaves its frames transparent.
        default:
            break;
        }
    }
    return image;
}

} // namespace Skin
