/*
 * Computes real transforms of n samples by treating them as n/2 complex points, even samples as
 * real parts and odd samples as imaginary parts. The forward path bit-reverses the points, runs a
 * radix-2 or twiddle-free radix-4 stage, then the later radix-4 stages, and finally separates the
 * two interleaved signals in a split step; the inverse runs the split first. The same range
 * functions serve the whole-call transforms, which go through the member buffer, and the piecewise
 * ones, which work in the caller's array. setSize must have set a length of at least 2 before a
 * transform runs, since it provides the tables and the buffer.
 */
#include "dsp/utilities/OouraFFTProcessor.h"

#include "dsp/toolkit/solvers/LaneVector.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>
#include <map>
#include <mutex>
#include <numbers>

namespace Ferrox
{

namespace
{
// Gives the exponent of the smallest power of two not below n: 8 gives 3, and 1 gives 0 because
// the loop body never runs. For a power of two this is the exact logarithm.
int log2Of (std::uint64_t n) noexcept
{
    int bits = 0;
    while ((std::uint64_t (1) << bits) < n)
        ++bits;
    return bits;
}

/** Span of the sub-transforms the first radix-4 stage combines: 1 when the
    length is a power of four, else 2 (after one radix-2 stage). */
std::size_t firstRadix4Span (int bits) noexcept
{
    // With 16 points (4 bits) the spans grow 1, 4, 16 by radix-4 stages alone. With 32 points (5
    // bits) one radix-2 stage makes spans of 2, which then grow to 8 and 32.
    return (bits & 1) != 0 ? 2 : 1;
}

// The radix-4 stages from a span of 2 on, two butterfly columns per 256-bit
// register: each lane's operations are those of the 128-bit stages.
#define FERROX_WIDE __attribute__ ((target ("avx"), always_inline)) inline

/** z w (the conjugate of w for the inverse) for the two twiddles at w and w + 6. */
template <bool inverse> FERROX_WIDE __m256d multiplyWide (__m256d z, const double* w) noexcept
{
    const __m256d conjugate = inverse ? _mm256_set1_pd (-0.0) : _mm256_setzero_pd();
    // Each butterfly column stores three complex factors, six doubles, so the same power for the
    // next column lies at w + 6. The low half of the register serves the first column, the high
    // half the second.
    const __m256d both = _mm256_set_m128d (_mm_loadu_pd (w + 6), _mm_loadu_pd (w));
    const __m256d wr = _mm256_movedup_pd (both);
    const __m256d wi = _mm256_xor_pd (_mm256_permute_pd (both, 15), conjugate);
    // (zr wr - zi wi, zi wr + zr wi)
    const __m256d swapped = _mm256_permute_pd (z, 5);
    return _mm256_add_pd (
        _mm256_mul_pd (z, wr), _mm256_xor_pd (_mm256_mul_pd (swapped, wi), _mm256_set_pd (0.0, -0.0, 0.0, -0.0)));
}

// Each step handles two columns, so first and last must be even and span at least 2; with an odd
// bound the last step would also change a column outside the range. The tables keep to this by
// cutting pieces at even items and listing only spans of 2 or more.
template <bool inverse>
__attribute__ ((target ("avx"))) void radix4ColumnsWide (
    double* a, std::size_t span, const double* tw, std::size_t first, std::size_t last) noexcept
{
    // z times +i (forward) or -i (inverse): swap the parts, negate one.
    const __m256d signForI = inverse ? _mm256_set_pd (-0.0, 0.0, -0.0, 0.0) : _mm256_set_pd (0.0, -0.0, 0.0, -0.0);
    for (std::size_t b = first; b < last;)
    {
        // Butterflies are numbered straight through all groups, so a range may start and stop
        // inside a group. With span 4, first 6 and last 12, the loop begins in group 1 at column
        // 2, does columns 2 and 3, then moves to b = 8, which is group 2 from column 0.
        const std::size_t group = b / span, column = b % span;
        const std::size_t end = std::min (span, column + (last - b));
        double* p0 = a + 8 * span * group;
        double* p1 = p0 + 2 * span;
        double* p2 = p1 + 2 * span;
        double* p3 = p2 + 2 * span;
        const double* w = tw + 6 * column;
        for (std::size_t k = 2 * column; k < 2 * end; k += 4, w += 12)
        {
            const __m256d t0 = _mm256_loadu_pd (p0 + k);
            // The factor offsets run 2, 0, 4 because bit reversal leaves the sub-transform of
            // residue 2 in the second block and that of residue 1 in the third. The second block
            // therefore takes the squared twiddle.
            const __m256d t1 = multiplyWide<inverse> (_mm256_loadu_pd (p1 + k), w + 2);
            const __m256d t2 = multiplyWide<inverse> (_mm256_loadu_pd (p2 + k), w);
            const __m256d t3 = multiplyWide<inverse> (_mm256_loadu_pd (p3 + k), w + 4);

            const __m256d sum = _mm256_add_pd (t0, t1), dif = _mm256_sub_pd (t0, t1);
            const __m256d d = _mm256_sub_pd (t2, t3);
            const __m256d oddSum = _mm256_add_pd (t2, t3);
            const __m256d rot = _mm256_xor_pd (_mm256_permute_pd (d, 5), signForI);
            _mm256_storeu_pd (p0 + k, _mm256_add_pd (sum, oddSum));
            _mm256_storeu_pd (p1 + k, _mm256_add_pd (dif, rot));
            _mm256_storeu_pd (p2 + k, _mm256_sub_pd (sum, oddSum));
            _mm256_storeu_pd (p3 + k, _mm256_sub_pd (dif, rot));
        }
        b += end - column;
    }
}
#undef FERROX_WIDE

/** z times +i (forward) or -i (inverse): swap the parts, negate one. */
template <bool inverse> inline __m128d timesI (__m128d z) noexcept
{
    const __m128d signForI = inverse ? _mm_set_pd (-0.0, 0.0) : _mm_set_pd (0.0, -0.0);
    return _mm_xor_pd (_mm_shuffle_pd (z, z, 1), signForI);
}

/** z w, the conjugate of w for the inverse; twiddles are stored as (cos, sin). */
template <bool inverse> inline __m128d multiply (__m128d z, const double* w) noexcept
{
    // Flipping the sign bit of the sine conjugates the twiddle, which lets one table serve both
    // directions.
    const __m128d conjugate = inverse ? _mm_set1_pd (-0.0) : _mm_setzero_pd();
    const __m128d wr = _mm_set1_pd (w[0]);
    const __m128d wi = _mm_xor_pd (_mm_set1_pd (w[1]), conjugate);
    // (zr wr - zi wi, zi wr + zr wi)
    const __m128d swapped = _mm_shuffle_pd (z, z, 1);
    return _mm_add_pd (_mm_mul_pd (z, wr), _mm_xor_pd (_mm_mul_pd (swapped, wi), _mm_set_pd (0.0, -0.0)));
}

/** Butterflies [first, last) of a radix-4 stage combining spans of span
    points, one complex value per SSE2 register. */
template <bool inverse>
void radix4ColumnsNarrow (double* a, std::size_t span, const double* tw, std::size_t first, std::size_t last) noexcept
{
    for (std::size_t b = first; b < last;)
    {
        const std::size_t group = b / span, column = b % span;
        const std::size_t end = std::min (span, column + (last - b));
        double* p0 = a + 8 * span * group;
        double* p1 = p0 + 2 * span; // holds the sub-transform of residue 2
        double* p2 = p1 + 2 * span; // residue 1
        double* p3 = p2 + 2 * span; // residue 3
        const double* w = tw + 6 * column;
        // One column is done per step, so unlike the wide version this loop accepts odd bounds and
        // a span of 1.
        for (std::size_t k = 2 * column; k < 2 * end; k += 2, w += 6)
        {
            const __m128d t0 = _mm_loadu_pd (p0 + k);
            const __m128d t1 = multiply<inverse> (_mm_loadu_pd (p1 + k), w + 2);
            const __m128d t2 = multiply<inverse> (_mm_loadu_pd (p2 + k), w);
            const __m128d t3 = multiply<inverse> (_mm_loadu_pd (p3 + k), w + 4);

            // This is a four-point transform on inputs in the order 0, 2, 1, 3. For samples 1, 2,
            // 3, 4 with unit twiddles, t0 to t3 are 1, 3, 2, 4, so sum is 4, dif is -2, oddSum is
            // 6 and the forward rot is -2i, giving 10, -2 - 2i, -2 and -2 + 2i.
            const __m128d sum = _mm_add_pd (t0, t1), dif = _mm_sub_pd (t0, t1);
            const __m128d oddSum = _mm_add_pd (t2, t3), rot = timesI<inverse> (_mm_sub_pd (t2, t3));
            _mm_storeu_pd (p0 + k, _mm_add_pd (sum, oddSum));
            _mm_storeu_pd (p1 + k, _mm_add_pd (dif, rot));
            _mm_storeu_pd (p2 + k, _mm_sub_pd (sum, oddSum));
            _mm_storeu_pd (p3 + k, _mm_sub_pd (dif, rot));
        }
        b += end - column;
    }
}

/** What an item of each pass costs, about, a copied value counting 1 (half
    a nanosecond on a current core), and the cost of one piece. */
constexpr std::size_t copyCost = 1, swapCost = 7, radix2Cost = 3, radix4FirstCost = 5, radix4Cost = 12, splitCost = 8;
// Measured in the units of the costs above; a larger value gives fewer and longer pieces. It
// changes only where the passes are cut, not the results.
constexpr std::size_t pieceCost = 3072;
} // namespace

OouraFFTProcessor::OouraFFTProcessor (std::uint64_t n)
{
    setSize (n);
}

// Switches to a new length, and is the place where memory is allocated. Asking for the current
// length returns at once and keeps the buffer and tables; a length below 2 leaves both empty.
void OouraFFTProcessor::setSize (std::uint64_t n)
{
    if (n == size)
        return;

    size = n;
    // Fresh buffers, so that a smaller size also gives the memory back.
    tables = nullptr;
    work = {};

    if (n < 2)
        return;

    work.assign (n, 0.0);
    tables = sharedTables (n);
}

// Looks the length up in a process-wide map of weak references. The map does not keep tables
// alive; the returned shared pointers do, so a set is freed with its last user while its expired
// entry stays for reuse.
std::shared_ptr<const OouraFFTProcessor::Tables> OouraFFTProcessor::sharedTables (std::uint64_t n)
{
    // The tables in use, by length; an entry whose last user has gone is made again.
    static std::mutex lock;
    static std::map<std::uint64_t, std::weak_ptr<const Tables>> made;
    // The lock is held through the build as well, so two threads asking for the same new length
    // cannot both build it. A caller wanting another length waits too.
    const std::lock_guard<std::mutex> held (lock);
    auto& entry = made[n];
    if (auto existing = entry.lock())
        return existing;
    auto fresh = std::make_shared<Tables>();
    buildTables (*fresh, n);
    entry = fresh;
    return fresh;
}

// Fills everything the transforms read later. The order matters inside: the piece lists at the end
// are sized from the swap pairs and stage spans gathered before them.
void OouraFFTProcessor::buildTables (Tables& t, std::uint64_t n)
{
    auto& swapPairs = t.swapPairs;
    auto& stageTwiddles = t.stageTwiddles;
    auto& splitTwiddles = t.splitTwiddles;

    const std::size_t m = n / 2; // complex points
    const int bits = log2Of (m);
    constexpr double twoPi = 2.0 * std::numbers::pi;

    // Bit-reversal swaps of the complex points.
    for (std::size_t i = 0; i < m; ++i)
    {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        // Listing a pair only from its smaller index keeps each swap from being done twice, which
        // would undo it, and skips points that map to themselves. For 8 points the pairs are (1,
        // 4) and (3, 6).
        if (i < r)
        {
            swapPairs.push_back ((std::uint32_t) i);
            swapPairs.push_back ((std::uint32_t) r);
        }
    }

    // Radix-4 stage twiddles: stage combining spans L uses exp(2 pi i j q / 4L), q = 1, 2, 3.
    for (std::size_t span = firstRadix4Span (bits); span < m; span *= 4)
    {
        for (std::size_t j = 0; j < span; ++j)
        {
            for (std::size_t q = 1; q <= 3; ++q)
            {
                const double angle = twoPi * (double) (j * q) / (double) (4 * span);
                stageTwiddles.push_back (std::cos (angle));
                stageTwiddles.push_back (std::sin (angle));
            }
        }
    }

    // Real split step: exp(2 pi i k / n), k < n/4.
    const std::size_t quarter = n / 4;
    splitTwiddles.resize (2 * quarter);
    for (std::size_t k = 0; k < quarter; ++k)
    {
        const double angle = twoPi * (double) k / (double) n;
        splitTwiddles[2 * k] = std::cos (angle);
        splitTwiddles[2 * k + 1] = std::sin (angle);
    }

    // The later radix-4 stages: those after the radix-2 or the first radix-4 stage.
    std::size_t offset = 0;
    // This walk must match the twiddle loop above, since offset counts the six doubles per column
    // stored there. A span of 1 gets no entry, its stage needing no factors, but still advances
    // the offset: with 16 points the only listed span is 4, starting at offset 6.
    for (std::size_t span = firstRadix4Span (bits); span < m; span *= 4)
    {
        if (span >= 2)
        {
            t.stageSpans.push_back ((std::uint32_t) span);
            t.stageTwiddleOffsets.push_back ((std::uint32_t) offset);
        }
        offset += 6 * span;
    }

    // Each pass cut into pieces of about pieceCost, at even items (the wide
    // stages take two butterfly columns at a time).
    const auto cut
        = [] (std::vector<Piece>& pieces, Pass pass, std::size_t items, std::size_t cost, std::size_t stage = 0)
    {
        if (items == 0)
            return;
        // The number of parts is the total cost over pieceCost, rounded up. Allowing at most one
        // part per two items means that no piece becomes empty when its end is rounded down to
        // even. For n = 4096 the split has 1024 items of cost 8, which gives 3 parts ending at
        // 340, 682 and 1024.
        const std::size_t parts = std::clamp (
            (items * cost + pieceCost - 1) / pieceCost, std::size_t (1), std::max (std::size_t (1), items / 2));
        std::size_t first = 0;
        for (std::size_t part = 1; part <= parts; ++part)
        {
            const std::size_t last = part == parts ? items : (items * part / parts) & ~std::size_t (1);
            pieces.push_back ({ pass, (std::uint32_t) stage, (std::uint32_t) first, (std::uint32_t) last });
            first = last;
        }
    };
    const auto complexPasses = [&] (std::vector<Piece>& pieces)
    {
        if (m < 2)
            return;
        // Pass order here has to mirror complexTransform, or the pieces would no longer give the
        // values of the single call. With two complex points there are no swap pairs, and cut adds
        // nothing for this pass.
        cut (pieces, Pass::bitReverse, swapPairs.size() / 2, swapCost);
        if ((bits & 1) != 0)
            cut (pieces, Pass::radix2, m / 2, radix2Cost);
        else
            cut (pieces, Pass::radix4First, m / 4, radix4FirstCost);
        for (std::size_t stage = 0; stage < t.stageSpans.size(); ++stage)
            cut (pieces, Pass::radix4, m / 4, radix4Cost, stage);
    };
    const std::size_t splitItems = std::max (std::size_t (1), m / 2);
    // In place: only the ends of the interleaved layout move.
    complexPasses (t.forwardPieces);
    cut (t.forwardPieces, Pass::forwardSplit, splitItems, splitCost);
    // Unpacking comes last because the split step leaves bin n/2 in element 1. The inverse list
    // mirrors this and packs first, so that its split step finds that bin there.
    t.forwardPieces.push_back ({ Pass::unpack, 0, 0, 1 });

    t.inversePieces.push_back ({ Pass::pack, 0, 0, 1 });
    cut (t.inversePieces, Pass::inverseSplit, splitItems, splitCost);
    complexPasses (t.inversePieces);
    cut (t.inversePieces, Pass::store, n, copyCost);
}

//==============================================================================
void OouraFFTProcessor::bitReverseRange (double* a, std::size_t first, std::size_t last) const noexcept
{
    const auto& swapPairs = tables->swapPairs;
    // Ranges count pairs, each taking two table entries. No index occurs in two pairs, so ranges
    // can be run separately without affecting each other.
    for (std::size_t s = 2 * first; s < 2 * last; s += 2)
    {
        const std::size_t i = 2 * (std::size_t) swapPairs[s];
        const std::size_t j = 2 * (std::size_t) swapPairs[s + 1];
        const double re = a[i], im = a[i + 1];
        a[i] = a[j];
        a[i + 1] = a[j + 1];
        a[j] = re;
        a[j + 1] = im;
    }
}

// Combines neighbouring complex points with the factors 1 and -1, which are the same in both
// directions, so no inverse variant is needed.
void OouraFFTProcessor::radix2Range (double* a, std::size_t first, std::size_t last) noexcept
{
    for (std::size_t i = 4 * first; i < 4 * last; i += 4)
    {
        const double r0 = a[i], i0 = a[i + 1], r1 = a[i + 2], i1 = a[i + 3];
        a[i] = r0 + r1;
        a[i + 1] = i0 + i1;
        a[i + 2] = r0 - r1;
        a[i + 3] = i0 - i1;
    }
}

template <bool inverse>
void OouraFFTProcessor::radix4FirstRange (double* a, std::size_t first, std::size_t last) noexcept
{
    // Every twiddle is 1.
    for (double* p = a + 8 * first; p < a + 8 * last; p += 8)
    {
        const __m128d t0 = _mm_loadu_pd (p), t1 = _mm_loadu_pd (p + 2);
        const __m128d t2 = _mm_loadu_pd (p + 4), t3 = _mm_loadu_pd (p + 6);
        const __m128d sum = _mm_add_pd (t0, t1), dif = _mm_sub_pd (t0, t1);
        const __m128d oddSum = _mm_add_pd (t2, t3), rot = timesI<inverse> (_mm_sub_pd (t2, t3));
        _mm_storeu_pd (p, _mm_add_pd (sum, oddSum));
        _mm_storeu_pd (p + 2, _mm_add_pd (dif, rot));
        _mm_storeu_pd (p + 4, _mm_sub_pd (sum, oddSum));
        _mm_storeu_pd (p + 6, _mm_sub_pd (dif, rot));
    }
}

template <bool inverse>
void OouraFFTProcessor::radix4Range (double* a, std::size_t stage, std::size_t first, std::size_t last) const noexcept
{
    const std::size_t span = tables->stageSpans[stage];
    const double* tw = tables->stageTwiddles.data() + tables->stageTwiddleOffsets[stage];
    // The wide routine is compiled with AVX instructions whatever the target of the rest of the
    // file, so it must be reached only through this test. Both routines do the same arithmetic on
    // each complex value.
    if (Lanes::haveWideRegisters())
        radix4ColumnsWide<inverse> (a, span, tw, first, last);
    else
        radix4ColumnsNarrow<inverse> (a, span, tw, first, last);
}

/** In-place complex transform of the n/2 points in work, kernel
    exp(+2 pi i / m) forward and exp(-2 pi i / m) when inverse, unscaled. */
template <bool inverse> void OouraFFTProcessor::complexTransform() noexcept
{
    const std::size_t m = size / 2;
    // A single complex point is its own transform, so for n = 2 the split step does all the work.
    if (m < 2)
        return;

    double* a = work.data();
    bitReverseRange (a, 0, tables->swapPairs.size() / 2);
    if ((log2Of (m) & 1) != 0)
        radix2Range (a, 0, m / 2);
    else
        radix4FirstRange<inverse> (a, 0, m / 4);
    for (std::size_t stage = 0; stage < tables->stageSpans.size(); ++stage)
        radix4Range<inverse> (a, stage, 0, m / 4);
}

// Separates the transforms of the even samples (E) and odd samples (O), which the complex
// transform left mixed, and joins them into bins of the real signal. Bins k and m - k are made
// together from the same two inputs, so both are read before either is written.
void OouraFFTProcessor::forwardSplitRange (double* a, std::size_t first, std::size_t last) const noexcept
{
    if (first == 0)
    {
        // Bins 0 and n/2; the steps below leave elements 0 and 1 alone.
        const double r0 = a[0], i0 = a[1];
        a[0] = r0 + i0;
        a[1] = r0 - i0;
        first = 1;
    }

    // Z[k] = E[k] + i O[k] -> Y[k] = E[k] + w^k O[k], Y[m - k] = conj (E[k] - w^k O[k]).
    const std::size_t m = size / 2;
    const double* w = tables->splitTwiddles.data();
    // The loop stops before k = m/2, which is its own partner. The twiddle there is i, so the
    // value already stored is the wanted bin.
    for (std::size_t k = first; k < last && k < m - k; ++k)
    {
        const std::size_t j = m - k;
        const double ar = a[2 * k], ai = a[2 * k + 1];
        const double br = a[2 * j], bi = -a[2 * j + 1]; // conj Z[m - k]
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
        // O = (A - B) / 2i
        const double orr = 0.5 * (ai - bi), oi = -0.5 * (ar - br);
        const double wr = w[2 * k], wi = w[2 * k + 1];
        const double pr = wr * orr - wi * oi, pi = wr * oi + wi * orr;
        a[2 * k] = er + pr;
        a[2 * k + 1] = ei + pi;
        a[2 * j] = er - pr;
        a[2 * j + 1] = -(ei - pi);
    }
}

// Undoes forwardSplitRange, including its packing of bins 0 and n/2 into elements 0 and 1. The
// halves applied here make it an exact reverse apart from rounding, so the only scale left over is
// that of the complex transform.
void OouraFFTProcessor::inverseSplitRange (double* a, std::size_t first, std::size_t last) const noexcept
{
    if (first == 0)
    {
        const double y0 = a[0], ym = a[1];
        a[0] = 0.5 * (y0 + ym);
        a[1] = 0.5 * (y0 - ym);
        first = 1;
    }

    // E = (Y[k] + conj Y[m - k]) / 2, O = conj (w^k) (Y[k] - conj Y[m - k]) / 2,
    // Z[k] = E + i O, Z[m - k] = conj (E - i O).
    const std::size_t m = size / 2;
    const double* w = tables->splitTwiddles.data();
    for (std::size_t k = first; k < last && k < m - k; ++k)
    {
        const std::size_t j = m - k;
        const double ar = a[2 * k], ai = a[2 * k + 1];
        const double br = a[2 * j], bi = -a[2 * j + 1];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
        const double dr = 0.5 * (ar - br), di = 0.5 * (ai - bi);
        const double wr = w[2 * k], wi = w[2 * k + 1];
        const double orr = wr * dr + wi * di, oi = wr * di - wi * dr;
        // i O = (-oi, orr)
        a[2 * k] = er - oi;
        a[2 * k + 1] = ei + orr;
        a[2 * j] = er + oi;
        a[2 * j + 1] = -(ei - orr);
    }
}

// For samples 1, 2, 3, 4 the complex points 1 + 2i and 3 + 4i become 4 + 6i and -2 - 2i. The split
// then turns the first into 10 and -2, so work ends as 10, -2, -2, -2: bin 0, bin 2, then the
// cosine and sine sums of bin 1.
void OouraFFTProcessor::forwardReal() noexcept
{
    if (size < 2)
        return;
    complexTransform<false>();
    forwardSplitRange (work.data(), 0, std::max<std::size_t> (1, size / 4));
}

// From 10, -2, -2, -2 the split restores 4, 6, -2, -2 and the complex transform gives 2, 4, 6, 8.
// That is twice the signal for n = 4, which the 2/n scale at the output removes.
void OouraFFTProcessor::inverseReal() noexcept
{
    if (size < 2)
        return;
    inverseSplitRange (work.data(), 0, std::max<std::size_t> (1, size / 4));
    complexTransform<true>();
}

// Runs one piece on the caller's array and leaves the member buffer untouched. The direction
// matters only to the radix-4 cases; the other passes are the same for both or belong to one
// direction.
template <bool inverse> void OouraFFTProcessor::runPass (const Piece& piece, double* data) const noexcept
{
    const std::size_t n = size;
    switch (piece.pass)
    {
    case Pass::pack:
        data[1] = data[n];
        break;
    case Pass::bitReverse:
        bitReverseRange (data, piece.first, piece.last);
        break;
    case Pass::radix2:
        radix2Range (data, piece.first, piece.last);
        break;
    case Pass::radix4First:
        radix4FirstRange<inverse> (data, piece.first, piece.last);
        break;
    case Pass::radix4:
        radix4Range<inverse> (data, piece.stage, piece.first, piece.last);
        break;
    case Pass::forwardSplit:
        forwardSplitRange (data, piece.first, piece.last);
        break;
    case Pass::inverseSplit:
        inverseSplitRange (data, piece.first, piece.last);
        break;
    case Pass::unpack:
        // Bin n/2 has to be copied out of element 1 before that element is cleared.
        data[n] = data[1];
        data[1] = 0;
        data[n + 1] = 0;
        break;
    case Pass::store:
    {
        const double scale = 2.0 / (double) n;
        for (std::size_t i = piece.first; i < piece.last; ++i)
            data[i] *= scale;
        break;
    }
    }
}

int OouraFFTProcessor::getNumForwardPieces() const noexcept
{
    // Without tables the count is 0, so a loop over the pieces does nothing.
    return tables != nullptr ? (int) tables->forwardPieces.size() : 0;
}

int OouraFFTProcessor::getNumInversePieces() const noexcept
{
    return tables != nullptr ? (int) tables->inversePieces.size() : 0;
}

// The piece must lie below getNumForwardPieces, and the length must stay the same until the last
// piece has run, because the array then holds half-finished values that fit only this table set.
void OouraFFTProcessor::runForwardPiece (double* data, int piece) noexcept
{
    runPass<false> (tables->forwardPieces[(std::size_t) piece], data);
}

void OouraFFTProcessor::runInversePiece (double* data, int piece) noexcept
{
    runPass<true> (tables->inversePieces[(std::size_t) piece], data);
}

//==============================================================================
template <typename T> void OouraFFTProcessor::loadInput (const T* input) noexcept
{
    // All n samples are copied before any result is written, which is what allows the output to
    // overlap the input.
    for (std::size_t i = 0; i < size; ++i)
        work[i] = (double) input[i];
}

template <typename T> void OouraFFTProcessor::unpackSplit (T* real, T* imaginary) const noexcept
{
    const std::size_t half = size / 2;
    for (std::size_t k = 0; k < half; ++k)
    {
        real[k] = (T) work[2 * k];
        // The transform gathers sine sums with a positive sign, so they are negated to give the
        // imaginary part for the exp(-) kernel. At k = 0 this writes bin n/2 by mistake of
        // position, which the lines after the loop replace with 0.
        imaginary[k] = (T) -work[2 * k + 1];
    }
    real[half] = (T) work[1];
    imaginary[0] = 0;
    imaginary[half] = 0;
}

template <typename T> void OouraFFTProcessor::unpackInterleaved (T* output) const noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        output[i] = (T) work[i];
    // After the loop output[1] still holds bin n/2, so it must be moved to the end before being
    // zeroed. The sine sums keep their sign in this layout.
    output[size] = output[1];
    output[1] = 0;
    output[size + 1] = 0;
}

