#pragma once

#include "dsp/toolkit/solvers/LaneVector.h"

#include <emmintrin.h>
#include <type_traits>

namespace Ferrox
{

/* Triode laws evaluated for several independent triodes at once with packed
   double arithmetic. Templates over the sample type and the number of 128-bit
   vectors; the system uses (double, 2), that is four lanes. Every input and
   output array holds one value per lane and is 16-byte aligned. */

template <typename Sample, int NumVectors> class TVectorizedTriodePlateCurrentModel
{
public:
    static_assert (std::is_same_v<Sample, double>, "packed evaluation is written for double lanes");
    static constexpr int numLanes = NumVectors * 2;

    virtual ~TVectorizedTriodePlateCurrentModel() = default;
    virtual const void* getParameters (int lane) const = 0;
    virtual void getCurrentsAndDerivatives (const Sample* vg, const Sample* vk, const Sample* vp, Sample* current,
        Sample* derivativeVg, Sample* derivativeVk, Sample* derivativeVp) const = 0;
};

template <typename Sample, int NumVectors> class TVectorizedTriodeGridCurrentModel
{
public:
    static_assert (std::is_same_v<Sample, double>, "packed evaluation is written for double lanes");
    static constexpr int numLanes = NumVectors * 2;

    virtual ~TVectorizedTriodeGridCurrentModel() = default;
    virtual const void* getParameters (int lane) const = 0;
    virtual void getCurrentsAndDerivatives (const Sample* vg, const Sample* vk, const Sample* vp, Sample* current,
        Sample* derivativeVg, Sample* derivativeVk, Sample* derivativeVp) const = 0;
};

/** Per-lane record of the in-house plate law (as the scalar law). */
struct VectorizedFerroxTriodePlateParameters
{
    double mu, perveanceSlope, kneeVoltage, perveance, offsetVoltage, quadraticGridGain;
};

/** Per-lane record of the in-house plate law without the quadratic grid term. */
struct VectorizedFerroxTriodePlateParametersV2
{
    double mu, perveanceSlope, kneeVoltage, perveance, offsetVoltage;
};

/** Per-lane record of the quadratic-to-linear grid law. */
struct VectorizedQuadraticToLinearTriodeGridParameters
{
    double a, b, c, kneeVoltage;
};

/** Four-lane (for (double, 2)) in-house plate law, with the quadratic grid
    term for VectorizedFerroxTriodePlateParameters lanes and without it for
    VectorizedFerroxTriodePlateParametersV2 lanes. Branch-free: a lane with
    D <= 0 (or NaN) gives zeros through sqrt(max(D, 0)), a negative current is
    returned as it is. */
template <typename Sample, int NumVectors, typename LaneParameters>
class TVectorizedFerroxPlateCurrentModel final : public TVectorizedTriodePlateCurrentModel<Sample, NumVectors>
{
public:
    static constexpr int numLanes = NumVectors * 2;
    static constexpr bool withQuadraticTerm = std::is_same_v<LaneParameters, VectorizedFerroxTriodePlateParameters>;
    using Parameters = LaneParameters;

    /** Every lane with the same record. */
    explicit TVectorizedFerroxPlateCurrentModel (const Parameters& parameters)
    {
        for (int lane = 0; lane < numLanes; ++lane)
            setLane (lane, parameters);
    }

    explicit TVectorizedFerroxPlateCurrentModel (const Parameters (&parameters)[numLanes])
    {
        for (int lane = 0; lane < numLanes; ++lane)
            setLane (lane, parameters[lane]);
    }

    const void* getParameters (int lane) const override { return &lanes[lane]; }

    void getCurrentsAndDerivatives (const Sample* vg, const Sample* vk, const Sample* vp, Sample* current,
        Sample* derivativeVg, Sample* derivativeVk, Sample* derivativeVp) const override
    {
        evaluate (vg, vk, vp, current, derivativeVg, derivativeVk, derivativeVp);
    }

    void evaluate (const Sample* vg, const Sample* vk, const Sample* vp, Sample* current, Sample* derivativeVg,
        Sample* derivativeVk, Sample* derivativeVp) const noexcept
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d two = _mm_set1_pd (2.0);
        const __m128d oneAndHalf = _mm_set1_pd (1.5);

