/*
 * Builds the graphic equaliser's panel on a 533 by 533 design canvas. Two tables at the top give
 * each fader its horizontal place and its parameter index, and the fader array, the labels and the
 * layout all use the same position k in them. The constructor binds the controls and attaches the
 * labels; layout passes the places to CorvexPanel::layOut.
 */
#include "ui/panels/OskelVardenGEQ10Component.h"

#include "ui/controls/SkinImages.h"

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::GraphicEq);
}

// Shared by all eleven faders. At the two-thirds scale used in layout, 240 comes to 160 canvas
// units.
constexpr int trackLength = 240;
// The bands are not evenly spaced on the plate.
constexpr int faderX[11] = { 64, 104, 145, 186, 227, 267, 308, 349, 390, 432, 473 };
// The jump from 10 to 13 is deliberate: 11 and 12 belong to the two knobs. So the level fader,
// faders[10], is parameter 13; binding it with k + 1 would tie it to the sub-lows parameter.
constexpr int faderIndex[11] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13 };
} // namespace

// Each array element needs its own constructor arguments, so the entries are written out. Their
// number must stay in step with faders[11] in the header and with the two tables above.
OskelVardenGEQ10Component::OskelVardenGEQ10Component (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , faders { { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" } }
    , subLows (picture ("Knob.png"), 99, false, "")
    , highNotch (picture ("Knob.png"), 99, false, "")
    , footswitch (picture ("ButtonFootswitch.png"), false, "")
    , lamp (picture ("IndicatorPower.png"), false, "")
{
    lamp.setEnabled (false);
    footswitch.showsPressedState = true;

    // The table lookup matters only for the last fader: k = 9 gives parameter 10, k = 10 gives 13.
    for (int k = 0; k < 11; ++k)
        addMakeVisibleAndBind (&faders[k], faderIndex[k], true, true);
    addMakeVisibleAndBind (&subLows, 11, true, true);
    addMakeVisibleAndBind (&highNotch, 12, true, true);
    // Both use parameter 0, so the lamp follows the footswitch through the parameter.
    addMakeVisibleAndBind (&lamp, 0, true, true);
    addMakeVisibleAndBind (&footswitch, 0, true, true);

    for (auto& label : labels)
        addChildComponent (label);
    // Labels go by position, not by parameter index: the level fader is parameter 13 but uses
    // labels[10]. Each fader reads from -12 to 12 dB.
    for (int k = 0; k < 11; ++k)
        faders[k].attachValueLabel (
            &labels[k], Ferrox::ParameterTextToValueMapper<double> (-12.0, 12.0, 0, 1, Ferrox::String ("dB")));
    // The knobs read in percent and take the two labels left after the eleven fader labels, 11 and
    // 12.
    const Ferrox::ParameterTextToValueMapper<double> percent (0.0, 100.0, 0, 0, Ferrox::String ("%"));
    subLows.attachValueLabel (&labels[11], percent);
    highNotch.attachValueLabel (&labels[12], percent);

    setBaseSize (533, 533);
}

OskelVardenGEQ10Component::~OskelVardenGEQ10Component() = default;

void OskelVardenGEQ10Component::paint (juce::Graphics& g)
{
    CorvexPanel::drawPedalPlate (g, *this, picture ("Background.png"));
}

void OskelVardenGEQ10Component::layout()
{
    // Two thirds in single precision.
    constexpr float f = 0.6666667f;
    // A fader and its label take their x from the same faderX entry, so moving a band means
    // changing one number. The knobs are written out twice: 100 and 433 must match in both lists.
    CorvexPanel::layOut (*this,
        {
            { &faders[0], f, faderX[0], 227 },
            { &faders[1], f, faderX[1], 227 },
            { &faders[2], f, faderX[2], 227 },
            { &faders[3], f, faderX[3], 227 },
            { &faders[4], f, faderX[4], 227 },
            { &faders[5], f, faderX[5], 227 },
            { &faders[6], f, faderX[6], 227 },
            { &faders[7], f, faderX[7], 227 },
            { &faders[8], f, faderX[8], 227 },
            { &faders[9], f, faderX[9], 227 },
            { &faders[10], f, faderX[10], 227 },
            { &footswitch, 0.5f, 266, 396 },
            { &subLows, 0.6f, 100, 396 },
            { &highNotch, 0.6f, 433, 396 },
            { &lamp, 0.5f, 266, 94 },
        },
        {
            { &labels[0], faderX[0], 87 },
            { &labels[1], faderX[1], 87 },
            { &labels[2], faderX[2], 87 },
            { &labels[3], faderX[3], 87 },
            { &labels[4], faderX[4], 87 },
            { &labels[5], faderX[5], 87 },
            { &labels[6], faderX[6], 87 },
            { &labels[7], faderX[7], 87 },
            { &labels[8], faderX[8], 87 },
            { &labels[9], faderX[9], 87 },
            { &labels[10], faderX[10], 87 },
            { &labels[11], 100, 360 },
            { &labels[12], 433, 360 },
        });
}