template <typename T> void OouraFFTProcessor::packSplit (const T* real, const T* imaginary) noexcept
{
    const std::size_t half = size / 2;
    for (std::size_t k = 0; k < half; ++k)
    {
        work[2 * k] = (double) real[k];
        work[2 * k + 1] = -(double) imaginary[k];
    }
    // This replaces the value the loop stored from imaginary[0], which is how that input comes to
    // be ignored; imaginary[half] is not read at all.
    work[1] = (double) real[half];
}

template <typename T> void OouraFFTProcessor::packInterleaved (const T* data) noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        work[i] = (double) data[i];
    // Element 1 of the input is overwritten here by bin n/2, as the inverse split expects, and
    // element n + 1 is not read.
    work[1] = (double) data[size];
}

template <typename T> void OouraFFTProcessor::storeOutput (T* output) const noexcept
{
    // The inverse complex transform of n/2 points is unscaled, so its result is n/2 times too
    // large. For n = 4 the factor is 0.5.
    const double scale = 2.0 / (double) size;
    for (std::size_t i = 0; i < size; ++i)
        output[i] = (T) (scale * work[i]);
}

//==============================================================================
void OouraFFTProcessor::forwardTransform (const double* input, double* real, double* imaginary)
{
    loadInput (input);
    forwardReal();
    unpackSplit (real, imaginary);
}

