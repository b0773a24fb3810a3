/*
 * Fills a set of triode plate- and grid-current models with fixed parameters, then builds the
 * stage descriptors that point at them. The scalar and four-lane grid laws share one parameter
 * record, as do the two mu 110 plate laws, so a changed number reaches both forms. Everything runs
 * in the constructor: models first, descriptors after.
 */
#include "dsp/toolkit/devices/SharedDeviceModels.h"

namespace Ferrox
{

namespace
{
constexpr FerroxTriodePlateParameters ferroxPlateParameters (double mu)
{
    return { mu, 4.171717e-8, 4.2, 1.09433e-6, 50.5, 0.16 };
}

// The four-lane laws read the same records lane by lane.
constexpr VectorizedFerroxTriodePlateParameters vectorizedFerroxPlateParameters (double mu)
{
    const auto p = ferroxPlateParameters (mu);
    return { p.mu, p.perveanceSlope, p.kneeVoltage, p.perveance, p.offsetVoltage, p.quadraticGridGain };
}

constexpr QuadraticToLinearTriodeGridParameters quadraticGridParameters { 2.152147111422227e-4, 0.0, 0.0, 5.0 };
constexpr VectorizedQuadraticToLinearTriodeGridParameters vectorizedQuadraticGridParameters { quadraticGridParameters.a,
    quadraticGridParameters.b, quadraticGridParameters.c, quadraticGridParameters.kneeVoltage };

// Repeats the four numbers of scalar descriptors 0 to 2, so both places must change together if
// the scalar and four-lane stages are to keep equal values.
constexpr VectorizedTriodeStageTubes::Lane preampLane { 62500.0, 2.3e-12, 2.4e-12, 9e-13 };
} // namespace

// The descriptors take addresses of sibling members, so they hold good only while this object
// lives. Scalar index 0 gets the mu 110 plate law, the others mu 89.5544.
AmplifierDeviceModels::AmplifierDeviceModels()
    : korenPlate ({ 94.08, 1.4, 1770.0, 630.0, 216.0, 0.424 })
    , cohenPlate ({ 100.0, 1.277, 1335.0, 578.2, 50.0, 0.378, 18.8 })
    , zoelzerGrid ({ 1.156, 3.263e-4, 11.99, 0.0 })
    , cohenGrid ({ 17.32, 21238.8, 163757.0, 1.444, -0.2227 })
    , ferroxPlate (ferroxPlateParameters (89.5544))
    , quadraticGrid (quadraticGridParameters)
    , ferroxPlateMu110 (ferroxPlateParameters (110.0))
    , vectorizedPlate (
          VectorizedFerroxTriodePlateParametersV2 { 79.334984, 2.202666576e-7, 0.42, 1.6743249e-6, 14.645 })
    , vectorizedGrid (vectorizedQuadraticGridParameters)
    , vectorizedPlateMu110 (vectorizedFerroxPlateParameters (110.0))
    , scalarStages {
        { &quadraticGrid, &ferroxPlateMu110, 62500.0, 2.3e-12, 2.4e-12, 9e-13 },
        { &quadraticGrid, &ferroxPlate, 62500.0, 2.3e-12, 2.4e-12, 9e-13 },
        { &quadraticGrid, &ferroxPlate, 62500.0, 2.3e-12, 2.4e-12, 9e-13 },
        { &quadraticGrid, &ferroxPlate, 62500.0, 1e-15, 1e-15, 1e-15 },
    }
{
    for (auto& stage : vectorizedStages)
        stage = { &vectorizedGrid, &vectorizedPlate, { preampLane, preampLane, preampLane, preampLane } };
}

} // namespace Ferrox
