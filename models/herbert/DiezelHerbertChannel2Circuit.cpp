/*
 * Runs the channel 2 preamp as a chain of stages held in the lanes of one vector network, so that
 * a single solve advances them all. For every sample the controls are taken first, then the lanes
 * are solved together, and the grid voltages found become the next lanes' inputs for the following
 * sample. An input solved in lane 0 at sample 10 therefore acts on lane 1 at sample 11 and on lane
 * 2, the output, at sample 12.
 */
#include "models/herbert/DiezelHerbertChannel2Circuit.h"

#include "models/herbert/DiezelHerbertComponents.h"

namespace Ferrox
{

namespace
{
using namespace HerbertComponents;

// Stands for a missing resistor, as 1.0 ohm stands for a wire and 0.0 farads for a missing
// capacitor. This lets lanes with different circuits share one topology.
constexpr double open = 999e6;

// Component records of lanes 0, 1 and 2 (lane 3 repeats lane 2).
constexpr double laneRecords[3][28] = {
    { 408.0, 120e3, 680.0, 120e-12, 2.4e-12, 10e-6, 1e-9, open, 500e3, 1e6, 1e6, 1e6, 100e3, 1e6, 220e3, 100e-12,
        100e-12, 100e-12, 12e-12, 408.0, 120e3, 680.0, 120e-12, 2.4e-12, 0.0, 22e3, 4.7e-9, 500e3 },
    { 408.0, 120e3, 680.0, 120e-12, 2.4e-12, 0.0, 4.7e-9, open, 1e6, 1.0, 1.0, 1.0, open, 1e6, 470e3, 0.0, 0.0, 0.0,
        0.0, 408.0, 120e3, 680.0, 120e-12, 2.4e-12, 2.2e-6, 1.0, 22e-9, open },
    { 408.0, 120e3, 680.0, 120e-12, 2.4e-12, 2.2e-6, 0.0, 1.0, open, 1.0, 1.0, 1.0, open, open, 1.0, 0.0, 0.0, 0.0, 0.0,
        408.0, 1.0, 120e3, 120e-12, 2.4e-12, 220e-9, 60e3, 22e-9, open },
};

// Rest values of lanes 0, 1 and 2; lane 1's node 5 sits between two wires at
// -6.21181e-14 V.
constexpr double laneRests[3][11] = {
    { 197.20024603987912, 1.194531939107644, -1.537917e-12, -6.338451e-13, -3.612842e-13, -6.211812e-14, -2.759877e-14,
        197.20024603986602, 1.194531939107426, 8.102238e-274, 1.527301e-13 },
    { 197.20024603986604, 1.194531939107426, -6.211811e-14, -6.211807e-14, -6.21181e-14, -6.21181e-14, -7.477005e-14,
        197.20024603986835, 1.194531939107412, 3.62546e-18, 20.182224776433905 },
    { 197.20024603986778, 1.194531939107402, 197.20024603986778, 197.20024603986778, 197.20024603986778,
        197.20024603986778, 197.20024603986778, 407.9983450723174, 198.59132191207965, -6.997733e-13,
        45.36579419493459 },
};

constexpr int recordOfLane[4] = { 0, 1, 2, 2 };
} // namespace

// The gain leg starts from lane 0's own record, 100 k, so the atomic and the network agree before
// any control arrives.
DiezelHerbertChannel2Circuit::DiezelHerbertChannel2Circuit() : gainLeg (conductance (laneRecords[0][gainLegComponent]))
{
    const auto& models = getHerbertDeviceModels();
    tubes = HerbertLaneTriodes (models.vectorizedGrid, models.vectorizedPlate);
    for (int lane = 0; lane < numLanes; ++lane)
    {
        setLaneComponents (lane, laneRecords[recordOfLane[lane]]);
        setLaneRestValues (lane, laneRests[recordOfLane[lane]], true);
    }
    network.setDamping (Lanes::broadcast<LaneDouble4> (0.72));
    network.setSchedule (preampSchedule);
    reset();
}

// The record must follow the order of Topology::elements, because the kind at the same index
// decides how a value is converted.
void DiezelHerbertChannel2Circuit::setLaneComponents (int lane, const double (&record)[numComponents]) noexcept
{
    for (int c = 0; c < numComponents; ++c)
        network.setLaneComponent (lane, c, elementValue (Topology::elements[c].kind, record[c]));
}

void DiezelHerbertChannel2Circuit::setLaneRestValues (
    int lane, const double (&values)[numNodes], bool alsoHistory) noexcept
{
    for (int n = 0; n < numNodes; ++n)
        network.setLaneRestValue (lane, n, values[n]);
    // This resets the whole circuit, the gain glide and lane inputs included, not just the given
    // lane. Without it the running histories stay as they are.
    if (alsoHistory)
        reset();
}

void DiezelHerbertChannel2Circuit::prepare (float sampleRate) noexcept
{
    network.setSampleRate (sampleRate);
}

void DiezelHerbertChannel2Circuit::reset() noexcept
{
    gain.restart();
    network.resetToRest();
    // Otherwise lanes 1 and 2 would be driven at the first sample by voltages from before the
    // reset.
    laneInputs = LaneDouble4 {};
}

void DiezelHerbertChannel2Circuit::setGainLegConductance (double g) noexcept
{
    gainLeg.store (g, std::memory_order_relaxed);
}

void DiezelHerbertChannel2Circuit::setMode (bool on) noexcept
{
    // One flag is shared rather than three capacitor values, so the processing thread cannot see a
    // half-changed mode.
    mode.store (on, std::memory_order_relaxed);
}

void DiezelHerbertChannel2Circuit::takeControls() noexcept
{
    const double leg = gainLeg.load (std::memory_order_relaxed);
    if (gain.retarget (&leg, glideLength) && !gain.isGliding())
        network.setLaneComponent (0, gainLegComponent, leg);
    if (gain.isGliding())
    {
        gain.advance();
        network.setLaneComponent (0, gainLegComponent, gain[0]);
    }

    const bool on = mode.load (std::memory_order_relaxed);
    const double bridging = on ? 1e-6 : 1.2e-11;
    // The capacitor in the network doubles as the record of the mode in force, so nothing is
    // written while the mode stays the same. The exact comparison works because the same two
    // constants are written back.
    if (!(bridging == Lanes::get (network.getComponent (bridgingComponent), 0)))
    {
        const double bypass = on ? 2.2e-6 : 0.0;
        // The second triode exists twice, as the load in lane 0 and as the driven stage in lane 1.
        // Both copies need the same bypass, or lane 0 would compute a grid voltage for a different
        // stage from the one it drives.
        network.setLaneComponent (0, bridgingComponent, bridging);
        network.setLaneComponent (0, bypassBComponent, bypass);
        network.setLaneComponent (1, bypassAComponent, bypass);
    }
}

// The four lanes run in 256-bit registers where the processor has them.
double DiezelHerbertChannel2Circuit::processSample (double input) noexcept
{
    return Lanes::haveWideRegisters() ? processSampleWide (input) : processSampleNarrow (input);
}

FERROX_LANE_KERNEL double DiezelHerbertChannel2Circuit::processSampleNarrow (double input) noexcept
{
    return processLanes (input, tubes);
}

FERROX_WIDE_LANE_KERNEL double DiezelHerbertChannel2Circuit::processSampleWide (double input) noexcept
{
    return processLanes (input, HerbertLaneTriodes::Wide { tubes });
}

template <typename Tubes>
inline double DiezelHerbertChannel2Circuit::processLanes (double input, const Tubes& laneTubes) noexcept
{
    takeControls();
    // The lane inputs are built and stored whole: a wide load of lanes
    // written one by one would wait for the stores to drain.
    LaneDouble4 inputs = laneInputs;
    // Only lane 0 takes the new sample; lanes 1 and 2 keep the voltages stored at the end of the
    // previous call.
    inputs[0] = input;
    lastOutcome = network.solve (inputs, laneTubes);
    iterations += lastOutcome.iterations;

    // Each lane drives the next one sample later, in single precision; after
    // a failed sample the lanes start again from rest with no input.
    LaneDouble4 first {}, second {};
    if (lastOutcome.converged)
    {
        first = Lanes::roundToSingle (network.getNode (outputNodes[0]));
        second = Lanes::roundToSingle (network.getNode (outputNodes[1]));
    }
    // The inner shuffle joins lane 0 of first with lane 1 of second, and the outer one puts them
    // into lanes 1 and 2. Lane 0 is overwritten at the next call, and lane 3 keeps its zero input.
    laneInputs = __builtin_shufflevector (inputs, __builtin_shufflevector (first, second, 0, 5, 2, 3), 0, 4, 5, 3);
    return getNode (2, outputNodes[2]);
}

} // namespace Ferrox
