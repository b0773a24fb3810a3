/*
 * Checks the triode plate and grid laws and the records that tie them to amplifier stages. Plate
 * laws offer single evaluations and a combined one, which are compared with each other and then
 * pushed to cutoff and extreme drive. Grid laws are checked directly and through solveGridVoltage,
 * which balances the grid current against the current through a series resistor. All but one test
 * read their laws from a single shared instance, so the addresses compared at the end are stable.
 */
#include "dsp/toolkit/devices/TriodeModels.h"

#include "dsp/toolkit/devices/SharedDeviceModels.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
const AmplifierDeviceModels& models()
{
    // Built on the first call and kept until the program ends, so pointers into it stay valid in
    // every test.
    static const AmplifierDeviceModels instance;
    return instance;
}

struct FourValues
{
    double current, vg, vk, vp;
};

FourValues combined (const TriodePlateCurrentModel& m, double vg, double vk, double vp)
{
    FourValues r {};
    m.getCurrentAndDerivatives (vg, vk, vp, r.current, r.vg, r.vk, r.vp);
    return r;
}
} // namespace

TEST (TriodePlateModels, KorenAndCohenAreCutOffWithoutPlateVoltage)
{
    const TriodePlateCurrentModel* laws[] = { &models().korenPlate, &models().cohenPlate };
    for (const auto* law : laws)
        for (double vpk : { 0.0, -1.0, -150.0 })
        {
            // The cathode sits at 1 V, so a law that used absolute voltages instead of differences
            // to the cathode would fail: at vpk = 0 the plate is still at +1 V.
            EXPECT_EQ (law->getCurrent (0.5, 1.0, 1.0 + vpk), 0.0);
            EXPECT_EQ (law->getGridDerivative (0.5, 1.0, 1.0 + vpk), 0.0);
            EXPECT_EQ (law->getPlateDerivative (0.5, 1.0, 1.0 + vpk), 0.0);
            EXPECT_EQ (law->getCathodeDerivative (0.5, 1.0, 1.0 + vpk), 0.0);
            const auto all = combined (*law, 0.5, 1.0, 1.0 + vpk);
            EXPECT_EQ (all.current, 0.0);
            EXPECT_EQ (all.vg, 0.0);
            EXPECT_EQ (all.vk, 0.0);
            EXPECT_EQ (all.vp, 0.0);
        }
}

TEST (TriodePlateModels, CombinedEvaluationsAgreeWithTheSingleOnes)
{
    // Only the Koren law's combined evaluation has its own arithmetic (stored
    // reciprocals); the others give exactly the single evaluations' values.
    const struct
    {
        const TriodePlateCurrentModel* law;
        double relativeTolerance;
    } laws[] = { { &models().korenPlate, 1e-12 }, { &models().cohenPlate, 0.0 }, { &models().ferroxPlate, 0.0 } };
    for (const auto& [law, tolerance] : laws)
        for (double vg : { -4.0, -1.5, -0.3, 0.0 })
            for (double vp : { 30.0, 80.0, 137.0, 250.0 })
            {
                const auto all = combined (*law, vg, 1.2, vp);
                // The small floor keeps the tolerance above zero when the current vanishes. For
                // the laws with tolerance 0 it has no effect, and the values must match exactly.
                const double scale = std::fabs (all.current) + 1e-15;
                EXPECT_NEAR (all.current, law->getCurrent (vg, 1.2, vp), tolerance * scale);
                EXPECT_NEAR (all.vg, law->getGridDerivative (vg, 1.2, vp), tolerance * (std::fabs (all.vg) + 1e-6));
                EXPECT_NEAR (all.vk, law->getCathodeDerivative (vg, 1.2, vp), tolerance * (std::fabs (all.vk) + 1e-6));
                EXPECT_NEAR (all.vp, law->getPlateDerivative (vg, 1.2, vp), tolerance * (std::fabs (all.vp) + 1e-6));
            }
}

TEST (TriodePlateModels, KorenCombinedEvaluationBoundsTheExponential)
{
    const KorenTriodeParameters p { 94.08, 1.4, 1770.0, 630.0, 216.0, 0.424 };
    const KorenTriodePlateCurrentModel law (p);
    const double vpk = 100.0;
    const double s = std::sqrt (p.kVB + vpk * vpk);
    // Solves u = kP * (1 / mu + (vgk + vct) / s) for vgk. With s of about 101.07 this gives about
    // 62.8 V on the grid, just past the bound at 400.
    const double vgk = (401.0 / p.kP - 1.0 / p.mu) * s - p.vct; // u = 401

    const auto all = combined (law, vgk, 0.0, vpk);
    // The bounded logarithm is 400 + ln 2, about 400.69, where the unbounded one would be 401. The
    // difference is far larger than the tolerance, so this shows that the bound took effect.
    const double l = std::log (1.0 + 2.0 * 5.221469689764144e173); // exp(401) replaced by 2 e^400
    const double expected = 2.0 * std::pow (vpk / p.kP * l, p.ex) / p.kG1;
    EXPECT_TRUE (std::isfinite (all.current));
    EXPECT_NEAR (all.current, expected, 1e-9 * expected);
    EXPECT_TRUE (std::isfinite (all.vg) && std::isfinite (all.vk) && std::isfinite (all.vp));

    // Here u is about 3.1e5, and its exponential would overflow a double, whose limit lies near u
    // = 709. The opposite sign makes the exponential vanish instead. Neither may leave an infinity
    // or NaN in the results.
    const auto far = combined (law, 5e4, 0.0, vpk);
    const auto below = combined (law, -5e4, 0.0, vpk);
    EXPECT_TRUE (std::isfinite (far.current) && std::isfinite (far.vg) && std::isfinite (far.vp));
    EXPECT_TRUE (std::isfinite (below.current) && std::isfinite (below.vg) && std::isfinite (below.vp));
}

