/*
 * Resamples an image in two passes, first along the rows and then down the columns. The source
 * positions and weights for each axis are worked out once in an AxisFilter and shared by all rows,
 * columns and channels. The first pass writes floats, so fractions and overshoots survive until
 * the second pass rounds to bytes. All reading of the source ends before the first target byte is
 * written.
 */
#include "ui/controls/LanczosResizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ferrox
{

namespace
{
constexpr double lobes = 3.0;

// The limit at 0 is 1 and is returned directly, because the formula would divide zero by zero
// there. From 3 outwards the result is exactly 0, which lets the filter drop those taps.
double lanczos (double x) noexcept
{
    if (x == 0.0)
        return 1.0;
    if (x <= -lobes || x >= lobes)
        return 0.0;
    const double pix = 3.14159265358979323846 * x;
    return lobes * std::sin (pix) * std::sin (pix / lobes) / (pix * pix);
}

/** The taps of every target sample along one axis: for target i, count[i]
    source indices from first[i], with their normalised weights. */
struct AxisFilter
{
    std::vector<int> first;
    std::vector<int> count;
    // Both arrays hold a block of taps entries for each target sample; entries past count[i] are
    // not read.
    std::vector<int> index;
    std::vector<float> weight;
    int taps = 0;

    AxisFilter (int sourceSize, int targetSize)
    {
        const double ratio = static_cast<double> (sourceSize) / static_cast<double> (targetSize);
        // The kernel is never narrower than its natural width, so enlarging interpolates with a
        // support of 3 source samples.
        const double stretch = std::max (ratio, 1.0);
        const double support = lobes * stretch;
        // Enough room for every integer in a window 2 x support wide. Going from 100 to 50 samples
        // gives ratio 2, support 6 and 13 taps; enlarging gives support 3 and 7 taps.
        taps = static_cast<int> (std::ceil (2.0 * support)) + 1;
        first.resize (static_cast<size_t> (targetSize));
        count.resize (static_cast<size_t> (targetSize));
        index.resize (static_cast<size_t> (targetSize) * static_cast<size_t> (taps));
        weight.resize (index.size());

        for (int i = 0; i < targetSize; ++i)
        {
            const double centre = (i + 0.5) * ratio - 0.5;
            // The first integer strictly above centre - support, where the kernel is still zero.
            // In the 100 to 50 case target 0 has centre 0.5 x 2 - 0.5 = 0.5, so k runs from -5 to
            // 6.
            const int lo = static_cast<int> (std::floor (centre - support)) + 1;
            const int hi = static_cast<int> (std::floor (centre + support));
            const size_t base = static_cast<size_t> (i) * static_cast<size_t> (taps);
            double sum = 0.0;
            int n = 0;
            for (int k = lo; k <= hi && n < taps; ++k)
            {
                const double w = lanczos ((k - centre) / stretch);
                if (w == 0.0)
                    continue;
                // Positions outside the source read its outermost sample while keeping their own
                // weight: in that example k = -5 to 0 all store index 0.
                index[base + static_cast<size_t> (n)] = std::clamp (k, 0, sourceSize - 1);
                weight[base + static_cast<size_t> (n)] = static_cast<float> (w);
                sum += w;
                ++n;
            }
            if (n == 0)
            {
                index[base] = std::clamp (static_cast<int> (std::lround (centre)), 0, sourceSize - 1);
                weight[base] = 1.0f;
                n = 1;
                sum = 1.0;
            }
            // Sampled weights do not add up to exactly 1 in general. Dividing by their sum keeps a
            // flat area at its value instead of making it lighter or darker.
            for (int t = 0; t < n; ++t)
                weight[base + static_cast<size_t> (t)]
                    = static_cast<float> (weight[base + static_cast<size_t> (t)] / sum);
            first[static_cast<size_t> (i)] = static_cast<int> (base);
            count[static_cast<size_t> (i)] = n;
        }
    }
};

// Clamping is needed because the kernel has negative lobes, which can push a sum past either end
// beside a sharp edge: 262.3 becomes 255 and -4.1 becomes 0. In the default rounding mode a half
// goes to the even neighbour, so 2.5 gives 2.
std::uint8_t toByte (float v) noexcept
{
    const float r = std::nearbyint (v);
    return static_cast<std::uint8_t> (r < 0.0f ? 0.0f : (r > 255.0f ? 255.0f : r));
}
} // namespace

void resizeLanczos3 (const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* target,
    int targetWidth, int targetHeight, int channels, bool premultipliedAlphaLast)
{
    if (source == nullptr || target == nullptr || sourceWidth < 1 || sourceHeight < 1 || targetWidth < 1
        || targetHeight < 1 || channels < 1)
        return;

    const AxisFilter horizontal (sourceWidth, targetWidth);
    const AxisFilter vertical (sourceHeight, targetHeight);
    const size_t c = static_cast<size_t> (channels);

    // Rows first: source height x target width, in floats.
    std::vector<float> rows (static_cast<size_t> (sourceHeight) * static_cast<size_t> (targetWidth) * c);
    for (int y = 0; y < sourceHeight; ++y)
    {
        const std::uint8_t* in = source + static_cast<size_t> (y) * static_cast<size_t> (sourceWidth) * c;
        float* out = rows.data() + static_cast<size_t> (y) * static_cast<size_t> (targetWidth) * c;
        for (int x = 0; x < targetWidth; ++x)
        {
            const size_t base = static_cast<size_t> (horizontal.first[static_cast<size_t> (x)]);
            const int n = horizontal.count[static_cast<size_t> (x)];
            for (size_t ch = 0; ch < c; ++ch)
            {
                float sum = 0.0f;
                for (int t = 0; t < n; ++t)
                    sum += horizontal.weight[base + static_cast<size_t> (t)]
                        * static_cast<float> (
                            in[static_cast<size_t> (horizontal.index[base + static_cast<size_t> (t)]) * c + ch]);
                // Kept unclamped, so an overshoot here can still be balanced by the column
                // weights.
                out[static_cast<size_t> (x) * c + ch] = sum;
            }
        }
    }

    // Then columns, into bytes.
    for (int y = 0; y < targetHeight; ++y)
    {
        const size_t base = static_cast<size_t> (vertical.first[static_cast<size_t> (y)]);
        const int n = vertical.count[static_cast<size_t> (y)];
        std::uint8_t* out = target + static_cast<size_t> (y) * static_cast<size_t> (targetWidth) * c;
        // Pixels and channels are walked as one run of values, since a column's weights are the
        // same for all of them.
        for (size_t i = 0; i < static_cast<size_t> (targetWidth) * c; ++i)
        {
            float sum = 0.0f;
            for (int t = 0; t < n; ++t)
                sum += vertical.weight[base + static_cast<size_t> (t)]
                    * rows[static_cast<size_t> (vertical.index[base + static_cast<size_t> (t)])
                            * static_cast<size_t> (targetWidth) * c
                        + i];
            out[i] = toByte (sum);
        }
        // Channels overshoot independently, so a colour can end above its alpha: colour 104 with
        // alpha 100 is lowered to 100. The flag has no effect unless there are 4 channels.
        if (premultipliedAlphaLast && c == 4)
            for (int x = 0; x < targetWidth; ++x)
            {
                std::uint8_t* p = out + static_cast<size_t> (x) * 4;
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = std::min (p[ch], p[3]);
            }
    }
}

} // namespace Ferrox
