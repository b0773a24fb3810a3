/*
 * Runs a block through the input filter, a triode solver with four lanes and the DC blocker in one
 * loop, then through the tone stack in place. The four lanes are solved together, each fed by the
 * lane before it from the previous sample, so an input reaches the last lane three samples later.
 * Gain and switch changes are only stored here; the solver picks them up while it processes.
 */
#include "models/jcm800/MarshallJCM800HotModV2Preamp.h"

#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "models/jcm800/MarshallJCM800HotModV2PreampCircuit.h"

#include <cmath>
#include <memory>

namespace Ferrox
{

namespace
{
using Circuit = MarshallJCM800HotModV2PreampCircuit;
using Solver = MarshallJCM800HotModV2PreampSolver;

const AmplifierDeviceModels& deviceModels()
{
    static const AmplifierDeviceModels models;
    return models;
}

// The cathode follower's rest voltage, where the DC blocker starts.
constexpr double restVoltage = Circuit::operatingPoint[3][Solver::vk2];
} // namespace

MarshallJCM800HotModV2Preamp::MarshallJCM800HotModV2Preamp (float rate)
    : inputFilter (guitarSourceResistance, rate)
    , solver (deviceModels().vectorizedGrid, deviceModels().vectorizedPlate, rate)
    , dcBlocker (10.0, rate)
    , tonestack (std::make_unique<MarshallJCM800HotModV2Tonestack> (rate))
{
    for (int lane = 0; lane < Solver::numLanes; ++lane)
        solver.setLaneComponents (lane, Circuit::components[lane]);
    // Passing true resets the whole solver, so the last call leaves every lane at its rest
    // voltages.
    for (int lane = 0; lane < Solver::numLanes; ++lane)
        solver.setLaneOperatingPoint (lane, Circuit::operatingPoint[lane], true);
    // With vg2 on all three lanes, the solver hands the results on with a single shuffle.
    for (int lane = 0; lane < Solver::numLanes - 1; ++lane)
        solver.setLaneOutputIndex (lane, Solver::vg2);
    solver.setLaneOutputIndex (Solver::numLanes - 1, Solver::vk2);
    dcBlocker.setState (restVoltage, 0.0, true);
    // A small tone-stack move switches sections at once; its state hand-over
    // would click.
    tonestack.setBlendsSwitchesOverBlock (true);
}

void MarshallJCM800HotModV2Preamp::prepare (float rate)
{
    inputFilter.setSampleRate (rate);
    tonestack.setSampleRate (rate);
    solver.setSampleRate (rate);
    dcBlocker.setSampleRate (rate);
}

void MarshallJCM800HotModV2Preamp::reset() noexcept
{
    inputFilter.reset();
    tonestack.reset();
    solver.restartControls();
    solver.resetToOperatingPoint();
    dcBlocker.restoreState();
}

float MarshallJCM800HotModV2Preamp::gainTaper (float v) noexcept
{
    // Both branches meet at 0.1 when v = 0.5; v = 0.75 gives 0.55.
    float t = v <= 0.5f ? 0.2f * v : 0.1f + 1.8f * (v - 0.5f);
    // The negated test also catches NaN, which t > 0.995f would let through.
    if (!(t <= 0.995f))
        t = 0.995f;
    if (t < 0.005f)
        t = 0.005f;
    return t;
}

void MarshallJCM800HotModV2Preamp::setGain (float value) noexcept
{
    // The clamped taper keeps both parts of the 1 Mohm pot at 5 kohm or more, so neither
    // conductance divides by zero.
    solver.setGainPot (static_cast<double> (gainTaper (value)));
}

void MarshallJCM800HotModV2Preamp::process (const double* source, double* destination, int count) noexcept
{
    solver.setGlideLength (count);
    iterations += solver.processBlock (source, destination, count, inputFilter, dcBlocker);
    samples += count;
    tonestack.processBlock (destination, destination, count);
}

} // namespace Ferrox
