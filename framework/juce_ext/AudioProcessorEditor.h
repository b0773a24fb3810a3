#pragma once

#include "core/LinkedList.h"
#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "framework/juce_ext/ComponentResizeHelper.h"
#include "programs/MidiBinding.h"
#include "programs/ParameterBinder.h"
#include "programs/ProgrammableComponent.h"

#include <cstdint>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace Ferrox::juce_ext
{

class AudioApplicationEditor;

/** The base of a module panel: changes parameters and metadata either
    through a parameter binder onto the application's host parameters
    (boundToApplication) or directly on the programmable components of the
    processors it edits (drivingComponents); any other mode refuses every
    change. It
    polls the application for sample-rate, block-size, latency and tail
    changes. Message thread only. */
class AudioProcessorEditor : public juce::Component,
                             public juce::Slider::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public MidiLearnListener
{
public:
    /** Stored as a plain 32-bit value: any other value is a mode too, one
        that refuses every change. */
    enum BindingMode : std::int32_t
    {
        boundToApplication = 0,
        drivingComponents = 1
    };

    /** Neither is owned; both may be null. */
    AudioProcessorEditor (AudioApplicationEditor* applicationEditor, ParameterBinder* binder);
    ~AudioProcessorEditor() override;

    void setApplicationEditor (AudioApplicationEditor* applicationEditor);
    AudioApplicationEditor* getApplicationEditor() const noexcept { return applicationEditor; }
    /** The application editor's application, or null. */
    juce::AudioProcessor* getAudioProcessor() const;

    void setBindingMode (BindingMode mode) noexcept { bindingMode = mode; }
    BindingMode getBindingMode() const noexcept { return bindingMode; }
    void setParameterBinder (ParameterBinder* binderToUse) noexcept { binder = binderToUse; }

    void addDirectComponent (ProgrammableComponent* component);
    void removeAllDirectComponents();
    int getNumDirectComponents() const noexcept { return directComponents.size(); }

    /** drivingComponents: the first direct component's parameter;
        boundToApplication: the current program's parameter at the bound host
        index; else "Unknown". */
    String getParameterName (int localIndex) const;
    /** The same sources as getParameterName; 0 in other modes. */
    float getParameterValue (int localIndex) const;
    /** drivingComponents: the first direct component's parameter count; 0
        in other modes. */
    int getNumParameters() const;

    /** The first call creates the resize helper with this base size and sets
        the component to it; later calls do nothing. */
    void setBaseSize (int width, int height);
    void resetToBaseSize();
    ComponentResizeHelper* getResizeHelper() const noexcept { return resizeHelper.get(); }

    void setRefreshDivider (int divider) noexcept { refreshDivider = divider; }
    bool isNextRefreshSkipped() const noexcept;

    float getCachedSampleRate() const noexcept { return sampleRate; }
    int getCachedBlockSize() const noexcept { return blockSize; }
    float getCachedLatency() const noexcept { return latency; }
    int getCachedTailLength() const noexcept { return tailLength; }

    // juce::Component
    void resized() override;

    //==========================================================================
    /** Unless forced, nothing while not on screen; nothing without an
        application editor. On every divider-th call: reports what changed in
        the application's sample rate, block size, latency and tail length,
        then updateView. */
    virtual void pollProcessor (bool force);

    virtual Result setParameterValue (int localIndex, double value, bool notifyHost);
    /** A value in the parameter's own range; drivingComponents only. */
    virtual Result setParameterPlainValue (int localIndex, double value);
    virtual Result setMetadataValue (const String& key, const Variant& value);
    virtual Result resetParametersToDefaults (bool notifyHost);

    virtual void directComponentAdded (ProgrammableComponent* component);
    virtual void directComponentRemoved (ProgrammableComponent* component);
    virtual void sampleRateChanged (float newSampleRate);
    virtual void blockSizeChanged (int newBlockSize);
    virtual void latencyChanged (int samples);
    virtual void tailLengthChanged (int samples);
    virtual void bypassChanged (int state);
    virtual void processingStateChanged (int state);
    virtual void updateView();
    virtual void layout();

    // MidiLearnListener
    void handleMidiLearnRequest (const MidiLearnRequest&) override { }

    // Listener callbacks, for derived panels.
    void sliderValueChanged (juce::Slider*) override { }
    void buttonClicked (juce::Button*) override { }
    void comboBoxChanged (juce::ComboBox*) override { }

private:
    void cacheProcessorState();
    juce::AudioProcessorParameter* getHostParameter (int index) const;
    ProgrammableComponent* getFirstDirectComponent() const;

    LinkedList<ProgrammableComponent*> directComponents;
    BindingMode bindingMode = boundToApplication;
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 0;
    float latency = 0.0f;
    std::int32_t tailLength = 0;
    AudioApplicationEditor* applicationEditor = nullptr;
    ParameterBinder* binder = nullptr;
    std::unique_ptr<ComponentResizeHelper> resizeHelper;
    std::int32_t refreshDivider = 1;
    std::uint64_t tickCounter = 0;
};

} // namespace Ferrox::juce_ext
