// Every control of every panel: its binding, its transform and where it is
// seen at the panel's reference height and at the other heights the panel
// is shown at; the value labels keep their size. And every place the skin
// prints a legend at holds a control of the panel.

#include "tests/ui/panels/PanelsTestSupport.h"
#include "tools/resources/PanelLayouts.h"
#include "ui/panels/AirisEffectsLiverkickComponent.h"
#include "ui/panels/BossGE7Component.h"
#include "ui/panels/DiezelHerbertComponent.h"
#include "ui/panels/DigitalDelayComponent.h"
#include "ui/panels/DigitalReverbComponent.h"
#include "ui/panels/DriftwoodPurpleNightmareComponent.h"
#include "ui/panels/MarshallJCM800HotModV2Component.h"
#include "ui/panels/MaxonApexComponent.h"
#include "ui/panels/OskelVardenGEQ10Component.h"

#include <cstring>
#include <functional>
#include <map>

using namespace Corvex::Model;
using PanelsTest::scaled;
using PanelsTest::visibleCentre;

namespace
{
// Expected index for a control with no binding. boundIndex returns it for a component that is
// neither slider nor button; for a slider or button marked so, the panel's own getBoundIndex has
// to answer -1.
constexpr int unbound = -1;
// Not a scale but a marker: checkPlacement takes any scale that is not above zero as a demand for
// the identity transform.
constexpr float noTransform = 0.0f;

// One expected control. The centre x, y is given in panel pixels at the reference height and is
// where the control is seen, after its transform, so it differs from the centre of getBounds()
// whenever a scale is set.
template <typename P> struct ControlRow
{
    const char* name;
    // A function rather than a reference, because the rows are written before checkPlacement has
    // built the panel they are applied to.
    std::function<juce::Component&(P&)> control;
    int index;
    float scale;
    int x, y;
};

// One expected value label. Only its centre follows the panel's height; width and height are plain
// pixels that must hold at every height.
template <typename P> struct LabelRow
{
    std::function<juce::Component&(P&)> label;
    int x, y;
    int width = 60, height = 24;
};

// getBoundIndex is called with the concrete slider or button type, so the component is cast to
// find which call applies. Lamps take this way too: one that shares a switch's index must be bound
// itself.
int boundIndex (CorvexModuleEditor& panel, juce::Component& c)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        return panel.getBoundIndex (slider);
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return panel.getBoundIndex (button);
    return unbound;
}

