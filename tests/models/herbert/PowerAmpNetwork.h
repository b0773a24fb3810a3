#pragma once

#include "dsp/toolkit/SpeakerLoad.h"
#include "tests/support/ComplexNodalNetwork.h"

#include <complex>

namespace FerroxTest
{

/** The power stage's linear network element by element, solved at one
    frequency: an independent oracle for the reactive filters' closed forms.
    Variant 0: preamp output to the phase inverter's drive (plate 2), the
    feedback loop closed through a linear output stage; variant 2: drive to
    the speaker (the load port). */
struct HerbertPowerAmpNetwork
{
    double presence, deep, master, source;
    Ferrox::SpeakerLoad load;

    std::complex<double> response (int variant, double frequency) const
    {
        enum
        {
            IN = 1,
            G1,
            K,
            N,
            P1,
            P2,
            T,
            PR,
            S,
            F,
            TP,
            TD1,
            TD2,
            S1,
            S2,
            S3,
            numNodes = S3
        };
        const std::complex<double> s (0.0, 6.283185307179586 * frequency);
        ComplexNodalNetwork n (numNodes, s);

        if (variant == 0)
        {
            n.voltageSource (IN, 0, 1.0);
            n.resistor (IN, G1, source + 220000.0);
            n.resistor (G1, 0, master);
        }
        else
        {
            // No input branch: G1 hangs on the grid leak and Cgrid only, and the
            // unused input node is tied down.
            n.voltageSource (P2, 0, 1.0);
            n.resistor (IN, 0, 1.0);
        }
        n.resistor (G1, N, 1000000.01);
        n.capacitor (G1, P1, 2.4e-12);

        // Two identical triode sections: plate resistance and transconductance.
        const double gm = 0.001613, rp = 62500.01;
        n.resistor (P1, K, rp);
        n.transconductance (P1, K, G1, K, gm);
        n.resistor (P2, K, rp);
        n.transconductance (P2, K, T, K, gm);
        n.resistor (P1, 0, 77647.06);
        n.resistor (P2, 0, 68750.0);
        n.capacitor (P1, P2, 1e-11);
        n.resistor (K, N, 680.01);
        n.resistor (N, T, 9900.9901);
        n.resistor (T, 0, 4700.01);

        // Presence and deep branches.
        n.resistor (T, TP, presence);
        n.capacitor (TP, 0, 1e-6);
        n.resistor (T, TD1, deep);
        n.capacitor (TD1, TD2, 2.2e-6);
        n.inductor (TD2, 0, 1.3);

        // Output stage, transformer and feedback.
        n.transconductance (0, PR, P2, 0, 0.0105);
        n.resistor (PR, 0, 23000.0);
        n.transformer (S, PR, 25.0);
        n.transformer (S, F, 1.414);
        n.resistor (F, T, 50000.0);

        // Speaker load.
        n.resistor (S, S1, load.R1);
        n.resistor (S1, S2, load.R2);
        n.inductor (S1, S2, load.L1);
        n.resistor (S2, S3, load.R3);
        n.inductor (S2, S3, load.L2);
        n.capacitor (S2, S3, load.C1);
        n.resistor (S3, 0, load.R4);
        n.inductor (S3, 0, load.L3);

        const auto v = n.solve();
        return variant == 0 ? v[P2] : v[S];
    }
};

} // namespace FerroxTest
