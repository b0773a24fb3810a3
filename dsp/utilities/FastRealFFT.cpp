/*
 * Turns n real samples into the packed spectrum and back by way of a complex transform of n/2
 * points, on the AVX2, SSE2 or scalar path. setSize settles the instruction set; build then
 * fetches the read-only tables shared by size and set, and gives the object its own work buffers.
 * The plan's pointers lead into both, so tables and work must live as long as the plan is used.
 * Setup locks and allocates, while the transforms overwrite the object's buffers, so one object
 * must not run two transforms at once.
 */
#include "dsp/utilities/FastRealFFT.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace Ferrox
{

// The kernels of each instruction set (FastRealFFTSse2.cpp, FastRealFFTAvx2.cpp).
namespace FastRealFFTSse2
{
int width() noexcept;
void forward (const FastRealFFTPlan&, const float*, bool, float*, float*) noexcept;
void inverse (const FastRealFFTPlan&, const float*, const float*, float*) noexcept;
void multiplyAccumulate (const FastRealFFTProducts&) noexcept;
} // namespace FastRealFFTSse2

namespace FastRealFFTAvx2
{
int width() noexcept;
void forward (const FastRealFFTPlan&, const float*, bool, float*, float*) noexcept;
void inverse (const FastRealFFTPlan&, const float*, const float*, float*) noexcept;
void multiplyAccumulate (const FastRealFFTProducts&) noexcept;
} // namespace FastRealFFTAvx2

namespace
{
using InstructionSet = FastRealFFT::InstructionSet;

std::atomic<InstructionSet> highestAllowed { InstructionSet::avx2 };

bool processorHasAvx2() noexcept
{
    // The detection is set up here too, in case the first transform is made by a static constructor.
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return has;
}

// Lowers the wish to what can run, first by processor, then by the cap. The casts rely on the
// enumerators rising from portable to avx2: with a cap of sse2, avx2 becomes sse2 and portable
// stays.
InstructionSet available (InstructionSet wanted) noexcept
{
    if (wanted == InstructionSet::avx2 && !processorHasAvx2())
        wanted = InstructionSet::sse2;
    const auto limit = highestAllowed.load (std::memory_order_relaxed);
    return (int) wanted > (int) limit ? limit : wanted;
}

int log2Of (int n) noexcept
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

// Mirrors the lowest bits of i: with 4 bits, 3 (0011) becomes 12 (1100). With 0 bits the result is
// 0.
int reverseBits (int i, int bits) noexcept
{
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

/** exp (-2 pi i k / n) in double precision, rounded once. */
void twiddle (long k, long n, float& re, float& im) noexcept
{
    const double angle = 2.0 * std::numbers::pi * (double) (k % n) / (double) n;
    re = (float) std::cos (angle);
    im = (float) -std::sin (angle);
}

void portableProducts (const FastRealFFTProducts& p) noexcept
{
    accumulateBinProducts (p, p.firstBin, p.firstBin + p.bins);
}
} // namespace

FastRealFFT::InstructionSet FastRealFFT::bestInstructionSet() noexcept
{
    return available (InstructionSet::avx2);
}

void FastRealFFT::limitInstructionSet (InstructionSet highest) noexcept
{
    highestAllowed.store (highest, std::memory_order_relaxed);
}

FastRealFFT::FastRealFFT (int n, InstructionSet wanted)
{
    setSize (n, wanted);
}

// Takes over the size and set, not the buffers: a memberwise copy of plan would point into the
// other object's work vector.
FastRealFFT::FastRealFFT (const FastRealFFT& other)
{
    setSize (other.plan.size, other.wantedSet);
}

FastRealFFT& FastRealFFT::operator= (const FastRealFFT& other)
{
    if (this != &other)
    {
        setSize (other.plan.size, other.wantedSet);
    }
    return *this;
}

void FastRealFFT::setSize (int n, InstructionSet wanted)
{
    wanted = available (wanted);
    if (n == plan.size && wanted == wantedSet)
        return;
    wantedSet = wanted;
    plan = FastRealFFTPlan();
    // n & (n - 1) clears the lowest set bit: 128 & 127 is 0, but 96 & 95 is 64, so 96 becomes size
    // 0.
    plan.size = n >= 2 && (n & (n - 1)) == 0 ? n : 0;
    build();
}

void FastRealFFT::build()
{
    tables = {};
    work = {};
    productSet = wantedSet;
    transformSet = InstructionSet::portable;
    const int n = plan.size;
    if (n < 2)
        return;

    tables = sharedTables (n, wantedSet);
    plan = tables->plan;
    transformSet = tables->transformSet;

    // A cache line between the arrays, so that equal indices do not share cache sets.
    const int c = plan.complexCount;
    const int stride = c + 16;
    work.assign (4 * (std::size_t) stride, 0.0f);
    plan.workRe = work.data();
    plan.workIm = plan.workRe + stride;
    plan.spareRe = plan.workIm + stride;
    plan.spareIm = plan.spareRe + stride;
}

std::shared_ptr<const FastRealFFT::Tables> FastRealFFT::sharedTables (int n, InstructionSet wanted)
{
    // The tables in use, by size and set; an entry whose last user has gone
    // is made again.
    static std::mutex lock;
    // Weak entries let tables go with their last user. The lock is held through the build, so two
    // threads never make the same key at once.
    static std::map<std::pair<int, InstructionSet>, std::weak_ptr<const Tables>> made;
    const std::lock_guard<std::mutex> held (lock);
    auto& entry = made[{ n, wanted }];
    if (auto existing = entry.lock())
        return existing;
    auto fresh = std::make_shared<Tables>();
    buildTables (*fresh, n, wanted);
    entry = fresh;
    return fresh;
}

void FastRealFFT::buildTables (Tables& t, int n, InstructionSet wantedSet)
{
    auto& plan = t.plan;
    auto& reversal = t.reversal;
    auto& stageTwiddles = t.stageTwiddles;
    auto& laneTwiddles = t.laneTwiddles;
    auto& splitTwiddles = t.splitTwiddles;
    auto& transformSet = t.transformSet;
    plan.size = n;

    const int c = n / 2;
    plan.complexCount = c;
    // The kernels step through laneLength in whole vectors, so c / width must be at least width:
    // 64 / 8 = 8 for AVX2, 16 / 4 = 4 for SSE2. With avx2 wanted, c = 32 falls to SSE2.
    if (wantedSet == InstructionSet::avx2 && c >= 64)
        transformSet = InstructionSet::avx2;
    else if (wantedSet != InstructionSet::portable && c >= 16)
        transformSet = InstructionSet::sse2;

    // Real split step: exp (-2 pi i k / n), k < c / 2.
    const int half = c / 2;
    splitTwiddles.assign (2 * (std::size_t) (half > 0 ? half : 1), 0.0f);
    for (int k = 0; k < half; ++k)
        twiddle (k, n, splitTwiddles[(std::size_t) k], splitTwiddles[(std::size_t) (half + k)]);
    plan.splitTwiddlesRe = splitTwiddles.data();
    plan.splitTwiddlesIm = splitTwiddles.data() + half;

    if (transformSet == InstructionSet::portable)
    {
        // A radix-2 transform of the c points in natural order.
        plan.width = 1;
        plan.laneLength = c;
        plan.laneBits = log2Of (c);
        reversal.resize ((std::size_t) c);
        for (int i = 0; i < c; ++i)
            reversal[(std::size_t) i] = reverseBits (i, plan.laneBits);
        stageTwiddles.assign (2 * (std::size_t) (half > 0 ? half : 1), 0.0f);
        for (int k = 0; k < half; ++k)
            twiddle (k, c, stageTwiddles[2 * (std::size_t) k], stageTwiddles[2 * (std::size_t) k + 1]);
        plan.reversal = reversal.data();
        plan.stageTwiddles = stageTwiddles.data();
        return;
    }

    const int width = transformSet == InstructionSet::avx2 ? FastRealFFTAvx2::width() : FastRealFFTSse2::width();
    const int lanes = c / width;
    plan.width = width;
    plan.laneLength = lanes;
    plan.laneBits = log2Of (lanes);

    reversal.resize ((std::size_t) lanes);
    for (int i = 0; i < lanes; ++i)
        reversal[(std::size_t) i] = reverseBits (i, plan.laneBits);
    plan.reversal = reversal.data();

    // Radix-4 spans, widest first: w = exp (-2 pi i / 4s), w^j, w^2j, w^3j.
    for (int s = lanes / 4; s >= 1; s /= 4)
    {
        // Six floats per j; the kernels skip the ones at j = 0 but count them in their offsets. A
        // laneLength of 32 has spans 8 and 2, so 60 floats, and pairStage handles the bit left
        // over.
        for (int j = 0; j < s; ++j)
        {
            for (int q = 1; q <= 3; ++q)
            {
                float re, im;
                twiddle ((long) j * q, 4L * s, re, im);
                stageTwiddles.push_back (re);
                stageTwiddles.push_back (im);
            }
        }
    }
    // Taken after the last push_back, since growth moves the storage. laneInverse uses the count
    // to walk back from the end.
    plan.stageTwiddles = stageTwiddles.data();
    plan.stageTwiddleCount = (int) stageTwiddles.size();

    // Across the lanes: exp (-2 pi i v k / c).
    laneTwiddles.assign (2 * (std::size_t) c, 0.0f);
    // Row k fills one vector: with width 8 and c = 64, k = 3 and v = 2 land at index 26 with exp
    // (-2 pi i 6 / 64).
    for (int k = 0; k < lanes; ++k)
        for (int v = 0; v < width; ++v)
            twiddle ((long) v * k, c, laneTwiddles[(std::size_t) (k * width + v)],
                laneTwiddles[(std::size_t) (c + k * width + v)]);
    plan.laneTwiddlesRe = laneTwiddles.data();
    plan.laneTwiddlesIm = laneTwiddles.data() + c;
}

//==============================================================================
void FastRealFFT::portableComplex (float* re, float* im, bool inverse) noexcept
{
    // Works in place and unscaled: bit reversal first, then radix-2 butterflies of doubling
    // length, which leaves the result in natural order. Forward followed by inverse gives c times
    // the input.
    const int c = plan.complexCount;
    for (int i = 0; i < c; ++i)
    {
        const int r = plan.reversal[i];
        if (i < r)
        {
            const float tr = re[i], ti = im[i];
            re[i] = re[r];
            im[i] = im[r];
            re[r] = tr;
            im[r] = ti;
        }
    }
    const float sign = inverse ? -1.0f : 1.0f;
    for (int length = 2; length <= c; length *= 2)
    {
        const int half = length / 2;
        // Spacing in the one table that serves each stage: for c = 8 and length = 4 it is 2, so j
        // = 1 reads entry 2, exp (-2 pi i 2 / 8) = -i.
        const int step = c / length;
        for (int group = 0; group < c; group += length)
        {
            for (int j = 0; j < half; ++j)
            {
                const float wr = plan.stageTwiddles[2 * j * step];
                const float wi = sign * plan.stageTwiddles[2 * j * step + 1];
                const int a = group + j, b = a + half;
                const float tr = wr * re[b] - wi * im[b];
                const float ti = wr * im[b] + wi * re[b];
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

void FastRealFFT::portableForward (const float* input, bool upperHalfZero, float* re, float* im) noexcept
{
    // Even samples become real parts and odd ones imaginary parts. The input is read in full
    // before re and im are written.
    const int c = plan.complexCount;
    float* zr = plan.spareRe;
    float* zi = plan.spareIm;
    // Samples from c on are zero when the upper half is left out.
    const int given = upperHalfZero ? c : 2 * c;
    for (int m = 0; m < c; ++m)
    {
        // Each part has its own test because of n = 2 with a zero upper half: given is 1, so
        // input[0] is read and input[1] is not.
        zr[m] = 2 * m < given ? input[2 * m] : 0.0f;
        zi[m] = 2 * m + 1 < given ? input[2 * m + 1] : 0.0f;
    }
    portableComplex (zr, zi, false);

    const int half = c / 2;
    for (int k = 1; k < half; ++k)
    {
        // Z[k] and Z[j] separate into the spectra of the even samples, E = (Z[k] + conj Z[j]) / 2,
        // and of the odd ones, O = (Z[k] - conj Z[j]) / 2i. Then X[k] = E + w O and, by symmetry,
        // X[j] = conj (E - w O).
        const int j = c - k;
        const float er = 0.5f * (zr[k] + zr[j]), ei = 0.5f * (zi[k] - zi[j]);
        const float orr = 0.5f * (zi[k] + zi[j]), oi = 0.5f * (zr[j] - zr[k]);
        const float wr = plan.splitTwiddlesRe[k], wi = plan.splitTwiddlesIm[k];
        const float pr = wr * orr - wi * oi, pi = wr * oi + wi * orr;
        re[k] = er + pr;
        im[k] = ei + pi;
        re[j] = er - pr;
        im[j] = pi - ei;
    }
    const float r0 = zr[0], i0 = zi[0];
    if (c >= 2)
    {
        // Bin c / 2 is its own partner and its twiddle is -i, which leaves X = conj Z. With c = 1
        // this index would be bin 0, hence the test.
        re[half] = zr[half];
        im[half] = -zi[half];
    }
    // Bin 0 is the even sum plus the odd sum, bin n/2 their difference: samples 3, 1 give re[0] =
    // 4 and im[0] = 2.
    re[0] = r0 + i0;
    im[0] = r0 - i0;
}

void FastRealFFT::portableInverse (const float* re, const float* im, float* output) noexcept
{
    const int c = plan.complexCount;
    float* zr = plan.spareRe;
    float* zi = plan.spareIm;
    const int half = c / 2;
    for (int k = 1; k < half; ++k)
    {
        // Undoes the forward split with conj w and without the halves, which gives 2 Z; the
        // c-point inverse adds a factor c, and together they make the n of the unscaled result.
        const int j = c - k;
        const float er = re[k] + re[j], ei = im[k] - im[j];
        const float dr = re[k] - re[j], di = im[k] + im[j];
        const float wr = plan.splitTwiddlesRe[k], wi = plan.splitTwiddlesIm[k];
        const float orr = dr * wr + di * wi, oi = di * wr - dr * wi;
        zr[k] = er - oi;
        zi[k] = ei + orr;
        zr[j] = er + oi;
        zi[j] = orr - ei;
    }
    if (c >= 2)
    {
        zr[half] = 2.0f * re[half];
        zi[half] = -2.0f * im[half];
    }
    const float x0 = re[0], xc = im[0];
    zr[0] = x0 + xc;
    zi[0] = x0 - xc;

    portableComplex (zr, zi, true);
    for (int m = 0; m < c; ++m)
    {
        output[2 * m] = zr[m];
        output[2 * m + 1] = zi[m];
    }
}

//==============================================================================
void FastRealFFT::forward (const float* input, float* re, float* im) noexcept
{
    // A vector set here implies a plan laid out for that kernel's width, since buildTables chose
    // both. Size 0 leaves transformSet portable, so the default case alone tests the size, and
    // then writes nothing.
    switch (transformSet)
    {
    case InstructionSet::avx2:
        FastRealFFTAvx2::forward (plan, input, false, re, im);
        break;
    case InstructionSet::sse2:
        FastRealFFTSse2::forward (plan, input, false, re, im);
        break;
    default:
        if (plan.size > 0)
            portableForward (input, false, re, im);
        break;
    }
}

void FastRealFFT::forwardUpperHalfZero (const float* input, float* re, float* im) noexcept
{
    switch (transformSet)
    {
    case InstructionSet::avx2:
        FastRealFFTAvx2::forward (plan, input, true, re, im);
        break;
    case InstructionSet::sse2:
        FastRealFFTSse2::forward (plan, input, true, re, im);
        break;
    default:
        if (plan.size > 0)
            portableForward (input, true, re, im);
        break;
    }
}

void FastRealFFT::inverse (const float* re, const float* im, float* output) noexcept
{
    switch (transformSet)
    {
    case InstructionSet::avx2:
        FastRealFFTAvx2::inverse (plan, re, im, output);
        break;
    case InstructionSet::sse2:
        FastRealFFTSse2::inverse (plan, re, im, output);
        break;
    default:
        if (plan.size > 0)
            portableInverse (re, im, output);
        break;
    }
}

void FastRealFFT::multiplyAccumulate (const FastRealFFTProducts& products) const noexcept
{
    // Switches on productSet, not transformSet: products need no plan and so no minimum size. With
    // n = 16 they can use AVX2 while the transforms run portably.
    switch (productSet)
    {
    case InstructionSet::avx2:
        FastRealFFTAvx2::multiplyAccumulate (products);
        break;
    case InstructionSet::sse2:
        FastRealFFTSse2::multiplyAccumulate (products);
        break;
    default:
        portableProducts (products);
        break;
    }
}

} // namespace Ferrox