/** The rows at the reference height and at each other height. */
template <typename P>
void checkPlacement (Value model, int referenceWidth, int referenceHeight, std::vector<int> heights,
    const std::vector<ControlRow<P>>& controls, const std::vector<LabelRow<P>>& labels)
{
    auto module = PanelsTest::makeModule (model);
    ASSERT_NE (module, nullptr);
    auto& panel = PanelsTest::panelOf<P> (*module);
    // The reference bounds below are taken from the panel as built, without a resize, so it has to
    // start at exactly the reference size. A failed assertion leaves only checkPlacement; the
    // calling test goes on.
    ASSERT_EQ (panel.getHeight(), referenceHeight);
    ASSERT_EQ (panel.getWidth(), referenceWidth);

    // Untransformed bounds by component address, recorded before the first setSize. Later heights
    // are measured against these and not against the previous height, so rounding cannot add up
    // from one height to the next.
    std::map<const juce::Component*, juce::Rectangle<int>> referenceBounds;
    for (const auto& row : controls)
        referenceBounds[&row.control (panel)] = row.control (panel).getBounds();

    // The list is a by-value copy, so the caller's is untouched. The reference height goes first
    // and checks the layout as built; the others then follow on the same panel, so a list such as
    // 450, 675 covers both shrinking and growing again.
    heights.insert (heights.begin(), referenceHeight);
    for (const int h : heights)
    {
        // The width follows the height in proportion: for 1600 x 900 a height of 675 gives 1600 *
        // 675 / 900 = 1200.
        panel.setSize (scaled (referenceWidth, h, referenceHeight), h);
        for (const auto& row : controls)
        {
            SCOPED_TRACE (::testing::Message() << row.name << " at height " << h);
            auto& c = row.control (panel);
            EXPECT_TRUE (c.getParentComponent() == &panel);
            EXPECT_EQ (boundIndex (panel, c), row.index);
            // The transform must be the same at every height, since resizing is expected to change
            // the bounds alone. The comparison is exact, so a row has to carry the very float the
            // panel uses.
            const auto expected = row.scale > 0.0f ? juce::AffineTransform::scale (row.scale) : juce::AffineTransform();
            EXPECT_TRUE (c.getTransform() == expected);
            const auto centre = visibleCentre (c);
            // Bounds and expectation are both whole pixels, which is why a little slack is needed:
            // x = 345 at height 450 of 900 is 172.5, and scaled rounds that to the even 172.
            EXPECT_NEAR (centre.x, scaled (row.x, h, referenceHeight), 1.25f);
            EXPECT_NEAR (centre.y, scaled (row.y, h, referenceHeight), 1.25f);
            const auto reference = referenceBounds[&c];
            // A control with empty bounds would pass the two size checks below at every height, as
            // zero scales to zero.
            EXPECT_GT (reference.getWidth(), 0);
            EXPECT_EQ (c.getWidth(), scaled (reference.getWidth(), h, referenceHeight));
            EXPECT_EQ (c.getHeight(), scaled (reference.getHeight(), h, referenceHeight));
        }
        for (const auto& row : labels)
        {
            SCOPED_TRACE (::testing::Message() << "label at " << row.x << ", " << row.y << ", height " << h);
            auto& l = row.label (panel);
            // From here the label's plain bounds are compared, with no transform applied, and its
            // size is checked against the row without scaling.
            EXPECT_TRUE (l.getParentComponent() == &panel);
            EXPECT_EQ (l.getWidth(), row.width);
            EXPECT_EQ (l.getHeight(), row.height);
            EXPECT_NEAR (l.getBounds().toFloat().getCentreX(), scaled (row.x, h, referenceHeight), 1.0f);
            EXPECT_NEAR (l.getBounds().toFloat().getCentreY(), scaled (row.y, h, referenceHeight), 1.0f);
        }
    }
}

// Makes the accessor for a row. It needs an alias named Panel in the test, and the argument may be
// any member expression, such as labels[11]. The lambda captures nothing, so rows built in a loop
// write their own with [k].
#define CONTROL(member)                                                                                                \
    [] (Panel& p) -> juce::Component& { return p.member; }
} // namespace

