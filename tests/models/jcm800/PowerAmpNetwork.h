#pragma once

#include "tests/support/ComplexNodalNetwork.h"

#include <complex>

namespace FerroxTest
{

/** Values of the power-amp network that vary: presence resistance F, source
    resistance K and the speaker load. */
struct PowerAmpNetworkValues
{
    double F, K;
    double R1, R2, R3, R4, RP, RX, C1, L1, L2, L3;
};

/** The cabinet impedance R1 + R2 || s L1 + R3 || s L2 || 1/(s C1) + R4 || s L3. */
inline std::complex<double> cabinetImpedance (const PowerAmpNetworkValues& v, std::complex<double> s)
{
    auto parallel = [] (std::complex<double> a, std::complex<double> b) { return a * b / (a + b); };
    const auto section2 = 1.0 / (1.0 / v.R3 + 1.0 / (s * v.L2) + s * v.C1);
    return v.R1 + parallel (v.R2, s * v.L1) + section2 + parallel (v.R4, s * v.L3);
}

/** The phase inverter, output stage, transformer, cabinet and feedback
    network, element by element, solved at s. Mode 0: drive node over source
    node with the loop closed. Mode 2: secondary over an imposed drive, the
    input node to ground through K. */
inline std::complex<double> powerAmpNetworkResponse (int mode, const PowerAmpNetworkValues& v, std::complex<double> s)
{
    enum
    {
        source = 1,
        input,
        plate1,
        drive,
        cathode,
        tail,
        feedback,
        presence,
        primary,
        secondary
    };
    constexpr double gm = 1.613e-3;
    constexpr double rp = 62500.01;

    ComplexNodalNetwork n (10, s);
    if (mode == 0)
    {
        n.voltageSource (source, 0, 1.0);
        if (v.K > 0.0)
            n.resistor (source, input, v.K);
        else
            n.voltageSource (input, 0, 1.0);
    }
    else
    {
        n.voltageSource (drive, 0, 1.0);
        if (v.K > 0.0)
            n.resistor (input, 0, v.K);
        else
            n.voltageSource (input, 0, 0.0);
        n.resistor (source, 0, 1.0); // unused node
    }

    n.transconductance (plate1, cathode, input, cathode, gm);
    n.resistor (plate1, cathode, rp);
    n.transconductance (drive, cathode, feedback, cathode, gm);
    n.resistor (drive, cathode, rp);
    n.resistor (plate1, 0, 53000.01);
    n.resistor (drive, 0, 60000.01);
    n.resistor (cathode, tail, 470.01);
    n.resistor (tail, feedback, 10000.0);
    n.resistor (input, tail, 1000000.01);
    n.resistor (feedback, tail, 1000000.01);
    n.resistor (feedback, 0, 4700.01);
    n.capacitor (input, plate1, 2.4e-12);
    n.capacitor (feedback, drive, 2.4e-12);
    n.capacitor (plate1, drive, 47e-12);
    n.resistor (feedback, presence, v.F);
    n.capacitor (presence, 0, 100e-9);
    n.resistor (secondary, feedback, 100000.01);
    n.transconductance (0, primary, drive, 0, v.RX);
    n.resistor (primary, 0, v.RP);
    n.transformer (primary, secondary, 0.0338);
    n.impedance (secondary, 0, cabinetImpedance (v, s));

    const auto x = n.solve();
    return mode == 0 ? x[drive] : x[secondary];
}

} // namespace FerroxTest
