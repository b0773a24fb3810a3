#pragma once

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

/** A function that runs lane vectors is built twice, each build with
    everything it calls compiled into it: FERROX_LANE_KERNEL for any x86-64
    processor, FERROX_WIDE_LANE_KERNEL for 256-bit registers (AVX). The caller
    picks one with Lanes::haveWideRegisters(); both builds take and return
    scalars only, since the calling conventions for lane vectors differ
    between code built for the two register widths. Their common body is an
    inline function: one with external linkage could be replaced at load
    time, so it would not be compiled into them.

    A solver may have a third build, FERROX_FUSED_LANE_KERNEL, for 256-bit
    registers with AVX2 and fused multiply-add (Lanes::haveFusedMultiplyAdd()); its
    body takes its products and sums through Lanes::Arithmetic<true>, the
    other builds through Arithmetic<false>, the plain products and sums. */
#define FERROX_LANE_KERNEL __attribute__ ((flatten))
#define FERROX_WIDE_LANE_KERNEL __attribute__ ((flatten, target ("avx")))
#define FERROX_FUSED_LANE_KERNEL __attribute__ ((flatten, target ("avx2,fma")))

namespace Ferrox
{

/** Four doubles processed together (32 bytes, 32-byte aligned): the lane type
    of the four-lane circuit solvers. Arithmetic and comparisons act lane by
    lane; a scalar operand is broadcast. */
typedef double LaneDouble4 __attribute__ ((vector_size (32)));
typedef long long LaneMask4 __attribute__ ((vector_size (32)));

/** Lane-wise operations shared by scalar (double) and four-lane values, so that
    one solver template serves both. */
namespace Lanes
{
/** The lane kernels a processor can run, narrowest first. */
enum class Kernels
{
    narrow,
    wide,
    fused
};

/** The widest kernels the processor runs (asked once). */
Kernels processorKernels() noexcept;

/** The widest kernels a build runs where the processor has them. clang (14
    measured) leaves the fused builds' calls of their helpers in place, so
    that those builds run several times slower than the 256-bit ones; a
    clang build runs the 256-bit builds. */
#if defined(__clang__)
inline constexpr Kernels defaultKernelLimit = Kernels::wide;
#else
inline constexpr Kernels defaultKernelLimit = Kernels::fused;
#endif

/** The kernels that run: the processor's widest, no wider than the limit
    (defaultKernelLimit unless a test or a tool has set another). */
Kernels availableKernels() noexcept;
/** Test and tool support: runs no kernel wider than the given one from now
    on; answers the limit before. */
Kernels limitKernels (Kernels widest) noexcept;

/** Whether the FERROX_WIDE_LANE_KERNEL builds run here. */
inline bool haveWideRegisters() noexcept
{
    return availableKernels() >= Kernels::wide;
}

/** Whether the FERROX_FUSED_LANE_KERNEL builds run here. */
inline bool haveFusedMultiplyAdd() noexcept
{
    return availableKernels() >= Kernels::fused;
}

template <typename V> constexpr int count = 1;
template <> inline constexpr int count<LaneDouble4> = 4;

inline double abs (double x) noexcept
{
    return std::fabs (x);
}

inline LaneDouble4 abs (LaneDouble4 x) noexcept
{
    return reinterpret_cast<LaneDouble4> (reinterpret_cast<LaneMask4> (x) & 0x7fffffffffffffffLL);
}

/** The square root of every lane (exact, as the scalar root). */
inline LaneDouble4 sqrt (LaneDouble4 x) noexcept
{
    // Halves taken and joined in registers: going through memory, the two
    // narrow stores cannot forward to the wide load that follows.
    const __m128d low = _mm_sqrt_pd (__builtin_shufflevector (x, x, 0, 1));
    const __m128d high = _mm_sqrt_pd (__builtin_shufflevector (x, x, 2, 3));
    return __builtin_shufflevector (low, high, 0, 1, 2, 3);
}

/** Lanes::sqrt as one 256-bit root: only for FERROX_WIDE_LANE_KERNEL builds.
    Clang refuses a lane vector argument to an AVX function from the helpers
    that call this, which are built without AVX until inlined: there it is
    Lanes::sqrt (the same roots). */
#if defined(__clang__)
inline LaneDouble4 sqrtWide (LaneDouble4 x) noexcept
{
    return sqrt (x);
}
#else
__attribute__ ((target ("avx"))) inline LaneDouble4 sqrtWide (LaneDouble4 x) noexcept
{
    return _mm256_sqrt_pd (x);
}
#endif

/** a b + c, a b - c and c - a b rounded once: only for
    FERROX_FUSED_LANE_KERNEL builds. Their vectors pass by reference, as for
    sqrtWide, so that the helpers built without these instructions can hold
    the calls. */
__attribute__ ((target ("avx2,fma"))) inline void fusedMultiplyAdd (
    const LaneDouble4& a, const LaneDouble4& b, const LaneDouble4& c, LaneDouble4& out) noexcept
{
    out = _mm256_fmadd_pd (a, b, c);
}

__attribute__ ((target ("avx2,fma"))) inline void fusedMultiplySubtract (
    const LaneDouble4& a, const LaneDouble4& b, const LaneDouble4& c, LaneDouble4& out) noexcept
{
    out = _mm256_fmsub_pd (a, b, c);
}

__attribute__ ((target ("avx2,fma"))) inline void fusedNegatedMultiplyAdd (
    const LaneDouble4& a, const LaneDouble4& b, const LaneDouble4& c, LaneDouble4& out) noexcept
{
    out = _mm256_fnmadd_pd (a, b, c);
}

/** Products with a sum or difference: each rounded once with Fused
    (FERROX_FUSED_LANE_KERNEL builds only), else as the plain expression. */
template <bool Fused> struct Arithmetic
{
    static constexpr bool fused = Fused;

    /** a b + c */
    static LaneDouble4 mulAdd (const LaneDouble4& a, const LaneDouble4& b, const LaneDouble4& c) noexcept
    {
        if constexpr (Fused)
        {
            LaneDouble4 r;
            fusedMultiplyAdd (a, b, c, r);
            return r;
        }
        else
            return a * b + c;
    }

    /** a b - c */
    static LaneDouble4 mulSub (const LaneDouble4& a, const LaneDouble4& b, const LaneDouble4& c) noexcept
    {
        if constexpr (Fused)
        {
            LaneDouble4 r;
            fusedMultiplySubtract (a, b, c, r);
            return r;
        }
        else
            return a * b - c;
    }

    /** c - a b */
    static LaneDouble4 subMul (const LaneDouble4& c, const LaneDouble4& a, const LaneDouble4& b) noexcept
    {
        if constexpr (Fused)
        {
            LaneDouble4 r;
            fusedNegatedMultiplyAdd (a, b, c, r);
            return r;
        }
        else
            return c - a * b;
    }
};

/** e^x in every lane, to within one unit in the last place: x = k ln 2 + r
    with |r| <= ln 2 / 2 (k ln 2 in two parts, the first exact in k, so that r
    is known with its rounding error), e^r = 1 + r + r^2 P (r) from the Taylor
    series to the 13th power (P by Estrin's scheme), the rounding of 1 + r
    carried, times 2^k. A lane beyond +-708 or not a number is the C
    library's exp. Each lane's value depends on that lane alone. Only for
    FERROX_FUSED_LANE_KERNEL builds; by reference, as sqrtWide. */
__attribute__ ((target ("avx2,fma"))) inline void expFused (const LaneDouble4& x, LaneDouble4& out) noexcept
{
    // Lanes beyond the range take e^0 here and the library's value at the end.
    const __m256d magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);
    const __m256d within = _mm256_cmp_pd (magnitude, _mm256_set1_pd (708.0), _CMP_LE_OQ);
    const __m256d xr = _mm256_and_pd (x, within);

