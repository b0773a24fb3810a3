// The skin's full pictures: the window and view backgrounds, the fade, the
// cabinet pictures, the tuner, the logos, the model panels and their
// selector pictures. Legends stand at the centres of the controls the
// panels place over the pictures.
#include "tools/resources/PanelLayouts.h"
#include "tools/resources/SkinCommon.h"
#include "tools/resources/SkinPainters.h"

#include <cmath>
#include <vector>

namespace Skin
{

using FerroxResourceList::designOf;
using FerroxResourceList::Entry;
using FerroxResourceList::Painter;
using FerroxResourceList::PanelDesign;
namespace Look = FerroxResourceList::Look;

// From the controls' file.
juce::Image paint (const Entry& e);

namespace
{
// Hex colours are written alpha first, so the leading ff makes this one opaque; the three-number
// form below it is opaque by default.
const juce::Colour cream (0xfff1e6c8);
const juce::Colour accent (120, 159, 174);

// Labels a panel from its design table. A part's legend is centred on the part's x and shifted
// from its y by legendDy, so moving a control moves its label too; parts with a null legend are
// skipped. The free texts have their own positions and are drawn without such a test. Both kinds
// share one height per design.
void drawLegends (juce::Graphics& g, const PanelDesign& design, juce::Colour ink)
{
    const float height = design.legendHeight;
    for (const auto& p : design.parts)
        if (p.legend != nullptr)
            legend (g, p.legend, p.x, p.y + p.legendDy, height, ink);
    for (const auto& t : design.texts)
        legend (g, t.legend, t.x, t.y, height, ink);
}

//==============================================================================
/** The body of an amplifier head over the stage, with its grille, nameplate
    and control panel. */
struct AmpStyle
{
    // ampStyle fills this struct by position. The eight colours share one type, so swapping two of
    // them, here or in a return list, still compiles and only shows as wrong colours.
    juce::Colour tolex, piping, grilleBase, grilleThread, plateTop, plateBottom, ink, name;
    bool diagonalGrille;
    const char* title;
    const char* subtitle;
    float panelLeft, panelRight;
};

// Maps a look to its colours, titles and the left and right edges of the control panel in the 1600
// x 900 space. A look without a case of its own gets the herbert style through the default label.
AmpStyle ampStyle (int look)
{
    switch (look)
    {
    case Look::nightmarePurple:
        return { juce::Colour (0xff3a1d4a), juce::Colour (0xffb18ad0), juce::Colour (0xff1a1220),
            juce::Colour (0xff35283f), juce::Colour (0xff26232a), juce::Colour (0xff121114), juce::Colour (0xffe7d9f2),
            juce::Colour (0xffd9b8f5), false, "PURPLE NIGHTMARE", "DRIFTWOOD", 160.0f, 1340.0f };
    case Look::nightmareGreen:
        return { juce::Colour (0xff1d3a22), juce::Colour (0xff9fd39b), juce::Colour (0xff111a12),
            juce::Colour (0xff26382a), juce::Colour (0xff232826), juce::Colour (0xff111412), juce::Colour (0xffdcf0d8),
            juce::Colour (0xffb9f0b0), false, "GREED NIGHTMARE", "DRIFTWOOD", 160.0f, 1340.0f };
    case Look::jcm800:
        return { juce::Colour (0xff151414), juce::Colour (0xffe8e0d0), juce::Colour (0xff3a3226),
            juce::Colour (0xffb8a27a), juce::Colour (0xffe1c46f), juce::Colour (0xffa98a3c), juce::Colour (0xff1a1408),
            juce::Colour (0xfff2ead8), true, "ZARA ZORAVER", "MASTER MODEL", 230.0f, 1370.0f };
    case Look::herbert:
    default:
        return { juce::Colour (0xff181818), juce::Colour (0xff8e9398), juce::Colour (0xff101112),
            juce::Colour (0xff2a2c2e), juce::Colour (0xff2c2e31), juce::Colour (0xff151617), cream,
            juce::Colour (0xffe9edf1), false, "ZUDOD-EDOVEZ", "THREE CHANNEL", 262.0f, 1448.0f };
    }
}

// Paints back to front in fixed 1600 x 900 coordinates: shadow, covering, grille, nameplate,
// control panel, legends. Each layer covers part of the one before, so the order matters. The
// caller must have set the transform already; paintPicture and paintSelector each do so in their
// own way.
void paintAmpHead (juce::Graphics& g, int look, std::uint32_t seed)
{
    const auto style = ampStyle (look);
    const auto head = juce::Rectangle<float> (110.0f, 286.0f, 1380.0f, 440.0f);
    dropShadow (g, head, 26.0f, 18.0f, 0.6f);
    fillTolex (g, head, style.tolex, seed, 26.0f);
    g.setColour (style.piping.withAlpha (0.9f));
    g.drawRoundedRectangle (head.reduced (10.0f), 18.0f, 3.0f);
    bevel (g, head, 26.0f, 2.0f, true);
    // Corners and handle.
    for (const auto corner : { head.getTopLeft(), head.getTopRight(), head.getBottomLeft(), head.getBottomRight() })
    {
        // Each corner piece is centred 2 % of the way from the corner to the middle of the head.
        // For the top left that is 110 + 690 * 0.02 = 123.8 and 286 + 220 * 0.02 = 290.4, so the
        // 40-unit square still reaches past the head's edge and wraps the corner.
        const auto c = juce::Rectangle<float> (40.0f, 40.0f).withCentre (corner + (head.getCentre() - corner) * 0.02f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9dcdf), c.getX(), c.getY(),
            juce::Colour (0xff5a5d61), c.getRight(), c.getBottom(), false));
        g.fillRoundedRectangle (c, 10.0f);
    }