TEST (PanelPlacement, Herbert)
{
    using Panel = DiezelHerbertComponent;
    constexpr float s = 0.4f;
    // Indices do not run from left to right: in channel 2 the bass knob (7) stands rightmost at
    // 561 and the volume (10) second at 399. The mid-cut and master-2 lamps carry the index of
    // their switches, 17 and 20, while the two channel lamps are unbound.
    const std::vector<ControlRow<Panel>> controls = {
        { "ch2 gain", CONTROL (ch2Gain), 6, s, 345, 608 },
        { "ch2 bass", CONTROL (ch2Bass), 7, s, 561, 608 },
        { "ch2 mid", CONTROL (ch2Mid), 8, s, 507, 608 },
        { "ch2 treble", CONTROL (ch2Treble), 9, s, 453, 608 },
        { "ch2 volume", CONTROL (ch2Volume), 10, s, 399, 608 },
        { "ch3 gain", CONTROL (ch3Gain), 12, s, 645, 608 },
        { "ch3 bass", CONTROL (ch3Bass), 13, s, 861, 608 },
        { "ch3 mid", CONTROL (ch3Mid), 14, s, 807, 608 },
        { "ch3 treble", CONTROL (ch3Treble), 15, s, 753, 608 },
        { "ch3 volume", CONTROL (ch3Volume), 16, s, 699, 608 },
        { "mid-cut level", CONTROL (midCutLevel), 19, s, 999, 608 },
        { "mid-cut intensity", CONTROL (midCutIntensity), 18, s, 944, 608 },
        { "master 1", CONTROL (master1), 21, s, 1243, 608 },
        { "master 2", CONTROL (master2), 22, s, 1078, 608 },
        { "presence", CONTROL (presence), 23, s, 1133, 608 },
        { "deep", CONTROL (deep), 24, s, 1188, 608 },
        { "ch2 button", CONTROL (ch2Button), unbound, s, 304, 608 },
        { "ch3 button", CONTROL (ch3Button), unbound, s, 604, 608 },
        { "ch2 mode", CONTROL (ch2Mode), 11, s, 372, 654 },
        { "mid-cut switch", CONTROL (midCutSwitch), 17, s, 904, 608 },
        { "master select", CONTROL (masterSelect), 20, s, 1039, 608 },
        { "status", CONTROL (statusButton), unbound, s, 1405, 608 },
        { "ch2 lamp", CONTROL (ch2Lamp), unbound, noTransform, 321, 547 },
        { "ch3 lamp", CONTROL (ch3Lamp), unbound, noTransform, 622, 547 },
        { "mid-cut lamp", CONTROL (midCutLamp), 17, noTransform, 916, 547 },
        { "master-2 lamp", CONTROL (master2Lamp), 20, noTransform, 1056, 547 },
    };
    std::vector<LabelRow<Panel>> labels;
    // The x positions of the first sixteen rows above, in the same order, because labels[k]
    // belongs to the knob of row k. A knob moved in one list has to move in the other.
    const int knobX[] = { 345, 561, 507, 453, 399, 645, 861, 807, 753, 699, 999, 944, 1243, 1078, 1133, 1188 };
    for (int k = 0; k < 16; ++k)
        labels.push_back ({ [k] (Panel& p) -> juce::Component& { return p.labels[k]; }, knobX[k], 554 });
    checkPlacement<Panel> (ZudodEdovez, 1600, 900, { 450, 675 }, controls, labels);
}

