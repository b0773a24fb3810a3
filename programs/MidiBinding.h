#pragma once

#include "core/Variant.h"

#include <cstdint>

namespace Ferrox
{

/** One MIDI control change or program change bound to a host parameter or a
    special action. Two bindings are equal, as set elements, when their
    targets are equal. */
struct MidiBinding
{
    enum Scope : std::int32_t
    {
        presetScope = 0,
        globalScope = 1
    };

    enum Kind : std::int32_t
    {
        controlChange = 0,
        programChange = 1,
        noKind = 3
    };

    enum SpecialAction : std::int32_t
    {
        presetNext = 0x10000,
        presetPrevious = 0x10001,
        presetUserSelected = 0x10002,
        tunerShowHide = 0x10003,
        metronomeOnOff = 0x10004,
        tapTempo = 0x10005
    };

    static bool isSpecialAction (std::int32_t target) noexcept { return target >= presetNext && target <= tapTempo; }

    MidiBinding() = default;
    MidiBinding (std::int32_t scopeToUse, std::int32_t targetToUse, std::int32_t kindToUse, std::int32_t numberToUse,
        float minimumToUse, float maximumToUse, const Variant& dataToUse, bool tapToUse)
        : scope (scopeToUse)
        , target (targetToUse)
        , kind (kindToUse)
        , number (numberToUse)
        , minimum (minimumToUse)
        , maximum (maximumToUse)
        , data (dataToUse)
        , tap (tapToUse)
    {
    }

    bool operator== (const MidiBinding& other) const noexcept { return target == other.target; }
    bool operator!= (const MidiBinding& other) const noexcept { return target != other.target; }

    bool isSpecial() const noexcept { return isSpecialAction (target); }

    std::int32_t scope = presetScope;
    std::int32_t target = -1;
    std::int32_t kind = noKind;
    std::int32_t number = -1;
    float minimum = 0.0f;
    float maximum = 1.0f;
    Variant data;
    bool tap = false;
};

/** An incoming MIDI message as the bindings see it; only kind and number are read. */
struct MidiMessageDescriptor
{
    std::int32_t kind = MidiBinding::controlChange;
    std::uint8_t number = 0;
    float value = 0.0f;
    double time = 0.0;
};

} // namespace Ferrox

/** A control's request to learn a binding for its target. */
struct MidiLearnRequest
{
    std::int32_t scope = Ferrox::MidiBinding::presetScope;
    std::int32_t target = -1;
    float minimum = 0.0f;
    float maximum = 1.0f;
    Ferrox::Variant data;
    bool tap = false;
};

/** Receives learn requests from controls. */
class MidiLearnListener
{
public:
    virtual ~MidiLearnListener() = default;
    virtual void handleMidiLearnRequest (const MidiLearnRequest& request) = 0;
};