    // Grille with the nameplate (the Purple style switch lies over it).
    const auto grille
        = juce::Rectangle<float> (head.getX() + 40.0f, head.getY() + 34.0f, head.getWidth() - 80.0f, 166.0f);
    // The grille spans x 150 to 1450 and y 320 to 486. The diagonal weave gets twice the value the
    // straight one does, 10 against 5.
    fillGrille (
        g, grille, style.grilleBase, style.grilleThread, style.diagonalGrille ? 10.0f : 5.0f, style.diagonalGrille);
    // This darkening runs from clear at the top of the grille to 45 % black at its bottom. It goes
    // on before the nameplate, so the plate is not dimmed.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0.0f, grille.getY(),
        juce::Colours::black.withAlpha (0.45f), 0.0f, grille.getBottom(), false));
    g.fillRect (grille);
    bevel (g, grille, 2.0f, 2.0f, false);
    const auto plate = juce::Rectangle<float> (360.0f, 70.0f).withCentre ({ 800.0f, 388.0f });
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (plate.translated (0.0f, 4.0f), 10.0f);
    // The plates use seed + 5 and seed + 6 while the covering uses the plain seed, so every
    // texture of one head has its own seed and a repeated run still gives the same picture.
    fillBrushed (g, plate, style.plateTop.brighter (0.2f), style.plateBottom, seed + 5, 10.0f);
    g.setColour (style.piping);
    g.drawRoundedRectangle (plate.reduced (4.0f), 8.0f, 1.5f);
    legend (g, style.title, 800.0f, 384.0f, 30.0f, style.ink, true, 0.12f);
    legend (g, style.subtitle, 800.0f, 412.0f, 10.0f, style.ink.withAlpha (0.8f), true, 0.5f);

    // Control panel.
    const float panelTop = look == Look::nightmarePurple || look == Look::nightmareGreen ? 488.0f : 506.0f;
    // The bottom edge stays at 704 whatever the top, because the height is worked out from
    // panelTop: 704 - 488 = 216 for the two nightmare looks and 704 - 506 = 198 for the others.
    // Even the higher top stays 2 units clear of the grille, which ends at 486.
    const auto panel
        = juce::Rectangle<float> (style.panelLeft, panelTop, style.panelRight - style.panelLeft, 704.0f - panelTop);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // Growing by 6 and moving down by 3 leaves a dark edge of 3 units above the panel, 9 below and
    // 6 at each side, which reads as light from above. It must come before the panel's own fill.
    g.fillRoundedRectangle (panel.expanded (6.0f).translated (0.0f, 3.0f), 10.0f);
    fillBrushed (g, panel, style.plateTop, style.plateBottom, seed + 6, 8.0f);
    bevel (g, panel, 8.0f, 1.5f, true);
    for (const float x : { panel.getX() + 16.0f, panel.getRight() - 16.0f })
        for (const float y : { panel.getY() + 16.0f, panel.getBottom() - 16.0f })
            screw (g, x, y, 6.0f);
    // The two input jacks, where the panel has room for them.
    if (look == Look::jcm800)
        for (int i = 0; i < 2; ++i)
        {
            // The jacks stand at x 1080 and 1150. The circles are 28 across with their top at 599,
            // so their centre is at y 613 and the captions sit 38 below it.
            const float x = 1080.0f + 70.0f * static_cast<float> (i);
            g.setColour (juce::Colour (0xff111111));
            g.fillEllipse (x - 14.0f, 599.0f, 28.0f, 28.0f);
            g.setColour (juce::Colour (0xffcfcfcf));
            g.drawEllipse (x - 14.0f, 599.0f, 28.0f, 28.0f, 4.0f);
            legend (g, i == 0 ? "HIGH" : "LOW", x, 651.0f, 11.5f, style.ink);
        }
    // A look without a design still gets its head, only without legends.
    if (const auto* design = designOf (look))
        drawLegends (g, *design, style.ink);
}