TEST (PanelPlacement, PurpleNightmare)
{
    using Panel = DriftwoodPurpleNightmareComponent;
    constexpr float s = 0.45f;
    // The status button is unbound while its lamp follows index 0. The boost and master-2 lamps
    // share the index of their switches, 2 and 18, and the style switch alone has no transform.
    const std::vector<ControlRow<Panel>> controls = {
        { "boost gain", CONTROL (boostGain), 3, s, 1296, 579 },
        { "boost tone", CONTROL (boostTone), 4, s, 1226, 579 },
        { "boost volume", CONTROL (boostVolume), 5, s, 1155, 579 },
        { "clean gain", CONTROL (cleanGain), 7, s, 1060, 545 },
        { "clean bass", CONTROL (cleanBass), 8, s, 846, 545 },
        { "clean mid", CONTROL (cleanMid), 9, s, 918, 545 },
        { "clean treble", CONTROL (cleanTreble), 10, s, 989, 545 },
        { "clean volume", CONTROL (cleanVolume), 11, s, 775, 545 },
        { "lead gain", CONTROL (leadGain), 13, s, 1060, 613 },
        { "lead bass", CONTROL (leadBass), 14, s, 846, 613 },
        { "lead mid", CONTROL (leadMid), 15, s, 918, 613 },
        { "lead treble", CONTROL (leadTreble), 16, s, 989, 613 },
        { "lead volume", CONTROL (leadVolume), 17, s, 775, 613 },
        { "master 1", CONTROL (master1), 19, s, 459, 579 },
        { "master 2", CONTROL (master2), 20, s, 528, 579 },
        { "sharp", CONTROL (sharp), 21, s, 665, 579 },
        { "rumble", CONTROL (rumble), 22, s, 596, 579 },
        // 152 x 28 around (400, 194) at half size.
        { "style switch", CONTROL (styleSwitch), unbound, noTransform, 800, 388 },
        { "status", CONTROL (statusButton), unbound, s, 202, 579 },
        { "channel", CONTROL (channelSwitch), 1, s, 729, 579 },
        { "boost switch", CONTROL (boostSwitch), 2, s, 1225, 630 },
        { "lead mode", CONTROL (leadMode), 12, s, 1114, 613 },
        { "clean mode", CONTROL (cleanMode), 6, s, 1114, 545 },
        { "master select", CONTROL (masterSelect), 18, s, 528, 620 },
        { "sharp cap", CONTROL (sharpCap), 23, s, 665, 620 },
        { "status lamp", CONTROL (statusLamp), 0, s, 252, 579 },
        { "boost lamp", CONTROL (boostLamp), 2, s, 1225, 618 },
        { "clean lamp", CONTROL (cleanLamp), unbound, s, 729, 545 },
        { "lead lamp", CONTROL (leadLamp), unbound, s, 729, 613 },
        { "master-2 lamp", CONTROL (master2Lamp), 18, s, 500, 580 },
    };
    std::vector<LabelRow<Panel>> labels;
    // Same order as the first seventeen rows above: boost 0 to 2, clean 3 to 7, lead 8 to 12,
    // master and tone shaping 13 to 16.
    const int knobX[] = { 1296, 1226, 1155, 1060, 846, 918, 989, 775, 1060, 846, 918, 989, 775, 459, 528, 665, 596 };
    for (int k = 0; k < 17; ++k)
    {
        // Labels stand 44 pixels above their knobs (579 - 44 = 535, 545 - 44 = 501), except in the
        // lead row, where they stand 44 below (613 + 44 = 657), clear of the clean row overhead.
        const int y = k < 3 || k >= 13 ? 535 : k < 8 ? 501 : 657;
        labels.push_back ({ [k] (Panel& p) -> juce::Component& { return p.labels[k]; }, knobX[k], y });
    }
    checkPlacement<Panel> (DriftwoodPurpleNightmare, 1600, 900, { 450 }, controls, labels);

    // checkPlacement compares a size only with the panel's own reference size, so the style
    // switch's absolute size is pinned here, on a new module as the earlier one is gone. Its
    // bounds are what is seen, for it has no transform: 324 + 152 / 2 = 400 and 180 + 28 / 2 =
    // 194.
    auto module = PanelsTest::makeModule (DriftwoodPurpleNightmare);
    auto& panel = PanelsTest::panelOf<Panel> (*module);
    panel.setSize (800, 450);
    EXPECT_EQ (panel.styleSwitch.getBounds(), juce::Rectangle<int> (324, 180, 152, 28));
    // Fully transparent: the control paints nothing of its own, yet in JUCE an alpha of zero does
    // not take a component out of mouse handling.
    EXPECT_EQ (panel.styleSwitch.getAlpha(), 0.0f);
}

