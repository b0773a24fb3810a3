#pragma once

#include "dsp/toolkit/solvers/LaneVector.h"

#include <vector>

namespace FerroxTest
{

/** Runs no lane kernel wider than the given one while it lives (the kernels
    a processor without the wider instructions runs). */
class ScopedLaneKernels
{
public:
    explicit ScopedLaneKernels (Ferrox::Lanes::Kernels widest) noexcept : before (Ferrox::Lanes::limitKernels (widest))
    {
    }
    ~ScopedLaneKernels() { Ferrox::Lanes::limitKernels (before); }

    ScopedLaneKernels (const ScopedLaneKernels&) = delete;
    ScopedLaneKernels& operator= (const ScopedLaneKernels&) = delete;

private:
    const Ferrox::Lanes::Kernels before;
};

/** The lane kernels this processor runs, narrowest first. */
inline std::vector<Ferrox::Lanes::Kernels> laneKernelsHere()
{
    using Ferrox::Lanes::Kernels;
    std::vector<Kernels> kernels;
    for (Kernels k : { Kernels::narrow, Kernels::wide, Kernels::fused })
        if (k <= Ferrox::Lanes::processorKernels())
            kernels.push_back (k);
    return kernels;
}

inline const char* nameOf (Ferrox::Lanes::Kernels k)
{
    using Ferrox::Lanes::Kernels;
    return k == Kernels::narrow ? "narrow" : k == Kernels::wide ? "wide" : "fused";
}

} // namespace FerroxTest