//==============================================================================
struct PedalStyle
{
    // Filled by position in pedalStyle, so the order of the four colours matters. plate colours
    // the fader slots and the footswitch ring, while wide picks the body's shape in paintPedal.
    juce::Colour top, bottom, ink, plate;
    bool wide;
};

// Looks without a case of their own take the reverb style, which is a wide one.
PedalStyle pedalStyle (int look)
{
    switch (look)
    {
    case Look::graphicEq7:
        return { juce::Colour (0xffc9ccd0), juce::Colour (0xff8f949a), juce::Colour (0xff111111),
            juce::Colour (0xff1b1c1e), false };
    case Look::booster:
        return { juce::Colour (0xfff0ead8), juce::Colour (0xffc9bfa4), juce::Colour (0xff1a1714),
            juce::Colour (0xff2a2620), false };
    case Look::overdrive:
        return { juce::Colour (0xff4f9b58), juce::Colour (0xff2c6a35), juce::Colour (0xfff6f3e6),
            juce::Colour (0xff16321a), false };
    case Look::graphicEq10:
        return { juce::Colour (0xff2d2f33), juce::Colour (0xff17181a), juce::Colour (0xffe9ecef),
            juce::Colour (0xff0c0d0e), true };
    case Look::delay:
        return { juce::Colour (0xff2b3a4c), juce::Colour (0xff17202b), juce::Colour (0xffe6eef7),
            juce::Colour (0xff0d1218), true };
    case Look::reverb:
    default:
        return { juce::Colour (0xff3a2f4f), juce::Colour (0xff1d1729), juce::Colour (0xfff0eaf7),
            juce::Colour (0xff110d18), true };
    }
}