TEST (PanelPlacement, JCM800)
{
    using Panel = MarshallJCM800HotModV2Component;
    constexpr float s = 0.45f;
    // Each hot-mod lamp is bound to the index of the switch below it, 7 or 8, so both controls
    // must report the same parameter.
    const std::vector<ControlRow<Panel>> controls = {
        { "gain", CONTROL (gain), 1, s, 989, 613 },
        { "bass", CONTROL (bass), 2, s, 686, 613 },
        { "middle", CONTROL (middle), 3, s, 762, 613 },
        { "treble", CONTROL (treble), 4, s, 838, 613 },
        { "volume", CONTROL (volume), 5, s, 913, 613 },
        { "presence", CONTROL (presence), 6, s, 610, 613 },
        { "status", CONTROL (statusButton), unbound, s, 271, 613 },
        { "hot-mod gain", CONTROL (hotModGain), 7, s, 517, 613 },
        { "hot-mod deep", CONTROL (hotModDeep), 8, s, 556, 613 },
        { "gain lamp", CONTROL (hotModGainLamp), 7, s, 517, 572 },
        { "deep lamp", CONTROL (hotModDeepLamp), 8, s, 556, 572 },
    };
    std::vector<LabelRow<Panel>> labels;
    // In the order of the first six rows above; the hot-mod controls and the status button have no
    // label.
    const int knobX[] = { 989, 686, 762, 838, 913, 610 };
    for (int k = 0; k < 6; ++k)
        labels.push_back ({ [k] (Panel& p) -> juce::Component& { return p.labels[k]; }, knobX[k], 569 });
    // At 600 the gain knob is seen at (659, 409) and the status button at (181, 409).
    checkPlacement<Panel> (ZaraZoraver, 1600, 900, { 1800, 600 }, controls, labels);
}

TEST (PanelPlacement, Overdrive)
{
    using Panel = MaxonApexComponent;
    const std::vector<ControlRow<Panel>> controls = {
        { "drive", CONTROL (drive), 1, 0.5f, 208, 122 },
        { "tone", CONTROL (tone), 2, 0.5f, 266, 202 },
        { "level", CONTROL (level), 3, 0.5f, 327, 122 },
        { "footswitch", CONTROL (footswitch), 0, 0.5f, 266, 370 },
        { "lamp", CONTROL (lamp), 0, 0.5f, 266, 94 },
    };
    // The drive and level labels stand one pixel left of their knobs (207 against 208, 326 against
    // 327). At 1066 that becomes 414 against 416, more than the label tolerance, so the knobs' x
    // cannot be reused here.
    const std::vector<LabelRow<Panel>> labels = {
        { CONTROL (driveLabel), 207, 61 },
        { CONTROL (toneLabel), 266, 145 },
        { CONTROL (levelLabel), 326, 61 },
    };
    // At 1066 the drive knob is seen at (416, 244); at 266 the footswitch at (133, 185).
    checkPlacement<Panel> (ZivOroraVereva, 533, 533, { 1066, 400, 266 }, controls, labels);
}

TEST (PanelPlacement, SevenBandEqualiser)
{
    using Panel = BossGE7Component;
    std::vector<ControlRow<Panel>> controls = {
        { "footswitch", CONTROL (footswitch), 0, 0.5f, 266, 382 },
        { "lamp", CONTROL (lamp), 0, 0.5f, 266, 70 },
    };
    std::vector<LabelRow<Panel>> labels;
    // Fader k of 1..8 at (131 + 30k, 174): at 1066, (262 + 60k, 348).
    for (int k = 0; k < 8; ++k)
    {
        // Index 0 is taken by the footswitch and its lamp, so fader k has index k + 1. All eight
        // share one trace name; the expected index or position in a failure tells which one it
        // was.
        controls.push_back (
            { "fader", [k] (Panel& p) -> juce::Component& { return p.faders[k]; }, k + 1, 0.5f, 161 + 30 * k, 174 });
        labels.push_back ({ [k] (Panel& p) -> juce::Component& { return p.labels[k]; }, 161 + 30 * k, 76 });
    }
    checkPlacement<Panel> (DadiDaR7, 533, 533, { 1066, 400 }, controls, labels);
}

TEST (PanelPlacement, Booster)
{
    using Panel = AirisEffectsLiverkickComponent;
    // The volume knob is drawn at 0.45, not 0.5 like the rest, and low comes before high in index
    // though it is listed second.
    const std::vector<ControlRow<Panel>> controls = {
        { "high", CONTROL (high), 2, 0.5f, 336, 140 },
        { "low", CONTROL (low), 1, 0.5f, 196, 140 },
        { "volume", CONTROL (volume), 3, 0.45f, 266, 222 },
        { "footswitch", CONTROL (footswitch), 0, 0.5f, 266, 410 },
        { "lamp", CONTROL (lamp), 0, 0.5f, 266, 355 },
    };
    const std::vector<LabelRow<Panel>> labels = {
        { CONTROL (highLabel), 336, 86 },
        { CONTROL (lowLabel), 196, 86 },
        { CONTROL (volumeLabel), 266, 168 },
    };
    checkPlacement<Panel> (DizivoriDozuzeror, 533, 533, { 1066, 400 }, controls, labels);
}

