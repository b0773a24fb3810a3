#pragma once

#include <atomic>

namespace Ferrox
{

/** Resistances above this are open elements. */
inline constexpr double openResistance = 1e8;

/** 1 / R, or 0 for an open element. */
constexpr double conductanceOf (double resistance) noexcept
{
    return resistance > openResistance ? 0.0 : 1.0 / resistance;
}

/** An element value that the parameter thread writes and the audio thread
    reads once per block. */
class SharedElement
{
public:
    explicit SharedElement (double initial = 0.0) noexcept : value (initial) { }

    void set (double v) noexcept { value.store (v, std::memory_order_relaxed); }
    double get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<double> value;
};

} // namespace Ferrox
