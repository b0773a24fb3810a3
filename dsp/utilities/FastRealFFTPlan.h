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

} // namespace Ferrox