TEST (PanelPlacement, TenBandEqualiser)
{
    using Panel = OskelVardenGEQ10Component;
    std::vector<ControlRow<Panel>> controls = {
        { "sub lows", CONTROL (subLows), 11, 0.6f, 100, 396 },
        { "high notch", CONTROL (highNotch), 12, 0.6f, 433, 396 },
        { "footswitch", CONTROL (footswitch), 0, 0.5f, 266, 396 },
        { "lamp", CONTROL (lamp), 0, 0.5f, 266, 94 },
    };
    std::vector<LabelRow<Panel>> labels;
    // Listed one by one because the steps are uneven, 40 or 41 pixels, so no whole-number step
    // gives them all.
    const int x[] = { 64, 104, 145, 186, 227, 267, 308, 349, 390, 432, 473 };
    // The eleventh fader has index 13, since 11 and 12 belong to the sub-lows and high-notch
    // knobs.
    const int index[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13 };
    for (int k = 0; k < 11; ++k)
    {
        // The scale is two thirds as the nearest float, the same value as 2.0f / 3.0f; a shorter
        // literal would fail the exact comparison of transforms.
        controls.push_back (
            { "fader", [k] (Panel& p) -> juce::Component& { return p.faders[k]; }, index[k], 0.6666667f, x[k], 227 });
        labels.push_back ({ [k] (Panel& p) -> juce::Component& { return p.labels[k]; }, x[k], 87 });
    }
    // The last two labels belong to the two knobs, 36 pixels above them, and not to the row over
    // the faders.
    labels.push_back ({ CONTROL (labels[11]), 100, 360 });
    labels.push_back ({ CONTROL (labels[12]), 433, 360 });
    checkPlacement<Panel> (GraphicEq, 533, 533, { 1066, 400 }, controls, labels);
}

TEST (PanelPlacement, Delay)
{
    using Panel = DigitalDelayComponent;
    constexpr float s = 0.8f;
    // Time and division share one place, with indices 1 and 2. checkPlacement does not look at
    // visibility, so both rows have to hold whichever of the two is showing.
    const std::vector<ControlRow<Panel>> controls = {
        { "wet", CONTROL (wet), 6, s, 160, 134 },
        { "feedback", CONTROL (feedback), 4, s, 270, 134 },
        { "time", CONTROL (time), 1, s, 380, 134 },
        { "division", CONTROL (division), 2, s, 380, 134 },
        { "mod depth", CONTROL (modDepth), 12, s, 104, 302 },
        { "mod rate", CONTROL (modRate), 11, s, 215, 302 },
        { "high pass", CONTROL (highPass), 8, s, 324, 302 },
        { "low pass", CONTROL (lowPass), 9, s, 435, 302 },
        { "footswitch", CONTROL (footswitch), 0, 0.5f, 158, 378 },
        { "tap", CONTROL (tapButton), unbound, 0.5f, 378, 378 },
        { "sync", CONTROL (syncButton), 3, 0.5f, 434, 381 },
        { "ping pong", CONTROL (pingPongButton), 10, 0.5f, 102, 381 },
        { "lamp", CONTROL (lamp), 0, 0.5f, 266, 270 },
    };
    // Labels 2 and 3 also share a place, off to the side of their knob and smaller than the
    // default 60 x 24. The others stand 54 pixels above their knobs.
    const std::vector<LabelRow<Panel>> labels = {
        { CONTROL (labels[0]), 160, 80 },
        { CONTROL (labels[1]), 270, 80 },
        { CONTROL (labels[2]), 462, 190, 54, 18 },
        { CONTROL (labels[3]), 462, 190, 54, 18 },
        { CONTROL (labels[4]), 104, 248 },
        { CONTROL (labels[5]), 215, 248 },
        { CONTROL (labels[6]), 324, 248 },
        { CONTROL (labels[7]), 435, 248 },
    };
    checkPlacement<Panel> (DigitalDelay, 533, 533, { 1066, 400 }, controls, labels);
}

