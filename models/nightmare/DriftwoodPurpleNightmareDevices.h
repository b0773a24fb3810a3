#pragma once

#include "dsp/toolkit/devices/SharedDeviceModels.h"

namespace Ferrox
{

/** The triode models every instance of the second amplifier reads: built on
    first use (thread-safe), shared read-only afterwards. */
const AmplifierDeviceModels& getDriftwoodPurpleNightmareDevices();

} // namespace Ferrox
