/*
 * Simulates two coupled triode stages with the tone, gain and mode network between them, one
 * sample at a time. Control setters only store element values; refreshElements() picks them up and
 * rebuild() turns them into network conductances, at once or gradually while a glide runs in
 * solve(). For each sample, solve() forms the capacitors' history terms, lets the solver iterate
 * on System, then stores node voltages, cathode voltages and capacitor currents for the next
 * sample. A sample that does not converge puts the whole stage back at its operating point.
 */
#include "models/nightmare/DriftwoodPurpleNightmareCleanStage1.h"

#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Ferrox
{

namespace
{
constexpr double supply1 = 348.0;
constexpr double supply2 = 358.0;
constexpr double cathodeResistance = 1800.0;
constexpr double cathodeCapacitor1 = 23e-6;
constexpr double cathodeCapacitor2 = 10e-6;
constexpr double damping = 0.72;

// Indices into the gliding element set. The order must match the array built in refreshElements(),
// and modeC also serves as a bit number there: 1u << 6 = 64.
enum Element
{
    trebleUpperG,
    trebleLowerG,
    gainUpperG,
    gainLowerG,
    bassG,
    midG,
    modeC
};
} // namespace

// One sample's equations, as the solver sees them. It lives for a single solve() call, and its
// cathode estimates reach the stage only after convergence.
struct DriftwoodPurpleNightmareCleanStage1::System
{
    DriftwoodPurpleNightmareCleanStage1& stage;
    double in;
    double cathodeSource1, cathodeSource2; // history terms of the cathode capacitors
    double cathodeLoad1, cathodeLoad2;     // Gk + 2 fs Ck
    double k1 = 0.0, k2 = 0.0;             // cathode estimates
    double current1 = 0.0, current2 = 0.0; // cathode currents at the start of the iteration

    // Extends the last two cathode voltages along a straight line: after 1.49 V and then 1.50 V
    // the estimate is 1.51 V. At rest both entries are equal, so the estimate stays put.
    void startEstimate (double (&x)[iterated]) noexcept
    {
        stage.circuit.predict (x);
        k1 = 2.0 * stage.cathode1[0] - stage.cathode1[1];
        k2 = 2.0 * stage.cathode2[0] - stage.cathode2[1];
    }

    // Starts from the last cathode voltages without extrapolating, so a slope that misleads at a
    // sharp transient plays no part.
    void restartEstimate (double (&x)[iterated]) noexcept
    {
        stage.circuit.restart (x);
        k1 = stage.cathode1[0];
        k2 = stage.cathode2[0];
    }

    /** The nodes meet as p1 - ts, a loop ts - sl - tb - tw - ts, and tw - g2 - p2:
        elimination in the order p1, p2, g2, ts, sl, tb, tw fills in only sl - tw. */
    void newtonStep (const double (&x)[iterated], double (&d)[iterated]) noexcept
    {
        double r[iterated], j[iterated][iterated];
        assemble (x, r, j);

        // Subtracts a multiple of the pivot row from another row. Only the listed columns are
        // updated, and the entry under the pivot keeps its stale value, so nothing later may read
        // it. An element that links further nodes needs its columns added here and in the back
        // substitution.
        auto eliminate = [&j, &r] (int pivot, int row, std::initializer_list<int> columns)
        {
            const double f = j[row][pivot] / j[pivot][pivot];
            for (int c : columns)
                j[row][c] -= f * j[pivot][c];
            r[row] -= f * r[pivot];
        };
        eliminate (nP1, nTs, { nTs });
        eliminate (nP2, nG2, { nG2 });
        eliminate (nG2, nTw, { nTw });
        eliminate (nTs, nTw, { nTw, nSl });
        eliminate (nTs, nSl, { nSl, nTw });
        eliminate (nSl, nTb, { nTb, nTw });
        eliminate (nSl, nTw, { nTw, nTb });
        eliminate (nTb, nTw, { nTw });

        // Back substitution runs in reverse elimination order, since each unknown needs the ones
        // its row still refers to. The result solves j d = r.
        d[nTw] = r[nTw] / j[nTw][nTw];
        d[nTb] = (r[nTb] - j[nTb][nTw] * d[nTw]) / j[nTb][nTb];
        d[nSl] = (r[nSl] - j[nSl][nTb] * d[nTb] - j[nSl][nTw] * d[nTw]) / j[nSl][nSl];
        d[nTs] = (r[nTs] - j[nTs][nSl] * d[nSl] - j[nTs][nTw] * d[nTw]) / j[nTs][nTs];
        d[nG2] = (r[nG2] - j[nG2][nTw] * d[nTw]) / j[nG2][nG2];
        d[nP2] = (r[nP2] - j[nP2][nG2] * d[nG2]) / j[nP2][nP2];
        d[nP1] = (r[nP1] - j[nP1][nTs] * d[nTs]) / j[nP1][nP1];
    }

    // Adds the triode currents and their slopes to the linear network's equations. Linearise comes
    // first because it fills r and j, which newtonStep() leaves uninitialised and the triodes only
    // add to.
    void assemble (const double (&x)[iterated], double (&r)[iterated], double (&j)[iterated][iterated]) noexcept
    {
        stage.circuit.network.linearise (x, r, j);

        // Triode 1: grid at the input, cathode held, plate iterated.
        double ip, dpg, dpk, dpp, ig, dgg, dgk, dgp;
        stage.plate.getCurrentAndDerivatives (in, k1, x[nP1], ip, dpg, dpk, dpp);
        stage.grid.getCurrentAndDerivatives (in, k1, x[nP1], ig, dgg, dgk, dgp);
        r[nP1] += ip;
        j[nP1][nP1] += dpp;
        // The first grid sits at the driven input, so its current enters no node equation; it
        // still flows through the cathode. Slopes with respect to the cathode are left out of j
        // because k1 is held during the step.
        current1 = ig + ip;

        // Triode 2: grid and plate iterated, cathode held.
        stage.plate.getCurrentAndDerivatives (x[nG2], k2, x[nP2], ip, dpg, dpk, dpp);
        stage.grid.getCurrentAndDerivatives (x[nG2], k2, x[nP2], ig, dgg, dgk, dgp);
        r[nG2] += ig;
        j[nG2][nG2] += dgg;
        j[nG2][nP2] += dgp;
        r[nP2] += ip;
        j[nP2][nG2] += dpg;
        j[nP2][nP2] += dpp;
        current2 = ig + ip;
    }

    // Moves the cathodes after the node step, by Ohm's law on the resistor and capacitor together.
    // The large capacitor keeps this loose coupling mild: at 48 kHz, 2 fs Ck is 2.208 S for the
    // first cathode, so 1 mA more current raises k1 by only about 0.45 mV.
    void afterStep (double (&)[iterated]) noexcept
    {
        k1 = (cathodeSource1 + current1) / cathodeLoad1;
        k2 = (cathodeSource2 + current2) / cathodeLoad2;
    }
};

DriftwoodPurpleNightmareCleanStage1::DriftwoodPurpleNightmareCleanStage1 (float rate)
    : grid (getDriftwoodPurpleNightmareDevices().quadraticGrid)
    , plate (getDriftwoodPurpleNightmareDevices().ferroxPlate)
    , trebleUpper (conductanceOf (125000.0))
    , trebleLower (conductanceOf (125000.0))
    , gainUpper (conductanceOf (900000.0))
    , gainLower (conductanceOf (100000.0))
    , bass (conductanceOf (225000.0))
    , mid (conductanceOf (5000.0))
    , modeCapacitor (0.0)
    , sampleRate (rate)
{
    refreshElements();
    resetToOperatingPoint();
}

void DriftwoodPurpleNightmareCleanStage1::setTreblePot (double upperOhms, double lowerOhms) noexcept
{
    trebleUpper.set (conductanceOf (upperOhms));
    trebleLower.set (conductanceOf (lowerOhms));
}

void DriftwoodPurpleNightmareCleanStage1::setGainPot (double upperOhms, double lowerOhms) noexcept
{
    gainUpper.set (conductanceOf (upperOhms));
    gainLower.set (conductanceOf (lowerOhms));
}

void DriftwoodPurpleNightmareCleanStage1::setBassPot (double ohms) noexcept
{
    bass.set (conductanceOf (ohms));
}

void DriftwoodPurpleNightmareCleanStage1::setMidPot (double ohms) noexcept
{
    mid.set (conductanceOf (ohms));
}

void DriftwoodPurpleNightmareCleanStage1::setModeCapacitor (double farads) noexcept
{
    modeCapacitor.set (farads);
}

// Cathode memory is kept across a rate change: it is held as voltages and capacitor currents, and
// solve() works out the rate-dependent terms afresh.
void DriftwoodPurpleNightmareCleanStage1::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    refreshElements();
}

