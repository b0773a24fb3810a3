#pragma once

#include "core/MessageBroadcaster.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <cstdint>

/** The main editor window. For now it shows the product's name; the module
    panels are attached to it by the controller. */
class CorvexAudioApplicationEditor : public Ferrox::juce_ext::AudioApplicationEditor, public Ferrox::MessageBroadcaster
{
public:
    static const char* const messageSource;

    enum MessageType : std::int32_t
    {
        /** Types 0 to 2 ask for the modules to be stored in the current program. */
        storeModulesRequested = 0,
        storeModulesBeforeSaving = 1,
        storeModulesBeforeExport = 2,
        /** The editor is closing. */
        editorClosing = 3
    };

    explicit CorvexAudioApplicationEditor (juce::AudioProcessor& application);
    ~CorvexAudioApplicationEditor() override;

    /** Re-attaches the module panels after the slots changed. */
    virtual void refreshModuleViews();
    /** Shows the tuner when hidden, hides it when shown. */
    virtual void toggleTunerVisibility();

    bool isTunerVisible() const noexcept { return tunerVisible; }
    int getNumModuleViewRefreshes() const noexcept { return moduleViewRefreshes; }

    void paint (juce::Graphics& g) override;

private:
    bool tunerVisible = false;
    int moduleViewRefreshes = 0;
};
