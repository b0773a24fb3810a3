/*
 * Passes parameter values from other threads to the message thread through one flag per slot plus
 * a summary flag, which lets foldInto return early when nothing was recorded.
 */
#include "framework/juce_ext/HostValueTable.h"

#include "programs/Program.h"

namespace Ferrox::juce_ext
{

float HostValueTable::get (int index) const noexcept
{
    if (index < 0 || index >= numValues)
        return 0.0f;
    return values[index].load (std::memory_order_relaxed);
}

void HostValueTable::set (int index, float value) noexcept
{
    if (index < 0 || index >= numValues)
        return;
    pending[index].store (false, std::memory_order_relaxed);
    values[index].store (value, std::memory_order_relaxed);
}

void HostValueTable::record (int index, float value) noexcept
{
    if (index < 0 || index >= numValues)
        return;
    values[index].store (value, std::memory_order_relaxed);
    // Raised after the value is stored, so a fold that sees the flag also sees this value or a
    // newer one.
    pending[index].store (true, std::memory_order_release);
    anyPending.store (true, std::memory_order_release);
}

void HostValueTable::foldInto (Program* program)
{
    // Cleared before the scan: a value recorded during it raises the flag again, so the next fold
    // looks once more.
    if (!anyPending.exchange (false, std::memory_order_acq_rel))
        return;

    for (int i = 0; i < numValues; ++i)
    {
        if (!pending[i].exchange (false, std::memory_order_acq_rel))
            continue;
        const float value = values[i].load (std::memory_order_relaxed);
        // A slot beyond the program's parameters still loses its flag, yet get goes on returning
        // its value.
        if (program != nullptr && i < program->getNumParameters())
            program->setParameterValue (i, value);
    }
}

} // namespace Ferrox::juce_ext
