#pragma once

#include "models/nightmare/DriftwoodPurpleNightmareTSEmitter.h"

#include <cmath>
#include <cstdint>

namespace Ferrox
{

/** The boost stage's input emitter follower: a 27 nF coupling capacitor and
    1 kOhm into a base biased to 4.5 V through 510 kOhm, a 10 kOhm emitter
    resistor, and the output taken through 1 uF across 10 kOhm to the bias.
    The capacitors are trapezoidal companions; the emitter is solved by
    Newton's method. */
class DriftwoodPurpleNightmareTSInputBuffer
{
public:
    explicit DriftwoodPurpleNightmareTSInputBuffer (double sampleRate) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** One sample; a solve that ends on a step that is not a number resets
        the buffer and yields the emitter's rest voltage. */
    double process (double x) noexcept;

    /** process() in two halves around an outside solve of the emitter:
        process (x) is endSample (solveEmitter (beginSample (x))). */
    DriftwoodPurpleNightmareTSEmitterEquation beginSample (double x) noexcept;
    double endSample (const DriftwoodPurpleNightmareTSEmitterSolution& solved) noexcept;

    double getEmitterVoltage() const noexcept { return VE; }
    double getOutputVoltage() const noexcept { return VO; }

    static constexpr double biasVoltage = 4.5;

    /** The emitter voltage of either follower with its base at the 4.5 V
        bias and no current in its capacitors (about 3.86075 V), solved once. */
    static double getRestEmitterVoltage() noexcept;

private:
    static constexpr double Is = 6.7e-15;
    static constexpr double invVt = 38.7596899;
    static constexpr double Vb = biasVoltage;
    static constexpr double C1 = 2.7e-8;
    static constexpr double C2 = 1e-6;
    static constexpr double R1 = 1000.0;
    static constexpr double G1 = 0.001;
    static constexpr double G2 = 1.0 / 510000.0;
    static constexpr double G3 = 1e-4;
    static constexpr double G4 = 1e-4;

    double Gc1 = 0.0, Gc2 = 0.0;
    double baseDenominator = 0.0; // Gc1 G1 + Gc1 G2 + G1 G2
    double emitterLoad = 0.0;     // Gc2 G3 + Gc2 G4 + G3 G4

    double VA = biasVoltage;
    double VE = getRestEmitterVoltage();
    double xPrev = 0.0;
    double VO = biasVoltage;
    double i1 = 0.0;
    double i2 = 0.0;

    // The sample between beginSample and endSample.
    struct Pending
    {
        double x, J1, J2, VB;
    } pending {};
    std::int64_t iterationCount = 0;

public:
    /** Newton iterations since construction. */
    std::int64_t getIterationCount() const noexcept { return iterationCount; }
};

// The halves of a sample inline, for the boost's lanes.
inline DriftwoodPurpleNightmareTSEmitterEquation DriftwoodPurpleNightmareTSInputBuffer::beginSample (double x) noexcept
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

inline double DriftwoodPurpleNightmareTSInputBuffer::endSample (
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

} // namespace Ferrox