// Paints the housing in a 533 x 533 space, along with what lies under the controls: fader slots,
// scale marks and footswitch rings. The faders and switches themselves are not drawn here;
// paintSelector adds them on top for its preview. The look must have a design, since its parts are
// read without a check.
void paintPedal (juce::Graphics& g, int look, std::uint32_t seed)
{
    const auto style = pedalStyle (look);
    const auto* design = designOf (look);
    // Both bodies are centred on x 266.5, half of 533: the wide one runs from 16 to 517, the
    // narrow one from 106 to 427.
    const auto body = style.wide ? juce::Rectangle<float> (16.0f, 30.0f, 501.0f, 462.0f)
                                 : juce::Rectangle<float> (106.0f, 22.0f, 321.0f, 488.0f);
    dropShadow (g, body, 22.0f, 10.0f, 0.7f);
    fillBrushed (g, body, style.top, style.bottom, seed, 22.0f);
    bevel (g, body, 22.0f, 2.0f, true);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (body, 22.0f, 1.5f);
    for (const float x : { body.getX() + 16.0f, body.getRight() - 16.0f })
        for (const float y : { body.getY() + 16.0f, body.getBottom() - 16.0f })
            screw (g, x, y, 5.0f);

    // Fader slots with their scale marks.
    for (const auto& p : design->parts)
    {
        // Faders are recognised by the text of their image name. If the picture is renamed in the
        // layouts, this string has to follow or the slots vanish without an error.
        if (juce::String (p.image) != "FaderThumb.png")
            continue;
        // The slot is as long as the track at the part's own scale, so a fader drawn smaller gets
        // a shorter slot around the same centre.
        const float travel = design->faderTrack * p.scale;
        const auto slot = juce::Rectangle<float> (6.0f, travel).withCentre ({ p.x, p.y });
        g.setColour (style.plate);
        g.fillRoundedRectangle (slot, 3.0f);
        bevel (g, slot, 3.0f, 1.0f, false);
        for (int t = 0; t <= 6; ++t)
        {
            // Seven marks are spread evenly between points 8 units inside the slot's ends. With a
            // travel of 196 the step is 180 / 6 = 30, giving offsets 8, 38, 68, 98, 128, 158 and
            // 188; mark 3 falls at 98, the slot's exact middle.
            const float y = slot.getY() + 8.0f + (travel - 16.0f) * static_cast<float> (t) / 6.0f;
            g.setColour (style.ink.withAlpha (t == 3 ? 0.9f : 0.45f));
            // The middle mark is longer, 28 against 20 units, and stronger in colour. Taking 0.6
            // off y centres the 1.2-high bar on its position.
            g.fillRect (p.x - (t == 3 ? 14.0f : 10.0f), y - 0.6f, t == 3 ? 28.0f : 20.0f, 1.2f);
        }
    }
    // A footswitch plate.
    for (const auto& p : design->parts)
        if (juce::String (p.image) == "ButtonFootswitch.png")
        {
            // The bevel's radius of 35 is half the ring's size, which turns the rounded rectangle
            // into a circle that matches the ellipse.
            const auto ring = juce::Rectangle<float> (70.0f, 70.0f).withCentre ({ p.x, p.y });
            g.setColour (style.plate.withAlpha (0.6f));
            g.fillEllipse (ring);
            bevel (g, ring, 35.0f, 1.5f, false);
        }
    drawLegends (g, *design, style.ink);
}

