#pragma once

// FERROX_BENCH_KERNELS=narrow, wide or fused runs no lane kernel wider than
// that in a benchmark program that includes this, so that the builds of a
// solver can be timed against each other on one processor.

#include "dsp/toolkit/solvers/LaneVector.h"

#include <cstdlib>
#include <cstring>

namespace FerroxBench
{
inline const bool kernelChoice = []
{
    using Ferrox::Lanes::Kernels;
    if (const char* name = std::getenv ("FERROX_BENCH_KERNELS"))
        Ferrox::Lanes::limitKernels (std::strcmp (name, "narrow") == 0 ? Kernels::narrow
                : std::strcmp (name, "wide") == 0                      ? Kernels::wide
                                                                       : Kernels::fused);
    return true;
}();
} // namespace FerroxBench
