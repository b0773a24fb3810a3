/*
 * Sets up the channel 1 network from its element and rest values, then solves it once per input
 * sample. The volume leg crosses from other threads through one atomic and is written into the
 * network just before the solve.
 */
#include "models/herbert/DiezelHerbertChannel1Circuit.h"

#include "models/herbert/DiezelHerbertComponents.h"

namespace Ferrox
{

namespace
{
using namespace HerbertComponents;

// Element values in component order: volts, ohms, farads.
constexpr double componentValues[28] = {
    408.0, 408.0, 408.0,                                //
    120e3, 80e-12, 2.4e-12, 22e-9,                      // plate resistor V1, plate capacitor, grid-plate, coupling
    680.0, 10e-6,                                       // cathode V1
    470e3, 470e3, 22e-12, 220e-12,                      // coupling node
    220e3, 470e3, 220e-12, 470e3, 220e-12, 300e3, 22e3, // ladder and volume leg
    2.4e-12, 120e3, 80e-12, 680.0, 2.2e-6,              // V2
    120e3, 220e-9, 60e3,                                // V3 and the output
};

// One voltage per node, in node order. Entry 9 is the output node and must agree with restOutput
// in the header.
constexpr double restValues[11] = { 199.0420838646703, 1.184094858100561, -2.787805e-11, -7.690066e-12, -3.931126e-12,
    -1.721863e-13, -1.70713e-13, 199.04208386465555, 1.184094858100222, 200.37466897755027, 5.067521e-11 };
} // namespace

DiezelHerbertChannel1Circuit::DiezelHerbertChannel1Circuit()
{
    const auto& models = getHerbertDeviceModels();
    tubes = { &models.quadraticGrid, &models.ferroxPlate };
    for (int c = 0; c < 28; ++c)
        network.setComponent (c, elementValue (Topology::elements[c].kind, componentValues[c]));
    for (int n = 0; n < numNodes; ++n)
        network.setLaneRestValue (0, n, restValues[n]);
    network.setDamping (0.72);
    network.setSchedule (preampSchedule);
    // Comes after the rest values are set, since the histories are filled from them.
    network.resetToRest();
}

void DiezelHerbertChannel1Circuit::prepare (float sampleRate) noexcept
{
    network.setSampleRate (sampleRate);
}

void DiezelHerbertChannel1Circuit::reset() noexcept
{
    volume.restart();
    network.resetToRest();
}

void DiezelHerbertChannel1Circuit::setVolumeLegConductance (double conductance) noexcept
{
    // Relaxed order is enough because the leg is a single value and no other data is published
    // with it.
    volumeLeg.store (conductance, std::memory_order_relaxed);
}

double DiezelHerbertChannel1Circuit::processSample (double input) noexcept
{
    const double leg = volumeLeg.load (std::memory_order_relaxed);
    // A new leg that starts no glide is written at once; otherwise the block below moves it one
    // step per sample, ahead of the solve.
    if (volume.retarget (&leg, glideLength) && !volume.isGliding())
        network.setComponent (volumeLegComponent, leg);
    if (volume.isGliding())
    {
        volume.advance();
        network.setComponent (volumeLegComponent, volume[0]);
    }

    lastOutcome = network.solve (input, tubes);
    iterations += lastOutcome.iterations;
    return network.getNode (outputNode);
}

} // namespace Ferrox
