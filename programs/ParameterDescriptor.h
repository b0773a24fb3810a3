#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "programs/ParameterRange.h"

#include <cstdint>

namespace Ferrox
{

/** Flag bits of parameters and metadata entries. */
namespace ParameterFlags
{
/** Not written into program files. */
constexpr std::uint64_t notStored = 2;
/** Refused by the programmable component's setters. */
constexpr std::uint64_t locked = 4;
} // namespace ParameterFlags

/** Everything about a parameter except its name and values. */
struct ParameterDescriptor
{
    ParameterRange range;
    /** Below 2 a continuous parameter, 2 and above a choice among the value names. */
    std::int32_t kind = 1;
    /** Decimal places shown; 0 or less shows the value truncated. */
    std::int32_t decimals = 2;
    String label;
    Array<String> valueNames;
    std::uint64_t flags = 0;

    ParameterDescriptor();
    explicit ParameterDescriptor (const ParameterRange& rangeToUse);
};

} // namespace Ferrox
