/*
 * Builds an amplifier panel of sixteen knobs with value labels, plus switches, select buttons and
 * lamps. Most controls are bound straight to a parameter. The channel is the exception: two
 * buttons write fixed values to parameter 1, and updateView() turns that value back into a channel
 * number and lights the matching lamp. The array of knob pointers sets the order that the
 * parameter indices, the labels and the label positions all follow, so a new or moved knob has to
 * change in each of them.
 */
#include "ui/panels/DiezelHerbertComponent.h"

#include "ui/controls/SkinImages.h"

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::ZudodEdovez);
}

constexpr int channelIndex = 1;
// Value labels sit above the knob row.
constexpr int labelY = 554;
} // namespace

DiezelHerbertComponent::DiezelHerbertComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , ch2Gain (picture ("KnobGain2.png"), 111, false, "")
    , ch2Bass (picture ("KnobBass2.png"), 111, false, "")
    , ch2Mid (picture ("KnobMids2.png"), 111, false, "")
    , ch2Treble (picture ("KnobTreble2.png"), 111, false, "")
    , ch2Volume (picture ("KnobVolume2.png"), 111, false, "")
    , ch3Gain (picture ("KnobGain3.png"), 111, false, "")
    , ch3Bass (picture ("KnobBass3.png"), 111, false, "")
    , ch3Mid (picture ("KnobMids3.png"), 111, false, "")
    , ch3Treble (picture ("KnobTreble3.png"), 111, false, "")
    , ch3Volume (picture ("KnobVolume3.png"), 111, false, "")
    , midCutLevel (picture ("KnobMidCutLevel.png"), 111, false, "")
    , midCutIntensity (picture ("KnobMidCutIntensity.png"), 111, false, "")
    , master1 (picture ("KnobMaster1.png"), 111, false, "")
    , master2 (picture ("KnobMaster2.png"), 111, false, "")
    , presence (picture ("KnobPresence.png"), 111, false, "")
    , deep (picture ("KnobDeep.png"), 111, false, "")
    , ch2Button (picture ("ButtonChannel2.png"), false, "")
    , ch3Button (picture ("ButtonChannel3.png"), false, "")
    , ch2Mode (picture ("ButtonMode2.png"), false, "")
    , midCutSwitch (picture ("ButtonMidCut.png"), false, "")
    , masterSelect (picture ("ButtonMaster2.png"), false, "")
    , statusButton (picture ("ButtonStatus.png"), false, "")
    , ch2Lamp (picture ("IndicatorChannel2.png"), false, "")
    , ch3Lamp (picture ("IndicatorChannel3.png"), false, "")
    , midCutLamp (picture ("IndicatorMidCut.png"), false, "")
    , master2Lamp (picture ("IndicatorMaster2.png"), false, "")
    , knobs { &ch2Gain, &ch2Bass, &ch2Mid, &ch2Treble, &ch2Volume, &ch3Gain, &ch3Bass, &ch3Mid, &ch3Treble, &ch3Volume,
        &midCutLevel, &midCutIntensity, &master1, &master2, &presence, &deep }
{
    // The lamps are toggle buttons; disabled, they show a state but take no clicks. Without this a
    // click on the mid-cut or master lamp would change the parameter it is bound to.
    for (auto* lamp : { &ch2Lamp, &ch3Lamp, &midCutLamp, &master2Lamp })
        lamp->setEnabled (false);

    addAndMakeVisible (statusButton);
    // This button has no parameter of its own: it acts on the whole panel. The lambda may hold
    // this because the button is a member and does not outlive the panel.
    statusButton.onClick = [this] { CorvexPanel::resetToDefaults (*this); };

    addMakeVisibleAndBind (&ch2Mode, 11, true, true);
    addMakeVisibleAndBind (&midCutSwitch, 17, true, true);
    addMakeVisibleAndBind (&masterSelect, 20, true, true);
    addMakeVisibleAndBind (&midCutLamp, 17, true, true);
    addMakeVisibleAndBind (&master2Lamp, 20, true, true);

    // These four are added without a binding. They share one parameter with three channel states,
    // which an on/off button cannot stand for, so the click handlers and updateView() do the work.
    addAndMakeVisible (ch2Button);
    addAndMakeVisible (ch3Button);
    addAndMakeVisible (ch2Lamp);
    addAndMakeVisible (ch3Lamp);

    // Parameter index of each entry in knobs. The gaps at 11, 17 and 20 belong to the switches
    // bound above, and the mid-cut pair is reversed: knobs[10], the level, is 19 and knobs[11],
    // the intensity, is 18.
    const int knobIndices[16] = { 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 19, 18, 21, 22, 23, 24 };
    // The mid-cut intensity is bound before the level.
    const int bindingOrder[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13, 14, 15 };
    // With 11 ahead of 10 in the binding order, the knobs are bound in rising parameter order, 6
    // to 24.
    for (int k : bindingOrder)
        addMakeVisibleAndBind (knobs[k], knobIndices[k], true, true);

    for (auto& label : labels)
        addChildComponent (label);
    // Labels go by position in knobs, not by binding order, so labels[10] belongs to the mid-cut
    // level.
    for (int k = 0; k < 16; ++k)
        knobs[k]->attachValueLabel (&labels[k], CorvexPanel::amplifierKnobScale());

    // Each value has to land on its channel in updateView(): 0.5 * 3 = 1.5 gives 1, the channel-2
    // lamp, and 1.0 gives 3, taken as 2, the channel-3 lamp.
    ch2Button.onClick = [this] { setParameterValue (channelIndex, 0.5f, true); };
    ch3Button.onClick = [this] { setParameterValue (channelIndex, 1.0f, true); };

    setBaseSize (1600, 900);
}

