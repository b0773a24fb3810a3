#pragma once

#include "core/String.h"
#include "framework/juce_ext/ComponentResizeHelper.h"

#include <cstdint>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace Ferrox::juce_ext
{

/** The base of the main editor window and of the views and pop-ups in it:
    adds controls as listened children, binds sliders and buttons to host
    parameters, scales its children from a base size and drives a fast and a
    slow refresh from its timer. Message thread only. */
class AudioApplicationEditor : public juce::AudioProcessorEditor,
                               public juce::Slider::Listener,
                               public juce::Button::Listener,
                               public juce::ComboBox::Listener,
                               public juce::Timer
{
public:
    /** The resize helper of an application editor. */
    class ResizeHelper : public ComponentResizeHelper
    {
    public:
        using ComponentResizeHelper::ComponentResizeHelper;
    };

    AudioApplicationEditor (juce::AudioProcessor& application, const String& name);
    ~AudioApplicationEditor() override;

    /** Null before setBaseSize. */
    ResizeHelper* getResizeHelper() const noexcept { return resizeHelper.get(); }
    int getBaseWidth() const noexcept { return resizeHelper != nullptr ? resizeHelper->getBaseWidth() : 0; }
    int getBaseHeight() const noexcept { return resizeHelper != nullptr ? resizeHelper->getBaseHeight() : 0; }

    /** The slow refresh runs on every divider-th tick (1 at first). */
    void setRefreshDivider (int divider) noexcept { refreshDivider = divider; }
    int getRefreshDivider() const noexcept { return refreshDivider; }

    /** Unless forced, nothing while the editor is not on screen; then the
        fast refresh, and the slow one on every divider-th tick. */
    void tick (bool force);

    using juce::Component::addAndMakeVisible;
    using juce::Component::addChildComponent;

    /** Adds the control as a visible child and listens to it. */
    virtual void addAndMakeVisible (juce::ComboBox& comboBox, int zOrder = -1);
    virtual void addAndMakeVisible (juce::Button& button, int zOrder = -1);
    virtual void addAndMakeVisible (juce::Slider& slider, int zOrder = -1);

    /** Adds the control as an invisible child and listens to it. */
    virtual void addChildComponent (juce::ComboBox& comboBox, int zOrder = -1);
    virtual void addChildComponent (juce::Button& button, int zOrder = -1);
    virtual void addChildComponent (juce::Slider& slider, int zOrder = -1);

    /** Adds the slider as a visible child driving host parameter index: a
        press on it is a gesture until its release, moved or not (a change
        outside a press is one of its own), its value goes to the parameter
        normalised by the slider's range, a double-click (or Alt-click)
        returns it to the normalised default. The editor does not listen to
        it. */
    virtual void addMakeVisibleAndBind (juce::Slider& slider, int parameterIndex, int zOrder, float defaultValue);
    /** The same with the host parameter's own default. */
    virtual void addMakeVisibleAndBind (juce::Slider& slider, int parameterIndex, int zOrder);
    /** Adds the button as a visible child; each click sends its toggle state
        (1 or 0) to host parameter index as one gesture. */
    virtual void addMakeVisibleAndBind (juce::Button& button, int parameterIndex, int zOrder);

    /** The first call creates the resize helper with this base size and sets
        the editor to it; later calls do nothing. */
    virtual void setBaseSize (int width, int height);

    virtual void slowRefresh();
    virtual void fastRefresh();
    virtual void layout();

    // juce::Component
    void resized() override;

    // juce::Timer
    void timerCallback() override;

    // Listener callbacks, for derived screens.
    void sliderValueChanged (juce::Slider*) override { }
    void buttonClicked (juce::Button*) override { }
    void comboBoxChanged (juce::ComboBox*) override { }

private:
    juce::AudioProcessorParameter* getHostParameter (int index) const;

    std::unique_ptr<ResizeHelper> resizeHelper;
    std::int32_t refreshDivider = 1;
    std::uint64_t tickCounter = 0;
};

} // namespace Ferrox::juce_ext
