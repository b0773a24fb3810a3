#pragma once

#include "core/String.h"

/** The product's metadata keys, in its programs and in its session. */
namespace CorvexMetadataKeys
{
// The two cabinets: keys by cabinet (0, 1), the two type texts, which both
// cabinets take, and the links of their filters and microphone distance.
inline const Ferrox::String modelKeys[] = { "Cab1Model", "Cab2Model" };
inline const Ferrox::String irPathKeys[] = { "Cab1IRPath", "Cab2IRPath" };
inline const Ferrox::String typeKeys[] = { "Cab1Type", "Cab2Type" };
inline const Ferrox::String internalType ("Cab1TypeInternal");
inline const Ferrox::String externalType ("Cab1TypeExternal");
inline const Ferrox::String linkDistanceKey ("CabsLinkDistance");
inline const Ferrox::String linkHighPassKey ("CabsLinkHPF");
inline const Ferrox::String linkLowPassKey ("CabsLinkLPF");

// The rest of a program.
inline const Ferrox::String routingKey ("Routing");
inline const Ferrox::String presetBpmKey ("Preset BPM");
inline const Ferrox::String midiBindingsKey ("MIDI Bindings");

// The session.
inline const Ferrox::String inputLevelKey ("InputLevel");
inline const Ferrox::String tunerSensitivityKey ("TunerSensitivity");
inline const Ferrox::String tunerMiniVisibilityKey ("TunerMiniVisibility");
inline const Ferrox::String scalingFactorKey ("GUIScalingFactor");
inline const Ferrox::String routingLockedKey ("RoutingLocked");
inline const Ferrox::String activeViewKey ("ActiveView");
} // namespace CorvexMetadataKeys
