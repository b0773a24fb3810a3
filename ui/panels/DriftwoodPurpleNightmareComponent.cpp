/*
 * Builds an amplifier panel of seventeen knobs, with switches, lamps and a plate that comes in two
 * colours. Knobs and most switches are bound to parameters, while updateView() derives the two
 * channel lamps from parameter 1. The plate colour is no parameter: it is a string in the
 * application's metadata, flipped by toggleStyle() when an unseen button is clicked and read again
 * by paint() through getStyle() and getPlateImageName(). Without a usable stored string the plate
 * is purple.
 */
#include "ui/panels/DriftwoodPurpleNightmareComponent.h"

#include "core/Variant.h"
#include "framework/juce_ext/AudioApplication.h"
#include "ui/controls/SkinImages.h"

// The metadata key under which the plate colour is stored. Under another key an earlier choice
// would not be found and the plate would fall back to purple.
const char* const DriftwoodPurpleNightmareComponent::styleKey = "DriftwoodPurpleNightmareStyle";

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::DriftwoodPurpleNightmare);
}

// The stored name of the green plate.
const char* const green = "Greed";
// Also the default when no style is stored or the processor is of another type.
const char* const purple = "Purple";

constexpr int channelIndex = 1;
// The upper and clean labels sit 44 above their knobs (579 - 44 = 535, 545 - 44 = 501). The lead
// labels sit 44 below theirs (613 + 44 = 657), because 44 above would put them at 569, between the
// two knob rows.
constexpr int upperLabelY = 535, cleanLabelY = 501, leadLabelY = 657;
} // namespace

