#pragma once

#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/herbert/DiezelHerbertNodalCircuit.h"

namespace Ferrox::HerbertComponents
{

/** A resistance as the circuits store it: its conductance, 0 above 1e8 ohm
    (999 M entries are open connections, 1 ohm entries wires). */
constexpr double conductance (double ohms) noexcept
{
    return ohms > 1e8 ? 0.0 : 1.0 / ohms;
}

/** A table value as the network stores it: resistors as conductances,
    capacitances and supply voltages unchanged. */
constexpr double elementValue (HerbertNetwork::Kind kind, double value) noexcept
{
    return kind == HerbertNetwork::Kind::resistor ? conductance (value) : value;
}

/** Attempts of 10, 19 and 37 iterations to 1 mV. */
inline constexpr NewtonSchedule preampSchedule { 9, 40, 0.001f };

} // namespace Ferrox::HerbertComponents
