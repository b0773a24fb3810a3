/*
 * Builds an amplifier panel on a 1600 by 900 design canvas. The constructor loads the pictures,
 * binds knobs, switches and lamps to parameter indexes 1 to 8 and gives each knob its value label.
 * Painting and placing are then handed to the CorvexPanel helpers, with this panel's plate and
 * coordinates. The status button is bound to no parameter here; a click on it resets the whole
 * module.
 */
#include "ui/panels/MarshallJCM800HotModV2Component.h"

#include "ui/controls/SkinImages.h"

namespace
{
// The unnamed namespace keeps this helper local, so other panels can have their own picture() for
// another model without a clash.
juce::Image picture (const char* name)
{
    return getModelImage (name, Corvex::Model::ZaraZoraver);
}
} // namespace

MarshallJCM800HotModV2Component::MarshallJCM800HotModV2Component (
    Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : CorvexModuleEditor (applicationEditor)
    , gain (picture ("KnobGain.png"), 111, false, "")
    , bass (picture ("KnobBass.png"), 111, false, "")
    , middle (picture ("KnobMids.png"), 111, false, "")
    , treble (picture ("KnobTreble.png"), 111, false, "")
    , volume (picture ("KnobVolume.png"), 111, false, "")
    , presence (picture ("KnobPresence.png"), 111, false, "")
    , statusButton (picture ("ButtonStatus.png"), true, "")
    , hotModGain (picture ("ButtonHotModGain.png"), false, "")
    , hotModDeep (picture ("ButtonHotModDeep.png"), false, "")
    , hotModGainLamp (picture ("IndicatorHotModGain.png"), false, "")
    , hotModDeepLamp (picture ("IndicatorHotModGain.png"), false, "")
{
    // Disabled lamps only display: a click on one must not flip the parameter it shares with its
    // switch.
    hotModGainLamp.setEnabled (false);
    hotModDeepLamp.setEnabled (false);

    addAndMakeVisible (statusButton);
    statusButton.onClick = [this] { CorvexPanel::resetToDefaults (*this); };

    // Lamp and switch take the same index, 7 for gain and 8 for deep. Changing one index without
    // the other would leave the lamp showing a different parameter.
    addMakeVisibleAndBind (&hotModGainLamp, 7, true, true);
    addMakeVisibleAndBind (&hotModDeepLamp, 8, true, true);
    addMakeVisibleAndBind (&hotModGain, 7, true, true);
    addMakeVisibleAndBind (&hotModDeep, 8, true, true);

    // The array order sets both the parameter index, k + 1, and the label: gain is parameter 1
    // with labels[0], presence is parameter 6 with labels[5].
    FilmStripKnob* knobs[] = { &gain, &bass, &middle, &treble, &volume, &presence };
    for (int k = 0; k < 6; ++k)
        addMakeVisibleAndBind (knobs[k], k + 1, true, true);

    // addChildComponent, unlike addAndMakeVisible, leaves the labels hidden at first.
    for (auto& label : labels)
        addChildComponent (label);
    for (int k = 0; k < 6; ++k)
        knobs[k]->attachValueLabel (&labels[k], CorvexPanel::amplifierKnobScale());

    setBaseSize (1600, 900);
}

MarshallJCM800HotModV2Component::~MarshallJCM800HotModV2Component() = default;

void MarshallJCM800HotModV2Component::paint (juce::Graphics& g)
{
    CorvexPanel::drawAmplifierPlate (g, *this, picture ("Background.png"));
}

void MarshallJCM800HotModV2Component::layout()
{
    // Coordinates follow the plate, not the parameter order: presence is leftmost at x 610 and
    // gain rightmost at 989. A knob and its label must share an x; the label sits 44 units higher,
    // 613 - 569.
    constexpr float s = 0.45f;
    constexpr int labelY = 569;
    CorvexPanel::layOut (*this,
        {
            { &gain, s, 989, 613 },
            { &bass, s, 686, 613 },
            { &middle, s, 762, 613 },
            { &treble, s, 838, 613 },
            { &volume, s, 913, 613 },
            { &presence, s, 610, 613 },
            { &statusButton, s, 271, 613 },
            { &hotModGain, s, 517, 613 },
            { &hotModDeep, s, 556, 613 },
            { &hotModGainLamp, s, 517, 572 },
            { &hotModDeepLamp, s, 556, 572 },
        },
        {
            { &labels[0], 989, labelY },
            { &labels[1], 686, labelY },
            { &labels[2], 762, labelY },
            { &labels[3], 838, labelY },
            { &labels[4], 913, labelY },
            { &labels[5], 610, labelY },
        });
}