DriftwoodPurpleNightmareComponent::DriftwoodPurpleNightmareComponent (
    Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , boostGain (picture ("KnobTsGain.png"), 111, false, "")
    , boostTone (picture ("KnobTsTone.png"), 111, false, "")
    , boostVolume (picture ("KnobTsVolume.png"), 111, false, "")
    , cleanGain (picture ("KnobGain1.png"), 111, false, "")
    , cleanBass (picture ("KnobBass1.png"), 111, false, "")
    , cleanMid (picture ("KnobMids1.png"), 111, false, "")
    , cleanTreble (picture ("KnobTreble1.png"), 111, false, "")
    , cleanVolume (picture ("KnobVolume1.png"), 111, false, "")
    , leadGain (picture ("KnobGain2.png"), 111, false, "")
    , leadBass (picture ("KnobBass2.png"), 111, false, "")
    , leadMid (picture ("KnobMids2.png"), 111, false, "")
    , leadTreble (picture ("KnobTreble2.png"), 111, false, "")
    , leadVolume (picture ("KnobVolume2.png"), 111, false, "")
    , master1 (picture ("KnobMaster1.png"), 111, false, "")
    , master2 (picture ("KnobMaster2.png"), 111, false, "")
    , sharp (picture ("KnobSharp.png"), 111, false, "")
    , rumble (picture ("KnobRumble.png"), 111, false, "")
    , statusButton (picture ("ButtonStatus.png"), true, "")
    , channelSwitch (picture ("ButtonChannel.png"), true, "")
    , boostSwitch (picture ("ButtonTsStatus.png"), false, "")
    , leadMode (picture ("ButtonMode2.png"), false, "")
    , cleanMode (picture ("ButtonMode1.png"), false, "")
    , masterSelect (picture ("ButtonMaster2.png"), false, "")
    , sharpCap (picture ("ButtonSharpCap.png"), 3, false, "")
    , statusLamp (picture ("IndicatorStatus.png"), false, "")
    , boostLamp (picture ("IndicatorTs.png"), false, "")
    , cleanLamp (picture ("IndicatorCh1.png"), false, "")
    , leadLamp (picture ("IndicatorCh2.png"), false, "")
    , master2Lamp (picture ("IndicatorMaster2.png"), false, "")
    , knobs { &boostGain, &boostTone, &boostVolume, &cleanGain, &cleanBass, &cleanMid, &cleanTreble, &cleanVolume,
        &leadGain, &leadBass, &leadMid, &leadTreble, &leadVolume, &master1, &master2, &sharp, &rumble }
{
    // Lamps are toggle buttons used for display; disabled, they take no clicks. Three of them are
    // bound below to the same parameters as a switch, which a click would otherwise change.
    for (auto* lamp : { &statusLamp, &boostLamp, &cleanLamp, &leadLamp, &master2Lamp })
        lamp->setEnabled (false);

    // Invisible, but it takes clicks.
    styleSwitch.setSize (304, 56);
    // Alpha 0 hides the drawing but leaves the component visible to JUCE, so the mouse still
    // reaches it. setVisible (false) would also stop the clicks.
    styleSwitch.setAlpha (0.0f);
    addAndMakeVisible (styleSwitch);

    addMakeVisibleAndBind (&statusLamp, 0, true, true);
    addMakeVisibleAndBind (&boostLamp, 2, true, true);
    addMakeVisibleAndBind (&master2Lamp, 18, true, true);
    // The channel lamps are not bound: one parameter drives both, and the clean lamp has to light
    // at its low end. updateView() sets them.
    addAndMakeVisible (cleanLamp);
    addAndMakeVisible (leadLamp);

    addAndMakeVisible (statusButton);
    // Resets the panel instead of toggling a parameter, so this button is added without a binding.
    // The status lamp beside it is bound to parameter 0.
    statusButton.onClick = [this] { CorvexPanel::resetToDefaults (*this); };

    addMakeVisibleAndBind (&boostSwitch, 2, true, true);
    addMakeVisibleAndBind (&channelSwitch, 1, true, true);
    addMakeVisibleAndBind (&cleanMode, 6, true, true);
    addMakeVisibleAndBind (&leadMode, 12, true, true);
    addMakeVisibleAndBind (&masterSelect, 18, true, true);
    addMakeVisibleAndBind (&sharpCap, 23, true, true);

    // Parameter index of each entry in knobs. The gaps at 6, 12 and 18 are the clean mode, lead
    // mode and master select switches, so an index cannot be computed from k.
    const int knobIndices[17] = { 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19, 20, 21, 22 };
    for (int k = 0; k < 17; ++k)
        addMakeVisibleAndBind (knobs[k], knobIndices[k], true, true);

    for (auto& label : labels)
        addChildComponent (label);
    // labels[k] belongs to knobs[k], and the label table in layout() relies on the same order.
    for (int k = 0; k < 17; ++k)
        knobs[k]->attachValueLabel (&labels[k], CorvexPanel::amplifierKnobScale());

    styleSwitch.onClick = [this] { toggleStyle(); };

    setBaseSize (1600, 900);
}

DriftwoodPurpleNightmareComponent::~DriftwoodPurpleNightmareComponent() = default;

Ferrox::String DriftwoodPurpleNightmareComponent::getStyle() const
{
    // The cast gives null if there is no processor or it is not an AudioApplication. The style
    // then reads as purple, so the panel can still be painted.
    auto* application = dynamic_cast<Ferrox::juce_ext::AudioApplication*> (getAudioProcessor());
    if (application == nullptr)
        return Ferrox::String (purple);
    const auto value = application->getMetadataValue (Ferrox::String (styleKey));
    // Metadata can hold other types or nothing under this key, hence the type check. A string is
    // returned as stored, even if it is neither of the two names.
    return value.isString() ? value.getString() : Ferrox::String (purple);
}

void DriftwoodPurpleNightmareComponent::toggleStyle()
{
    auto* application = dynamic_cast<Ferrox::juce_ext::AudioApplication*> (getAudioProcessor());
    if (application == nullptr)
        return;
    // Anything but the green name counts as purple. With nothing stored, the first click therefore
    // writes green and the second writes purple.
    const bool isGreen = getStyle() == Ferrox::String (green);
    application->setMetadataValue (
        Ferrox::String (styleKey), Ferrox::Variant (Ferrox::String (isGreen ? purple : green)));
    // The new colour is not a parameter change, so the redraw is requested here; paint() then
    // looks up the style again.
    repaint();
}

const char* DriftwoodPurpleNightmareComponent::getPlateImageName() const
{
    // Compares with the green name alone, so an unknown stored string still yields an existing
    // plate, the purple one.
    return getStyle() == Ferrox::String (green) ? "BackgroundGreen.png" : "BackgroundPurple.png";
}

void DriftwoodPurpleNightmareComponent::paint (juce::Graphics& g)
{
    // The picture is chosen at each paint rather than kept in a member, so a changed style needs
    // no more than a repaint.
    CorvexPanel::drawAmplifierPlate (g, *this, picture (getPlateImageName()));
}

void DriftwoodPurpleNightmareComponent::layout()
{
    constexpr float s = 0.45f;
    // Knobs stand in three rows, at y 579, 545 and 613, and not in array order: from the left the
    // clean row reads volume 775, bass 846, mid 918, treble 989, gain 1060. Each label repeats the
    // x of the knob with its index.
    CorvexPanel::layOut (*this,
        {
            { &boostGain, s, 1296, 579 },
            { &boostTone, s, 1226, 579 },
            { &boostVolume, s, 1155, 579 },
            { &cleanGain, s, 1060, 545 },
            { &cleanBass, s, 846, 545 },
            { &cleanMid, s, 918, 545 },
            { &cleanTreble, s, 989, 545 },
            { &cleanVolume, s, 775, 545 },
            { &leadGain, s, 1060, 613 },
            { &leadBass, s, 846, 613 },
            { &leadMid, s, 918, 613 },
            { &leadTreble, s, 989, 613 },
            { &leadVolume, s, 775, 613 },
            { &master1, s, 459, 579 },
            { &master2, s, 528, 579 },
            { &sharp, s, 665, 579 },
            { &rumble, s, 596, 579 },
            { &styleSwitch, 0.0f, 800, 388 },
            { &statusButton, s, 202, 579 },
            { &channelSwitch, s, 729, 579 },
            { &boostSwitch, s, 1225, 630 },
            { &leadMode, s, 1114, 613 },
            { &cleanMode, s, 1114, 545 },
            { &masterSelect, s, 528, 620 },
            { &sharpCap, s, 665, 620 },
            { &statusLamp, s, 252, 579 },
            { &boostLamp, s, 1225, 618 },
            { &cleanLamp, s, 729, 545 },
            { &leadLamp, s, 729, 613 },
            { &master2Lamp, s, 500, 580 },
        },
        {
            { &labels[0], 1296, upperLabelY },
            { &labels[1], 1226, upperLabelY },
            { &labels[2], 1155, upperLabelY },
            { &labels[3], 1060, cleanLabelY },
            { &labels[4], 846, cleanLabelY },
            { &labels[5], 918, cleanLabelY },
            { &labels[6], 989, cleanLabelY },
            { &labels[7], 775, cleanLabelY },
            { &labels[8], 1060, leadLabelY },
            { &labels[9], 846, leadLabelY },
            { &labels[10], 918, leadLabelY },
            { &labels[11], 989, leadLabelY },
            { &labels[12], 775, leadLabelY },
            { &labels[13], 459, upperLabelY },
            { &labels[14], 528, upperLabelY },
            { &labels[15], 665, upperLabelY },
            { &labels[16], 596, upperLabelY },
        });
}

void DriftwoodPurpleNightmareComponent::updateView()
{
    // The model's rule: trunc (2v) in single precision, 2 taken as 1.
    int c = static_cast<int> (getParameterValue (channelIndex) * 2.0f);
    // Reached at the very top of the range: 1.0 gives 2 and becomes 1. A value of 0.4 gives 0.8
    // and so 0, and 0.5 gives exactly 1.
    if (c >= 2)
        c -= 1;
    // Clean lights below 0.5 and lead from 0.5 up, so one lamp is lit and the other dark.
    // dontSendNotification keeps this display update from reaching the buttons' listeners.
    cleanLamp.setToggleState (c == 0, juce::dontSendNotification);
    leadLamp.setToggleState (c == 1, juce::dontSendNotification);
}