        for (int j = 0; j < numLanes; j += 2)
        {
            const __m128d cathode = _mm_load_pd (vk + j);
            const __m128d vgk = _mm_sub_pd (_mm_load_pd (vg + j), cathode);
            const __m128d vpk = _mm_sub_pd (_mm_load_pd (vp + j), cathode);
            const __m128d m = _mm_load_pd (mu + j);
            const __m128d slope = _mm_load_pd (perveanceSlope + j);

            __m128d d = _mm_add_pd (_mm_add_pd (_mm_mul_pd (m, vgk), _mm_load_pd (offsetVoltage + j)), vpk);
            __m128d gridSlope = m;
            if constexpr (withQuadraticTerm)
            {
                const __m128d q = _mm_load_pd (quadraticGridGain + j);
                d = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (q, vgk), vgk), _mm_mul_pd (m, vgk)),
                                    _mm_load_pd (offsetVoltage + j)),
                    vpk);
                gridSlope = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (two, q), vgk), m);
            }

            const __m128d k = _mm_add_pd (_mm_mul_pd (slope, vgk), _mm_load_pd (perveance + j));
            const __m128d h = _mm_div_pd (one, _mm_add_pd (vpk, _mm_load_pd (kneeVoltage + j)));
            // _mm_max_pd returns its second operand when the first is NaN.
            const __m128d r = _mm_sqrt_pd (_mm_max_pd (d, zero));
            const __m128d dr = _mm_mul_pd (d, r);
            const __m128d kdr = _mm_mul_pd (k, dr);
            const __m128d i = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (vpk, k), dr), h);
            const __m128d vpkhkr15 = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (_mm_mul_pd (vpk, h), k), r), oneAndHalf);

            const __m128d dg = _mm_mul_pd (
                _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (_mm_mul_pd (k, oneAndHalf), gridSlope), r),
                                _mm_mul_pd (dr, slope)),
                    vpk),
                h);
            const __m128d dk
                = _mm_sub_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (vpk, slope), dr), _mm_sub_pd (kdr, i)),
                                  _mm_sub_pd (zero, h)),
                    _mm_mul_pd (_mm_add_pd (gridSlope, one), vpkhkr15));
            const __m128d dp = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (kdr, i), h), vpkhkr15);

            _mm_store_pd (current + j, i);
            _mm_store_pd (derivativeVg + j, dg);
            _mm_store_pd (derivativeVk + j, dk);
            _mm_store_pd (derivativeVp + j, dp);
        }
    }

    /** The same law, bit for bit, on four lanes held in lane vectors, so a
        solver working in lane vectors keeps its values in registers. With
        WideRoot (FERROX_WIDE_LANE_KERNEL builds only) the root is one 256-bit
        operation; with Fused (FERROX_FUSED_LANE_KERNEL builds only) products
        and their sums are rounded once. */
    template <bool WideRoot = false, bool Fused = false>
    void evaluate (const LaneDouble4& vg, const LaneDouble4& vk, const LaneDouble4& vp, LaneDouble4& current,
        LaneDouble4& derivativeVg, LaneDouble4& derivativeVk, LaneDouble4& derivativeVp) const noexcept
        requires (NumVectors == 2)
    {
        evaluate<WideRoot, Fused> (
            vg, vk, vp, 1.0 / kneeDenominator (vk, vp), current, derivativeVg, derivativeVk, derivativeVp);
    }

    /** vp - vk plus the knee voltage: the law divides by it. */
    LaneDouble4 kneeDenominator (const LaneDouble4& vk, const LaneDouble4& vp) const noexcept requires (NumVectors == 2)
    {
        return (vp - vk) + Lanes::load<LaneDouble4> (kneeVoltage);
    }

    /** evaluate() with the reciprocal of kneeDenominator (vk, vp) given, so
        that a caller can share one division between laws. */
    template <bool WideRoot = false, bool Fused = false>
    void evaluate (const LaneDouble4& vg, const LaneDouble4& vk, const LaneDouble4& vp, const LaneDouble4& h,
        LaneDouble4& current, LaneDouble4& derivativeVg, LaneDouble4& derivativeVk,
        LaneDouble4& derivativeVp) const noexcept requires (NumVectors == 2)
    {
        using Lanes::load;
        using A = Lanes::Arithmetic<Fused>;
        const LaneDouble4 vgk = vg - vk;
        const LaneDouble4 vpk = vp - vk;
        const LaneDouble4 m = load<LaneDouble4> (mu);
        const LaneDouble4 slope = load<LaneDouble4> (perveanceSlope);

        LaneDouble4 d = A::mulAdd (m, vgk, load<LaneDouble4> (offsetVoltage)) + vpk;
        LaneDouble4 gridSlope = m;
        if constexpr (withQuadraticTerm)
        {
            const LaneDouble4 q = load<LaneDouble4> (quadraticGridGain);
            d = (A::mulAdd (q * vgk, vgk, m * vgk) + load<LaneDouble4> (offsetVoltage)) + vpk;
            gridSlope = A::mulAdd (2.0 * q, vgk, m);
        }

        const LaneDouble4 k = A::mulAdd (slope, vgk, load<LaneDouble4> (perveance));
        LaneDouble4 r;
        if constexpr (WideRoot)
            r = Lanes::sqrtWide (Lanes::positivePart (d));
        else
            r = Lanes::sqrt (Lanes::positivePart (d));
        if constexpr (Fused)
        {
            // The same law with its common factors shared: I = (vpk h) k r d,
            // dI/dvg = (vpk h) r (slope d + 1.5 mu' k), dI/dvp = (k r d - I) h
            // + 1.5 (vpk h) k r, dI/dvk = -(dI/dvg + dI/dvp).
            const LaneDouble4 vpkh = vpk * h;
            const LaneDouble4 kr = k * r;
            const LaneDouble4 vpkhkr = vpkh * kr;
            const LaneDouble4 i = vpkhkr * d;
            const LaneDouble4 krd = kr * d;
            current = i;
            derivativeVg = (vpkh * r) * A::mulAdd (slope, d, (1.5 * gridSlope) * k);
            derivativeVp = A::mulAdd (krd - i, h, 1.5 * vpkhkr);
            derivativeVk = LaneDouble4 {} - (derivativeVg + derivativeVp);
            return;
        }
        const LaneDouble4 dr = d * r;
        const LaneDouble4 kdr = k * dr;
        const LaneDouble4 i = ((vpk * k) * dr) * h;
        const LaneDouble4 vpkhkr15 = (((vpk * h) * k) * r) * 1.5;

        current = i;
        derivativeVg = (A::mulAdd ((k * 1.5) * gridSlope, r, dr * slope) * vpk) * h;
        derivativeVk = A::mulSub (A::mulAdd (vpk * slope, dr, kdr - i), 0.0 - h, (gridSlope + 1.0) * vpkhkr15);
        derivativeVp = A::mulAdd (kdr - i, h, vpkhkr15);
    }

    /** The law's current and its slopes to grid and plate, each the root
        r = sqrt (max (D, 0)) times a factor formed without it, so that a
        solver needs one product after the root for each (the slope to the
        cathode is minus the sum of the two). h is the reciprocal of
        kneeDenominator (vk, vp). With the knee voltage vknee = 1/h - vpk,
        dI/dvp = k h r (D vknee h + 1.5 vpk), the same value as evaluate()'s
        without its difference of nearly equal terms. FERROX_FUSED_LANE_KERNEL
        builds only. */
    struct RootFactors
    {
        LaneDouble4 root, current, grid, plate;
    };

    RootFactors rootFactorsFused (const LaneDouble4& vg, const LaneDouble4& vk, const LaneDouble4& vp,
        const LaneDouble4& h) const noexcept requires (NumVectors == 2 && !withQuadraticTerm)
    {
        using Lanes::load;
        using A = Lanes::Arithmetic<true>;
        const LaneDouble4 vgk = vg - vk;
        const LaneDouble4 vpk = vp - vk;
        const LaneDouble4 m = load<LaneDouble4> (mu);
        const LaneDouble4 slope = load<LaneDouble4> (perveanceSlope);
        const LaneDouble4 d = A::mulAdd (m, vgk, load<LaneDouble4> (offsetVoltage)) + vpk;
        const LaneDouble4 k = A::mulAdd (slope, vgk, load<LaneDouble4> (perveance));
        const LaneDouble4 vpkh = vpk * h;
        RootFactors f;
        f.root = Lanes::sqrtWide (Lanes::positivePart (d));
        f.current = (vpkh * k) * d;
        f.grid = vpkh * A::mulAdd (slope, d, load<LaneDouble4> (muAndHalf) * k);
        f.plate = (k * h) * A::mulAdd (d * load<LaneDouble4> (kneeVoltage), h, 1.5 * vpk);
        return f;
    }

