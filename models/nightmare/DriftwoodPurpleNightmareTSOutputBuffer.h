#pragma once

#include "models/nightmare/DriftwoodPurpleNightmareTSEmitter.h"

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

} // namespace Ferrox