void OouraFFTProcessor::forwardTransform (const double* input, double* output)
{
    loadInput (input);
    forwardReal();
    unpackInterleaved (output);
}

// The array needs room for n + 2 values although only the first n are read.
void OouraFFTProcessor::forwardTransform (double* data)
{
    loadInput (data);
    forwardReal();
    unpackInterleaved (data);
}

void OouraFFTProcessor::forwardTransform (const float* input, float* real, float* imaginary)
{
    loadInput (input);
    forwardReal();
    unpackSplit (real, imaginary);
}

void OouraFFTProcessor::forwardTransform (const float* input, float* output)
{
    loadInput (input);
    forwardReal();
    unpackInterleaved (output);
}

void OouraFFTProcessor::forwardTransform (float* data)
{
    loadInput (data);
    forwardReal();
    unpackInterleaved (data);
}

void OouraFFTProcessor::inverseTransform (double* output, const double* real, const double* imaginary)
{
    packSplit (real, imaginary);
    inverseReal();
    storeOutput (output);
}

void OouraFFTProcessor::inverseTransform (float* output, const float* real, const float* imaginary)
{
    packSplit (real, imaginary);
    inverseReal();
    storeOutput (output);
}

// Gives the same scaling as the store pieces, but goes through the member buffer, so it must not
// overlap another whole-call transform of this object.
void OouraFFTProcessor::inverseTransform (double* data)
{
    packInterleaved (data);
    inverseReal();
    storeOutput (data);
}

} // namespace Ferrox
