/*
 * Simulates a triode gain stage, a volume pot and a cathode follower, one sample at a time. The
 * elements become conductances in a linear network; solve sets up the sample, lets the Newton
 * solver find the five iterated voltages through System, then takes the three leaf nodes from
 * them. refreshElements hands pot settings to a glide, which solve moves on. The circuit keeps
 * earlier voltages between samples, so samples must be solved in order.
 */
#include "models/nightmare/DriftwoodPurpleNightmareCleanStage2.h"

#include "models/nightmare/DriftwoodPurpleNightmareCleanStage1.h"
#include "models/nightmare/DriftwoodPurpleNightmareDevices.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

namespace
{
constexpr double supply2 = 358.0;
constexpr double supply3 = 381.0; // also the follower's plate
constexpr double damping = 0.72;
} // namespace

struct DriftwoodPurpleNightmareCleanStage2::System
{
    DriftwoodPurpleNightmareCleanStage2& stage;
    double in;

    void startEstimate (double (&x)[iterated]) noexcept { stage.circuit.predict (x); }
    void restartEstimate (double (&x)[iterated]) noexcept { stage.circuit.restart (x); }

    /** The nodes form the chain k2 - p2 - vt - g3 - k3: the step is the
        elimination of that tridiagonal system. */
    void newtonStep (const double (&x)[iterated], double (&d)[iterated]) noexcept
    {
        double r[iterated], j[iterated][iterated];
        assemble (x, r, j);

        // In this order each node couples only to its neighbours: the triode joins nK2 and nP2,
        // the leaves nC2 and nVw carry nP2 to nVt and nVt to nG3, and the follower joins nG3 and
        // nK3. An element linking, say, nK2 to nG3 would be lost from the step.
        constexpr int chain[iterated] = { nK2, nP2, nVt, nG3, nK3 };
        for (int k = 1; k < iterated; ++k)
        {
            const int pivot = chain[k - 1];
            const int row = chain[k];
            const double f = j[row][pivot] / j[pivot][pivot];
            // The pivot row has no entry beyond this column, so only the diagonal and the right
            // side change.
            j[row][row] -= f * j[pivot][row];
            r[row] -= f * r[pivot];
        }
        d[chain[iterated - 1]] = r[chain[iterated - 1]] / j[chain[iterated - 1]][chain[iterated - 1]];
        for (int k = iterated - 2; k >= 0; --k)
        {
            const int node = chain[k];
            const int next = chain[k + 1];
            d[node] = (r[node] - j[node][next] * d[next]) / j[node][node];
        }
    }

    void assemble (const double (&x)[iterated], double (&r)[iterated], double (&j)[iterated][iterated]) noexcept
    {
        stage.circuit.network.linearise (x, r, j);

        // Triode 2: grid at the input; plate and cathode iterated.
        double ip, dpg, dpk, dpp, ig, dgg, dgk, dgp;
        stage.plate.getCurrentAndDerivatives (in, x[nK2], x[nP2], ip, dpg, dpk, dpp);
        stage.grid.getCurrentAndDerivatives (in, x[nK2], x[nP2], ig, dgg, dgk, dgp);
        // r sums the currents leaving a node: plate current leaves nP2, while grid and plate
        // current both enter the cathode, hence the minus signs. The input grid is fixed within a
        // sample, so dpg and dgg have no column.
        r[nP2] += ip;
        j[nP2][nP2] += dpp;
        j[nP2][nK2] += dpk;
        r[nK2] -= ig + ip;
        j[nK2][nK2] -= dgk + dpk;
        j[nK2][nP2] -= dgp + dpp;

        // Follower: grid and cathode iterated, plate at the supply.
        stage.plate.getCurrentAndDerivatives (x[nG3], x[nK3], supply3, ip, dpg, dpk, dpp);
        stage.grid.getCurrentAndDerivatives (x[nG3], x[nK3], supply3, ig, dgg, dgk, dgp);
        // supply3 is constant, so the follower's plate has no row and dpp and dgp are dropped.
        r[nG3] += ig;
        j[nG3][nG3] += dgg;
        j[nG3][nK3] += dgk;
        r[nK3] -= ig + ip;
        j[nK3][nG3] -= dgg + dpg;
        j[nK3][nK3] -= dgk + dpk;
    }
};

DriftwoodPurpleNightmareCleanStage2::DriftwoodPurpleNightmareCleanStage2 (float rate)
    : grid (getDriftwoodPurpleNightmareDevices().quadraticGrid)
    , plate (getDriftwoodPurpleNightmareDevices().ferroxPlate)
    , volumeUpper (conductanceOf (900000.0))
    , volumeLower (conductanceOf (100000.0))
    , sampleRate (rate)
{
    // builtRate starts at 0, so with a nonzero rate this first call takes the rebuild branch and
    // fills the network before any solve.
    refreshElements();
    resetToOperatingPoint();
}

void DriftwoodPurpleNightmareCleanStage2::setVolumePot (double upperOhms, double lowerOhms) noexcept
{
    volumeUpper.set (conductanceOf (upperOhms));
    volumeLower.set (conductanceOf (lowerOhms));
}

