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
    registers with fused multiply-add (Lanes::haveFusedMultiplyAdd()); its
    body takes its products and sums through Lanes::Arithmetic<true>, the
    other builds through Arithmetic<false>, the plain products and sums. */
#define FERROX_LANE_KERNEL __attribute__ ((flatten))
#define FERROX_WIDE_LANE_KERNEL __attribute__ ((flatten, target ("avx")))
#define FERROX_FUSED_LANE_KERNEL __attribute__ ((flatten, target ("avx,fma")))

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

/** The widest kernels the processor runs (asked once), or narrower ones when
    a test has limited them. */
Kernels availableKernels() noexcept;
/** Test support: runs no kernel wider than the given one from now on. */
void limitKernels (Kernels widest) noexcept;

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
__attribute__ ((target ("avx,fma"))) inline void fusedMultiplyAdd (
    const LaneDouble4& a, const LaneDouble4& b, const LaneDouble4& c, LaneDouble4& out) noexcept
{
    out = _mm256_fmadd_pd (a, b, c);
}

__attribute__ ((target ("avx,fma"))) inline void fusedMultiplySubtract (
    const LaneDouble4& a, const LaneDouble4& b, const LaneDouble4& c, LaneDouble4& out) noexcept
{
    out = _mm256_fmsub_pd (a, b, c);
}

__attribute__ ((target ("avx,fma"))) inline void fusedNegatedMultiplyAdd (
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
