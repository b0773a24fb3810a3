#pragma once

#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/TriodeModels.h"
#include "dsp/toolkit/devices/TriodeStageTubes.h"
#include "dsp/toolkit/devices/VectorizedTriodeModels.h"

namespace Ferrox
{

/** The triode models and stage descriptors an amplifier unit shares between
    all its processors. Each unit defines one static instance, built before
    any processor exists and read without locks afterwards. */
struct AmplifierDeviceModels
{
    AmplifierDeviceModels();
    AmplifierDeviceModels (const AmplifierDeviceModels&) = delete;
    AmplifierDeviceModels& operator= (const AmplifierDeviceModels&) = delete;

    KorenTriodePlateCurrentModel korenPlate;
    CohenTriodePlateCurrentModel cohenPlate;
    ZoelzerTriodeGridCurrentModel zoelzerGrid;
    CohenTriodeGridCurrentModel cohenGrid;
    FerroxTriodePlateCurrentModel ferroxPlate;
    QuadraticToLinearTriodeGridCurrentModel quadraticGrid;
    FerroxTriodePlateCurrentModel ferroxPlateMu110;
    VectorizedFerroxTriodePlateCurrentModelV2 vectorizedPlate;
    VectorizedQuadraticToLinearTriodeGridCurrentModel vectorizedGrid;
    VectorizedFerroxTriodePlateCurrentModel vectorizedPlateMu110;

    /** Scalar descriptors 1 to 4 at indices 0 to 3. */
    TriodeStageTubes scalarStages[4];
    /** Four-lane descriptors 1 to 6 at indices 0 to 5. */
    VectorizedTriodeStageTubes vectorizedStages[6];
};

/** Diode pairs of the op-amp clippers. */
namespace DiodeParameterSets
{
/** The overdrive pedal's clipping diodes. */
inline constexpr ShockleyDiodeParameters overdriveClipper { 4.1168128e-9, 17.515068693721172, 1.92e-7 };
/** The clipping diodes of the boost stage built into the second amplifier. */
inline constexpr ShockleyDiodeParameters boostClipper { 2.228224e-8, 17.691988579516337, 1.92e-7 };
} // namespace DiodeParameterSets

} // namespace Ferrox
