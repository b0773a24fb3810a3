#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSInputBuffer.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSOutputBuffer.h"

#include <cmath>

namespace Ferrox
{

namespace
{
// The rest voltage by the general solver, as the equation asks: one attempt.
constexpr NewtonSchedule emitterSchedule { DriftwoodPurpleNightmareTSEmitterEquation::iterationLimit - 1,
    DriftwoodPurpleNightmareTSEmitterEquation::iterationLimit, DriftwoodPurpleNightmareTSEmitterEquation::tolerance };

using EmitterEquation = DriftwoodPurpleNightmareTSEmitterEquation;
} // namespace

//==============================================================================
double DriftwoodPurpleNightmareTSInputBuffer::getRestEmitterVoltage() noexcept
{
    // Is (exp ((4.5 - e) / Vt) - 1) = G3 e; both followers have 10 kOhm emitters.
    static const double rest = []
    {
        const EmitterEquation equation { 3.86075, biasVoltage, Is, invVt, 1.0, G3, 0.0, 0.0, G3 };
        NewtonRaphsonSolver<1> solver (emitterSchedule);
        double e[1];
        solver.solve (equation, e, 1.0);
        return e[0];
    }();
    return rest;
}

DriftwoodPurpleNightmareTSInputBuffer::DriftwoodPurpleNightmareTSInputBuffer (double sampleRate) noexcept
{
    prepare (sampleRate);
}

void DriftwoodPurpleNightmareTSInputBuffer::prepare (double sampleRate) noexcept
{
    Gc1 = 2.0 * sampleRate * C1;
    Gc2 = 2.0 * sampleRate * C2;
    baseDenominator = Gc1 * G1 + Gc1 * G2 + G1 * G2;
    emitterLoad = Gc2 * G3 + Gc2 * G4 + G3 * G4;
}

void DriftwoodPurpleNightmareTSInputBuffer::reset() noexcept
{
    VA = biasVoltage;
    VE = getRestEmitterVoltage();
    xPrev = 0.0;
    VO = biasVoltage;
    i1 = 0.0;
    i2 = 0.0;
}

double DriftwoodPurpleNightmareTSInputBuffer::process (double x) noexcept
{
    return endSample (solveEmitter (beginSample (x)));
}

DriftwoodPurpleNightmareTSEmitterEquation DriftwoodPurpleNightmareTSInputBuffer::beginSample (double x) noexcept
{
    const double J1 = Gc1 * (xPrev - VA) + i1;
    const double J2 = Gc2 * (VE - VO) + i2;

    // The base current is neglected.
    const double VB = (G1 * (Gc1 * x - J1) + Vb * G2 * (Gc1 + G1)) / baseDenominator;
    pending = { x, J1, J2, VB };

    // (Gc2 + G4) (Is (exp ((VB - e) / Vt) - 1) - G3 e) - G4 (Gc2 (e - Vb) - J2)
    return { ((-0.001072 * VB + 0.01882) * VB + 0.8821) * VB - 0.3925, VB, Is, invVt, Gc2 + G4, G3, G4 * Gc2,
        -G4 * (Gc2 * Vb + J2), emitterLoad };
}

double DriftwoodPurpleNightmareTSInputBuffer::endSample (
    const DriftwoodPurpleNightmareTSEmitterSolution& solved) noexcept
{
    iterationCount += solved.iterations;
    const double e = solved.e;
    if (!std::isfinite (e))
    {
        reset();
        return VE;
    }

    const auto [x, J1, J2, VB] = pending;
    VO = (Gc2 * e - J2 + G4 * Vb) / (Gc2 + G4);
    VA = R1 * ((G1 + G2) * VB - G2 * Vb);
    i1 = Gc1 * (x - VA) - J1;
    i2 = Gc2 * (e - VO) - J2;
    xPrev = x;
    VE = e;
    return VO;
}

//==============================================================================
DriftwoodPurpleNightmareTSOutputBuffer::DriftwoodPurpleNightmareTSOutputBuffer (double sampleRate) noexcept
{
    prepare (sampleRate);
    reset();
}

void DriftwoodPurpleNightmareTSOutputBuffer::prepare (double sampleRate) noexcept
{
    Gc3 = 2.0 * sampleRate * C3;
    D3 = Gc3 * G6 + Gc3 * G7 + G6 * G7;
    emitterLoad = G5 * D3 + Gc3 * G6 * G7;
}

void DriftwoodPurpleNightmareTSOutputBuffer::reset() noexcept
{
    VEs = DriftwoodPurpleNightmareTSInputBuffer::getRestEmitterVoltage();
    VO = 0.0;
    i3 = 0.0;
}

double DriftwoodPurpleNightmareTSOutputBuffer::process (double x) noexcept
{
    return endSample (solveEmitter (beginSample (x)));
}

DriftwoodPurpleNightmareTSEmitterEquation DriftwoodPurpleNightmareTSOutputBuffer::beginSample (double x) noexcept
{
    const double J3 = Gc3 * (VEs - VO) + i3;
    pendingJ3 = J3;

    // D3 (Is (exp ((x - e) / Vt) - 1) - G5 e) - G6 G7 (Gc3 e - J3)
    return { ((-0.001114 * x + 0.01836) * x + 0.8893) * x - 0.4114, x, Is, invVt, D3, G5, G6 * G7 * Gc3, -G6 * G7 * J3,
        emitterLoad };
}

double DriftwoodPurpleNightmareTSOutputBuffer::endSample (
    const DriftwoodPurpleNightmareTSEmitterSolution& solved) noexcept
{
    iterationCount += solved.iterations;
    const double e = solved.e;
    if (!std::isfinite (e))
    {
        reset();
        return 0.0;
    }

    const double J3 = pendingJ3;
    VO = G6 * (Gc3 * e - J3) / D3;
    VEs = e - (G7 / G6) * VO;
    i3 = Gc3 * (VEs - VO) - J3;
    return VO;
}

} // namespace Ferrox
