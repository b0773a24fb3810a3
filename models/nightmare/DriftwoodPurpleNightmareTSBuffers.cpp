#include "models/nightmare/DriftwoodPurpleNightmareTSInputBuffer.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSOutputBuffer.h"

#include <cmath>

namespace Ferrox
{

namespace
{
// Both followers solve their emitter alone: steps down to 1 uV, at most 100.
constexpr NewtonSchedule emitterSchedule { 99, 100, 1e-6f };

/** A transistor emitter e with its base at vb and the rest of the circuit
    linear: scale (Is (exp ((vb - e) / Vt) - 1) - GE e) - rhs (e). */
struct EmitterEquation
{
    double start;
    double vb, Is, invVt, scale, GE;
    double linearSlope, linearOffset; // the linear part other than the emitter resistor: slope e + offset
    double totalSlope;                // scale GE + linearSlope

    void startEstimate (double (&x)[1]) const noexcept { x[0] = start; }
    void restartEstimate (double (&x)[1]) const noexcept { x[0] = start; }

    void evaluate (const double (&x)[1], double (&residual)[1], double (&jacobian)[1][1]) const noexcept
    {
        const double e = x[0];
        const double ex = std::exp ((vb - e) * invVt);
        residual[0] = scale * (Is * (ex - 1.0) - GE * e) - (linearSlope * e + linearOffset);
        jacobian[0][0] = -scale * Is * invVt * ex - totalSlope;
    }
};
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
    : solver (emitterSchedule)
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
    const double J1 = Gc1 * (xPrev - VA) + i1;
    const double J2 = Gc2 * (VE - VO) + i2;

    // The base current is neglected.
    const double VB = (G1 * (Gc1 * x - J1) + Vb * G2 * (Gc1 + G1)) / baseDenominator;

    // (Gc2 + G4) (Is (exp ((VB - e) / Vt) - 1) - G3 e) - G4 (Gc2 (e - Vb) - J2)
    const EmitterEquation equation { ((-0.001072 * VB + 0.01882) * VB + 0.8821) * VB - 0.3925, VB, Is, invVt, Gc2 + G4,
        G3, G4 * Gc2, -G4 * (Gc2 * Vb + J2), emitterLoad };
    double e[1];
    iterationCount += solver.solve (equation, e, 1.0).iterations;

    if (!std::isfinite (e[0]))
    {
        reset();
        return VE;
    }

    VO = (Gc2 * e[0] - J2 + G4 * Vb) / (Gc2 + G4);
    VA = R1 * ((G1 + G2) * VB - G2 * Vb);
    i1 = Gc1 * (x - VA) - J1;
    i2 = Gc2 * (e[0] - VO) - J2;
    xPrev = x;
    VE = e[0];
    return VO;
}

//==============================================================================
DriftwoodPurpleNightmareTSOutputBuffer::DriftwoodPurpleNightmareTSOutputBuffer (double sampleRate) noexcept
    : solver (emitterSchedule)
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
    const double J3 = Gc3 * (VEs - VO) + i3;

    // D3 (Is (exp ((x - e) / Vt) - 1) - G5 e) - G6 G7 (Gc3 e - J3)
    const EmitterEquation equation { ((-0.001114 * x + 0.01836) * x + 0.8893) * x - 0.4114, x, Is, invVt, D3, G5,
        G6 * G7 * Gc3, -G6 * G7 * J3, emitterLoad };
    double e[1];
    iterationCount += solver.solve (equation, e, 1.0).iterations;

    if (!std::isfinite (e[0]))
    {
        reset();
        return 0.0;
    }

    VO = G6 * (Gc3 * e[0] - J3) / D3;
    VEs = e[0] - (G7 / G6) * VO;
    i3 = Gc3 * (VEs - VO) - J3;
    return VO;
}

} // namespace Ferrox
