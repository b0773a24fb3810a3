#pragma once

#include "dsp/toolkit/solvers/LaneVector.h"

namespace FerroxTest
{
/** Runs no lane kernel wider than the given one while it lives (on a
    processor without the wider ones the widest it has runs anyway). */
struct ScopedLaneKernels
{
    explicit ScopedLaneKernels (Ferrox::Lanes::Kernels widest) { Ferrox::Lanes::limitKernels (widest); }
    ~ScopedLaneKernels() { Ferrox::Lanes::limitKernels (Ferrox::Lanes::Kernels::fused); }
    ScopedLaneKernels (const ScopedLaneKernels&) = delete;
    ScopedLaneKernels& operator= (const ScopedLaneKernels&) = delete;
};

inline const char* kernelName (Ferrox::Lanes::Kernels k)
{
    return k == Ferrox::Lanes::Kernels::narrow ? "narrow" : k == Ferrox::Lanes::Kernels::wide ? "wide" : "fused";
}
} // namespace FerroxTest
