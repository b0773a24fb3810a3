/*
 * Holds the work the module panels share: placing controls and labels, drawing the plates, and
 * resetting a module. The panels call layOut from their layout, a plate function from paint, and
 * resetToDefaults from a button. Nothing is kept between calls; everything comes from the panel
 * passed in.
 */
#include "ui/panels/PanelSupport.h"

#include "framework/juce_ext/AudioApplication.h"
#include "ui/controls/SkinImages.h"

#include <optional>

namespace CorvexPanel
{

void layOut (Ferrox::juce_ext::AudioProcessorEditor& panel, std::initializer_list<Placement> controls,
    std::initializer_list<LabelPlacement> labels)
{
    // Without a resize helper there is no scale to place by, so the controls keep their old bounds
    // and transforms.
    auto* helper = panel.getResizeHelper();
    if (helper == nullptr)
        return;
    // The transforms go first: placing by centre undoes them.
    for (const auto& p : controls)
        p.control->setTransform (p.scale > 0.0f ? juce::AffineTransform::scale (p.scale) : juce::AffineTransform());
    for (const auto& p : controls)
        helper->setScaledCentredPosition (*p.control, p.x, p.y);
    for (const auto& l : labels)
        helper->setScaledCentre (*l.label, l.x, l.y);
}

void drawAmplifierPlate (juce::Graphics& g, const juce::Component& panel, const juce::Image& plate)
{
    const auto area = panel.getLocalBounds().toFloat();
    // Order matters: the fade has to go over the plate. stretchToFit ignores the picture's
    // proportions, so both images cover the same area.
    g.drawImage (plate, area, juce::RectanglePlacement::stretchToFit);
    g.drawImage (getCommonsImage ("BackgroundFade.png"), area, juce::RectanglePlacement::stretchToFit);
}

void drawPedalPlate (juce::Graphics& g, const juce::Component& panel, const juce::Image& plate)
{
    // centred keeps the picture's proportions, so a panel that is not of the same shape keeps
    // uncovered strips at two sides.
    g.drawImage (plate, panel.getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

void resetToDefaults (CorvexModuleEditor& panel)
{
    // A failed reset leaves before a transaction is opened, and no listener is told anything.
    if (!panel.resetParametersToDefaults (false).wasOk())
        return;
    // One undo step for the whole reset.
    std::optional<Ferrox::AbstractUndoRedoHandler::ScopedTransaction> step;
    // The transaction lives in the optional until the function returns, so it spans the loop
    // below. With another kind of processor it stays empty and the values are still reported, only
    // not grouped here.
    if (auto* application = dynamic_cast<Ferrox::juce_ext::AudioApplication*> (panel.getAudioProcessor()))
        step.emplace (application->getUndoRedoHandler());
    // Reloading the defaults tells no one: report every value as a change,
    // each in a gesture of its own.
    const int count = panel.getNumParameters();
    for (int index = 0; index < count; ++index)
    {
        panel.beginParameterGesture (index);
        panel.notifyControlChanged (index, panel.getParameterValue (index));
        panel.endParameterGesture (index);
    }
}

Ferrox::ParameterTextToValueMapper<double> amplifierKnobScale()
{
    // The overdrive pedal builds an equal mapper of its own, so a change here does not reach it.
    return { 0.0, 10.0, 0, 1, Ferrox::String ("") };
}

} // namespace CorvexPanel
