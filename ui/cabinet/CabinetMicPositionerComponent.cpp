/*
 * Lets the user drag a microphone picture over a circular pad and writes the result to four bound
 * parameters: two coordinates, distance and angle. A press on the pointer picks one kind of drag
 * and opens the gestures it needs, drags write through them, and the release closes them. Nothing
 * on screen moves in the mouse handlers: the parameters hold the state, and the periodic refresh
 * reads them back and places, scales and turns the pointer. Listeners hear of the start, the
 * changes and the end of a drag.
 */
#include "ui/cabinet/CabinetMicPositionerComponent.h"

#include "ui/controls/SkinImages.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int pointerSize = 128;
constexpr int microphoneFrames = 45;
/** The pad's circle: values 0 and 1 lie at these design units. */
constexpr float padLow = 40.0f;
constexpr float padHigh = 360.0f;
constexpr float padSpan = padHigh - padLow;
/** Design units of vertical travel that cover a whole distance or angle range. */
constexpr float fullTravel = 80.0f;

// Indexed by position, so the order must stay x, y, distance, angle. They serve both as the
// double-click targets and as the values shown for unbound positions.
constexpr float resetValues[] = { 0.5f, 0.5f, 0.0f, 0.0f };

// Maps a design coordinate to 0..1 and clamps beyond the circle's edges: 200 gives (200 - 40) /
// 320 = 0.5, and 380 gives 1.
float padValue (float p)
{
    if (p > padHigh)
        return 1.0f;
    if (p < padLow)
        return 0.0f;
    return (p - padLow) / padSpan;
}
} // namespace

CabinetViewImages getSkinCabinetViewImages()
{
    return [] (const juce::String& name) { return getCommonsImage (name); };
}

//==============================================================================
CabinetMicPositionerComponent::PointerComponent::PointerComponent (
    const juce::Image& filmStrip, const juce::String& name)
    : juce::Component (name), knob (filmStrip, microphoneFrames, false, {})
{
    setSize (pointerSize, pointerSize);
    knob.setSize (pointerSize, pointerSize);
    // Knob and pointer both let clicks through, so the pad itself receives the mouse events, in
    // its own coordinates.
    knob.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (knob);
}

void CabinetMicPositionerComponent::PointerComponent::resized()
{
    knob.setSize (getWidth(), getHeight());
    knob.setCentrePosition (getWidth() / 2, getHeight() / 2);
}

//==============================================================================
CabinetMicPositionerComponent::CabinetMicPositionerComponent (
    Ferrox::juce_ext::AudioApplication& app, const juce::String& name, const CabinetViewImages& images)
    : Ferrox::juce_ext::AudioApplicationEditor (app, Ferrox::String (name))
    , application (app)
    , pointer (images ("KnobMicrophone.png"), "PointerComponent")
{
    juce::Component::addAndMakeVisible (pointer);
    pointer.setInterceptsMouseClicks (false, true);
    setBaseSize (baseSize, baseSize);
}

CabinetMicPositionerComponent::~CabinetMicPositionerComponent()
{
    // A pad that goes during a press leaves no gesture open.
    endOpenGestures();
}

void CabinetMicPositionerComponent::bindParameter (int applicationIndex, int position)
{
    binder.bindParameter (applicationIndex, position);
    // The gestures are indexed by position, so a position outside the four reaches the binder but
    // must not index the array.
    if (position >= positionX && position <= positionAngle)
        gestures[position].attach (application, applicationIndex);
}

