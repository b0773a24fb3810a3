/*
 * Picks the lane kernels from a processor query made once and an atomic limit that can change at
 * run time.
 */
#include "dsp/toolkit/solvers/LaneVector.h"

#include <algorithm>
#include <atomic>

namespace Ferrox
{

namespace
{
std::atomic<Lanes::Kernels> kernelLimit { Lanes::defaultKernelLimit };
}

Lanes::Kernels Lanes::processorKernels() noexcept
{
    // Also right when the first lane kernel runs in a static constructor.
    static const Kernels widest = []
    {
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx") == 0)
            return Kernels::narrow;
        // Needs both, since the fused builds target both; AVX2 without FMA gives wide.
        const bool fused = __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
        return fused ? Kernels::fused : Kernels::wide;
    }();
    return widest;
}

Lanes::Kernels Lanes::availableKernels() noexcept
{
    // Relies on the enumerators' narrowest-first order: fused processor, wide limit, gives wide.
    return std::min (processorKernels(), kernelLimit.load (std::memory_order_relaxed));
}

Lanes::Kernels Lanes::limitKernels (Kernels widest) noexcept
{
    // Relaxed suffices: the limit publishes no other data.
    return kernelLimit.exchange (widest, std::memory_order_relaxed);
}

} // namespace Ferrox