private:
    void setLane (int lane, const Parameters& p)
    {
        lanes[lane] = p;
        mu[lane] = p.mu;
        muAndHalf[lane] = 1.5 * p.mu;
        if constexpr (withQuadraticTerm)
            quadraticGridGain[lane] = p.quadraticGridGain;
        perveance[lane] = p.perveance;
        offsetVoltage[lane] = p.offsetVoltage;
        perveanceSlope[lane] = p.perveanceSlope;
        kneeVoltage[lane] = p.kneeVoltage;
    }

    Parameters lanes[numLanes];
    alignas (16) double mu[numLanes];
    alignas (16) double muAndHalf[numLanes];
    alignas (16) double quadraticGridGain[numLanes] = {}; // read only with the quadratic term
    alignas (16) double perveance[numLanes];
    alignas (16) double offsetVoltage[numLanes];
    alignas (16) double perveanceSlope[numLanes];
    alignas (16) double kneeVoltage[numLanes];
};

template <typename Sample, int NumVectors>
using TVectorizedFerroxTriodePlateCurrentModel
    = TVectorizedFerroxPlateCurrentModel<Sample, NumVectors, VectorizedFerroxTriodePlateParameters>;

/** Four-lane in-house plate law without the quadratic grid term. */
template <typename Sample, int NumVectors>
using TVectorizedFerroxTriodePlateCurrentModelV2
    = TVectorizedFerroxPlateCurrentModel<Sample, NumVectors, VectorizedFerroxTriodePlateParametersV2>;

