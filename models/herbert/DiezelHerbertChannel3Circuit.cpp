/*
 * Solves four chained tube stages at once, one per vector lane, with a one-sample delay between
 * lanes. The constructor loads the component and rest tables into one shared network; each sample
 * then picks a kernel to suit the processor, takes over a pending gain leg, solves, and stores the
 * voltages that will drive lanes 1 to 3 next time. A change at the input therefore reaches lane 3
 * three samples later. Only the gain leg is atomic, so the other setters must not run alongside
 * processing.
 */
#include "models/herbert/DiezelHerbertChannel3Circuit.h"

#include "models/herbert/DiezelHerbertComponents.h"

namespace Ferrox
{

namespace
{
using namespace HerbertComponents;

constexpr double open = 999e6;

// Columns follow Topology::elements. In lanes 0 to 2, columns 13 to 18 describe the next lane's
// first triode as a load and so repeat that lane's columns 0 to 5: the 3.3e3 in lane 0, column 15,
// is also lane 1's column 2. Change both together.
constexpr double laneRecords[4][22] = {
    { 408.0, 120e3, 680.0, 120e-12, 2.4e-12, 10e-6, 1e-9, open, 470e3, 220e3, 220e3, 1.0, 100e3, 408.0, 220e3, 3.3e3,
        120e-12, 2.4e-12, 0.0, 1.0, 4.7e-9, 661e3 },
    { 408.0, 220e3, 3.3e3, 120e-12, 2.4e-12, 0.0, 4.7e-9, open, open, 470e3, 220e3, 470e3, 1e6, 408.0, 220e3, 680.0,
        470e-12, 2.4e-12, 2.2e-6, 1.0, 4.7e-9, 1e6 },
    { 408.0, 220e3, 680.0, 470e-12, 2.4e-12, 2.2e-6, 4.7e-9, open, open, 1.0, 1e6, 470e3, open, 408.0, 120e3, 680.0,
        120e-12, 2.4e-12, 2.2e-6, 1.0, 22e-9, open },
    { 408.0, 120e3, 680.0, 120e-12, 2.4e-12, 2.2e-6, 0.0, 1.0, open, 1.0, open, 1.0, open, 408.0, 1.0, 120e3, 120e-12,
        2.4e-12, 220e-9, 60e3, 22e-9, open },
};

// Volts by node number. Where element 21 is open, as in lanes 2 and 3, node 8 hangs on a capacitor
// alone, so its offset from node 5 stays as given here.
constexpr double laneRests[4][9] = {
    { 197.20024603987912, 1.194531939107644, -7.107323e-13, -1.6994e-13, -1.699383e-13, 249.54638947814038,
        2.37680415782791, 2.343832e-308, -3.118427e-12 },
    { 249.5463894781397, 2.376804157827905, 6.138877e-14, 1.803742e-14, 1.322057e-14, 139.62456686684527,
        0.829524066047933, 1.980818e-18, -8.632904e-13 },
    { 139.62456686684473, 0.829524066047926, -8.15563e-13, -8.155617e-13, -5.62587e-13, 197.20024603988847,
        1.194531939107241, 5.746102e-17, -36.22950011519205 },
    { 197.20024603988742, 1.194531939107244, 197.20024603988742, 197.20024603988742, 197.20024603988742,
        407.9983450723174, 198.5913219120992, -2.318627e-11, 55.70326709925397 },
};
} // namespace

DiezelHerbertChannel3Circuit::DiezelHerbertChannel3Circuit() : gainLeg (conductance (laneRecords[0][gainLegComponent]))
{
    const auto& models = getHerbertDeviceModels();
    tubes = HerbertLaneTriodes (models.vectorizedGrid, models.vectorizedPlate);
    for (int lane = 0; lane < numLanes; ++lane)
    {
        setLaneComponents (lane, laneRecords[lane]);
        setLaneRestValues (lane, laneRests[lane], true);
    }
    // Damping acts from the second attempt on: the schedule's three attempts scale their steps by
    // 1, 0.72 and 0.5184.
    network.setDamping (Lanes::broadcast<LaneDouble4> (0.72));
    network.setSchedule (preampSchedule);
    reset();
}

void DiezelHerbertChannel3Circuit::setLaneComponents (int lane, const double (&record)[numComponents]) noexcept
{
    for (int c = 0; c < numComponents; ++c)
        network.setLaneComponent (lane, c, elementValue (Topology::elements[c].kind, record[c]));
}

void DiezelHerbertChannel3Circuit::setLaneRestValues (
    int lane, const double (&values)[numNodes], bool alsoHistory) noexcept
{
    for (int n = 0; n < numNodes; ++n)
        network.setLaneRestValue (lane, n, values[n]);
    if (alsoHistory)
        reset();
}

void DiezelHerbertChannel3Circuit::prepare (float sampleRate) noexcept
{
    // The histories survive a rate change; the condensed matrices are rebuilt at the next solve.
    network.setSampleRate (sampleRate);
}

void DiezelHerbertChannel3Circuit::reset() noexcept
{
    network.resetToRest();
    // Otherwise lanes 1 to 3 would start at rest but still be driven by the last sample's
    // voltages.
    laneInputs = LaneDouble4 {};
}

void DiezelHerbertChannel3Circuit::setGainLegConductance (double g) noexcept
{
    gainLeg.store (g, std::memory_order_relaxed);
}

void DiezelHerbertChannel3Circuit::takeControls() noexcept
{
    const double leg = gainLeg.load (std::memory_order_relaxed);
    // Writing a component forces a matrix rebuild in the next solve, so an unchanged leg is
    // skipped. A lane 0 leg set through setLaneComponents is replaced here by the atomic's value.
    if (!(leg == Lanes::get (network.getComponent (gainLegComponent), 0)))
        network.setLaneComponent (0, gainLegComponent, leg);
}

// The four lanes run in 256-bit registers where the processor has them, with
// fused multiply-add where it has that too.
double DiezelHerbertChannel3Circuit::processSample (double input) noexcept
{
    if (Lanes::haveFusedMultiplyAdd())
        return processSampleFused (input);
    return Lanes::haveWideRegisters() ? processSampleWide (input) : processSampleNarrow (input);
}

FERROX_LANE_KERNEL double DiezelHerbertChannel3Circuit::processSampleNarrow (double input) noexcept
{
    return processLanes<false> (input, tubes);
}

FERROX_WIDE_LANE_KERNEL double DiezelHerbertChannel3Circuit::processSampleWide (double input) noexcept
{
    return processLanes<false> (input, HerbertLaneTriodes::Wide { tubes });
}

FERROX_FUSED_LANE_KERNEL double DiezelHerbertChannel3Circuit::processSampleFused (double input) noexcept
{
    return processLanes<true> (input, HerbertLaneTriodes::Wide { tubes });
}

template <bool Fused, typename Tubes>
inline double DiezelHerbertChannel3Circuit::processLanes (double input, const Tubes& laneTubes) noexcept
{
    takeControls();
    // The lane inputs are built and stored whole: a wide load of lanes
    // written one by one would wait for the stores to drain.
    LaneDouble4 inputs = laneInputs;
    inputs[0] = input;
    lastOutcome = network.template solve<Fused> (inputs, laneTubes);
    iterations += lastOutcome.iterations;

    // Each lane drives the next one sample later, in single precision; after
    // a failed sample the lanes start again from rest with no input.
    static_assert (outputNodes[0] == outputNodes[1] && outputNodes[1] == outputNodes[2]);
    const LaneDouble4 grids
        = lastOutcome.converged ? Lanes::roundToSingle (network.getNode (outputNodes[0])) : LaneDouble4 {};
    // Lanes 1 to 3 receive the results of lanes 0 to 2; lane 0's slot is overwritten at the next
    // call.
    laneInputs = __builtin_shufflevector (inputs, grids, 0, 4, 5, 6);
    return getNode (3, outputNodes[3]);
}

} // namespace Ferrox