//==============================================================================
void paintCabinetView (juce::Graphics& g, std::uint32_t seed)
{
    // The bands go first, as the ground on which the bays, columns and wells below are laid.
    paintWindowBands (g, juce::Colour (0xff1b1a1a), seed);
    // The two cabinet bays and the light strips the black headings sit on.
    for (const float x : { 80.0f, 1040.0f })
        for (const float y : { 198.0f, 700.0f })
        {
            // The strips are 508 wide and start 14 left of the given x, so they run from 66 to 574
            // and from 1026 to 1534, leaving 66 units free at either side of the window.
            const auto strip = juce::Rectangle<float> (x - 14.0f, y - 15.0f, 508.0f, 30.0f);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRoundedRectangle (strip.translated (0.0f, 2.0f), 6.0f);
            fillBrushed (g, strip, juce::Colour (0xfff4f0e6), juce::Colour (0xffe2dccd), seed + 3, 6.0f);
        }
    // Knob columns and slider wells.
    for (const float x : { 202.0f, 1401.0f })
    {
        const auto column = juce::Rectangle<float> (x - 40.0f, 264.0f, 80.0f, 410.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (column, 12.0f);
        bevel (g, column, 12.0f, 1.0f, false);
        // Captions big enough to read at half scale, inside the column.
        const char* names[] = { "DISTANCE", "ANGLE", "LOW CUT", "HIGH CUT", "RESONANCE" };
        // Captions step down by 80, at y 345, 425, 505, 585 and 665. The last one just fits above
        // the column's lower edge at 674, so a sixth row or a larger offset would need a taller
        // column.
        for (int i = 0; i < 5; ++i)
            legend (g, names[i], x, 309.0f + 80.0f * static_cast<float> (i) + 36.0f, 13.0f, cream, true, 0.0f);
    }
    for (const float x : { 101.0f, 1499.0f })
    {
        // The wells at 101 and 1499 mirror each other about the middle of the 1600-wide window.
        // Each runs from y 302 to 602, with LEVEL above it and PHASE below.
        const auto well = juce::Rectangle<float> (40.0f, 300.0f).withCentre ({ x, 452.0f });
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (well, 10.0f);
        legend (g, "LEVEL", x, 274.0f, 9.0f, cream);
        legend (g, "PHASE", x, 659.0f, 9.0f, cream);
    }
    legend (g, "BLEND", 800.0f, 130.0f, 10.0f, cream);
    // The pads' speaker bays, behind the cabinet pictures.
    for (const float x : { 582.0f, 1018.0f })
    {
        // Each bay shares its centre with the box in paintCabinetPicture, which is 396 x 374, so a
        // rim of 4 units stays visible around the cabinet. Move or resize the two together.
        const auto bay = juce::Rectangle<float> (404.0f, 382.0f).withCentre ({ x, 494.0f });
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (bay, 14.0f);
        bevel (g, bay, 14.0f, 1.5f, false);
    }
}

struct CabinetStyle
{
    // Filled by position in cabinetStyle, with six colours in a row that the compiler cannot tell
    // apart. diagonal selects both the weave and its coarser setting.
    juce::Colour tolex, frame, grilleBase, grilleThread, cone, cap;
    bool diagonal;
    int speakers;
};

// Takes the style number, not the picture variant; paintCabinetPicture halves the variant first.
// Numbers without a case of their own give the silver grille.
CabinetStyle cabinetStyle (int which)
{
    switch (which)
    {
    case 0: // V30
        return { juce::Colour (0xff121212), juce::Colour (0xff6f7378), juce::Colour (0xff0f1011),
            juce::Colour (0xff2b2d30), juce::Colour (0xff2a2623), juce::Colour (0xffd9cdb2), false, 4 };
    case 1: // K100
        return { juce::Colour (0xff141414), juce::Colour (0xff9aa0a6), juce::Colour (0xff181a1c),
            juce::Colour (0xff3a3d41), juce::Colour (0xff24211f), juce::Colour (0xff2a2a2a), false, 4 };
    case 2: // basket weave
        return { juce::Colour (0xff161515), juce::Colour (0xffe8e0cc), juce::Colour (0xff3c3326),
            juce::Colour (0xffc6b286), juce::Colour (0xff2d2822), juce::Colour (0xff1e1e1e), true, 4 };
    case 3: // diamond front
        return { juce::Colour (0xff151515), juce::Colour (0xff4b4b4b), juce::Colour (0xff0c0c0c),
            juce::Colour (0xff3f3f3f), juce::Colour (0xff2b2724), juce::Colour (0xffb0b0b0), true, 4 };
    case 4:
    default: // silver grille
        return { juce::Colour (0xff111111), juce::Colour (0xffc9ced3), juce::Colour (0xff8d9399),
            juce::Colour (0xff5c6166), juce::Colour (0xff26231f), juce::Colour (0xffe07a2a), false, 4 };
    }
}

void paintCabinetPicture (juce::Graphics& g, int variant, std::uint32_t seed)
{
    // A variant packs the style and the side: half of it is the style, and even numbers go to the
    // left bay, odd ones to the right. Variant 5 is style 2, the basket weave, on the right at x
    // 1018. The five styles therefore take variants 0 to 9.
    const auto style = cabinetStyle (variant / 2);
    const float cx = (variant % 2 == 0) ? 582.0f : 1018.0f;
    const auto box = juce::Rectangle<float> (396.0f, 374.0f).withCentre ({ cx, 494.0f });
    dropShadow (g, box, 16.0f, 8.0f, 0.6f);
    fillTolex (g, box, style.tolex, seed, 16.0f);
    g.setColour (style.frame);
    g.drawRoundedRectangle (box.reduced (6.0f), 12.0f, 2.5f);
    const auto front = box.reduced (22.0f);
    fillGrille (g, front, style.grilleBase, style.grilleThread, style.diagonal ? 9.0f : 4.0f, style.diagonal);
    bevel (g, front, 2.0f, 2.0f, false);
    // The speaker under the microphone pad: the pad's circle (radius 160 around its centre).
    const juce::Point<float> c (cx, 504.0f);
    // The dark disc is 336 across and the cone over it 320, so a shadow of 8 units shows around
    // the speaker.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (juce::Rectangle<float> (336.0f, 336.0f).withCentre (c));
    // The last argument makes the gradient radial. Its second point lies 160 to the right of the
    // centre, the cone's radius, so the darkest tone lands exactly on the cone's edge.
    g.setGradientFill (juce::ColourGradient (
        style.cone.brighter (0.35f), c.x, c.y, style.cone.darker (0.6f), c.x + 160.0f, c.y, true));
    g.fillEllipse (juce::Rectangle<float> (320.0f, 320.0f).withCentre (c));
    for (int ring = 1; ring <= 6; ++ring)
    {
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        // The rings have diameters of 80 to 280 in steps of 40. The smallest lies just outside the
        // 78-unit cap painted later, and the largest stays inside the cone's edge.
        g.drawEllipse (juce::Rectangle<float> (
                           40.0f + 40.0f * static_cast<float> (ring), 40.0f + 40.0f * static_cast<float> (ring))
                           .withCentre (c),
            1.5f);
    }
    g.setColour (juce::Colour (0xff0d0d0d));
    g.drawEllipse (juce::Rectangle<float> (320.0f, 320.0f).withCentre (c), 7.0f);
    const auto cap = juce::Rectangle<float> (78.0f, 78.0f).withCentre (c);
    g.setGradientFill (juce::ColourGradient (style.cap.brighter (0.5f), cap.getX(), cap.getY(), style.cap.darker (0.8f),
        cap.getRight(), cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawEllipse (cap, 2.0f);
}

//==============================================================================
void paintTunerView (juce::Graphics& g, std::uint32_t seed)
{
    // The inset of 2 keeps the outline whole: half of its 2-unit stroke falls outside the
    // rectangle and would be cut off at the picture's border otherwise.
    const auto panel = juce::Rectangle<float> (0.0f, 0.0f, 1000.0f, 331.0f).reduced (2.0f);
    fillBrushed (g, panel, juce::Colour (0xff2b2d30), juce::Colour (0xff141516), seed, 14.0f);
    g.setColour (juce::Colour (0xff55585d));
    g.drawRoundedRectangle (panel, 14.0f, 2.0f);
    // Meter window with the cents scale.
    const auto meter = juce::Rectangle<float> (900.0f, 57.0f).withCentre ({ 500.0f, 121.0f });
    g.setColour (juce::Colour (0xff08090a));
    g.fillRoundedRectangle (meter, 28.0f);
    bevel (g, meter, 28.0f, 1.5f, false);
    for (int t = -50; t <= 50; t += 10)
    {
        // One cent is (880 - 45) / 100 = 8.35 units, so the scale runs from 82.5 at -50 through
        // 500 at 0 to 917.5 at +50. A change to the needle's travel has to be matched here.
        const float x = 500.0f + static_cast<float> (t) * (880.0f - 45.0f) / 100.0f;
        // Zero must be tested first, because 0 % 50 is 0 as well and would otherwise get the
        // height of the end marks. The bars grow upwards from 4 units above the meter window.
        const float h = t == 0 ? 16.0f : (t % 50 == 0 ? 12.0f : 8.0f);
        g.setColour (t == 0 ? juce::Colour (0xff8ff59a) : juce::Colour (0xff9ba0a6));
        g.fillRect (x - 1.0f, meter.getY() - 4.0f - h, 2.0f, h);
    }
    // The note read-out and the reference field.
    for (const auto area : { juce::Rectangle<float> (180.0f, 112.0f).withCentre ({ 500.0f, 248.0f }),
             juce::Rectangle<float> (132.0f, 64.0f).withCentre ({ 882.0f, 244.0f }) })
    {
        g.setColour (juce::Colour (0xff0a0c0b));
        g.fillRoundedRectangle (area, 8.0f);
        bevel (g, area, 8.0f, 1.5f, false);
    }
    // The reference field ends at 882 + 66 = 948, so the unit starts 6 units to the right of it.
    legendAligned (g, "Hz", 954.0f, 244.0f, 16.0f, juce::Colour (0xff9ba0a6), juce::Justification::left, false, 0.0f);
}

//==============================================================================
void paintFade (juce::Graphics& g)
{
    // Nothing over the header; the stage darkens towards the footer and at its sides.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0.0f, headerBottom + 10.0f,
        juce::Colours::black.withAlpha (0.24f), 0.0f, footerTop, false));
    // The gradient keeps its clear end colour above its starting point, so the first 10 units
    // under the header stay untouched.
    g.fillRect (0.0f, headerBottom, 1600.0f, footerTop - headerBottom);
    for (const bool left : { true, false })
    {
        // Each side is darkest at the window's edge and clear 260 units further in. On the right
        // the gradient runs backwards, from 1600 to 1340, which is why the fill below takes the
        // smaller of the two as its left edge. The sides lie over the vertical fade and add to it:
        // at the bottom corners 0.24 and 0.3 combine to 1 - 0.76 * 0.7, about 0.47.
        const float x0 = left ? 0.0f : 1600.0f;
        const float x1 = left ? 260.0f : 1340.0f;
        g.setGradientFill (juce::ColourGradient (
            juce::Colours::black.withAlpha (0.3f), x0, 0.0f, juce::Colours::black.withAlpha (0.0f), x1, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (juce::jmin (x0, x1), headerBottom, 260.0f, footerTop - headerBottom));
    }
    // The footer gets one flat tone; both the side fades and the vertical one stop at footerTop.
    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillRect (0.0f, footerTop, 1600.0f, 900.0f - footerTop);
}

void paintLogo (juce::Graphics& g)
{
    // "OSKEL VARDEN" beside a small mark, dark on the light header.
    const juce::Colour ink (0xff221f1a);
    // The mark fills 4 to 38 of the 42-unit height, and the lettering starts at 45, 7 units to its
    // right, on the same middle line.
    const auto mark = juce::Rectangle<float> (34.0f, 34.0f).withCentre ({ 21.0f, 21.0f });
    g.setColour (ink);
    g.fillEllipse (mark);
    g.setColour (juce::Colour (0xffe8e2d4));
    g.drawEllipse (mark.reduced (5.0f), 2.5f);
    juce::Path needle;
    needle.startNewSubPath (mark.getCentreX(), mark.getCentreY() + 2.0f);
    needle.lineTo (mark.getCentreX() + 7.0f, mark.getCentreY() - 8.0f);
    g.strokePath (needle, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    legendAligned (g, "OSKEL VARDEN", 45.0f, 21.0f, 22.0f, ink, juce::Justification::left, true, 0.06f);
}

//==============================================================================
/** The selector's picture of a model: its panel with every control at rest. */
void paintSelector (juce::Graphics& g, const Entry& e, juce::Image& image)
{
    // Without a design for the variant the image is left as it came in.
    const auto* design = designOf (e.variant);
    if (design == nullptr)
        return;
    // The design's width tells the two kinds apart. An amplifier is cropped to its head plus 10
    // units on every side (110 - 10 = 100, 286 - 10 = 276), leaving out the empty stage, while a
    // pedal uses its whole square.
    const bool amp = design->width > 1000.0f;
    const juce::Rectangle<float> source = amp ? juce::Rectangle<float> (100.0f, 276.0f, 1400.0f, 460.0f)
                                              : juce::Rectangle<float> (0.0f, 0.0f, 533.0f, 533.0f);
    // The source is scaled to fit inside the image less 8 pixels a side, keeping its proportions.
    // In a 716 x 476 image an amplifier gets 700 x 460 of room, a scale of 0.5, and lands as 700 x
    // 230 at y 123.
    const auto target = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                            .appliedTo (source, image.getBounds().toFloat().reduced (8.0f));
    // Three matching corners fix the mapping from panel units to pixels. It has to be in place
    // before the painting below, which then works in the same coordinates as the full-size panels.
    g.addTransform (juce::AffineTransform::fromTargetPoints (source.getTopLeft(), target.getTopLeft(),
        source.getTopRight(), target.getTopRight(), source.getBottomLeft(), target.getBottomLeft()));
    if (amp)
        paintAmpHead (g, e.variant, 11u + static_cast<std::uint32_t> (e.variant));
    else
        paintPedal (g, e.variant, 11u + static_cast<std::uint32_t> (e.variant));
    for (const auto& p : design->parts)
    {
        // A part whose image is not in the design's archive is left out, and the rest of the
        // picture is still painted.
        const auto* entry = FerroxResourceList::find (design->archive, p.image);
        if (entry == nullptr)
            continue;
        const auto strip = paint (*entry);
        // The middle frame stands for the rest position: 101 frames give frame 50 and a single
        // frame gives 0. With two frames it is the second one.
        const int frame = entry->frames / 2;
        const float w = static_cast<float> (entry->width) * p.scale;
        const float h = static_cast<float> (entry->height) * p.scale;
        // Frames are stacked downwards, so the chosen one starts at frame * height. It is drawn
        // centred on the part, at frame size times the part's scale.
        g.drawImage (strip.getClippedImage ({ 0, frame * entry->height, entry->width, entry->height }),
            juce::Rectangle<float> (w, h).withCentre ({ p.x, p.y }), juce::RectanglePlacement::stretchToFit);
    }
}
} // namespace

// Tells which painters belong to paintPicture. The list has to match the cases of its switch: a
// painter named only here would pass as a picture but reach the default there and draw nothing.
bool isPicture (Painter painter)
{
    switch (painter)
    {
    case Painter::selector:
    case Painter::windowBackground:
    case Painter::backgroundFade:
    case Painter::cabinetView:
    case Painter::cabinetPicture:
    case Painter::tunerView:
    case Painter::logo:
    case Painter::ampPanel:
    case Painter::pedalPanel:
        return true;
    default:
        return false;
    }
}

// Draws into the image it is given and does not clear it first. The fade, logo, pedal and cabinet
// pictures leave areas unpainted, so what the image held before stays visible there.
void paintPicture (juce::Image& image, const Entry& e)
{
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The wide factor keeps variants apart even after the painters add their small offsets:
    // variants 0, 1 and 2 start at 1, 7920 and 15839, while the offsets used here go no higher
    // than 6.
    const std::uint32_t seed = 1u + static_cast<std::uint32_t> (e.variant) * 7919u;
    switch (e.painter)
    {
    case Painter::windowBackground:
        // The painters use fixed coordinates, so each case names the space its painter was written
        // for before calling it. The sizes must agree with the numbers inside that painter.
        useDesignUnits (g, image, 1600.0f, 900.0f);
        paintWindowBands (g, juce::Colour (0xff1c1b1a), seed);
        break;
    case Painter::backgroundFade:
        useDesignUnits (g, image, 1600.0f, 900.0f);
        paintFade (g);
        break;
    case Painter::cabinetView:
        useDesignUnits (g, image, 1600.0f, 900.0f);
        paintCabinetView (g, seed);
        break;
    case Painter::cabinetPicture:
        // A cabinet is painted in the full window space, not cropped to its box, so the picture
        // lines up with its bay when laid over the cabinet view at the same size.
        useDesignUnits (g, image, 1600.0f, 900.0f);
        paintCabinetPicture (g, e.variant, seed);
        break;
    case Painter::tunerView:
        useDesignUnits (g, image, 1000.0f, 331.0f);
        paintTunerView (g, seed);
        break;
    case Painter::logo:
        useDesignUnits (g, image, 210.0f, 42.0f);
        paintLogo (g);
        break;
    case Painter::ampPanel:
        useDesignUnits (g, image, 1600.0f, 900.0f);
        paintWindowBands (g, juce::Colour (0xff151414), seed);
        paintAmpHead (g, e.variant, seed);
        break;
    case Painter::pedalPanel:
        useDesignUnits (g, image, 533.0f, 533.0f);
        paintPedal (g, e.variant, seed);
        break;
    case Painter::selector:
        // No design units are set here, because paintSelector works out its own transform from the
        // image's bounds.
        paintSelector (g, e, image);
        break;
    default:
        break;
    }
}

juce::Image paintEmbeddedLogo()
{
    // The image starts cleared, so the corners outside the disc stay transparent. The software
    // type keeps the pixels in plain memory instead of a native image of the platform. Coordinates
    // below are pixels, with no scaling.
    juce::Image image (juce::Image::ARGB, 271, 270, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto disc = juce::Rectangle<float> (6.0f, 5.0f, 259.0f, 259.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3f45), disc.getX(), disc.getY(),
        juce::Colour (0xff121315), disc.getRight(), disc.getBottom(), false));
    g.fillEllipse (disc);
    g.setColour (accent);
    g.drawEllipse (disc.reduced (10.0f), 6.0f);
    // 135.5 is the disc's middle, 6 + 259 / 2, so both lines of lettering are centred on it; they
    // have to move along if the disc does.
    legend (g, "VM", 135.5f, 122.0f, 104.0f, juce::Colour (0xfff1e6c8), true, 0.02f);
    legend (g, "VARRO MIRELLE", 135.5f, 196.0f, 17.0f, accent.brighter (0.4f), true, 0.25f);
    return image;
}

} // namespace Skin