/** Four-lane quadratic-to-linear grid law. Unlike the scalar law, the
    derivative for vg - vk <= 0 is b, the slope at 0. */
template <typename Sample, int NumVectors>
class TVectorizedQuadraticToLinearTriodeGridCurrentModel final
    : public TVectorizedTriodeGridCurrentModel<Sample, NumVectors>
{
public:
    static constexpr int numLanes = NumVectors * 2;
    using Parameters = VectorizedQuadraticToLinearTriodeGridParameters;

    explicit TVectorizedQuadraticToLinearTriodeGridCurrentModel (const Parameters& parameters)
    {
        for (int lane = 0; lane < numLanes; ++lane)
            setLane (lane, parameters);
    }

    explicit TVectorizedQuadraticToLinearTriodeGridCurrentModel (const Parameters (&parameters)[numLanes])
    {
        for (int lane = 0; lane < numLanes; ++lane)
            setLane (lane, parameters[lane]);
    }

    const void* getParameters (int lane) const override { return &lanes[lane]; }

    void getCurrentsAndDerivatives (const Sample* vg, const Sample* vk, const Sample* vp, Sample* current,
        Sample* derivativeVg, Sample* derivativeVk, Sample* derivativeVp) const override
    {
        evaluate (vg, vk, vp, current, derivativeVg, derivativeVk, derivativeVp);
    }

    void evaluate (const Sample* vg, const Sample* vk, const Sample*, Sample* current, Sample* derivativeVg,
        Sample* derivativeVk, Sample* derivativeVp) const noexcept
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128d two = _mm_set1_pd (2.0);

        for (int j = 0; j < numLanes; j += 2)
        {
            // _mm_max_pd returns its second operand when the first is NaN.
            const __m128d v = _mm_max_pd (_mm_sub_pd (_mm_load_pd (vg + j), _mm_load_pd (vk + j)), zero);
            const __m128d knee = _mm_load_pd (kneeVoltage + j);
            const __m128d qa = _mm_load_pd (a + j);
            const __m128d qb = _mm_load_pd (b + j);
            const __m128d slope = _mm_load_pd (kneeSlope + j);
            const __m128d below = _mm_cmplt_pd (v, knee);
            const __m128d above = _mm_cmple_pd (knee, v);

            const __m128d quadratic
                = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (qa, v), v), _mm_mul_pd (qb, v)), _mm_load_pd (c + j));
            const __m128d linear = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (v, knee), slope), _mm_load_pd (kneeCurrent + j));
            const __m128d i = _mm_add_pd (_mm_and_pd (below, quadratic), _mm_and_pd (above, linear));

            const __m128d quadraticSlope = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (two, qa), v), qb);
            const __m128d dg = _mm_add_pd (_mm_and_pd (below, quadraticSlope), _mm_and_pd (above, slope));

            _mm_store_pd (current + j, i);
            _mm_store_pd (derivativeVg + j, dg);
            _mm_store_pd (derivativeVk + j, _mm_sub_pd (zero, dg));
            _mm_store_pd (derivativeVp + j, zero);
        }
    }

    /** The same law, bit for bit, on four lanes held in lane vectors (with
        Fused, FERROX_FUSED_LANE_KERNEL builds only, products and their sums
        rounded once). */
    template <bool Fused = false>
    void evaluate (const LaneDouble4& vg, const LaneDouble4& vk, const LaneDouble4&, LaneDouble4& current,
        LaneDouble4& derivativeVg, LaneDouble4& derivativeVk, LaneDouble4& derivativeVp) const noexcept
        requires (NumVectors == 2)
    {
        using Lanes::load;
        using A = Lanes::Arithmetic<Fused>;
        const LaneDouble4 v = Lanes::positivePart (vg - vk);
        const LaneDouble4 knee = load<LaneDouble4> (kneeVoltage);
        const LaneDouble4 slope = load<LaneDouble4> (kneeSlope);
        const LaneDouble4 qa = load<LaneDouble4> (a);
        const LaneDouble4 qb = load<LaneDouble4> (b);
        const auto below = v < knee;

        if constexpr (Fused)
        {
            // Horner's form below the knee.
            current = below ? A::mulAdd (A::mulAdd (qa, v, qb), v, load<LaneDouble4> (c))
                            : A::mulAdd (v - knee, slope, load<LaneDouble4> (kneeCurrent));
        }
        else
            current = below ? A::mulAdd (qa * v, v, qb * v) + load<LaneDouble4> (c)
                            : A::mulAdd (v - knee, slope, load<LaneDouble4> (kneeCurrent));
        derivativeVg = below ? A::mulAdd (2.0 * qa, v, qb) : slope;
        derivativeVk = 0.0 - derivativeVg;
        derivativeVp = LaneDouble4 {};
    }

