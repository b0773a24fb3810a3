// The SSE2 kernels of FastRealFFT (every x86-64 processor has them).
#include <emmintrin.h>

// Has to be defined before the include below: the shared kernel header takes its namespace from
// it, which lets Kernels<Lanes> be named without qualification further down.
#define FERROX_FFT_KERNEL_NAMESPACE Ferrox::FastRealFFTSse2
#include "dsp/utilities/FastRealFFTKernels.h"

namespace Ferrox::FastRealFFTSse2
{
namespace
{
// The four-float vector operations that the kernel templates are built on, so the algorithm itself
// contains no SSE2 intrinsics.
struct Lanes
{
    using V = __m128;
    static constexpr int width = 4;

    // Unaligned access, so callers may pass float pointers of any alignment.
    static inline V load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static inline void store (float* p, V v) noexcept { _mm_storeu_ps (p, v); }
    static inline V broadcast (float x) noexcept { return _mm_set1_ps (x); }
    static inline float first (V v) noexcept { return _mm_cvtss_f32 (v); }
    static inline V zero() noexcept { return _mm_setzero_ps(); }
    // SSE2 has no fused multiply-add: the product is rounded before the sum, so the last bits can
    // differ from a fused version.
    static inline V mulAdd (V a, V b, V c) noexcept { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static inline V mulSub (V a, V b, V c) noexcept { return _mm_sub_ps (_mm_mul_ps (a, b), c); }
    static inline V negMulAdd (V a, V b, V c) noexcept { return _mm_sub_ps (c, _mm_mul_ps (a, b)); }
    static inline V reverse (V v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }
    static inline void transpose (V* r) noexcept { _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]); }
    static inline void deinterleave (V a, V b, V& even, V& odd) noexcept
    {
        // With a = {0, 1, 2, 3} and b = {4, 5, 6, 7}, even becomes {0, 2, 4, 6} and odd {1, 3, 5,
        // 7}.
        even = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        odd = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
    static inline void interleave (V even, V odd, V& lo, V& hi) noexcept
    {
        // Undoes deinterleave: {0, 2, 4, 6} and {1, 3, 5, 7} give back {0, 1, 2, 3} and {4, 5, 6,
        // 7}.
        lo = _mm_unpacklo_ps (even, odd);
        hi = _mm_unpackhi_ps (even, odd);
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
    K::forward (plan, input, upperHalfZero, re, im);
}

void inverse (const FastRealFFTPlan& plan, const float* re, const float* im, float* output) noexcept
{
    K::inverse (plan, re, im, output);
}

void multiplyAccumulate (const FastRealFFTProducts& products) noexcept
{
    K::multiplyAccumulate (products);
}
} // namespace Ferrox::FastRealFFTSse2