TEST (PanelPlacement, Reverb)
{
    using Panel = DigitalReverbComponent;
    constexpr float s = 0.8f;
    const std::vector<ControlRow<Panel>> controls = {
        { "wet", CONTROL (wet), 4, s, 160, 134 },
        { "pre-delay", CONTROL (preDelay), 5, s, 270, 134 },
        { "time", CONTROL (time), 9, s, 380, 134 },
        { "mod depth", CONTROL (modDepth), 10, s, 104, 240 },
        { "mod rate", CONTROL (modRate), 11, s, 215, 240 },
        { "high pass", CONTROL (highPass), 12, s, 324, 240 },
        { "low pass", CONTROL (lowPass), 13, s, 435, 240 },
        { "footswitch", CONTROL (footswitch), 0, 0.5f, 266, 396 },
        { "lamp", CONTROL (lamp), 0, 0.5f, 266, 270 },
    };
    // The last label is centred at 434, one pixel left of its knob at 435, which makes 868 against
    // 870 at height 1066.
    const std::vector<LabelRow<Panel>> labels = {
        { CONTROL (labels[0]), 160, 80 },
        { CONTROL (labels[1]), 270, 80 },
        { CONTROL (labels[2]), 380, 80 },
        { CONTROL (labels[3]), 104, 186 },
        { CONTROL (labels[4]), 215, 186 },
        { CONTROL (labels[5]), 324, 186 },
        { CONTROL (labels[6]), 434, 186 },
    };
    // At 400 the wet knob is seen at (120, 101).
    checkPlacement<Panel> (DigitalReverb, 533, 533, { 1066, 400 }, controls, labels);
}

/** Every model with a panel, beside the skin's design of that panel. */
static const std::pair<Value, const FerroxResourceList::PanelDesign*> (&designedPanels())[9]
{
    // The two tests below visit only the models listed here. A further panel needs a row and a new
    // array bound in the function's return type too, or the return no longer compiles.
    static const std::pair<Value, const FerroxResourceList::PanelDesign*> panels[] = {
        { ZudodEdovez, &FerroxResourceList::herbert() },
        { DriftwoodPurpleNightmare, &FerroxResourceList::nightmare() },
        { ZaraZoraver, &FerroxResourceList::jcm800() },
        { DadiDaR7, &FerroxResourceList::graphicEq7() },
        { DizivoriDozuzeror, &FerroxResourceList::booster() },
        { ZivOroraVereva, &FerroxResourceList::overdrive() },
        { GraphicEq, &FerroxResourceList::graphicEq10() },
        { DigitalDelay, &FerroxResourceList::delay() },
        { DigitalReverb, &FerroxResourceList::reverb() },
    };
    return panels;
}

