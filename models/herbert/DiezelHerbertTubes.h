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

    template <bool Fused = false, int N>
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

/** The triodes of a four-lane network on the shared four-lane grid and plate
    laws, both laws evaluated for the four lanes at once. The plate law's
    derivatives are grouped so that they wait for its square root and
    division only once: dIp/dVg = r vh (b E + 1.5 k mu), dIp/dVp = r k h
    (p3 h E + 1.5 vpk) and dIp/dVk = -(dIp/dVg + dIp/dVp), with r = sqrt (E),
    h = 1 / (vpk + p3), vh = vpk h and k = p2 (vg - vk) + p4 (the same law,
    rounded differently). */
struct HerbertLaneTriodes
{
    HerbertLaneTriodes() = default;

    HerbertLaneTriodes (const VectorizedQuadraticToLinearTriodeGridCurrentModel& grid,
        const VectorizedFerroxTriodePlateCurrentModelV2& plate) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& g
                = *static_cast<const VectorizedQuadraticToLinearTriodeGridParameters*> (grid.getParameters (lane));
            Lanes::set (gridA, lane, g.a);
            Lanes::set (gridB, lane, g.b);
            Lanes::set (gridC, lane, g.c);
            Lanes::set (gridKnee, lane, g.kneeVoltage);
            Lanes::set (gridKneeSlope, lane, 2.0 * g.a * g.kneeVoltage + g.b);
            Lanes::set (gridKneeCurrent, lane, g.a * g.kneeVoltage * g.kneeVoltage + g.b * g.kneeVoltage + g.c);
            const auto& p = *static_cast<const VectorizedFerroxTriodePlateParametersV2*> (plate.getParameters (lane));
            Lanes::set (mu, lane, p.mu);
            Lanes::set (perveanceSlope, lane, p.perveanceSlope);
            Lanes::set (kneeVoltage, lane, p.kneeVoltage);
            Lanes::set (perveance, lane, p.perveance);
            Lanes::set (offsetVoltage, lane, p.offsetVoltage);
        }
    }

    /** The same triodes for FERROX_WIDE_LANE_KERNEL and FERROX_FUSED_LANE_KERNEL
        builds: one 256-bit square root per law (the same value). */
    struct Wide
    {
        const HerbertLaneTriodes& tubes;

        template <bool Fused = false, int N>
        void evaluate (const LaneDouble4 (&vg)[N], const LaneDouble4 (&vk)[N], const LaneDouble4 (&vp)[N],
            HerbertNetwork::TriodeCurrents<LaneDouble4> (&out)[N]) const noexcept
        {
            tubes.evaluateLanes<Fused, true> (vg, vk, vp, out);
        }
    };

    /** With Fused (FERROX_FUSED_LANE_KERNEL builds only), products and their
        sums rounded once. */
    template <bool Fused = false, int N>
    void evaluate (const LaneDouble4 (&vg)[N], const LaneDouble4 (&vk)[N], const LaneDouble4 (&vp)[N],
        HerbertNetwork::TriodeCurrents<LaneDouble4> (&out)[N]) const noexcept
    {
        evaluateLanes<Fused, false> (vg, vk, vp, out);
    }

    template <bool Fused, bool WideRoot, int N>
    void evaluateLanes (const LaneDouble4 (&vg)[N], const LaneDouble4 (&vk)[N], const LaneDouble4 (&vp)[N],
        HerbertNetwork::TriodeCurrents<LaneDouble4> (&out)[N]) const noexcept
    {
        // The plate laws' divisions as one.
        LaneDouble4 knees[N], h[N];
        HerbertNetwork::forEach<N> ([&] (auto t) { knees[t] = (vp[t] - vk[t]) + kneeVoltage; });
        HerbertNetwork::reciprocals (knees, h);
        HerbertNetwork::forEach<N> ([&] (auto t) { evaluate<Fused, WideRoot> (vg[t], vk[t], vp[t], h[t], out[t]); });
    }

    /** One triode, h being 1 / (vp - vk + p3). */
    template <bool Fused = false, bool WideRoot = false>
    void evaluate (const LaneDouble4& vg, const LaneDouble4& vk, const LaneDouble4& vp, const LaneDouble4& h,
        HerbertNetwork::TriodeCurrents<LaneDouble4>& out) const noexcept
    {
        using A = HerbertNetwork::Arithmetic<Fused>;
        const LaneDouble4 vgk = vg - vk;
        const LaneDouble4 vpk = vp - vk;

        // Grid: quadratic up to the knee, then linear (slope b below 0 V).
        const LaneDouble4 v = Lanes::positivePart (vgk);
        const auto below = v < gridKnee;
        out.gridCurrent = below ? A::mulAdd (gridA * v, v, gridB * v) + gridC
                                : A::mulAdd (v - gridKnee, gridKneeSlope, gridKneeCurrent);
        out.gridDg = below ? A::mulAdd (2.0 * gridA, v, gridB) : gridKneeSlope;
        out.gridDk = 0.0 - out.gridDg;

        // Plate: vpk / (vpk + p3) (p2 vgk + p4) E^1.5 with E = p1 vgk + p5 + vpk;
        // 0 where E <= 0.
        const LaneDouble4 e = A::mulAdd (mu, vgk, offsetVoltage) + vpk;
        const LaneDouble4 k = A::mulAdd (perveanceSlope, vgk, perveance);
        LaneDouble4 r;
        if constexpr (WideRoot)
            r = Lanes::sqrtWide (Lanes::positivePart (e));
        else
            r = Lanes::sqrt (Lanes::positivePart (e));
        const LaneDouble4 vh = vpk * h;
        const LaneDouble4 kh = k * h;
        out.plateCurrent = ((vh * k) * e) * r;
        out.plateDg = (vh * A::mulAdd (perveanceSlope, e, (1.5 * k) * mu)) * r;
        out.plateDp = (kh * A::mulAdd (kneeVoltage * h, e, 1.5 * vpk)) * r;
        out.plateDk = 0.0 - (out.plateDg + out.plateDp);
    }

    LaneDouble4 gridA {}, gridB {}, gridC {}, gridKnee {}, gridKneeSlope {}, gridKneeCurrent {};
    LaneDouble4 mu {}, perveanceSlope {}, kneeVoltage {}, perveance {}, offsetVoltage {};
};

} // namespace Ferrox
