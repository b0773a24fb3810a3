/*
 * Builds a pedal panel on a 533 by 533 design canvas: three knobs with value labels, a footswitch
 * and a lamp. The constructor binds them to parameters 0 to 3, and the CorvexPanel helpers draw
 * the plate and place the controls from the coordinates given in layout.
 */
#include "ui/panels/MaxonApexComponent.h"

#include "ui/controls/SkinImages.h"

namespace
{
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::ZivOroraVereva);
}
} // namespace

MaxonApexComponent::MaxonApexComponent (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , drive (picture ("KnobDrive.png"), 111, false, "")
    , tone (picture ("KnobTone.png"), 111, false, "")
    , level (picture ("KnobLevel.png"), 111, false, "")
    , footswitch (picture ("ButtonFootswitch.png"), false, "")
    , lamp (picture ("IndicatorPower.png"), false, "")
{
    lamp.setEnabled (false);
    footswitch.showsPressedState = true;

    // The index argument picks the parameter, not the order of the calls: level is added second
    // but is parameter 3, and tone is parameter 2.
    addMakeVisibleAndBind (&drive, 1, true, true);
    addMakeVisibleAndBind (&level, 3, true, true);
    addMakeVisibleAndBind (&tone, 2, true, true);
    // Lamp and footswitch share parameter 0, so the lamp needs no update code here.
    addMakeVisibleAndBind (&lamp, 0, true, true);
    addMakeVisibleAndBind (&footswitch, 0, true, true);

    // One mapper serves the three knobs, so their values all read on the same 0 to 10 scale.
    const Ferrox::ParameterTextToValueMapper<double> scale (0.0, 10.0, 0, 1, Ferrox::String (""));
    for (auto* label : { &driveLabel, &levelLabel, &toneLabel })
        addChildComponent (label);
    drive.attachValueLabel (&driveLabel, scale);
    level.attachValueLabel (&levelLabel, scale);
    tone.attachValueLabel (&toneLabel, scale);

    setBaseSize (533, 533);
}

MaxonApexComponent::~MaxonApexComponent() = default;

void MaxonApexComponent::paint (juce::Graphics& g)
{
    CorvexPanel::drawPedalPlate (g, *this, picture ("Background.png"));
}

void MaxonApexComponent::layout()
{
    // Each label stands above its knob: 61 units for drive and level, 122 - 61, and 57 for the
    // lower tone knob, 202 - 145.
    CorvexPanel::layOut (*this,
        {
            { &drive, 0.5f, 208, 122 },
            { &tone, 0.5f, 266, 202 },
            { &level, 0.5f, 327, 122 },
            { &footswitch, 0.5f, 266, 370 },
            { &lamp, 0.5f, 266, 94 },
        },
        {
            { &driveLabel, 207, 61 },
            { &toneLabel, 266, 145 },
            { &levelLabel, 326, 61 },
        });
}