// The skin prints each legend beside a place of the layout list: a control
// of the panel must stand there, at that scale.
TEST (PanelPlacement, EveryPrintedPlaceHoldsItsControl)
{
    for (const auto& [model, design] : designedPanels())
    {
        auto module = PanelsTest::makeModule (model);
        ASSERT_NE (module, nullptr);
        // The panel keeps the size it was built at, so the design's coordinates are compared with
        // its pixels directly.
        auto* panel = module->getPanel();
        for (const auto& part : design->parts)
        {
            SCOPED_TRACE (
                ::testing::Message() << design->archive << ": " << part.image << " at " << part.x << ", " << part.y);
            // Any child at the right place and scale will do; which parameter it is bound to is
            // the business of the tables above. The check runs one way only: a control with no
            // part in the design is not reported.
            bool found = false;
            for (auto* child : panel->getChildren())
            {
                const auto centre = visibleCentre (*child);
                // mat00 is the horizontal factor, which stands for the whole transform as long as
                // controls are scaled evenly in both directions.
                const float scale = child->getTransform().isIdentity() ? 1.0f : child->getTransform().mat00;
                // An earlier match is kept through the remaining children. The scale tolerance is
                // tight enough to tell 0.45 from 0.5.
                found = found
                    || (std::abs (centre.x - part.x) <= 1.25f && std::abs (centre.y - part.y) <= 1.25f
                        && std::abs (scale - part.scale) < 1.0e-6f);
            }
            EXPECT_TRUE (found);
        }
    }
}

// A value label that is always shown keeps its size at every scale: at each
// size of the window it must stay clear of every legend the skin prints.
TEST (PanelPlacement, AlwaysShownReadOutsKeepClearOfEveryLegend)
{
    constexpr float clearancePixels = 4.0f;
    for (const auto& [model, design] : designedPanels())
    {
        auto module = PanelsTest::makeModule (model);
        ASSERT_NE (module, nullptr);
        auto* panel = module->getPanel();
        // Read before the loop below resizes the panel, so that each scale applies to the built
        // size and not to the previous one.
        const int referenceWidth = panel->getWidth();
        const int referenceHeight = panel->getHeight();
        // The legends as printed: centred on their place, cap height high,
        // about as wide as their capitals (a generous estimate).
        std::vector<std::pair<juce::String, juce::Rectangle<float>>> legends;
        // Boxes are in design units, so they are built once and serve every scale. With a legend
        // height of 10, six letters give 0.7 * 10 * 6 = 42 by 7.27. Entries without a legend are
        // skipped.
        for (const auto* list : { &design->parts, &design->texts })
            for (const auto& part : *list)
                if (part.legend != nullptr)
                    legends.push_back ({ part.legend,
                        juce::Rectangle<float> (0.7f * design->legendHeight * (float) std::strlen (part.legend),
                            0.727f * design->legendHeight)
                            .withCentre ({ part.x, part.y + part.legendDy }) });
        for (const double scale : { 0.5, 0.75, 1.0 })
        {
            panel->setSize (static_cast<int> (std::lround (referenceWidth * scale)),
                static_cast<int> (std::lround (referenceHeight * scale)));
            // Taken from the height actually set, since rounding shifts it: 533 * 0.5 = 266.5
            // becomes 267.
            const float r = static_cast<float> (panel->getHeight()) / design->height;
            for (auto* child : panel->getChildren())
            {
                auto* label = dynamic_cast<KnobListeningValueLabel*> (child);
                if (label == nullptr || !label->alwaysVisible)
                    continue;
                const auto shown = label->getBounds().toFloat();
                // The label is carried into design units instead of scaling every legend. As its
                // pixel size is fixed it grows there when the panel shrinks: at r = 0.5 a 60-pixel
                // label covers 120 units, so the smallest scale is the tightest.
                const auto area = juce::Rectangle<float> (
                    shown.getX() / r, shown.getY() / r, shown.getWidth() / r, shown.getHeight() / r);
                SCOPED_TRACE (::testing::Message() << design->archive << " read-out at scale " << scale);
                EXPECT_TRUE (juce::Rectangle<float> (design->width, design->height).contains (area));
                // The clearance is in screen pixels, hence the division by r: 4 pixels are 8 units
                // at r = 0.5. Boxes that merely touch do not intersect in JUCE, so a gap of
                // exactly the clearance passes.
                for (const auto& [text, box] : legends)
                    EXPECT_FALSE (area.expanded (clearancePixels / r).intersects (box)) << text;
            }
        }
    }
}
