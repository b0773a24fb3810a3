#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Ferrox
{

/** How the values of an ElementGlide move between their start and target. */
enum class GlideLaw
{
    /** Each value in a straight line. */
    linear,
    /** The values are conductances whose resistances move in a straight line,
        as a pot's wiper does; an open element (conductance 0) is not glided
        to or from but switched at the glide's first step. */
    resistance
};

/** N element values that a circuit takes from its controls while it runs: a
    value that changed glides from where it is to its new target over a number
    of samples (a block, as a pot turned during that block would), instead of
    jumping, which clicks. Processing thread only.

    At the k-th sample of a glide of length L the blend factor is f = k / L;
    the last sample lands exactly on the targets. */
template <int N, GlideLaw Law = GlideLaw::linear> class ElementGlide
{
public:
    /** Every value at once, without a glide. */
    void jumpTo (const double* values) noexcept
    {
        std::copy (values, values + N, targets);
        std::copy (values, values + N, elements);
        length = 0;
        primed = true;
    }

    /** For an owner that starts afresh: a running glide stops, and the next
        retarget takes its values at once, as the first one does. */
    void restart() noexcept
    {
        length = 0;
        primed = false;
    }

    /** Takes new targets; false, with nothing changed, when none differs.
        Otherwise the values glide over glideLength samples from where they
        are, except those whose bit is set in jumps (switches), which reach
        their target with the glide's first step. With glideLength 1 or less,
        and on the first call, every value takes its target at once. */
    bool retarget (const double* values, int glideLength, std::uint32_t jumps = 0) noexcept
    {
        // Every value compared, without a branch per value: a circuit asks
        // at every sample.
        bool same = primed;
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
            same &= values[i] == targets[i];
        if (same)
            return false;
        if (!primed || glideLength <= 1)
        {
            jumpTo (values);
            return true;
        }
        std::copy (values, values + N, targets);
        for (int i = 0; i < N; ++i)
        {
            const bool jump = (jumps & (1u << i)) != 0;
            if constexpr (Law == GlideLaw::resistance)
            {
                moving[i] = !jump && elements[i] > 0.0 && targets[i] > 0.0;
                start[i] = 1.0 / elements[i];
                step[i] = 1.0 / targets[i] - start[i];
            }
            else
            {
                start[i] = jump ? targets[i] : elements[i];
            }
        }
        length = glideLength;
        position = 0;
        return true;
    }

    bool isGliding() const noexcept { return length > 0; }

    /** The values of the next sample of a running glide. */
    void advance() noexcept
    {
        ++position;
        const double f = static_cast<double> (position) / static_cast<double> (length);
        for (int i = 0; i < N; ++i)
        {
            if (position == length)
                elements[i] = targets[i];
            else if constexpr (Law == GlideLaw::resistance)
                elements[i] = moving[i] ? 1.0 / (start[i] + step[i] * f) : targets[i];
            else
                elements[i] = start[i] + (targets[i] - start[i]) * f;
        }
        if (position == length)
            length = 0;
    }

    /** The values in use. */
    const double* getValues() const noexcept { return elements; }
    double operator[] (int index) const noexcept { return elements[index]; }
    const double* getTargets() const noexcept { return targets; }

private:
    double targets[N] = {};
    double elements[N] = {};
    double start[N] = {}; // values, or resistances for the resistance law
    double step[N] = {};  // resistance change over the whole glide
    bool moving[N] = {};  // resistance law: false for a switch or an open element
    int length = 0, position = 0;
    bool primed = false;
};

} // namespace Ferrox