    // k = round (x / ln 2) in the low bits of t. ln 2 = hi + lo with hi's
    // last 21 bits zero: k hi is exact, and so is x - k hi (the two are
    // within a factor of two). r = x - k hi - k lo and what its rounding lost.
    const __m256d shift = _mm256_set1_pd (6755399441055744.0); // 1.5 2^52
    const __m256d t = _mm256_fmadd_pd (xr, _mm256_set1_pd (1.4426950408889634), shift);
    const __m256d k = _mm256_sub_pd (t, shift);
    const __m256d lo = _mm256_set1_pd (1.90821492927058770002e-10);
    const __m256d rk = _mm256_fnmadd_pd (k, _mm256_set1_pd (6.93147180369123816490e-01), xr);
    const __m256d r = _mm256_fnmadd_pd (k, lo, rk);
    const __m256d lost = _mm256_fnmadd_pd (k, lo, _mm256_sub_pd (rk, r));

    // P (r) = 1/2! + r/3! + ... + r^11/13!.
    const __m256d r2 = _mm256_mul_pd (r, r);
    const __m256d r4 = _mm256_mul_pd (r2, r2);
    const __m256d r8 = _mm256_mul_pd (r4, r4);
    const __m256d a0 = _mm256_fmadd_pd (r, _mm256_set1_pd (1.0 / 6.0), _mm256_set1_pd (1.0 / 2.0));
    const __m256d a1 = _mm256_fmadd_pd (r, _mm256_set1_pd (1.0 / 120.0), _mm256_set1_pd (1.0 / 24.0));
    const __m256d a2 = _mm256_fmadd_pd (r, _mm256_set1_pd (1.0 / 5040.0), _mm256_set1_pd (1.0 / 720.0));
    const __m256d a3 = _mm256_fmadd_pd (r, _mm256_set1_pd (1.0 / 362880.0), _mm256_set1_pd (1.0 / 40320.0));
    const __m256d a4 = _mm256_fmadd_pd (r, _mm256_set1_pd (1.0 / 39916800.0), _mm256_set1_pd (1.0 / 3628800.0));
    const __m256d a5 = _mm256_fmadd_pd (r, _mm256_set1_pd (1.0 / 6227020800.0), _mm256_set1_pd (1.0 / 479001600.0));
    const __m256d b0 = _mm256_fmadd_pd (r2, a1, a0);
    const __m256d b1 = _mm256_fmadd_pd (r2, a3, a2);
    const __m256d b2 = _mm256_fmadd_pd (r2, a5, a4);
    const __m256d p = _mm256_fmadd_pd (r8, b2, _mm256_fmadd_pd (r4, b1, b0));