void DriftwoodPurpleNightmareCleanStage1::refreshElements (int length) noexcept
{
    const double now[numElements] = { trebleUpper.get(), trebleLower.get(), gainUpper.get(), gainLower.get(),
        bass.get(), mid.get(), modeCapacitor.get() };
    // Capacitor conductances depend on the rate, so a new rate rebuilds everything and jumps to
    // the current element values instead of gliding.
    if (builtRate != sampleRate)
    {
        builtRate = sampleRate;
        elements.jumpTo (now);
        rebuild();
        return;
    }
    // The mode capacitor is a switch: it changes at once.
    if (elements.retarget (now, length, 1u << modeC) && !elements.isGliding())
        rebuild();
}

// Writes the circuit into the network from scratch. The treble path from nTs to nTw passes through
// nTt, and nMb joins nSl and nTb; newtonStep() has no rows for these inner nodes or for nO2, but
// relies on the links they make.
void DriftwoodPurpleNightmareCleanStage1::rebuild() noexcept
{
    const double fs = sampleRate;
    auto& n = circuit.network;
    constexpr int gnd = decltype (circuit)::Network::ground;
    constexpr int in = decltype (circuit)::Network::input;

    n.clear();
    n.addSupply (nP1, 1.0 / 220000.0, supply1);
    n.addConductance (nTs, nSl, 1.0 / 100000.0);
    n.addConductance (nTs, gnd, 1.0 / 2.2e6);
    n.addConductance (nTt, nTw, elements[trebleUpperG]);
    n.addConductance (nTw, nG2, elements[gainUpperG]);
    n.addConductance (nTw, nTb, elements[trebleLowerG]);
    n.addConductance (nTb, nMb, elements[bassG]);
    n.addConductance (nMb, gnd, elements[midG]);
    n.addConductance (nG2, gnd, elements[gainLowerG]);
    n.addSupply (nP2, 1.0 / 100000.0, supply2);
    n.addConductance (nO2, gnd, 1.0 / 1.47e6);

    n.addCapacitor (nP1, gnd, 120e-12, fs);
    n.addCapacitor (in, nP1, 2.4e-12, fs);
    n.addCapacitor (nP1, nTs, 100e-9, fs);
    n.addCapacitor (nTs, nTt, 220e-12, fs);
    // With the mode capacitor at zero this branch carries no current, leaving only the upper gain
    // resistance between nTw and nG2.
    n.addCapacitor (nTw, nG2, elements[modeC], fs);
    n.addCapacitor (nSl, nTb, 100e-9, fs);
    n.addCapacitor (nSl, nMb, 47e-9, fs);
    n.addCapacitor (nG2, nP2, 2.4e-12, fs);
    n.addCapacitor (nP2, gnd, 120e-12, fs);
    n.addCapacitor (nP2, nO2, 47e-9, fs);
    n.finish();
}

