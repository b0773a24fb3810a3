/*
 * Builds a pedal panel: the constructor loads the pictures, binds three knobs, a footswitch and a
 * lamp to parameters 0 to 3 and gives each knob a value label. paint() draws the plate and
 * layout() places controls and labels in the 533 by 533 base size. Footswitch and lamp share
 * parameter 0, so the lamp follows the switch with no code here to link them.
 */
#include "ui/panels/AirisEffectsLiverkickComponent.h"

#include "ui/controls/SkinImages.h"

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::DizivoriDozuzeror);
}
} // namespace

AirisEffectsLiverkickComponent::AirisEffectsLiverkickComponent (
    Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , high (picture ("KnobHigh.png"), 111, false, "")
    , low (picture ("KnobLow.png"), 111, false, "")
    , volume (picture ("KnobVolume.png"), 111, false, "")
    , footswitch (picture ("ButtonFootswitch.png"), false, "")
    , lamp (picture ("IndicatorPower.png"), false, "")
{
    // The lamp is a toggle button bound to parameter 0. Disabled, it ignores clicks and cannot
    // switch the parameter itself.
    lamp.setEnabled (false);
    footswitch.showsPressedState = true;

    addMakeVisibleAndBind (&high, 2, true, true);
    addMakeVisibleAndBind (&low, 1, true, true);
    addMakeVisibleAndBind (&volume, 3, true, true);
    addMakeVisibleAndBind (&lamp, 0, true, true);
    addMakeVisibleAndBind (&footswitch, 0, true, true);

    const Ferrox::ParameterTextToValueMapper<double> scale (-10.0, 10.0, 0, 1, Ferrox::String (""));
    for (auto* label : { &highLabel, &lowLabel, &volumeLabel })
        addChildComponent (label);
    low.attachValueLabel (&lowLabel, scale);
    high.attachValueLabel (&highLabel, scale);
    volume.attachValueLabel (&volumeLabel, scale);

    setBaseSize (533, 533);
}

AirisEffectsLiverkickComponent::~AirisEffectsLiverkickComponent() = default;

void AirisEffectsLiverkickComponent::paint (juce::Graphics& g)
{
    CorvexPanel::drawPedalPlate (g, *this, picture ("Background.png"));
}

void AirisEffectsLiverkickComponent::layout()
{
    // Each label has its knob's x and sits 54 above its y, as 222 - 54 = 168 for volume, so move
    // the two together.
    CorvexPanel::layOut (*this,
        {
            { &high, 0.5f, 336, 140 },
            { &low, 0.5f, 196, 140 },
            { &volume, 0.45f, 266, 222 },
            { &footswitch, 0.5f, 266, 410 },
            { &lamp, 0.5f, 266, 355 },
        },
        {
            { &highLabel, 336, 86 },
            { &lowLabel, 196, 86 },
            { &volumeLabel, 266, 168 },
        });
}
