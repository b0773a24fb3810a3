/*
 * Checks the pentode parameter sets and the plate, screen and grid current models built from them.
 * A set index and a scale factor yield the parameters of one tube, and each model takes its own
 * part of them. The tests compare scaled values, cut-off, symmetry and reference currents, and
 * they pin the argument order of the combined plate call.
 */
#include "dsp/toolkit/devices/PentodeModels.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Ferrox;

TEST (PentodeModels, TubeParameterSetsAreMismatchedPairs)
{
    const auto a = makePentodeTubeParameters (0, pentodeTubeAFactor);
    const auto b = makePentodeTubeParameters (0, pentodeTubeBFactor);
    // Factors 1.025 and 0.975 scale the same set: mu is 11 * 1.025 = 11.275 here and 11 * 0.975 =
    // 10.725 for the other tube. Parameters that are zero stay zero.
    EXPECT_DOUBLE_EQ (a.plate.mu, 11.275);
    EXPECT_DOUBLE_EQ (a.plate.ex, 1.38375);
    EXPECT_DOUBLE_EQ (a.plate.kG1, 666.25);
    EXPECT_DOUBLE_EQ (a.plate.kG2, 4305.0);
    EXPECT_DOUBLE_EQ (a.plate.kP, 61.5);
    EXPECT_DOUBLE_EQ (a.plate.kVB, 24.6);
    EXPECT_EQ (a.plate.vct, 0.0);
    EXPECT_DOUBLE_EQ (b.plate.mu, 10.725);
    EXPECT_DOUBLE_EQ (b.plate.ex, 1.31625);
    EXPECT_DOUBLE_EQ (b.plate.kG1, 633.75);
    EXPECT_DOUBLE_EQ (b.plate.kG2, 4095.0);
    EXPECT_DOUBLE_EQ (b.plate.kP, 58.5);
    EXPECT_DOUBLE_EQ (b.plate.kVB, 23.4);
    EXPECT_DOUBLE_EQ (a.grid.gg, 0.0003344575);
    EXPECT_DOUBLE_EQ (a.grid.cg, 12.28975);
    EXPECT_DOUBLE_EQ (a.grid.xi, 1.1849);
    EXPECT_DOUBLE_EQ (b.grid.gg, 0.0003181425);
    EXPECT_DOUBLE_EQ (b.grid.cg, 11.69025);
    EXPECT_DOUBLE_EQ (b.grid.xi, 1.1271);
    EXPECT_EQ (a.grid.ig0, 0.0);

    for (int set = 0; set < numPentodeTubeParameterSets; ++set)
    {
        const auto ta = makePentodeTubeParameters (set, pentodeTubeAFactor);
        const auto tb = makePentodeTubeParameters (set, pentodeTubeBFactor);
        const double ratio = 0.975 / 1.025;
        EXPECT_DOUBLE_EQ (tb.plate.mu, ta.plate.mu * ratio);
        EXPECT_DOUBLE_EQ (tb.plate.kG1, ta.plate.kG1 * ratio);
        EXPECT_DOUBLE_EQ (tb.plate.kVB, ta.plate.kVB * ratio);
        // Plate and screen of one tube share these values, so they must be identical, not merely
        // close.
        EXPECT_EQ (ta.screen.mu, ta.plate.mu);
        EXPECT_EQ (ta.screen.ex, ta.plate.ex);
        EXPECT_EQ (ta.screen.kG2, ta.plate.kG2);

        const KorenPentodePlateCurrentModel plateA (ta.plate), plateB (tb.plate);
        // In each set the two tubes must give different currents at the same voltages.
        EXPECT_NE (plateA.getCurrent (-20.0, 0.0, 400.0, 300.0), plateB.getCurrent (-20.0, 0.0, 400.0, 300.0));
    }
    // A factor of 1 shows the set's unscaled values.
    EXPECT_DOUBLE_EQ (makePentodeTubeParameters (3, 1.0).plate.kP, 56.64);
    EXPECT_DOUBLE_EQ (makePentodeTubeParameters (6, 1.0).plate.kG1, 642.5);
}

TEST (PentodeModels, PlateCurrentCutOffAndArctangentPlateLaw)
{
    const KorenPentodePlateCurrentModel plate (makePentodeTubeParameters (1, pentodeTubeAFactor).plate);
    EXPECT_EQ (plate.getAmplificationFactor(), 8.7 * 1.025);
    // No screen voltage: no plate current.
    EXPECT_EQ (plate.getCurrent (-10.0, 0.0, 0.0, 300.0), 0.0);
    EXPECT_EQ (plate.getCurrent (-10.0, 0.0, -20.0, 300.0), 0.0);
    EXPECT_EQ (plate.getGridDerivative (-10.0, 0.0, -20.0, 300.0), 0.0);

    // Odd in Vpk through the arctangent.
    const double forward = plate.getCurrent (-10.0, 0.0, 400.0, 30.0);
    // Only the plate voltage changes sign, so the magnitude has to stay the same.
    const double reverse = plate.getCurrent (-10.0, 0.0, 400.0, -30.0);
    EXPECT_GT (forward, 0.0);
    EXPECT_DOUBLE_EQ (reverse, -forward);

    double i, dg, dk, dp, ds;
    plate.getCurrentAndDerivatives (-10.0, 0.0, 30.0, 400.0, i, dg, dk, dp, ds); // plate before screen
    EXPECT_EQ (i, forward);
    // With the plate at 30 V and the screen at 400 V, exchanged arguments or outputs would not
    // match the separate getters.
    EXPECT_EQ (dp, plate.getPlateDerivative (-10.0, 0.0, 400.0, 30.0));
    EXPECT_EQ (ds, plate.getScreenDerivative (-10.0, 0.0, 400.0, 30.0));
}

TEST (PentodeModels, ScreenAndGridReferenceCurrents)
{
    const auto a = makePentodeTubeParameters (0, pentodeTubeAFactor);
    const KorenPentodeScreenCurrentModel screen (a.screen);
    EXPECT_NEAR (screen.getCurrent (0.0, 0.0, 250.0, 100.0), 0.016916, 5e-7);
    // 250 / 11.275 is about 22.2 V, which cannot overcome -30 V on the grid, so the current is
    // exactly zero instead of a small remainder.
    EXPECT_EQ (screen.getCurrent (-30.0, 0.0, 250.0, 100.0), 0.0); // 250 / mu < 30
    EXPECT_EQ (screen.getGridDerivative (-30.0, 0.0, 250.0, 100.0), 0.0);

    const ZoelzerPentodeGridCurrentModel grid (a.grid);
    // With grid and cathode at the same voltage, log(1 + exp(0)) is log(2), which leaves a closed
    // form of about 1.1085e-5 A.
    const double expected = a.grid.gg * std::pow (std::log (2.0) / a.grid.cg, a.grid.xi);
    EXPECT_NEAR (grid.getCurrent (0.0, 0.0, 400.0, 300.0), 1.1085e-5, 5e-9);
    EXPECT_NEAR (grid.getCurrent (0.0, 0.0, 400.0, 300.0), expected, 1e-15);
    // The grid current depends only on the grid-to-cathode voltage: plate and screen have no
    // influence, and the cathode derivative mirrors the grid's.
    EXPECT_EQ (grid.getPlateDerivative (1.0, 0.0, 400.0, 300.0), 0.0);
    EXPECT_EQ (grid.getScreenDerivative (1.0, 0.0, 400.0, 300.0), 0.0);
    EXPECT_EQ (grid.getCathodeDerivative (1.0, 0.0, 400.0, 300.0), -grid.getGridDerivative (1.0, 0.0, 400.0, 300.0));
}