void DriftwoodPurpleNightmareCleanStage2::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    refreshElements();
}

void DriftwoodPurpleNightmareCleanStage2::refreshElements (int length) noexcept
{
    const double now[2] = { volumeUpper.get(), volumeLower.get() };
    // The capacitors are entered with the sample rate, so a new rate rebuilds the network at once
    // and the pot jumps without a glide.
    if (builtRate != sampleRate)
    {
        builtRate = sampleRate;
        elements.jumpTo (now);
        rebuild();
        return;
    }
    // While a glide runs, solve rebuilds for each sample; only a change that lands at once needs a
    // rebuild here.
    if (elements.retarget (now, length) && !elements.isGliding())
        rebuild();
}

void DriftwoodPurpleNightmareCleanStage2::rebuild() noexcept
{
    const double fs = sampleRate;
    auto& n = circuit.network;
    constexpr int gnd = decltype (circuit)::Network::ground;
    constexpr int in = decltype (circuit)::Network::input;

    n.clear();
    // At rest (358 - 244.119) / 100000 gives 1.139 mA, the same current as 2.04987 / 1800 through
    // the cathode resistor.
    n.addSupply (nP2, 1.0 / 100000.0, supply2);
    n.addConductance (nK2, gnd, 1.0 / 1800.0);
    n.addConductance (nC2, nVt, 1.0 / 470000.0);
    n.addConductance (nVt, nVw, elements[0]);
    n.addConductance (nVw, gnd, elements[1]);
    // Two equal resistors hold the follower's grid at half of supply3: 381 / 2 = 190.5 V, as in
    // operatingPoint.
    n.addSupply (nG3, 1.0 / 2.2e6, supply3);
    n.addConductance (nG3, gnd, 1.0 / 2.2e6);
    n.addConductance (nK3, gnd, 1.0 / 100000.0);
    n.addConductance (nO3, gnd, 1.0 / 55000.0);

    // The number of capacitors added here, seven, has to agree with the capacitors constant in the
    // class.
    n.addCapacitor (nP2, gnd, 120e-12, fs);
    n.addCapacitor (in, nP2, 2.4e-12, fs);
    n.addCapacitor (nP2, nC2, 47e-9, fs);
    n.addCapacitor (nK2, gnd, 10e-6, fs);
    n.addCapacitor (nC2, nVt, 220e-12, fs);
    n.addCapacitor (nVw, nG3, 47e-9, fs);
    n.addCapacitor (nK3, nO3, 47e-9, fs);
    n.finish();
}

// Leaves the element glide alone, so a reset after a failed solve does not stop a moving pot.
void DriftwoodPurpleNightmareCleanStage2::resetToOperatingPoint() noexcept
{
    double rest[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        rest[i] = operatingPoint[networkToNode[i]];
    circuit.restAt (rest);
    std::copy (std::begin (operatingPoint), std::end (operatingPoint), solution);
}

double DriftwoodPurpleNightmareCleanStage2::solve (double in) noexcept
{
    if (elements.isGliding())
    {
        // Comes before beginSample, so that the whole sample is solved with one set of
        // conductances.
        elements.advance();
        rebuild();
    }
    circuit.beginSample (in);
    System system { *this, in };

    double x[iterated];
    const auto outcome = solver.solve (system, x, damping);
    circuit.count (outcome);

    if (!outcome.converged)
    {
        resetToOperatingPoint();
        return solution[outputIndex];
    }

    double nodes[networkNodes];
    circuit.finishSample (in, x, nodes);
    for (int i = 0; i < networkNodes; ++i)
        solution[networkToNode[i]] = nodes[i];
    return solution[outputIndex];
}

double DriftwoodPurpleNightmareCleanStage2::getOperatingPointResidual() noexcept
{
    double op[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        op[i] = operatingPoint[networkToNode[i]];
    // Zero capacitor currents, and the same input before and now, leave only the static currents
    // to balance.
    const double settled[capacitors] = {};
    const double in = DriftwoodPurpleNightmareCleanStage1::operatingPoint[DriftwoodPurpleNightmareCleanStage1::g2];
    auto& network = circuit.network;
    network.beginSample (in, op, settled, in);

    double currents[networkNodes];
    for (int i = 0; i < networkNodes; ++i)
        currents[i] = network.nodeCurrent (i, op);

    double ip, ig, d1, d2, d3;
    plate.getCurrentAndDerivatives (in, op[nK2], op[nP2], ip, d1, d2, d3);
    grid.getCurrentAndDerivatives (in, op[nK2], op[nP2], ig, d1, d2, d3);
    currents[nP2] += ip;
    currents[nK2] -= ig + ip;
    plate.getCurrentAndDerivatives (op[nG3], op[nK3], supply3, ip, d1, d2, d3);
    grid.getCurrentAndDerivatives (op[nG3], op[nK3], supply3, ig, d1, d2, d3);
    currents[nG3] += ig;
    currents[nK3] -= ig + ip;

    double worst = 0.0;
    for (double c : currents)
        worst = std::max (worst, std::fabs (c));
    return worst;
}

} // namespace Ferrox