TEST (TriodePlateModels, InHouseLawCutOffAndNegativePlate)
{
    const auto& law = models().ferroxPlate;
    // D = 0.16 Vgk^2 + 89.5544 Vgk + 50.5 + Vpk <= 0 well below cutoff
    EXPECT_EQ (law.getCurrent (-5.0, 0.0, 100.0), 0.0);
    // D = 4 - 447.772 + 50.5 + 100 = -293.272, so both evaluations have to cut off.
    EXPECT_EQ (combined (law, -5.0, 0.0, 100.0).current, 0.0);
    EXPECT_EQ (law.getGridDerivative (-5.0, 0.0, 100.0), 0.0);

    // Slightly negative plate with D > 0: negative from the single evaluation, zero combined
    EXPECT_LT (law.getCurrent (0.0, 0.0, -0.5), 0.0);
    // D = 50.5 - 0.5 = 50 is positive here, so it is the negative plate voltage that makes the
    // combined evaluation return zero. The two evaluations differ on purpose in this region.
    const auto all = combined (law, 0.0, 0.0, -0.5);
    EXPECT_EQ (all.current, 0.0);
    EXPECT_EQ (all.vg, 0.0);
    EXPECT_EQ (all.vk, 0.0);
    EXPECT_EQ (all.vp, 0.0);
}

TEST (TriodeGridModels, QuadraticToLinearLaw)
{
    const auto& law = models().quadraticGrid;
    // Up to the knee at 5 V the current is a * v^2; above it the tangent continues as 25a + 10a *
    // (v - 5).
    const double a = 2.152147111422227e-4;
    EXPECT_EQ (law.getCurrent (-1.0, 0.0, 100.0), 0.0);
    EXPECT_EQ (law.getGridDerivative (-1.0, 0.0, 100.0), 0.0);
    EXPECT_DOUBLE_EQ (law.getCurrent (3.0, 0.0, 100.0), a * 9.0);
    EXPECT_DOUBLE_EQ (law.getCurrent (5.0, 0.0, 100.0), 0.005380367778555568);
    EXPECT_DOUBLE_EQ (law.getGridDerivative (7.0, 0.0, 100.0), 0.002152147111422227);
    // One volt above the knee adds one slope: 25a + 10a = 35a.
    EXPECT_DOUBLE_EQ (law.getCurrent (6.0, 0.0, 100.0), 0.005380367778555568 + 0.002152147111422227);
    // continuous with a continuous slope at the knee
    EXPECT_NEAR (law.getCurrent (5.0 - 1e-9, 0.0, 0.0), law.getCurrent (5.0 + 1e-9, 0.0, 0.0), 1e-11);
    // Over the 2e-9 V between the two points the current changes by about 4.3e-12 and the slope by
    // about 4.3e-13, both within the tolerance.
    EXPECT_NEAR (law.getGridDerivative (5.0 - 1e-9, 0.0, 0.0), law.getGridDerivative (5.0 + 1e-9, 0.0, 0.0), 1e-11);
    // The law depends on the grid-cathode difference alone, so the cathode slope mirrors the grid
    // slope and the plate has none.
    EXPECT_EQ (law.getCathodeDerivative (3.0, 0.0, 0.0), -law.getGridDerivative (3.0, 0.0, 0.0));
    EXPECT_EQ (law.getPlateDerivative (3.0, 0.0, 0.0), 0.0);
}

TEST (TriodeGridModels, CohenGridCurrentIsNeverNegative)
{
    const auto& law = models().cohenGrid;
    for (double vgk : { -40.0, -5.0, -1.0, 0.0, 0.5 })
        for (double vpk : { -50.0, 0.0, 250.0 })
            EXPECT_GE (law.getCurrent (vgk, 0.0, vpk), 0.0);
    // Far below zero the current has to fade to practically nothing, and around zero it has to
    // rise with the grid voltage.
    EXPECT_LT (law.getCurrent (-5.0, 0.0, 200.0), 1e-20);
    EXPECT_GT (law.getCurrent (0.5, 0.0, 200.0), law.getCurrent (0.0, 0.0, 200.0));
}