DiezelHerbertComponent::~DiezelHerbertComponent() = default;

void DiezelHerbertComponent::paint (juce::Graphics& g)
{
    CorvexPanel::drawAmplifierPlate (g, *this, picture ("Background.png"));
}

void DiezelHerbertComponent::layout()
{
    constexpr float s = 0.4f;
    // The knobs stand on the panel in another order than in the array: from the left, channel 2
    // reads gain 345, volume 399, treble 453, mid 507, bass 561. Each label repeats the x of the
    // knob with its index.
    CorvexPanel::layOut (*this,
        {
            { &ch2Gain, s, 345, 608 },
            { &ch2Bass, s, 561, 608 },
            { &ch2Mid, s, 507, 608 },
            { &ch2Treble, s, 453, 608 },
            { &ch2Volume, s, 399, 608 },
            { &ch3Gain, s, 645, 608 },
            { &ch3Bass, s, 861, 608 },
            { &ch3Mid, s, 807, 608 },
            { &ch3Treble, s, 753, 608 },
            { &ch3Volume, s, 699, 608 },
            { &midCutLevel, s, 999, 608 },
            { &midCutIntensity, s, 944, 608 },
            { &master1, s, 1243, 608 },
            { &master2, s, 1078, 608 },
            { &presence, s, 1133, 608 },
            { &deep, s, 1188, 608 },
            { &ch2Button, s, 304, 608 },
            { &ch3Button, s, 604, 608 },
            { &ch2Mode, s, 372, 654 },
            { &midCutSwitch, s, 904, 608 },
            { &masterSelect, s, 1039, 608 },
            { &statusButton, s, 1405, 608 },
            { &ch2Lamp, 0.0f, 321, 547 },
            { &ch3Lamp, 0.0f, 622, 547 },
            { &midCutLamp, 0.0f, 916, 547 },
            { &master2Lamp, 0.0f, 1056, 547 },
        },
        {
            { &labels[0], 345, labelY },
            { &labels[1], 561, labelY },
            { &labels[2], 507, labelY },
            { &labels[3], 453, labelY },
            { &labels[4], 399, labelY },
            { &labels[5], 645, labelY },
            { &labels[6], 861, labelY },
            { &labels[7], 807, labelY },
            { &labels[8], 753, labelY },
            { &labels[9], 699, labelY },
            { &labels[10], 999, labelY },
            { &labels[11], 944, labelY },
            { &labels[12], 1243, labelY },
            { &labels[13], 1078, labelY },
            { &labels[14], 1133, labelY },
            { &labels[15], 1188, labelY },
        });
}

void DiezelHerbertComponent::updateView()
{
    // The model's rule: trunc (3v) in single precision, 3 taken as 2.
    int c = static_cast<int> (getParameterValue (channelIndex) * 3.0f);
    // Only the top end of the range gets here: 1.0 gives 3 and becomes 2, while 0.7 gives 2.1 and
    // is 2 already.
    if (c >= 3)
        c -= 1;
    // With c at 0, as for a value of 0.2, both lamps go dark, since the panel has no lamp for the
    // first channel. dontSendNotification keeps the display update from calling the buttons'
    // listeners.
    ch2Lamp.setToggleState (c == 1, juce::dontSendNotification);
    ch3Lamp.setToggleState (c == 2, juce::dontSendNotification);
}
