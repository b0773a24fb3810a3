#pragma once

#include "ui/controls/FilmStripControls.h"
#include "ui/editor/CorvexModuleEditor.h"
#include "ui/panels/PanelSupport.h"

/** The third amplifier's head: six knobs, the two hot-mod switches with a
    lamp above each, and the reset button. */
class MarshallJCM800HotModV2Component : public CorvexModuleEditor
{
public:
    explicit MarshallJCM800HotModV2Component (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~MarshallJCM800HotModV2Component() override;

    void paint (juce::Graphics&) override;
    void layout() override;

    FilmStripKnob gain, bass, middle, treble, volume, presence;
    FilmStripKickButton statusButton;
    FilmStripToggleButton hotModGain, hotModDeep, hotModGainLamp, hotModDeepLamp;
    /** gain, bass, middle, treble, volume, presence */
    CorvexPanel::ValueLabel labels[6];
};
