#pragma once

#include "models/nightmare/DriftwoodPurpleNightmareTSEmitter.h"

#include <cmath>
#include <cstdint>

namespace Ferrox
{

/** The boost stage's output emitter follower: 10 kOhm emitter resistor, the
    output through 10 uF and 470 Ohm into a 100 kOhm load across which it is
    taken. The base voltage is the input. */
class DriftwoodPurpleNightmareTSOutputBuffer
{
public:
    explicit DriftwoodPurpleNightmareTSOutputBuffer (double sampleRate) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** One sample; a solve that ends on a step that is not a number resets
        the buffer and yields 0. */
    double process (double baseVoltage) noexcept;

    /** process() in two halves around an outside solve of the emitter:
        process (x) is endSample (solveEmitter (beginSample (x))). */
    DriftwoodPurpleNightmareTSEmitterEquation beginSample (double x) noexcept;
    double endSample (const DriftwoodPurpleNightmareTSEmitterSolution& solved) noexcept;

    double getOutputVoltage() const noexcept { return VO; }

private:
    static constexpr double Is = 6.7e-15;
    static constexpr double invVt = 38.7596899;
    static constexpr double C3 = 9.999999999999999e-6;
    static constexpr double G5 = 1e-4;
    static constexpr double G6 = 1.0 / 470.0;
    static constexpr double G7 = 1e-5;

    double Gc3 = 0.0;
    double D3 = 0.0;          // Gc3 G6 + Gc3 G7 + G6 G7
    double emitterLoad = 0.0; // G5 D3 + Gc3 G6 G7

    double VEs = 0.0;
    double VO = 0.0;
    double i3 = 0.0;

    double pendingJ3 = 0.0; // the sample between beginSample and endSample
    std::int64_t iterationCount = 0;

public:
    /** Newton iterations since construction. */
    std::int64_t getIterationCount() const noexcept { return iterationCount; }
};

// The halves of a sample inline, for the boost's lanes.
inline DriftwoodPurpleNightmareTSEmitterEquation DriftwoodPurpleNightmareTSOutputBuffer::beginSample (double x) noexcept
{
    const double J3 = Gc3 * (VEs - VO) + i3;
    pendingJ3 = J3;

    // D3 (Is (exp ((x - e) / Vt) - 1) - G5 e) - G6 G7 (Gc3 e - J3)
    return { ((-0.001114 * x + 0.01836) * x + 0.8893) * x - 0.4114, x, Is, invVt, D3, G5, G6 * G7 * Gc3, -G6 * G7 * J3,
        emitterLoad };
}

inline double DriftwoodPurpleNightmareTSOutputBuffer::endSample (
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
