/*
 * Holds the constant tables that describe the pictures, together with the small functions that
 * read or encode them. A row of entries is identified by its archive and entry names, the pair
 * that find looks up and that textAreas uses to refer back to a picture. The painter of a row
 * decides how its variant is to be read: as a Look, as an Icon or as a plain number.
 * frameCodedColour stands apart from the painters and gives a colour from which a frame number can
 * be read back. Everything is constexpr or stateless, so there is no set-up and no order of calls.
 */
#pragma once

// Every picture of the resource archives: which archive, which entry, how
// many frames (stacked top to bottom in one strip), the size of a frame in
// pixels and what draws it. The build writes one "<archive>.rsc" per archive
// name; the code that shows the pictures, the generator and the tests all
// read this one list.
//
// Pictures that the views draw scaled down (knobs at 0.4 to 0.8, the footer's
// half-size buttons, the logo at 1 / 1.75) are made that much larger, so
// that they stay sharp on a display of scale 2.

#include <cstdint>
#include <cstring>

namespace FerroxResourceList
{

/** What draws a picture; variant picks the look within a painter. */
enum class Painter
{
    // One 720 x 360 picture per device archive; its variant is the panel look of the same device,
    // so the two change together.
    selector,
    // A single entry, as large as the 1600 x 900 canvas that its text areas are measured on.
    windowBackground,
    // Made at 800 x 450, half the window's size each way. The text areas with underFade set count
    // on it lying over the picture.
    backgroundFade,
    // Besides the usual window captions, four headings are listed for this picture in textAreas; a
    // change of its layout has to keep those areas readable.
    cabinetView,
    // The list numbers these in pairs, left even and right odd: CabMesaLeft is 6 and CabMesaRight
    // is 7. A new cabinet takes the next two numbers, 10 and 11.
    cabinetPicture,
    // 2000 x 662 pixels, exactly twice the 1000 x 331 canvas of its text areas.
    tunerView,
    // The 210 x 42 entry shown at 1 / 1.75 covers 120 x 24 units. The logo written by --logo has a
    // paint function of its own and no row in the list.
    logo,
    // Full-window pictures of 1600 x 900. All of them carry the header and footer captions, so a
    // new one also needs its line in textAreas.
    ampPanel,
    // Square pictures of 1066 x 1066 with one frame; textAreas has no rows for them.
    pedalPanel,
    // The frame count differs by device: 111 for most knobs, 99 for the graphic equaliser and 128
    // for delay and reverb. Code that turns a value into a frame should therefore take the count
    // from the entry. The strips get tall: 128 frames of 112 pixels make 14336 rows.
    knob,
    // 45 frames of 128 x 128, a strip of 5760 rows.
    microphone,
    // The variant is a plain number, one for each equaliser: 0 goes with the 44 x 28 thumb, 1 with
    // the 40 x 24 one.
    faderThumb,
    // Two frames; the variant is one of the lamp colours of Look. The first amplifier uses 20 x 20
    // frames, the other devices 40 x 40.
    lamp,
    // Variants 0 to 3 are plain numbers. Variant 2 goes with the one switch that has three frames,
    // a strip of 72 x 336; the others have two. Variant 1 is the inverted channel switch of the
    // second amplifier.
    toggleSwitch,
    // Variant 1 marks the inverted status buttons of the second and third amplifier, variant 2 the
    // sync button of the delay, and 0 the buttons of the first amplifier.
    pushButton,
    // The same two-frame picture is listed again for each device with a pedal panel, so that its
    // archive is complete by itself.
    footswitch,
    // Two frames of 240 x 136; the variant is an Icon, from tuner to midi.
    viewButton,
    // A single frame, with an Icon as the variant.
    icon,
    // Takes Icon values like the painter above, but for buttons with two frames: lock, power,
    // phase, link and mute.
    iconStrip
};

/** Looks of knobs, lamps, switches and panels. */
namespace Look
{
// Unscoped with int below it, so that a look goes into Entry::variant without a cast. The
// namespace around it keeps its names apart from those of Icon: both have a tuner, 7 here and 14
// there. Each group starts at a round number (0, 20, 40), which leaves room to add a look at the
// end of a group without moving the next one.
enum : int
{
    // knobs
    ampBlack = 0,
    ampChrome,
    ampGold,
    pedalBlack,
    pedalCream,
    // Shared by the knobs of the graphic equaliser, the delay and the reverb.
    studio,
    footer,
    tuner,
    // lamps
    red = 20,
    // The values run on from the start of the group: green is 21, amber 22, blue 23.
    green,
    amber,
    blue,
    // panels
    herbert = 40,
    // Used for the selector picture as well as for the purple panel.
    nightmarePurple,
    // A second panel in the same archive; it has no selector picture of its own.
    nightmareGreen,
    jcm800,
    graphicEq7,
    booster,
    overdrive,
    graphicEq10,
    delay,
    reverb
};
}

/** The icons, by their pictures. */
namespace Icon
{
// Plain ints for Entry::variant, as in Look. A number has no meaning without its painter: 7 is
// warning here but the tuner knob in Look.
enum : int
{
    previous = 0,
    next,
    resize,
    refresh,
    gear,
    close,
    swap,
    warning,
    info,
    // From here to mute the icons are listed with iconStrip, in two frames.
    lock,
    power,
    phase,
    link,
    mute,
    // From here to midi the icons are listed with viewButton.
    tuner,
    stompboxes,
    amplifier,
    cabinet,
    effects,
    midi,
    // Single-frame icons again, like those from previous to info.
    undo,
    redo
};
}

// One picture. Its strip is width by height * frames pixels, and frame k starts at row k * height:
// KnobGain2.png, with 111 frames of 120 x 120, is 120 x 13320, and its frame 2 starts at row 240.
// The rows are aggregates filled by position, so a new field belongs at the end, or every row has
// to change.
struct Entry
{
    // Also the file name without ".rsc" and the name given on the command line; it is compared
    // exactly, case and spaces included.
    const char* archive;
    // Unique within its archive only: "Background.png" occurs in several, so a lookup needs both
    // names.
    const char* entry;
    // At least 1, as it multiplies the height of the strip.
    int frames;
    // Width and height are those of one frame, not of the strip.
    int width;
    int height;
    Painter painter;
    // Pass a constant of the group that the painter reads; the compiler accepts any int here, also
    // a look of the wrong kind.
    int variant;
};

// clang-format off
inline constexpr Entry entries[] = {
    // The shared pictures.
    { "Commons", "Background.png", 1, 1600, 900, Painter::windowBackground, 0 },
    { "Commons", "BackgroundFade.png", 1, 800, 450, Painter::backgroundFade, 0 },
    { "Commons", "CabinetView.png", 1, 1600, 900, Painter::cabinetView, 0 },
    { "Commons", "CabDiezelV30Left.png", 1, 1600, 900, Painter::cabinetPicture, 0 },
    { "Commons", "CabDiezelV30Right.png", 1, 1600, 900, Painter::cabinetPicture, 1 },
    { "Commons", "CabDiezelK100Left.png", 1, 1600, 900, Painter::cabinetPicture, 2 },
    { "Commons", "CabDiezelK100Right.png", 1, 1600, 900, Painter::cabinetPicture, 3 },
    { "Commons", "CabMarshallLeft.png", 1, 1600, 900, Painter::cabinetPicture, 4 },
    { "Commons", "CabMarshallRight.png", 1, 1600, 900, Painter::cabinetPicture, 5 },
    { "Commons", "CabMesaLeft.png", 1, 1600, 900, Painter::cabinetPicture, 6 },
    { "Commons", "CabMesaRight.png", 1, 1600, 900, Painter::cabinetPicture, 7 },
    { "Commons", "CabEnglLeft.png", 1, 1600, 900, Painter::cabinetPicture, 8 },
    { "Commons", "CabEnglRight.png", 1, 1600, 900, Painter::cabinetPicture, 9 },
    { "Commons", "TunerView.png", 1, 2000, 662, Painter::tunerView, 0 },
    { "Commons", "Logo.png", 1, 210, 42, Painter::logo, 0 },
    { "Commons", "IconPrev.png", 1, 72, 72, Painter::icon, Icon::previous },
    { "Commons", "IconNext.png", 1, 72, 72, Painter::icon, Icon::next },
    { "Commons", "IconResize.png", 1, 72, 72, Painter::icon, Icon::resize },
    { "Commons", "IconRefreshYellow.png", 1, 72, 72, Painter::icon, Icon::refresh },
    { "Commons", "IconGear.png", 1, 64, 64, Painter::icon, Icon::gear },
    { "Commons", "IconClose.png", 1, 72, 72, Painter::icon, Icon::close },
    { "Commons", "IconSwap.png", 1, 72, 72, Painter::icon, Icon::swap },
    { "Commons", "IconWarning.png", 1, 64, 64, Painter::icon, Icon::warning },
    { "Commons", "IconInfo.png", 1, 64, 64, Painter::icon, Icon::info },
    { "Commons", "IconUndo.png", 1, 72, 72, Painter::icon, Icon::undo },
    { "Commons", "IconRedo.png", 1, 72, 72, Painter::icon, Icon::redo },
    { "Commons", "ButtonLock.png", 2, 72, 72, Painter::iconStrip, Icon::lock },
    { "Commons", "ButtonPower.png", 2, 72, 72, Painter::iconStrip, Icon::power },
    { "Commons", "ButtonPhase.png", 2, 72, 72, Painter::iconStrip, Icon::phase },
    { "Commons", "ButtonLink.png", 2, 72, 72, Painter::iconStrip, Icon::link },
    { "Commons", "ButtonMute.png", 2, 112, 112, Painter::iconStrip, Icon::mute },
    { "Commons", "ButtonTunerModule.png", 2, 240, 136, Painter::viewButton, Icon::tuner },
    { "Commons", "ButtonStompModule.png", 2, 240, 136, Painter::viewButton, Icon::stompboxes },
    { "Commons", "ButtonAmpModule.png", 2, 240, 136, Painter::viewButton, Icon::amplifier },
    { "Commons", "ButtonCabModule.png", 2, 240, 136, Painter::viewButton, Icon::cabinet },
    { "Commons", "ButtonFxModule.png", 2, 240, 136, Painter::viewButton, Icon::effects },
    { "Commons", "ButtonMidiSettingsModule.png", 2, 240, 136, Painter::viewButton, Icon::midi },
    { "Commons", "KnobDefault.png", 111, 128, 128, Painter::knob, Look::footer },
    { "Commons", "KnobTuner.png", 111, 128, 128, Painter::knob, Look::tuner },
    { "Commons", "KnobMicrophone.png", 45, 128, 128, Painter::microphone, 0 },

    // Seven-band graphic equaliser pedal.
    { "Dadi Da R7", "Selector.png", 1, 720, 360, Painter::selector, Look::graphicEq7 },
    { "Dadi Da R7", "Background.png", 1, 1066, 1066, Painter::pedalPanel, Look::graphicEq7 },
    { "Dadi Da R7", "FaderThumb.png", 1, 44, 28, Painter::faderThumb, 0 },
    { "Dadi Da R7", "ButtonFootswitch.png", 2, 128, 128, Painter::footswitch, 0 },
    { "Dadi Da R7", "IndicatorPower.png", 2, 40, 40, Painter::lamp, Look::red },

    // Clean boost pedal.
    { "Dizivori Dozuzeror", "Selector.png", 1, 720, 360, Painter::selector, Look::booster },
    { "Dizivori Dozuzeror", "Background.png", 1, 1066, 1066, Painter::pedalPanel, Look::booster },
    { "Dizivori Dozuzeror", "KnobHigh.png", 111, 128, 128, Painter::knob, Look::pedalCream },
    { "Dizivori Dozuzeror", "KnobLow.png", 111, 128, 128, Painter::knob, Look::pedalCream },
    { "Dizivori Dozuzeror", "KnobVolume.png", 111, 128, 128, Painter::knob, Look::pedalBlack },
    { "Dizivori Dozuzeror", "ButtonFootswitch.png", 2, 128, 128, Painter::footswitch, 0 },
    { "Dizivori Dozuzeror", "IndicatorPower.png", 2, 40, 40, Painter::lamp, Look::blue },

    // Overdrive pedal.
    { "Ziv Orora Vereva", "Selector.png", 1, 720, 360, Painter::selector, Look::overdrive },
    { "Ziv Orora Vereva", "Background.png", 1, 1066, 1066, Painter::pedalPanel, Look::overdrive },
    { "Ziv Orora Vereva", "KnobDrive.png", 111, 128, 128, Painter::knob, Look::pedalBlack },
    { "Ziv Orora Vereva", "KnobTone.png", 111, 128, 128, Painter::knob, Look::pedalBlack },
    { "Ziv Orora Vereva", "KnobLevel.png", 111, 128, 128, Painter::knob, Look::pedalBlack },
    { "Ziv Orora Vereva", "ButtonFootswitch.png", 2, 128, 128, Painter::footswitch, 0 },
    { "Ziv Orora Vereva", "IndicatorPower.png", 2, 40, 40, Painter::lamp, Look::red },

    // First amplifier.
    { "Zudod-Edovez", "Selector.png", 1, 720, 360, Painter::selector, Look::herbert },
    { "Zudod-Edovez", "Background.png", 1, 1600, 900, Painter::ampPanel, Look::herbert },
    { "Zudod-Edovez", "KnobGain2.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobBass2.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobMids2.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobTreble2.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobVolume2.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobGain3.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobBass3.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobMids3.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobTreble3.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobVolume3.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobMidCutLevel.png", 111, 120, 120, Painter::knob, Look::ampChrome },
    { "Zudod-Edovez", "KnobMidCutIntensity.png", 111, 120, 120, Painter::knob, Look::ampChrome },
    { "Zudod-Edovez", "KnobMaster1.png", 111, 120, 120, Painter::knob, Look::ampChrome },
    { "Zudod-Edovez", "KnobMaster2.png", 111, 120, 120, Painter::knob, Look::ampChrome },
    { "Zudod-Edovez", "KnobPresence.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "KnobDeep.png", 111, 120, 120, Painter::knob, Look::ampBlack },
    { "Zudod-Edovez", "ButtonChannel2.png", 2, 100, 100, Painter::pushButton, 0 },
    { "Zudod-Edovez", "ButtonChannel3.png", 2, 100, 100, Painter::pushButton, 0 },
    { "Zudod-Edovez", "ButtonStatus.png", 2, 100, 100, Painter::pushButton, 0 },
    { "Zudod-Edovez", "ButtonMode2.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Zudod-Edovez", "ButtonMidCut.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Zudod-Edovez", "ButtonMaster2.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Zudod-Edovez", "IndicatorChannel2.png", 2, 20, 20, Painter::lamp, Look::green },
    { "Zudod-Edovez", "IndicatorChannel3.png", 2, 20, 20, Painter::lamp, Look::red },
    { "Zudod-Edovez", "IndicatorMidCut.png", 2, 20, 20, Painter::lamp, Look::amber },
    { "Zudod-Edovez", "IndicatorMaster2.png", 2, 20, 20, Painter::lamp, Look::amber },

    // Second amplifier; the status button and the channel switch are inverted.
    { "Driftwood Purple Nightmare", "Selector.png", 1, 720, 360, Painter::selector, Look::nightmarePurple },
    { "Driftwood Purple Nightmare", "BackgroundPurple.png", 1, 1600, 900, Painter::ampPanel, Look::nightmarePurple },
    { "Driftwood Purple Nightmare", "BackgroundGreen.png", 1, 1600, 900, Painter::ampPanel, Look::nightmareGreen },
    { "Driftwood Purple Nightmare", "KnobTsGain.png", 111, 112, 112, Painter::knob, Look::ampChrome },
    { "Driftwood Purple Nightmare", "KnobTsTone.png", 111, 112, 112, Painter::knob, Look::ampChrome },
    { "Driftwood Purple Nightmare", "KnobTsVolume.png", 111, 112, 112, Painter::knob, Look::ampChrome },
    { "Driftwood Purple Nightmare", "KnobGain1.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobBass1.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobMids1.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobTreble1.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobVolume1.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobGain2.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobBass2.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobMids2.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobTreble2.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobVolume2.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobMaster1.png", 111, 112, 112, Painter::knob, Look::ampChrome },
    { "Driftwood Purple Nightmare", "KnobMaster2.png", 111, 112, 112, Painter::knob, Look::ampChrome },
    { "Driftwood Purple Nightmare", "KnobSharp.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "KnobRumble.png", 111, 112, 112, Painter::knob, Look::ampBlack },
    { "Driftwood Purple Nightmare", "ButtonStatus.png", 2, 100, 100, Painter::pushButton, 1 },
    { "Driftwood Purple Nightmare", "ButtonChannel.png", 2, 72, 112, Painter::toggleSwitch, 1 },
    { "Driftwood Purple Nightmare", "ButtonTsStatus.png", 2, 72, 112, Painter::toggleSwitch, 3 },
    { "Driftwood Purple Nightmare", "ButtonMode2.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Driftwood Purple Nightmare", "ButtonMode1.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Driftwood Purple Nightmare", "ButtonMaster2.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Driftwood Purple Nightmare", "ButtonSharpCap.png", 3, 72, 112, Painter::toggleSwitch, 2 },
    { "Driftwood Purple Nightmare", "IndicatorStatus.png", 2, 40, 40, Painter::lamp, Look::red },
    { "Driftwood Purple Nightmare", "IndicatorTs.png", 2, 40, 40, Painter::lamp, Look::green },
    { "Driftwood Purple Nightmare", "IndicatorCh1.png", 2, 40, 40, Painter::lamp, Look::green },
    { "Driftwood Purple Nightmare", "IndicatorCh2.png", 2, 40, 40, Painter::lamp, Look::red },
    { "Driftwood Purple Nightmare", "IndicatorMaster2.png", 2, 40, 40, Painter::lamp, Look::amber },

    // Third amplifier; the status button is inverted.
    { "Zara Zoraver", "Selector.png", 1, 720, 360, Painter::selector, Look::jcm800 },
    { "Zara Zoraver", "Background.png", 1, 1600, 900, Painter::ampPanel, Look::jcm800 },
    { "Zara Zoraver", "KnobGain.png", 111, 112, 112, Painter::knob, Look::ampGold },
    { "Zara Zoraver", "KnobBass.png", 111, 112, 112, Painter::knob, Look::ampGold },
    { "Zara Zoraver", "KnobMids.png", 111, 112, 112, Painter::knob, Look::ampGold },
    { "Zara Zoraver", "KnobTreble.png", 111, 112, 112, Painter::knob, Look::ampGold },
    { "Zara Zoraver", "KnobVolume.png", 111, 112, 112, Painter::knob, Look::ampGold },
    { "Zara Zoraver", "KnobPresence.png", 111, 112, 112, Painter::knob, Look::ampGold },
    { "Zara Zoraver", "ButtonStatus.png", 2, 100, 100, Painter::pushButton, 1 },
    { "Zara Zoraver", "ButtonHotModGain.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Zara Zoraver", "ButtonHotModDeep.png", 2, 72, 112, Painter::toggleSwitch, 0 },
    { "Zara Zoraver", "IndicatorHotModGain.png", 2, 40, 40, Painter::lamp, Look::red },

    // Ten-band graphic equaliser.
    { "Graphic Eq", "Selector.png", 1, 720, 360, Painter::selector, Look::graphicEq10 },
    { "Graphic Eq", "Background.png", 1, 1066, 1066, Painter::pedalPanel, Look::graphicEq10 },
    { "Graphic Eq", "FaderThumb.png", 1, 40, 24, Painter::faderThumb, 1 },
    { "Graphic Eq", "Knob.png", 99, 112, 112, Painter::knob, Look::studio },
    { "Graphic Eq", "ButtonFootswitch.png", 2, 128, 128, Painter::footswitch, 0 },
    { "Graphic Eq", "IndicatorPower.png", 2, 40, 40, Painter::lamp, Look::red },

    // Delay; the sync and ping-pong buttons are inverted.
    { "Digital Delay", "Selector.png", 1, 720, 360, Painter::selector, Look::delay },
    { "Digital Delay", "Background.png", 1, 1066, 1066, Painter::pedalPanel, Look::delay },
    { "Digital Delay", "Knob.png", 128, 112, 112, Painter::knob, Look::studio },
    { "Digital Delay", "ButtonFootswitch.png", 2, 128, 128, Painter::footswitch, 0 },
    { "Digital Delay", "ButtonSync.png", 2, 96, 96, Painter::pushButton, 2 },
    { "Digital Delay", "IndicatorPower.png", 2, 40, 40, Painter::lamp, Look::blue },

    // Reverb.
    { "Digital Reverb", "Selector.png", 1, 720, 360, Painter::selector, Look::reverb },
    { "Digital Reverb", "Background.png", 1, 1066, 1066, Painter::pedalPanel, Look::reverb },
    { "Digital Reverb", "Knob.png", 128, 112, 112, Painter::knob, Look::studio },
    { "Digital Reverb", "ButtonFootswitch.png", 2, 128, 128, Painter::footswitch, 0 },
    { "Digital Reverb", "IndicatorPower.png", 2, 40, 40, Painter::lamp, Look::green },
};
// clang-format on

/** The colour (ARGB) of frame k in the frame-coded test skin, where every
    frame of every picture is one solid colour: red k, green 255 - k, blue
    77 and up (k / 256). A picture's top-left pixel differs from entry to
    entry, so no two pictures share their bytes. */
constexpr std::uint32_t frameCodedColour (int frame)
{
    // Frame 110 gives red 110, green 145 and blue 77, so 0xff6e914d; frame 300 gives 44, 211 and
    // 78. Blue reaches at most 77 + 127 = 204, so it cannot carry into green. The colours stay
    // distinct up to frame 32767, and 32768 repeats frame 0. The strips of the list have 128
    // frames at most, so their blue is 77 throughout.
    return 0xff000000u | (static_cast<std::uint32_t> (frame & 0xff) << 16)
        | (static_cast<std::uint32_t> (255 - (frame & 0xff)) << 8)
        | static_cast<std::uint32_t> (77 + ((frame >> 8) & 0x7f));
}

/** The entry of that archive and name, or null. */
inline const Entry* find (const char* archive, const char* entry)
{
    // A linear scan that compares the characters, not the pointers, with case mattering. Neither
    // argument may be null, because strcmp reads both. The result points into the constant table,
    // so it stays valid for the whole run and nobody has to free it.
    for (const auto& e : entries)
        if (std::strcmp (e.archive, archive) == 0 && std::strcmp (e.entry, entry) == 0)
            return &e;
    // An unknown name is an ordinary result here, so the caller has to test for null before using
    // the entry.
    return nullptr;
}

/** A text that the views draw over a picture in a fixed colour: the area in
    the picture's design units (the canvas it is stretched over), and whether
    "BackgroundFade.png" lies over the picture there as well. */
struct TextArea
{
    // Archive and entry must spell a row of entries exactly; nothing in this table checks that at
    // compile time.
    const char* archive;
    const char* entry;
    // To get from design units to pixels, multiply by the picture's width / canvasWidth, and
    // likewise for the height. The "MUTE" area of the tuner at (60, 296), 120 x 16, becomes (120,
    // 592), 240 x 32, in the picture of 2000 x 662. For the full-window pictures the factor is 1.
    int canvasWidth;
    int canvasHeight;
    // Left, top and size in canvas units. The area should stay within the canvas: the footer
    // captions end at 100 + 1400 = 1500 of 1600 and at 872 + 16 = 888 of 900.
    float x, y, width, height;
    // ARGB with alpha in the top byte, the same layout that frameCodedColour returns.
    std::uint32_t colour;
    // True for the areas on the 1600 x 900 canvas and false for those of the tuner. Where it is
    // true, the contrast of the text depends on the picture and the fade together.
    bool underFade;
    // Tells a reader which text is meant. It is no key: "PRESETS caption" stands once for each
    // full-window picture.
    const char* what;
};

// Both colours are fully opaque. They have to stand before textAreas, as the macro below names
// them without a namespace.
inline constexpr std::uint32_t black = 0xff000000;
inline constexpr std::uint32_t white = 0xffffffff;

/** Every full-window picture carries the header captions (black) and the
    footer captions (white); the cabinet view its headings (black); the tuner
    its labels (white). */
// clang-format off
#define FERROX_WINDOW_TEXT_AREAS(archive, entry) \
    { archive, entry, 1600, 900, 116.0f, 2.0f, 348.0f, 36.0f, black, true, "PRESETS caption" }, \
    { archive, entry, 1600, 900, 910.0f, 2.0f, 348.0f, 36.0f, black, true, "TEMPO (BPM) caption" }, \
    { archive, entry, 1600, 900, 1196.0f, 2.0f, 220.0f, 36.0f, black, true, "ROUTING caption" }, \
    { archive, entry, 1600, 900, 1424.0f, 10.0f, 164.0f, 20.0f, black, true, "version text" }, \
    { archive, entry, 1600, 900, 100.0f, 872.0f, 1400.0f, 16.0f, white, true, "footer captions" }

// Each use of the macro yields five rows and leaves out the last comma, which the line using it
// supplies. CabinetView.png thus has nine rows, five from the macro and four headings, and the
// whole table has 42. A new full-window picture needs one more macro line. The macro is undefined
// right after the table, so it does not reach the files that include this header.
inline constexpr TextArea textAreas[] = {
    FERROX_WINDOW_TEXT_AREAS ("Commons", "Background.png"),
    FERROX_WINDOW_TEXT_AREAS ("Commons", "CabinetView.png"),
    FERROX_WINDOW_TEXT_AREAS ("Zudod-Edovez", "Background.png"),
    FERROX_WINDOW_TEXT_AREAS ("Driftwood Purple Nightmare", "BackgroundPurple.png"),
    FERROX_WINDOW_TEXT_AREAS ("Driftwood Purple Nightmare", "BackgroundGreen.png"),
    FERROX_WINDOW_TEXT_AREAS ("Zara Zoraver", "Background.png"),
    { "Commons", "CabinetView.png", 1600, 900, 80.0f, 189.0f, 480.0f, 18.0f, black, true, "internal cabinet heading 1" },
    { "Commons", "CabinetView.png", 1600, 900, 1040.0f, 189.0f, 480.0f, 18.0f, black, true, "internal cabinet heading 2" },
    { "Commons", "CabinetView.png", 1600, 900, 80.0f, 691.0f, 480.0f, 18.0f, black, true, "impulse response heading 1" },
    { "Commons", "CabinetView.png", 1600, 900, 1040.0f, 691.0f, 480.0f, 18.0f, black, true, "impulse response heading 2" },
    { "Commons", "TunerView.png", 1000, 331, 101.0f, 8.0f, 798.0f, 32.0f, white, false, "tuner title" },
    { "Commons", "TunerView.png", 1000, 331, 860.0f, 150.0f, 80.0f, 16.0f, white, false, "+50" },
    { "Commons", "TunerView.png", 1000, 331, 60.0f, 150.0f, 80.0f, 16.0f, white, false, "-50" },
    { "Commons", "TunerView.png", 1000, 331, 60.0f, 296.0f, 120.0f, 16.0f, white, false, "MUTE" },
    { "Commons", "TunerView.png", 1000, 331, 246.0f, 296.0f, 120.0f, 16.0f, white, false, "SENSITIVITY" },
    { "Commons", "TunerView.png", 1000, 331, 822.0f, 296.0f, 120.0f, 16.0f, white, false, "REFERENCE" },
    { "Commons", "TunerView.png", 1000, 331, 420.0f, 196.0f, 160.0f, 104.0f, white, false, "note read-out" },
    { "Commons", "TunerView.png", 1000, 331, 822.0f, 214.0f, 120.0f, 60.0f, white, false, "reference field" },
};
#undef FERROX_WINDOW_TEXT_AREAS
// clang-format on

} // namespace FerroxResourceList