private:
    void setLane (int lane, const Parameters& p)
    {
        lanes[lane] = p;
        kneeSlope[lane] = 2.0 * p.a * p.kneeVoltage + p.b;
        kneeCurrent[lane] = p.a * p.kneeVoltage * p.kneeVoltage + p.b * p.kneeVoltage + p.c;
        kneeVoltage[lane] = p.kneeVoltage;
        a[lane] = p.a;
        b[lane] = p.b;
        c[lane] = p.c;
    }

    Parameters lanes[numLanes];
    alignas (16) double kneeSlope[numLanes];
    alignas (16) double kneeCurrent[numLanes];
    alignas (16) double kneeVoltage[numLanes];
    alignas (16) double a[numLanes];
    alignas (16) double b[numLanes];
    alignas (16) double c[numLanes];
};

// The instances the system uses: four lanes of double.
using VectorizedTriodePlateCurrentModel = TVectorizedTriodePlateCurrentModel<double, 2>;
using VectorizedTriodeGridCurrentModel = TVectorizedTriodeGridCurrentModel<double, 2>;
using VectorizedFerroxTriodePlateCurrentModel = TVectorizedFerroxTriodePlateCurrentModel<double, 2>;
using VectorizedFerroxTriodePlateCurrentModelV2 = TVectorizedFerroxTriodePlateCurrentModelV2<double, 2>;
using VectorizedQuadraticToLinearTriodeGridCurrentModel = TVectorizedQuadraticToLinearTriodeGridCurrentModel<double, 2>;

} // namespace Ferrox