void CabinetMicPositionerComponent::addListener (MicPositionListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

template <typename Call> void CabinetMicPositionerComponent::tellListeners (Call call)
{
    for (auto* listener : listeners)
        call (*listener);
}

// Points inside the circle of radius 0.5 around (0.5, 0.5) pass unchanged; those outside are
// pulled along their direction onto its edge. For example (1, 1) has length 1.41 from the centre,
// angle 45 degrees, and becomes about (0.854, 0.854).
juce::Point<float> CabinetMicPositionerComponent::getShownPoint (float x, float y)
{
    const float cx = 2.0f * (x - 0.5f);
    const float cy = 2.0f * (y - 0.5f);
    if (std::sqrt (cx * cx + cy * cy) <= 1.0f)
        return { x, y };
    float t = std::atan2 (cy, cx);
    if (t < 0.0f)
        t += 2.0f * juce::MathConstants<float>::pi;
    return { (std::cos (t) + 1.0f) / 2.0f, (std::sin (t) + 1.0f) / 2.0f };
}

juce::AudioProcessorParameter* CabinetMicPositionerComponent::getParameter (int position) const
{
    if (!binder.isComponentParameterBound (position))
        return nullptr;
    const int index = binder.getApplicationParameterIndex (position);
    const auto& parameters = application.getParameters();
    return index >= 0 && index < parameters.size() ? parameters.getUnchecked (index) : nullptr;
}

float CabinetMicPositionerComponent::getValue (int position) const
{
    auto* parameter = getParameter (position);
    return parameter != nullptr ? parameter->getValue() : resetValues[position];
}

void CabinetMicPositionerComponent::writeValue (int position, float value)
{
    // During a press the gesture stays open until the release.
    auto& gesture = gestures[position];
    if (pressed && !gesture.isBegun())
        gesture.begin();
    gesture.set (value);
}

void CabinetMicPositionerComponent::placePointer (juce::Point<float> shown)
{
    // Inverse of padValue: 0.5 lands at 320 * 0.5 + 40 = 200 design units, which the helper scales
    // to the current size. Without a helper the pointer stays where it is.
    if (auto* helper = getResizeHelper())
        helper->setScaledCentredPosition (
            pointer, static_cast<int> (padSpan * shown.x + padLow), static_cast<int> (padSpan * shown.y + padLow));
}

void CabinetMicPositionerComponent::layout()
{
    // Placed regardless of the last shown values, since a resize moves the pointer even when no
    // parameter changed.
    placePointer (getShownPoint (getValue (positionX), getValue (positionY)));
}

void CabinetMicPositionerComponent::slowRefresh()
{
    const auto shown = getShownPoint (getValue (positionX), getValue (positionY));
    const float z = getValue (positionZ);
    // A NaN compares unequal, so it counts as a change.
    if (!(z == lastShownDistance))
    {
        // A larger distance value draws a larger microphone, from scale 0.5 at 0 to 0.75 at 1. The
        // scaling is about the origin and so shifts the picture too, which is why the pointer is
        // placed again.
        pointer.setTransform (juce::AffineTransform::scale (0.5f + 0.25f * z));
        placePointer (shown);
        lastShownDistance = z;
    }
    if (!(shown.x == lastShownX) || !(shown.y == lastShownY))
    {
        placePointer (shown);
        lastShownX = shown.x;
        lastShownY = shown.y;
    }
    // Without notification, so that showing a host value is not taken for a user's edit.
    pointer.getKnob().setValue (getValue (positionAngle), juce::dontSendNotification);
}

bool CabinetMicPositionerComponent::hitsPointer (const juce::MouseEvent& e) const
{
    // The bounds include the scaling transform, so the sensitive rectangle grows and shrinks with
    // the picture.
    return pointer.getBoundsInParent().contains (e.getPosition());
}

void CabinetMicPositionerComponent::mouseDown (const juce::MouseEvent& e)
{
    if (!hitsPointer (e))
        return;
    pressed = true;
    tellListeners ([this] (MicPositionListener& l) { l.micPositionDragStarted (this); });

    const bool left = e.mods.isLeftButtonDown();
    const bool right = e.mods.isRightButtonDown();
    const bool ctrl = e.mods.isCtrlDown();
    // At most one mode holds: left moves, left with ctrl changes the distance, and right alone or
    // ctrl with both buttons changes the angle. Left and right without ctrl still moves. With
    // another button no mode is set and mouseDrag does nothing.
    moveDrag = left && !ctrl;
    distanceDrag = left && ctrl && !right;
    angleDrag = (left && ctrl && right) || (!left && right);

    // Distance and angle drags work from these starting values plus the whole travel since the
    // press, so repeated drag events don't add up.
    pressDistance = getValue (positionZ);
    pressAngle = getValue (positionAngle);
    // The press holds what its drag writes, moved or not.
    if (moveDrag)
    {
        gestures[positionX].begin();
        gestures[positionY].begin();
    }
    if (distanceDrag)
        gestures[positionZ].begin();
    if (angleDrag)
        gestures[positionAngle].begin();
}

void CabinetMicPositionerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (!distanceDrag && !angleDrag && !moveDrag)
        return;
    auto* helper = getResizeHelper();
    const float s = helper != nullptr ? static_cast<float> (helper->getScaleFactor()) : 1.0f;
    if (distanceDrag || angleDrag)
    {
        const float b = fullTravel * s;
        // The travel is limited to one full range either way, in screen pixels: at scale 2 that is
        // 160. Dragging down raises the distance and dragging up raises the angle; from 0.5 at
        // scale 1, 40 pixels down give a distance of 1.
        const float d = juce::jlimit (-b, b, static_cast<float> (e.getDistanceFromDragStartY()));
        if (distanceDrag)
            writeValue (positionZ, juce::jlimit (0.0f, 1.0f, pressDistance + d / b));
        else
            writeValue (positionAngle, juce::jlimit (0.0f, 1.0f, pressAngle - d / b));
    }
    else
    {
        const float px = static_cast<float> (e.getMouseDownX() + e.getDistanceFromDragStartX()) / s;
        const float py = static_cast<float> (e.getMouseDownY() + e.getDistanceFromDragStartY()) / s;
        // The limited point is what gets written, so a drag outside the circle stores the edge
        // point and not the raw mouse position.
        const auto shown = getShownPoint (padValue (px), padValue (py));
        writeValue (positionX, shown.x);
        writeValue (positionY, shown.y);
    }
    tellListeners ([this] (MicPositionListener& l) { l.micPositionChanged (this); });
}

void CabinetMicPositionerComponent::mouseUp (const juce::MouseEvent&)
{
    distanceDrag = moveDrag = angleDrag = false;
    // The gestures end in one undo step, the listeners' with them.
    const Ferrox::AbstractUndoRedoHandler::ScopedTransaction step (application.getUndoRedoHandler());
    // Listeners come first, while the pad's own gestures are still open; the transaction is
    // declared before both so that it outlives them.
    tellListeners ([this] (MicPositionListener& l) { l.micPositionDragEnded (this); });
    pressed = false;
    endOpenGestures();
}

void CabinetMicPositionerComponent::endOpenGestures()
{
    for (auto& gesture : gestures)
        gesture.end();
}

void CabinetMicPositionerComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!hitsPointer (e))
        return;
    // One transaction around the four writes makes the reset a single undo step. Listeners are
    // told once, after all values are in place.
    const Ferrox::AbstractUndoRedoHandler::ScopedTransaction step (application.getUndoRedoHandler());
    for (int position = positionX; position <= positionAngle; ++position)
        writeValue (position, resetValues[position]);
    tellListeners ([this] (MicPositionListener& l) { l.micPositionChanged (this); });
}
