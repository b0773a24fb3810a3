#pragma once

#include "core/String.h"

/** The program metadata of the two cabinets: keys by cabinet (0, 1), the two
    type texts, which both cabinets take, and the links of their filters and
    microphone distance. */
namespace CorvexCabinetMetadata
{
inline const Ferrox::String modelKeys[] = { "Cab1Model", "Cab2Model" };
inline const Ferrox::String irPathKeys[] = { "Cab1IRPath", "Cab2IRPath" };
inline const Ferrox::String typeKeys[] = { "Cab1Type", "Cab2Type" };
inline const Ferrox::String internalType ("Cab1TypeInternal");
inline const Ferrox::String externalType ("Cab1TypeExternal");
inline const Ferrox::String linkDistanceKey ("CabsLinkDistance");
inline const Ferrox::String linkHighPassKey ("CabsLinkHPF");
inline const Ferrox::String linkLowPassKey ("CabsLinkLPF");
} // namespace CorvexCabinetMetadata
