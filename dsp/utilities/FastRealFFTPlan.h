#pragma once

// Plain records shared by FastRealFFT and its vector kernels (no templates,
// no standard headers: the kernels are compiled once per instruction set).

namespace Ferrox
{

/** Tables and work buffers of one transform size, owned by FastRealFFT. */
struct FastRealFFTPlan
{
    int size = 0;                         // n real samples
    int complexCount = 0;                 // c = n / 2 complex points
    int width = 0;                        // lanes of the vector kernel
    int laneLength = 0;                   // c / width points per lane
    int laneBits = 0;                     // log2 (laneLength)
    const int* reversal = nullptr;        // bit reversal of 0 ... laneLength - 1
    const float* stageTwiddles = nullptr; // per radix-4 span s, widest first: w^j, w^2j, w^3j for j < s
    int stageTwiddleCount = 0;
    const float* laneTwiddlesRe = nullptr; // exp (-2 pi i v k / c) at k x width + v
    const float* laneTwiddlesIm = nullptr;
    const float* splitTwiddlesRe = nullptr; // exp (-2 pi i k / n), k < c / 2
    const float* splitTwiddlesIm = nullptr;
    float* workRe = nullptr; // c floats each
    float* workIm = nullptr;
    float* spareRe = nullptr;
    float* spareIm = nullptr;
};

/** One sum of spectrum products over the bins [firstBin, firstBin + bins):
    acc (+)= sum over i < count of a[i] x b[(firstSlot + i) mod slotCount].
    A spectrum holds its real parts from its start and its imaginary parts
    imaginaryOffset floats further; acc, a and b point at spectrum starts.
    Vector code runs on whole groups of 16 bins from a multiple of 16. */
struct FastRealFFTProducts
{
    float* acc = nullptr;
    bool accumulate = false; // false: acc is overwritten
    const float* a = nullptr;
    int aStride = 0; // floats from one a spectrum to the next
    const float* b = nullptr;
    int bStride = 0;
    int firstSlot = 0;
    int slotCount = 1;
    int count = 0;
    int imaginaryOffset = 0;
    int firstBin = 0;
    int bins = 0;
};

/** The products of the bins [first, end) one bin at a time; bin 0 holds DC
    in its real and Nyquist in its imaginary part, each multiplied as a real.
    Internal linkage, so each instruction set's unit keeps its own copy. */
static inline void accumulateBinProducts (const FastRealFFTProducts& p, int first, int end) noexcept
{
    const int im = p.imaginaryOffset;
    for (int k = first; k < end; ++k)
    {
        float r = p.accumulate ? p.acc[k] : 0.0f;
        float m = p.accumulate ? p.acc[im + k] : 0.0f;
        int slot = p.firstSlot;
        for (int i = 0; i < p.count; ++i)
        {
            const float* a = p.a + i * p.aStride + k;
            const float* x = p.b + slot * p.bStride + k;
            if (k == 0)
            {
                r += a[0] * x[0];
                m += a[im] * x[im];
            }
            else
            {
                r += a[0] * x[0] - a[im] * x[im];
                m += a[0] * x[im] + a[im] * x[0];
            }
            if (++slot == p.slotCount)
                slot = 0;
        }
        p.acc[k] = r;
        p.acc[im + k] = m;
    }
}

} // namespace Ferrox
