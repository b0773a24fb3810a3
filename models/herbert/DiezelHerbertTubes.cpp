/*
 * Builds the shared triode models on the first call.
 */
#include "models/herbert/DiezelHerbertTubes.h"

namespace Ferrox
{

const AmplifierDeviceModels& getHerbertDeviceModels()
{
    static const AmplifierDeviceModels models;
    return models;
}

} // namespace Ferrox