// Restores a steady state: equal cathode entries give the next estimate no slope, and zero
// histories mean no current in the cathode capacitors. The table is reordered because the network
// numbers its nodes differently from the solution array.
void DriftwoodPurpleNightmareCleanStage1::resetToOperatingPoint() noexcept
{
    double rest[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        rest[i] = operatingPoint[networkToNode[i]];
    circuit.restAt (rest);
    cathode1[0] = cathode1[1] = operatingPoint[k1];
    cathode2[0] = cathode2[1] = operatingPoint[k2];
    cathodeHistory1 = cathodeHistory2 = 0.0;
    std::copy (std::begin (operatingPoint), std::end (operatingPoint), solution);
}

double DriftwoodPurpleNightmareCleanStage1::solve (double in) noexcept
{
    // The elements must move before the sample begins, so that its history terms and equations use
    // the same conductances.
    if (elements.isGliding())
    {
        elements.advance();
        rebuild();
    }

    const double fs = sampleRate;
    const double gck1 = 2.0 * fs * cathodeCapacitor1;
    const double gck2 = 2.0 * fs * cathodeCapacitor2;
    constexpr double gk = 1.0 / cathodeResistance;

    circuit.beginSample (in);
    // Each cathode source is 2 fs Ck times the last voltage plus the last capacitor current, the
    // trapezoidal rule's memory of the previous sample.
    System system { *this, in, gck1 * cathode1[0] + cathodeHistory1, gck2 * cathode2[0] + cathodeHistory2, gk + gck1,
        gk + gck2 };

    double x[iterated];
    const auto outcome = solver.solve (system, x, damping);
    circuit.count (outcome);

    // The failed iterate is discarded, so it cannot feed the next sample's estimate or histories.
    // The output for this sample is the resting value.
    if (!outcome.converged)
    {
        resetToOperatingPoint();
        return solution[outputIndex];
    }

    double nodes[networkNodes];
    circuit.finishSample (in, x, nodes);
    // Gives the capacitor current at the new voltage, which the next sample's source term needs.
    cathodeHistory1 = gck1 * system.k1 - system.cathodeSource1;
    cathodeHistory2 = gck2 * system.k2 - system.cathodeSource2;

    for (int i = 0; i < networkNodes; ++i)
        solution[networkToNode[i]] = nodes[i];
    // The older entry is saved before the newer one is overwritten; startEstimate() needs both.
    cathode1[1] = cathode1[0];
    cathode1[0] = system.k1;
    cathode2[1] = cathode2[0];
    cathode2[0] = system.k2;
    solution[k1] = system.k1;
    solution[k2] = system.k2;
    return solution[outputIndex];
}

// Measures how far the stored operating point is from balance at zero input, as the largest
// current error in amperes over the nodes and both cathodes.
double DriftwoodPurpleNightmareCleanStage1::getOperatingPointResidual() noexcept
{
    double op[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        op[i] = operatingPoint[networkToNode[i]];
    // Zero capacitor currents together with unchanged voltages describe a settled circuit, so only
    // resistor, supply and triode currents remain in the sums.
    const double settled[capacitors] = {};
    auto& network = circuit.network;
    network.beginSample (0.0, op, settled, 0.0);

    double currents[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        currents[i] = network.nodeCurrent (i, op);

    double ip, ig, d1, d2, d3;
    plate.getCurrentAndDerivatives (0.0, operatingPoint[k1], op[nP1], ip, d1, d2, d3);
    grid.getCurrentAndDerivatives (0.0, operatingPoint[k1], op[nP1], ig, d1, d2, d3);
    currents[nP1] += ip;
    // At rest the cathode resistor alone carries the triode's current: 1.8 V across 1800 ohms has
    // to match 1 mA.
    const double cathodeError1 = operatingPoint[k1] / cathodeResistance - (ig + ip);

    plate.getCurrentAndDerivatives (op[nG2], operatingPoint[k2], op[nP2], ip, d1, d2, d3);
    grid.getCurrentAndDerivatives (op[nG2], operatingPoint[k2], op[nP2], ig, d1, d2, d3);
    currents[nG2] += ig;
    currents[nP2] += ip;
    const double cathodeError2 = operatingPoint[k2] / cathodeResistance - (ig + ip);

    double worst = std::max (std::fabs (cathodeError1), std::fabs (cathodeError2));
    for (double c : currents)
        worst = std::max (worst, std::fabs (c));
    return worst;
}

} // namespace Ferrox
