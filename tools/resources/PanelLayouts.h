/*
 * Fixed layout tables, one for each panel design, reached through designOf, which turns a look
 * number into a pointer to its table or null. A table is a PanelDesign: a canvas size, the
 * controls placed on it with their printed legends, and free texts that belong to no single
 * control. Each accessor builds its table on the first call as a function-local static and hands
 * out the same const object from then on, so references and pointers stay valid while the program
 * runs and no caller frees them. The accessors share no state and may be called in any order.
 * Positions are literal numbers, so moving a control here moves its legend with it, but not the
 * free texts around it.
 */
#pragma once

// Where the model panels place their controls over their pictures (centre
// and scale transform in design units of the panel's canvas), with the
// legend the picture prints for each. The generator draws the legends and
// the selector pictures from it; the screenshot tests rebuild the panels
// from it to show the pictures with their controls.

#include "tools/resources/ResourceList.h"

#include <vector>

namespace FerroxResourceList
{

/** A control of a panel, for its legend and for the selector picture. */
struct Part
{
    // Several parts of one design may name the same entry, as the faders and plain knobs do, so an
    // image name does not identify a control; position and legend do.
    const char* image;  // entry of the model's archive drawn on the selector picture
    float x, y;         // centre, design units
    float scale;        // the transform the panel gives it
    const char* legend; // nullptr: none
    // The offset is vertical only, so a legend shares its control's x. With y 608 and an offset of
    // -31 the text is centred at 577. A caption that must stand beside its control goes into texts
    // instead.
    float legendDy;     // legend centre below (+) or above (-) the centre
};

// The tables fill this struct by position, so a new field belongs at the end with a default value;
// one put in the middle would shift the values of every table.
struct PanelDesign
{
    // Names the archive whose entries the parts' images are. For the pedals, the effects and the
    // nightmare amplifier it is the same string that the default program writes as the module's
    // model name, so the spelling has to match exactly.
    const char* archive;
    float width, height; // design canvas
    // One height serves the whole design, since a Part carries no text size of its own. The tables
    // range from 9.5 to 12.
    float legendHeight;
    std::vector<Part> parts;
    // Here x and y are the centre of the text itself: each entry below keeps a scale of 1 and an
    // offset of 0.
    std::vector<Part> texts; // free legends: image nullptr
    // Last and defaulted, so that designs without faders can leave it out; only the two equalizers
    // set it.
    float faderTrack = 0.0f; // the track length its faders are built with
};

//==============================================================================
inline const PanelDesign& herbert()
{
    // The main row lies at y 608 with legends above it. SELECT is the exception at +36, which puts
    // it at 644, away from LEVEL and MASTER 2, whose centres are only about 40 units to either
    // side. MODE is a free text because it stands to the right of its button, at x 404 against
    // 372. The indicators are drawn at scale 1, not at the 0.4 of the other parts.
    static const PanelDesign design { "Zudod-Edovez", 1600.0f, 900.0f, 9.5f,
        {
            { "ButtonChannel2.png", 304, 608, 0.4f, "CH 2", -31 },
            { "KnobGain2.png", 345, 608, 0.4f, "GAIN", -32 },
            { "KnobVolume2.png", 399, 608, 0.4f, "VOLUME", -32 },
            { "KnobTreble2.png", 453, 608, 0.4f, "TREBLE", -32 },
            { "KnobMids2.png", 507, 608, 0.4f, "MIDDLE", -32 },
            { "KnobBass2.png", 561, 608, 0.4f, "BASS", -32 },
            { "ButtonMode2.png", 372, 654, 0.4f, nullptr, 0 },
            { "ButtonChannel3.png", 604, 608, 0.4f, "CH 3", -31 },
            { "KnobGain3.png", 645, 608, 0.4f, "GAIN", -32 },
            { "KnobVolume3.png", 699, 608, 0.4f, "VOLUME", -32 },
            { "KnobTreble3.png", 753, 608, 0.4f, "TREBLE", -32 },
            { "KnobMids3.png", 807, 608, 0.4f, "MIDDLE", -32 },
            { "KnobBass3.png", 861, 608, 0.4f, "BASS", -32 },
            { "ButtonMidCut.png", 904, 608, 0.4f, "ON", -32 },
            { "KnobMidCutIntensity.png", 944, 608, 0.4f, "INTENS", -32 },
            { "KnobMidCutLevel.png", 999, 608, 0.4f, "LEVEL", -32 },
            { "ButtonMaster2.png", 1039, 608, 0.4f, "SELECT", 36 },
            { "KnobMaster2.png", 1078, 608, 0.4f, "MASTER 2", -32 },
            { "KnobPresence.png", 1133, 608, 0.4f, "PRESENCE", -32 },
            { "KnobDeep.png", 1188, 608, 0.4f, "DEEP", -32 },
            { "KnobMaster1.png", 1243, 608, 0.4f, "MASTER 1", -32 },
            { "ButtonStatus.png", 1405, 608, 0.4f, "RESET", -31 },
            { "IndicatorChannel2.png", 321, 547, 1.0f, nullptr, 0 },
            { "IndicatorChannel3.png", 622, 547, 1.0f, nullptr, 0 },
            { "IndicatorMidCut.png", 916, 547, 1.0f, nullptr, 0 },
            { "IndicatorMaster2.png", 1056, 547, 1.0f, nullptr, 0 },
        },
        {
            { nullptr, 404, 654, 1.0f, "MODE", 0 },
            { nullptr, 450, 692, 1.0f, "CHANNEL 2", 0 },
            { nullptr, 732, 692, 1.0f, "CHANNEL 3", 0 },
            { nullptr, 951, 692, 1.0f, "MID CUT", 0 },
            { nullptr, 1141, 692, 1.0f, "MASTER", 0 },
        } };
    return design;
}

inline const PanelDesign& nightmare()
{
    // Two channel rows at y 545 and 613 enclose a middle line at 579, their mean. The upper row
    // has its legends above and the lower row below, so none falls between the rows, which are
    // only 68 units apart. MASTER 1 / 2 is centred between its two knobs: (459 + 528) / 2 is
    // 493.5, written as 494.
    static const PanelDesign design { "Driftwood Purple Nightmare", 1600.0f, 900.0f, 10.5f,
        {
            { "KnobTsVolume.png", 1155, 579, 0.45f, "VOLUME", -37 },
            { "KnobTsTone.png", 1226, 579, 0.45f, "TONE", -37 },
            { "KnobTsGain.png", 1296, 579, 0.45f, "GAIN", -37 },
            { "KnobVolume1.png", 775, 545, 0.45f, "VOLUME", -36 },
            { "KnobBass1.png", 846, 545, 0.45f, "BASS", -36 },
            { "KnobMids1.png", 918, 545, 0.45f, "MIDDLE", -36 },
            { "KnobTreble1.png", 989, 545, 0.45f, "TREBLE", -36 },
            { "KnobGain1.png", 1060, 545, 0.45f, "GAIN", -36 },
            { "ButtonMode1.png", 1114, 545, 0.45f, "MODE", -36 },
            { "KnobVolume2.png", 775, 613, 0.45f, "VOLUME", 37 },
            { "KnobBass2.png", 846, 613, 0.45f, "BASS", 37 },
            { "KnobMids2.png", 918, 613, 0.45f, "MIDDLE", 37 },
            { "KnobTreble2.png", 989, 613, 0.45f, "TREBLE", 37 },
            { "KnobGain2.png", 1060, 613, 0.45f, "GAIN", 37 },
            { "ButtonMode2.png", 1114, 613, 0.45f, "MODE", 37 },
            { "KnobMaster1.png", 459, 579, 0.45f, "MASTER 1", -37 },
            { "KnobMaster2.png", 528, 579, 0.45f, "MASTER 2", -37 },
            { "ButtonMaster2.png", 528, 620, 0.45f, nullptr, 0 },
            { "KnobRumble.png", 596, 579, 0.45f, "RUMBLE", -37 },
            { "KnobSharp.png", 665, 579, 0.45f, "SHARP", -37 },
            { "ButtonSharpCap.png", 665, 620, 0.45f, nullptr, 0 },
            { "ButtonStatus.png", 202, 579, 0.45f, "RESET", 36 },
            { "IndicatorStatus.png", 252, 579, 0.45f, "ON", 24 },
            { "ButtonChannel.png", 729, 579, 0.45f, nullptr, 0 },
            { "IndicatorCh1.png", 729, 545, 0.45f, nullptr, 0 },
            { "IndicatorCh2.png", 729, 613, 0.45f, nullptr, 0 },
            { "IndicatorTs.png", 1225, 618, 0.45f, nullptr, 0 },
            { "ButtonTsStatus.png", 1225, 630, 0.45f, nullptr, 0 },
            { "IndicatorMaster2.png", 500, 580, 0.45f, nullptr, 0 },
        },
        {
            { nullptr, 729, 521, 1.0f, "CLEAN", 0 },
            { nullptr, 729, 639, 1.0f, "LEAD", 0 },
            { nullptr, 1225, 674, 1.0f, "BOOST", 0 },
            { nullptr, 494, 658, 1.0f, "MASTER 1 / 2", 0 },
            { nullptr, 665, 658, 1.0f, "CAP", 0 },
        } };
    return design;
}

inline const PanelDesign& jcm800()
{
    // Image names and printed legends differ here: KnobVolume reads MASTER and KnobGain reads
    // PRE-AMP, so neither can be derived from the other. Both indicators use the same image, each
    // 41 units above its own button, and HOT MOD is centred between the two buttons.
    static const PanelDesign design { "Zara Zoraver", 1600.0f, 900.0f, 11.5f,
        {
            { "ButtonStatus.png", 271, 613, 0.45f, "RESET", 38 },
            { "ButtonHotModGain.png", 517, 613, 0.45f, "GAIN", 38 },
            { "ButtonHotModDeep.png", 556, 613, 0.45f, "DEEP", 38 },
            { "KnobPresence.png", 610, 613, 0.45f, "PRESENCE", 38 },
            { "KnobBass.png", 686, 613, 0.45f, "BASS", 38 },
            { "KnobMids.png", 762, 613, 0.45f, "MIDDLE", 38 },
            { "KnobTreble.png", 838, 613, 0.45f, "TREBLE", 38 },
            { "KnobVolume.png", 913, 613, 0.45f, "MASTER", 38 },
            { "KnobGain.png", 989, 613, 0.45f, "PRE-AMP", 38 },
            { "IndicatorHotModGain.png", 517, 572, 0.45f, nullptr, 0 },
            { "IndicatorHotModGain.png", 556, 572, 0.45f, nullptr, 0 },
        },
        {
            { nullptr, 536, 670, 1.0f, "HOT MOD", 0 },
        } };
    return design;
}

inline const PanelDesign& graphicEq7()
{
    // Faders stand 30 units apart, with y 174 as the centre of their travel, level with the 0
    // mark. At the parts' scale of 0.5 the track of 254 covers 127 units, which agrees with the
    // 128 between the +15 mark at 110 and the -15 mark at 238. Changing the track or the scale
    // means moving those marks too. The legends, at 174 + 80 = 254, clear the lower end.
    static const PanelDesign design { "Dadi Da R7", 533.0f, 533.0f, 10.0f,
        {
            { "FaderThumb.png", 161, 174, 0.5f, "100", 80 },
            { "FaderThumb.png", 191, 174, 0.5f, "200", 80 },
            { "FaderThumb.png", 221, 174, 0.5f, "400", 80 },
            { "FaderThumb.png", 251, 174, 0.5f, "800", 80 },
            { "FaderThumb.png", 281, 174, 0.5f, "1.6K", 80 },
            { "FaderThumb.png", 311, 174, 0.5f, "3.2K", 80 },
            { "FaderThumb.png", 341, 174, 0.5f, "6.4K", 80 },
            { "FaderThumb.png", 371, 174, 0.5f, "LEVEL", 80 },
            { "ButtonFootswitch.png", 266, 382, 0.5f, nullptr, 0 },
            { "IndicatorPower.png", 266, 70, 0.5f, nullptr, 0 },
        },
        {
            { nullptr, 137, 110, 1.0f, "+15", 0 },
            { nullptr, 137, 174, 1.0f, "0", 0 },
            { nullptr, 137, 238, 1.0f, "-15", 0 },
            { nullptr, 266, 294, 1.0f, "DADI DA R7", 0 },
            { nullptr, 266, 314, 1.0f, "GRAPHIC EQUALIZER", 0 },
        },
        254.0f };
    return design;
}

inline const PanelDesign& booster()
{
    // The volume knob is drawn slightly smaller than the other two, 0.45 against 0.5, and its
    // legend offset shrinks with it, from 44 to 40.
    static const PanelDesign design { "Dizivori Dozuzeror", 533.0f, 533.0f, 12.0f,
        {
            { "KnobLow.png", 196, 140, 0.5f, "LOW", 44 },
            { "KnobHigh.png", 336, 140, 0.5f, "HIGH", 44 },
            { "KnobVolume.png", 266, 222, 0.45f, "VOLUME", 40 },
            { "IndicatorPower.png", 266, 355, 0.5f, nullptr, 0 },
            { "ButtonFootswitch.png", 266, 410, 0.5f, nullptr, 0 },
        },
        {
            { nullptr, 266, 298, 1.0f, "DIZIVORI DOZUZEROR", 0 },
            { nullptr, 266, 318, 1.0f, "CLEAN BOOST", 0 },
        } };
    return design;
}

inline const PanelDesign& overdrive()
{
    // The power indicator sits between the DRIVE and LEVEL knobs and above TONE, so moving any of
    // the three knobs has to leave room for it.
    static const PanelDesign design { "Ziv Orora Vereva", 533.0f, 533.0f, 12.0f,
        {
            { "KnobDrive.png", 208, 122, 0.5f, "DRIVE", 44 },
            { "KnobLevel.png", 327, 122, 0.5f, "LEVEL", 44 },
            { "KnobTone.png", 266, 202, 0.5f, "TONE", 44 },
            { "IndicatorPower.png", 266, 94, 0.5f, nullptr, 0 },
            { "ButtonFootswitch.png", 266, 370, 0.5f, nullptr, 0 },
        },
        {
            { nullptr, 266, 286, 1.0f, "ZIV ORORA VEREVA", 0 },
            { nullptr, 266, 306, 1.0f, "OVERDRIVE", 0 },
        } };
    return design;
}

inline const PanelDesign& graphicEq10()
{
    // Fader centres are whole units, so their spacing varies between 40 and 42; take them from the
    // table and do not compute them from a fixed step. The track of 240 at scale 2/3 covers 160
    // units, 80 to each side of y 227, and the legends at 227 + 96 = 323 lie below its end at 307.
    static const PanelDesign design { "Graphic Eq", 533.0f, 533.0f, 11.0f,
        {
            { "FaderThumb.png", 64, 227, 0.6666667f, "31", 96 },
            { "FaderThumb.png", 104, 227, 0.6666667f, "62", 96 },
            { "FaderThumb.png", 145, 227, 0.6666667f, "125", 96 },
            { "FaderThumb.png", 186, 227, 0.6666667f, "250", 96 },
            { "FaderThumb.png", 227, 227, 0.6666667f, "500", 96 },
            { "FaderThumb.png", 267, 227, 0.6666667f, "1K", 96 },
            { "FaderThumb.png", 308, 227, 0.6666667f, "2K", 96 },
            { "FaderThumb.png", 349, 227, 0.6666667f, "4K", 96 },
            { "FaderThumb.png", 390, 227, 0.6666667f, "8K", 96 },
            { "FaderThumb.png", 432, 227, 0.6666667f, "16K", 96 },
            { "FaderThumb.png", 473, 227, 0.6666667f, "LEVEL", 96 },
            { "Knob.png", 100, 396, 0.6f, "SUB LOWS", 45 },
            { "Knob.png", 433, 396, 0.6f, "HIGH NOTCH", 45 },
            { "ButtonFootswitch.png", 266, 396, 0.5f, nullptr, 0 },
            { "IndicatorPower.png", 266, 94, 0.5f, nullptr, 0 },
        },
        {
            { nullptr, 266, 62, 1.0f, "GRAPHIC EQ", 0 },
        },
        240.0f };
    return design;
}

inline const PanelDesign& delay()
{
    // The lower knobs carry their legends above, at 302 - 54 = 248, because the buttons follow
    // closely beneath them. Button offsets differ so that the captions line up: 378 + 42 and 381 +
    // 39 both give 420.
    static const PanelDesign design { "Digital Delay", 533.0f, 533.0f, 11.0f,
        {
            { "Knob.png", 160, 134, 0.8f, "MIX", 54 },
            { "Knob.png", 270, 134, 0.8f, "FEEDBACK", 54 },
            { "Knob.png", 380, 134, 0.8f, "TIME", 54 },
            { "Knob.png", 104, 302, 0.8f, "MOD DEPTH", -54 },
            { "Knob.png", 215, 302, 0.8f, "MOD RATE", -54 },
            { "Knob.png", 324, 302, 0.8f, "HIGH PASS", -54 },
            { "Knob.png", 435, 302, 0.8f, "LOW PASS", -54 },
            { "ButtonFootswitch.png", 158, 378, 0.5f, "ON", 42 },
            { "ButtonFootswitch.png", 378, 378, 0.5f, "TAP", 42 },
            { "ButtonSync.png", 434, 381, 0.5f, "SYNC", 39 },
            { "ButtonSync.png", 102, 381, 0.5f, "PING PONG", 39 },
            { "IndicatorPower.png", 266, 270, 0.5f, nullptr, 0 },
        },
        {
            { nullptr, 266, 458, 1.0f, "DIGITAL DELAY", 0 },
        } };
    return design;
}

inline const PanelDesign& reverb()
{
    // Knob columns match those of the delay, but the second row is higher, at y 240, and has its
    // legends below, at 294. The power indicator fits between MOD RATE and HIGH PASS.
    static const PanelDesign design { "Digital Reverb", 533.0f, 533.0f, 11.0f,
        {
            { "Knob.png", 160, 134, 0.8f, "MIX", 54 },
            { "Knob.png", 270, 134, 0.8f, "PRE-DELAY", 54 },
            { "Knob.png", 380, 134, 0.8f, "TIME", 54 },
            { "Knob.png", 104, 240, 0.8f, "MOD DEPTH", 54 },
            { "Knob.png", 215, 240, 0.8f, "MOD RATE", 54 },
            { "Knob.png", 324, 240, 0.8f, "HIGH PASS", 54 },
            { "Knob.png", 435, 240, 0.8f, "LOW PASS", 54 },
            { "ButtonFootswitch.png", 266, 396, 0.5f, "ON", 42 },
            { "IndicatorPower.png", 266, 270, 0.5f, nullptr, 0 },
        },
        {
            { nullptr, 266, 470, 1.0f, "DIGITAL REVERB", 0 },
        } };
    return design;
}

/** The design of a panel look, or null. */
inline const PanelDesign* designOf (int look)
{
    // The switch is on a plain int, so the compiler does not point out a look that has no case; a
    // new look yields null until it is added here.
    switch (look)
    {
    case Look::herbert:
        return &herbert();
    // Both nightmare looks share one layout and get the same pointer, so the result cannot tell
    // which of the two was asked for.
    case Look::nightmarePurple:
    case Look::nightmareGreen:
        return &nightmare();
    case Look::jcm800:
        return &jcm800();
    case Look::graphicEq7:
        return &graphicEq7();
    case Look::booster:
        return &booster();
    case Look::overdrive:
        return &overdrive();
    case Look::graphicEq10:
        return &graphicEq10();
    case Look::delay:
        return &delay();
    case Look::reverb:
        return &reverb();
    // Reached by looks without a design and by numbers that are no look at all, so callers test
    // the result before using it.
    default:
        return nullptr;
    }
}

} // namespace FerroxResourceList
