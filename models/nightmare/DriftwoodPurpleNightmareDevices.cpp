/*
 * Hands out one function-local static by reference; callers do not own it.
 */
#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"

namespace Ferrox
{

const AmplifierDeviceModels& getDriftwoodPurpleNightmareDevices()
{
    static const AmplifierDeviceModels models;
    return models;
}

} // namespace Ferrox
