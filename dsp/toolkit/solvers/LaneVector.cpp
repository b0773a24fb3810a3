#include "dsp/toolkit/solvers/LaneVector.h"

namespace Ferrox
{

bool Lanes::haveWideRegisters() noexcept
{
    // Also right when the first lane kernel runs in a static constructor.
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return has;
}

} // namespace Ferrox
