/*
 * Checks the currents and conductances of antiparallel Shockley diode pairs against closed forms,
 * symmetry and each other. The pair offers symmetric and asymmetric laws directly, while two model
 * classes expose them through the common diode interface. Separate getters and the combined call
 * must agree, exactly or within rounding.
 */
#include "dsp/toolkit/devices/DiodeModels.h"

#include "dsp/toolkit/devices/SharedDeviceModels.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
constexpr ShockleyDiodeParameters testDiode { 1e-9, 17.5, 2e-7 };
}

TEST (ShockleyDiodes, ZeroVoltageGivesZeroCurrentAndTheSmallSignalConductance)
{
    const double is = testDiode.saturationCurrent, k = testDiode.inverseThermalVoltage,
                 g = testDiode.parallelConductance;
    const ShockleyAntiparallelDiodesCurrentModel pair (testDiode);

    // Starts at 1 so that the zero expected below must have been written by the call.
    double i = 1.0, dA = 0.0, dB = 0.0;
    pair.getSymmetricCurrentAndDerivatives (0.3, 0.3, i, dA, dB);
    EXPECT_EQ (i, 0.0);
    // Two diodes in parallel each add is * k + g = 2.175e-7 S, giving 4.35e-7 S.
    EXPECT_DOUBLE_EQ (dB, 2.0 * (is * k + g));
    EXPECT_EQ (dA, -dB);

    pair.getAsymmetricCurrentAndDerivatives (0.3, 0.3, i, dA, dB);
    EXPECT_EQ (i, 0.0);
    // The reverse path acts like two diodes in series and adds only half a diode's conductance,
    // hence the factor 1.5.
    EXPECT_DOUBLE_EQ (dB, 1.5 * (is * k + g));
    EXPECT_EQ (dA, -dB);
}

TEST (ShockleyDiodes, SymmetricPairIsOdd)
{
    const ShockleySymmetricAntiparallelDiodesCurrentModel model (testDiode);
    for (double v : { 0.05, 0.4, 0.7, 2.0 })
    {
        EXPECT_EQ (model.getCurrent (0.0, -v), -model.getCurrent (0.0, v));
        EXPECT_EQ (model.getDerivativeB (0.0, -v), model.getDerivativeB (0.0, v));
    }
}

TEST (ShockleyDiodes, AsymmetricPairConductsLessInReverse)
{
    const ShockleyDiodeParameters p { 1e-9, 17.5, 2e-7 };
    const ShockleyAsymmetricAntiparallelDiodesCurrentModel model (p);
    const double reverse = model.getCurrent (0.0, -0.6);
    // At -0.6 V the exponents are 0.3 * 17.5 = 5.25 for the half voltage and -0.6 * 17.5 = -10.5
    // for the full one; 0.9 is 1.5 * 0.6.
    EXPECT_DOUBLE_EQ (
        reverse, -p.saturationCurrent * (std::exp (5.25) - std::exp (-10.5)) - 0.9 * p.parallelConductance);
    // About 3.65e-5 A forward against 3.7e-7 A in reverse, a ratio near 98.
    EXPECT_LT (std::fabs (reverse) * 50.0, model.getCurrent (0.0, 0.6));

    double i = 0.0, dA = 0.0, dB = 0.0;
    model.getCurrentAndDerivatives (0.0, -0.6, i, dA, dB);
    EXPECT_NEAR (i, reverse, 1e-12 * std::fabs (reverse));
}

TEST (ShockleyDiodes, DerivativeAIsTheNegatedDerivativeB)
{
    const ShockleySymmetricAntiparallelDiodesCurrentModel symmetric (testDiode);
    const ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric (testDiode);
    const DiodeCurrentModel* models[] = { &symmetric, &asymmetric };
    for (const auto* model : models)
        for (double v : { -1.2, -0.3, 0.0, 0.2, 0.65 })
        {
            EXPECT_EQ (model->getDerivativeA (0.1, 0.1 + v), -model->getDerivativeB (0.1, 0.1 + v));
            double i = 0.0, dA = 0.0, dB = 0.0;
            model->getCurrentAndDerivatives (0.1, 0.1 + v, i, dA, dB);
            EXPECT_EQ (dA, -dB);
            // The tiny absolute term keeps the bound above zero at v = 0, where the current
            // vanishes.
            EXPECT_NEAR (i, model->getCurrent (0.1, 0.1 + v), 1e-12 * std::fabs (i) + 1e-20);
            EXPECT_NEAR (dB, model->getDerivativeB (0.1, 0.1 + v), 1e-12 * std::fabs (dB));
        }
}

TEST (ShockleyDiodes, PairKeepsItsParameters)
{
    const ShockleyAntiparallelDiodesCurrentModel pair (DiodeParameterSets::overdriveClipper);
    const auto* p = static_cast<const ShockleyDiodeParameters*> (pair.getParameters());
    EXPECT_EQ (p->saturationCurrent, 4.1168128e-9);
    EXPECT_EQ (p->inverseThermalVoltage, 17.515068693721172);
    EXPECT_EQ (p->parallelConductance, 1.92e-7);
}
