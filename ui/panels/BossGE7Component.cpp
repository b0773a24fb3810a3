/*
 * Builds a pedal panel of eight vertical faders, a footswitch and a lamp. The constructor binds
 * them to parameters 0 to 8 and gives each fader a label in decibels; layout() spaces faders and
 * labels with the same faderX(). The faders, their labels and the parameters are matched by
 * position alone, so the arrays, the loops and the layout table must keep the same count and
 * order.
 */
#include "ui/panels/BossGE7Component.h"

#include "ui/controls/SkinImages.h"

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::DadiDaR7);
}

constexpr int trackLength = 254;
// The x of fader k: 161 for the first, 161 + 30 * 7 = 371 for the last. The row is centred on x
// 266, where the footswitch and the lamp sit.
constexpr int faderX (int k)
{
    return 161 + 30 * k;
}
} // namespace

BossGE7Component::BossGE7Component (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , faders { { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" },
        { picture ("FaderThumb.png"), trackLength, juce::Slider::LinearVertical, "" } }
    , footswitch (picture ("ButtonFootswitch.png"), false, "")
    , lamp (picture ("IndicatorPower.png"), false, "")
{
    lamp.setEnabled (false);
    footswitch.showsPressedState = true;

    // Fader k takes parameter k + 1 because 0 is the on/off parameter of footswitch and lamp. The
    // level, faders[7], is therefore parameter 8.
    for (int k = 0; k < 8; ++k)
        addMakeVisibleAndBind (&faders[k], k + 1, true, true);
    addMakeVisibleAndBind (&lamp, 0, true, true);
    addMakeVisibleAndBind (&footswitch, 0, true, true);

    // addChildComponent() does not make a component visible, so the labels start hidden.
    for (auto& label : labels)
        addChildComponent (label);
    for (int k = 0; k < 8; ++k)
        faders[k].attachValueLabel (
            &labels[k], Ferrox::ParameterTextToValueMapper<double> (-15.0, 15.0, 0, 1, Ferrox::String ("dB")));

    setBaseSize (533, 533);
}

BossGE7Component::~BossGE7Component() = default;

void BossGE7Component::paint (juce::Graphics& g)
{
    CorvexPanel::drawPedalPlate (g, *this, picture ("Background.png"));
}

void BossGE7Component::layout()
{
    constexpr float s = 0.5f;
    CorvexPanel::layOut (*this,
        {
            { &faders[0], s, faderX (0), 174 },
            { &faders[1], s, faderX (1), 174 },
            { &faders[2], s, faderX (2), 174 },
            { &faders[3], s, faderX (3), 174 },
            { &faders[4], s, faderX (4), 174 },
            { &faders[5], s, faderX (5), 174 },
            { &faders[6], s, faderX (6), 174 },
            { &faders[7], s, faderX (7), 174 },
            { &footswitch, s, 266, 382 },
            { &lamp, s, 266, 70 },
        },
        {
            { &labels[0], faderX (0), 76 },
            { &labels[1], faderX (1), 76 },
            { &labels[2], faderX (2), 76 },
            { &labels[3], faderX (3), 76 },
            { &labels[4], faderX (4), 76 },
            { &labels[5], faderX (5), 76 },
            { &labels[6], faderX (6), 76 },
            { &labels[7], faderX (7), 76 },
        });
}