TEST (TriodeGridModels, SolvedGridVoltageBalancesTheStopperCurrent)
{
    const double r = 68000.0, g = 1.0 / r;
    const auto fixedLaw = [] (double v) { return v >= 0.0 ? 7.693e-6 * v * v + 3.88e-4 * v : 0.0; };
    // Takes both voltages because the region is chosen by the source voltage, while the current is
    // evaluated at the solved one.
    const auto quadraticRegionLaw = [] (double sourceVgk, double v)
    {
        const double a = 2.152147111422227e-4, knee = 5.0;
        if (sourceVgk <= 0.0)
            return 0.0;
        // For a 40 V source and a 1 V cathode, sourceVgk is 39 and the line is used. It meets the
        // resistor current at v of about 2.75, below the knee, with about 0.533 mA; the quadratic
        // would give about 1.62 mA there.
        if (sourceVgk >= knee)
            return (v - knee) * 2.0 * a * knee + a * knee * knee;
        return a * v * v;
    };

    struct Case
    {
        const TriodeGridCurrentModel* model;
        double source, vk;
    };
    const auto& m = models();
    const Case cases[] = {
        { &m.quadraticGrid, -3.0, 1.0 },
        { &m.quadraticGrid, 2.5, 1.0 },
        { &m.quadraticGrid, 40.0, 1.0 },
        { &m.quadraticGrid, 400.0, 1.0 },
        { &m.cohenGrid, 1.5, 1.0 },
        { &m.cohenGrid, 30.0, 1.0 },
        { &m.zoelzerGrid, 1.5, 1.0 },
        { &m.zoelzerGrid, 30.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        // Goes in as the source voltage and comes back as the solved grid voltage, so each case
        // needs its own copy.
        double grid = c.source;
        const double current = c.model->solveGridVoltage (grid, c.vk, r, g);
        // The returned current must be the one through the series resistor, the voltage it drops
        // times g.
        EXPECT_NEAR (current, (c.source - grid) * g, 1e-15);
        // The quadratic-to-linear model solves its own law in the region that the
        // source voltage falls in (not the solved one); the others a fixed quadratic.
        const double law
            = c.model == &m.quadraticGrid ? quadraticRegionLaw (c.source - c.vk, grid - c.vk) : fixedLaw (grid - c.vk);
        EXPECT_NEAR (current, law, 1e-9 * std::fabs (law) + 1e-15) << c.source;
    }

    // A cathode above the source: no grid current, the voltage stays the source's.
    double grid = 0.5;
    // The source is 0.5 V below the cathode. The next call can reuse the variable because this one
    // leaves it unchanged.
    EXPECT_EQ (m.cohenGrid.solveGridVoltage (grid, 1.0, r, g), 0.0);
    EXPECT_EQ (grid, 0.5);
    EXPECT_EQ (m.zoelzerGrid.solveGridVoltage (grid, 1.0, r, g), 0.0);
    EXPECT_EQ (grid, 0.5);

    // 1 Mohm from a 2 V source with the cathode at 0.5 V.
    const TriodeGridCurrentModel* fixedLawModels[] = { &m.cohenGrid, &m.zoelzerGrid };
    for (const auto* model : fixedLawModels)
    {
        grid = 2.0;
        const double current = model->solveGridVoltage (grid, 0.5, 1e6, 1e-6);
        // Root of 7.693e-6 v^2 + (3.88e-4 + 1e-6) v = 1.5e-6. Nearly the whole 1.5 V drops across
        // the resistor, which leaves a current of about 1.496 uA.
        EXPECT_NEAR (grid - 0.5, 0.0038557, 5e-8);
        EXPECT_DOUBLE_EQ (current, (2.0 - grid) * 1e-6);
    }
}

TEST (SharedDeviceModels, StageDescriptorsReferToTheSharedModels)
{
    const auto& m = models();
    // Addresses are compared, since the stages must refer to the shared laws and not to equal
    // copies.
    EXPECT_EQ (m.scalarStages[0].plateModel, &m.ferroxPlateMu110);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (m.scalarStages[i].gridModel, &m.quadraticGrid);
        EXPECT_EQ (m.scalarStages[i].internalPlateResistance, 62500.0);
    }
    EXPECT_EQ (m.scalarStages[2].plateModel, &m.ferroxPlate);
    EXPECT_EQ (m.scalarStages[2].gridPlateCapacitance, 2.4e-12);
    EXPECT_EQ (m.scalarStages[3].gridCathodeCapacitance, 1e-15);
    for (const auto& stage : m.vectorizedStages)
    {
        EXPECT_EQ (stage.gridModel, &m.vectorizedGrid);
        EXPECT_EQ (stage.plateModel, &m.vectorizedPlate);
        // The lanes of a vectorized stage share one grid and one plate law, while each lane
        // carries its own resistance and capacitances.
        for (const auto& lane : stage.lanes)
        {
            EXPECT_EQ (lane.internalPlateResistance, 62500.0);
            EXPECT_EQ (lane.plateCathodeCapacitance, 9e-13);
        }
    }
    // The cast has to name the record type that belongs to this law. The two values read from it
    // are the coefficients of D in the cutoff test above.
    const auto* record = static_cast<const FerroxTriodePlateParameters*> (m.ferroxPlate.getParameters());
    EXPECT_EQ (record->mu, 89.5544);
    EXPECT_EQ (record->quadraticGridGain, 0.16);
}
