#include "dsp/toolkit/solvers/LaneVector.h"

#include <algorithm>
#include <atomic>

namespace Ferrox
{

namespace
{
std::atomic<Lanes::Kernels> kernelLimit { Lanes::Kernels::fused };
}

Lanes::Kernels Lanes::availableKernels() noexcept
{
    // Also right when the first lane kernel runs in a static constructor.
    static const Kernels widest = []
    {
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx") == 0)
            return Kernels::narrow;
        const bool fused = __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
        return fused ? Kernels::fused : Kernels::wide;
    }();
    return std::min (widest, kernelLimit.load (std::memory_order_relaxed));
}

void Lanes::limitKernels (Kernels widest) noexcept
{
    kernelLimit.store (widest, std::memory_order_relaxed);
}

} // namespace Ferrox
