// The AVX2/FMA kernels of FastRealFFT. This file alone is compiled with
// -mavx2 -mfma; FastRealFFT calls it only after checking the processor.
#include <immintrin.h>

// Must come before the include: the header opens its namespace under this name, which keeps these
// kernels apart from those of the other set.
#define FERROX_FFT_KERNEL_NAMESPACE Ferrox::FastRealFFTAvx2
#include "dsp/utilities/FastRealFFTKernels.h"

namespace Ferrox::FastRealFFTAvx2
{
namespace
{
struct Lanes
{
    using V = __m256;
    static constexpr int width = 8;

    // Unaligned access is needed: the split step, for one, starts its loads at bin 1.
    static inline V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static inline void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
    static inline V broadcast (float x) noexcept { return _mm256_set1_ps (x); }
    static inline float first (V v) noexcept { return _mm256_cvtss_f32 (v); }
    static inline V zero() noexcept { return _mm256_setzero_ps(); }
    // Fused, so rounded once; the last bits can differ from the scalar path.
    static inline V mulAdd (V a, V b, V c) noexcept { return _mm256_fmadd_ps (a, b, c); }
    static inline V mulSub (V a, V b, V c) noexcept { return _mm256_fmsub_ps (a, b, c); }
    static inline V negMulAdd (V a, V b, V c) noexcept { return _mm256_fnmadd_ps (a, b, c); }
    static inline V reverse (V v) noexcept
    {
        // _mm256_set_epi32 lists the highest element first, so element 0 takes index 7 and 0 1 ...
        // 7 becomes 7 ... 1 0.
        return _mm256_permutevar8x32_ps (v, _mm256_set_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    }
    static inline void transpose (V* r) noexcept
    {
        // Three rounds: pairs, fours, then 128-bit halves. All rows are read before the first is
        // written, so it works in place; t0 starts r0[0] r1[0] r0[1] r1[1].
        const V t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
        const V t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
        const V t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
        const V t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
        // u0 holds column 0 of rows 0 to 3 in its low half and column 4 in its high half.
        const V u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        const V u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const V u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        const V u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
        const V u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
        const V u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
        const V u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
        const V u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
        // 0x20 joins the two low halves, 0x31 the two high ones, so u0 and u4 give columns 0 and
        // 4.
        r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
    }
    static inline void deinterleave (V a, V b, V& even, V& odd) noexcept
    {
        // Per 128-bit half: a0 a2 b0 b2 | a4 a6 b4 b6, then the quarters reordered.
        even = _mm256_castpd_ps (_mm256_permute4x64_pd (
            _mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))), _MM_SHUFFLE (3, 1, 2, 0)));
        odd = _mm256_castpd_ps (_mm256_permute4x64_pd (
            _mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1))), _MM_SHUFFLE (3, 1, 2, 0)));
    }
    static inline void interleave (V even, V odd, V& lo, V& hi) noexcept
    {
        // The unpacks work within 128-bit halves, so the quarters are first put in the order 0 2 1
        // 3; lo then comes out as e0 o0 e1 o1 e2 o2 e3 o3.
        const V e = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (even), _MM_SHUFFLE (3, 1, 2, 0)));
        const V o = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (odd), _MM_SHUFFLE (3, 1, 2, 0)));
        lo = _mm256_unpacklo_ps (e, o);
        hi = _mm256_unpackhi_ps (e, o);
    }
};
using K = Kernels<Lanes>;
} // namespace

int width() noexcept
{
    return Lanes::width;
}

void forward (const FastRealFFTPlan& plan, const float* input, bool upperHalfZero, float* re, float* im) noexcept
{
    // The plan must be laid out for width 8 and carry work buffers, which build adds to its copy
    // of the shared plan.
    K::forward (plan, input, upperHalfZero, re, im);
}

void inverse (const FastRealFFTPlan& plan, const float* re, const float* im, float* output) noexcept
{
    K::inverse (plan, re, im, output);
}

void multiplyAccumulate (const FastRealFFTProducts& products) noexcept
{
    // Groups of 16 bins go through the vectors if firstBin is a multiple of 16: bins 0 to 39 make
    // two groups and leave 8 to the scalar routine.
    K::multiplyAccumulate (products);
}
} // namespace Ferrox::FastRealFFTAvx2
