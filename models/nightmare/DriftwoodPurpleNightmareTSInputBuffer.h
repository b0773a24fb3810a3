#pragma once

#include "models/nightmare/DriftwoodPurpleNightmareTSEmitter.h"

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

} // namespace Ferrox
