#pragma once

#include "dsp/toolkit/devices/DeviceModelInterfaces.h"
#include "dsp/toolkit/devices/VectorizedTriodeModels.h"

namespace Ferrox
{

/** A triode of a preamp stage as the preamp solvers read it. */
struct TriodeStageTubes
{
    const TriodeGridCurrentModel* gridModel;
    const TriodePlateCurrentModel* plateModel;
    double internalPlateResistance; // ohms
    double gridCathodeCapacitance;  // farads
    double gridPlateCapacitance;
    double plateCathodeCapacitance;
};

/** Four triodes evaluated together by the four-lane models. */
struct VectorizedTriodeStageTubes
{
    struct Lane
    {
        double internalPlateResistance;
        double gridCathodeCapacitance;
        double gridPlateCapacitance;
        double plateCathodeCapacitance;
    };

    const VectorizedTriodeGridCurrentModel* gridModel;
    const VectorizedTriodePlateCurrentModel* plateModel;
    Lane lanes[4];
};

} // namespace Ferrox
