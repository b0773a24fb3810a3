#pragma once

#include "core/Array.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/juce_ext/HostGesture.h"
#include "programs/ParameterBinder.h"
#include "ui/cabinet/CabinetViewImages.h"
#include "ui/controls/FilmStripControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The microphone pad of one cabinet stage (400 x 400 design units): a
    microphone picture placed by the X and Y parameters inside the circle of
    the pad, scaled by the distance Z and turned to the frame of the angle.
    A drag moves X and Y; with Ctrl it sets the distance, with the right
    button (or Ctrl and both buttons) the angle; a double-click resets all
    four. A drag writes parameters only: the pointer follows them at the
    next refresh. A press on the pointer, from the press to the release, is
    one change gesture on each parameter its drag writes (begun at the press,
    moved or not) and one undo step, with what the listeners write when told
    of the release; so is a double-click.
    It draws nothing of its own. Message thread only. */
class CabinetMicPositionerComponent : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    /** Positions bound to host parameters. */
    enum Position
    {
        positionX = 0,
        positionY = 1,
        positionZ = 2,
        positionAngle = 3
    };

    static constexpr int baseSize = 400;

    /** Told by a pad after it wrote parameters, when a press lands on the
        pointer and on every release. What a listener writes while told of
        the release belongs to the press's undo step. */
    class MicPositionListener
    {
    public:
        virtual void micPositionChanged (CabinetMicPositionerComponent*) { }
        virtual void micPositionDragStarted (CabinetMicPositionerComponent*) { }
        virtual void micPositionDragEnded (CabinetMicPositionerComponent*) { }

    protected:
        ~MicPositionListener() = default;
    };

    /** The microphone picture: a 45-frame knob strip that takes no clicks. */
    class PointerComponent : public juce::Component
    {
    public:
        PointerComponent (const juce::Image& filmStrip, const juce::String& name);
        void resized() override;
        FilmStripKnob& getKnob() noexcept { return knob; }

    private:
        FilmStripKnob knob;
    };

    CabinetMicPositionerComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& name,
        const CabinetViewImages& images = getSkinCabinetViewImages());
    ~CabinetMicPositionerComponent() override;

    /** Binds host parameter applicationIndex to one of the four positions. */
    void bindParameter (int applicationIndex, int position);
    /** Adds the listener (not owned) unless it is there already. */
    void addListener (MicPositionListener* listener);

    /** The point (0..1 on both axes) at which a pair of values is shown: the
        pair itself inside the circle, else pulled onto its rim along the ray
        from the centre. */
    static juce::Point<float> getShownPoint (float x, float y);

    PointerComponent& getPointer() noexcept { return pointer; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void slowRefresh() override;
    void layout() override;

private:
    juce::AudioProcessorParameter* getParameter (int position) const;
    float getValue (int position) const;
    void writeValue (int position, float value);
    /** Ends the gestures the press opened. */
    void endOpenGestures();
    void placePointer (juce::Point<float> shown);
    bool hitsPointer (const juce::MouseEvent&) const;
    template <typename Call> void tellListeners (Call call);

    Ferrox::juce_ext::AudioApplication& application;
    PointerComponent pointer;
    bool distanceDrag = false;
    bool moveDrag = false;
    bool angleDrag = false;
    float lastShownX = -1.0f;
    float lastShownY = -1.0f;
    float lastShownDistance = -1.0f;
    float pressDistance = 0.0f;
    float pressAngle = 0.0f;
    /** A press on the pointer is under way, with the gestures of its drag. */
    bool pressed = false;
    Ferrox::juce_ext::HostGesture gestures[4];
    Ferrox::ParameterBinder binder;
    Ferrox::Set<MicPositionListener*> listeners;
};