    // e^r = s + (e + r^2 P + lost), s = 1 + r rounded and e what it lost.
    const __m256d one = _mm256_set1_pd (1.0);
    const __m256d s = _mm256_add_pd (one, r);
    const __m256d e = _mm256_sub_pd (r, _mm256_sub_pd (s, one));
    const __m256d er = _mm256_add_pd (s, _mm256_add_pd (e, _mm256_fmadd_pd (r2, p, lost)));

    // 2^k from k's bits in t (|k| <= 1022 here).
    const __m256i scale = _mm256_slli_epi64 (_mm256_add_epi64 (_mm256_castpd_si256 (t), _mm256_set1_epi64x (1023)), 52);
    out = _mm256_mul_pd (er, _mm256_castsi256_pd (scale));

    const int inRange = _mm256_movemask_pd (within);
    if (inRange != 15)
        for (int lane = 0; lane < 4; ++lane)
            if ((inRange >> lane & 1) == 0)
                out[lane] = std::exp (x[lane]);
}

/** True when every lane of the mask is set. */
inline bool allSet (const LaneMask4& m) noexcept
{
    typedef long long Mask2 __attribute__ ((vector_size (16)));
    const Mask2 both = __builtin_shufflevector (m, m, 0, 1) & __builtin_shufflevector (m, m, 2, 3);
    return _mm_movemask_pd (reinterpret_cast<__m128d> (both)) == 3;
}

/** max (x, 0) in every lane; a NaN lane gives 0. */
inline LaneDouble4 positivePart (LaneDouble4 x) noexcept
{
    return x > 0.0 ? x : LaneDouble4 {};
}

/** Every lane rounded to single precision and back, as static_cast<float>
    of each lane would round it. */
inline LaneDouble4 roundToSingle (LaneDouble4 x) noexcept
{
    typedef float Float4 __attribute__ ((vector_size (16)));
    return __builtin_convertvector(__builtin_convertvector(x, Float4), LaneDouble4);
}

/** True when |x| <= limit in every lane; a NaN lane fails. */
inline bool allWithin (double x, double limit) noexcept
{
    return std::fabs (x) <= limit;
}

inline bool allWithin (LaneDouble4 x, double limit) noexcept
{
    const LaneMask4 within = abs (x) <= limit;
    return (within[0] & within[1] & within[2] & within[3]) != 0;
}

template <typename V> inline V broadcast (double x) noexcept
{
    return V {} + x;
}

inline double get (double x, int) noexcept
{
    return x;
}

inline double get (const LaneDouble4& x, int index) noexcept
{
    return x[index];
}

inline void set (double& x, int, double value) noexcept
{
    x = value;
}

inline void set (LaneDouble4& x, int index, double value) noexcept
{
    x[index] = value;
}

/** Loads count<V> doubles from an array (32-byte aligned for four lanes). */
template <typename V> inline V load (const double* source) noexcept
{
    V v;
    std::memcpy (&v, source, sizeof (V));
    return v;
}

template <typename V> inline void store (double* destination, const V& v) noexcept
{
    std::memcpy (destination, &v, sizeof (V));
}
} // namespace Lanes

} // namespace Ferrox
