#pragma once

#include "ui/controls/KnobListeningValueLabel.h"
#include "ui/editor/CorvexModuleEditor.h"

#include <initializer_list>
#include <juce_gui_basics/juce_gui_basics.h>

/** What every module panel does the same way: placing its controls on the
    design canvas, drawing its plate and putting its module back to the
    defaults. */
namespace CorvexPanel
{

/** A value label built without a knob, for arrays of labels. */
struct ValueLabel : KnobListeningValueLabel
{
    ValueLabel() : KnobListeningValueLabel (nullptr) { }
};

/** A control drawn at scale and centred on (x, y) of the design canvas. */
struct Placement
{
    juce::Component* control;
    float scale;
    int x, y;
};

/** A value label centred on (x, y) of the design canvas; its size stays. */
struct LabelPlacement
{
    KnobListeningValueLabel* label;
    int x, y;
};

/** Gives every control its scale transform, then sizes it to its natural
    size times the height ratio and puts its visible centre on the scaled
    point; then centres the labels. A scale of 0 leaves the control
    without a transform. */
void layOut (Ferrox::juce_ext::AudioProcessorEditor& panel, std::initializer_list<Placement> controls,
    std::initializer_list<LabelPlacement> labels);

/** The amplifier plates: the picture stretched over the panel, the shared
    shade over it. */
void drawAmplifierPlate (juce::Graphics& g, const juce::Component& panel, const juce::Image& plate);

/** The pedal plates: the picture fitted into the panel, centred. */
void drawPedalPlate (juce::Graphics& g, const juce::Component& panel, const juce::Image& plate);

/** Puts every parameter of the module back to its default and tells the
    listeners each new value, so the host parameters and the preset follow
    what is heard; the whole reset is one undo step. */
void resetToDefaults (CorvexModuleEditor& panel);

/** The 0..10 scale of the amplifier knobs. */
Ferrox::ParameterTextToValueMapper<double> amplifierKnobScale();

} // namespace CorvexPanel
