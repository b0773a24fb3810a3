#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Ferrox::juce_ext
{

class AudioApplication;

/** A control's change gesture on one host parameter: begun when the user
    presses the control, ended at the release. A value set between the two
    goes inside the gesture, which opens again when the application ended it
    meanwhile (a program change); a value set outside them is a gesture of
    its own. The application keeps the open gestures and ends them all when
    its editor closes; on a processor that is no application the parameter
    is told directly. The gesture ends with the object. Message thread only. */
class HostGesture
{
public:
    HostGesture() = default;
    HostGesture (juce::AudioProcessor& processor, int index);
    ~HostGesture();

    HostGesture (const HostGesture&) = delete;
    HostGesture& operator= (const HostGesture&) = delete;

    /** Makes the gesture one on another parameter (ending an open one). */
    void attach (juce::AudioProcessor& processor, int index);

    void begin();
    /** Sets the parameter, notifying the host. */
    void set (float value);
    void end();
    /** Between begin and end. */
    bool isBegun() const noexcept { return begun; }

private:
    bool isOpen() const noexcept;
    void open();
    void close();

    AudioApplication* application = nullptr;
    juce::AudioProcessorParameter* parameter = nullptr;
    int index = -1;
    bool begun = false;
    /** On a processor that is no application: the parameter has been told of a begin. */
    bool toldDirectly = false;
};

} // namespace Ferrox::juce_ext
