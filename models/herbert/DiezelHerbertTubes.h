#pragma once

#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "models/herbert/DiezelHerbertNodalCircuit.h"

namespace Ferrox
{

/** The triode laws of the preamp circuits: built once per process on first
    use, read-only afterwards and shared by every instance. */
const AmplifierDeviceModels& getHerbertDeviceModels();

/** Every triode of a one-lane network on the same grid and plate laws. */
struct HerbertScalarTriodes
{
    const TriodeGridCurrentModel* grid;
    const TriodePlateCurrentModel* plate;

    template <int N>
    void evaluate (const double (&vg)[N], const double (&vk)[N], const double (&vp)[N],
        HerbertNetwork::TriodeCurrents<double> (&out)[N]) const noexcept
    {
        for (int t = 0; t < N; ++t)
        {
            double unused;
            auto& r = out[t];
            grid->getCurrentAndDerivatives (vg[t], vk[t], vp[t], r.gridCurrent, r.gridDg, r.gridDk, unused);
            plate->getCurrentAndDerivatives (vg[t], vk[t], vp[t], r.plateCurrent, r.plateDg, r.plateDk, r.plateDp);
        }
    }
};

/** The triodes of a four-lane network, each evaluated for the four lanes in
    one call of each law. */
struct HerbertLaneTriodes
{
    const VectorizedQuadraticToLinearTriodeGridCurrentModel* grid;
    const VectorizedFerroxTriodePlateCurrentModelV2* plate;

    template <int N>
    void evaluate (const LaneDouble4 (&vg)[N], const LaneDouble4 (&vk)[N], const LaneDouble4 (&vp)[N],
        HerbertNetwork::TriodeCurrents<LaneDouble4> (&out)[N]) const noexcept
    {
        for (int t = 0; t < N; ++t)
        {
            auto& r = out[t];
            LaneDouble4 unused;
            grid->evaluate (vg[t], vk[t], vp[t], r.gridCurrent, r.gridDg, r.gridDk, unused);
            plate->evaluate (vg[t], vk[t], vp[t], r.plateCurrent, r.plateDg, r.plateDk, r.plateDp);
        }
    }
};

} // namespace Ferrox
