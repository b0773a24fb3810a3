#pragma once

#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "dsp/toolkit/filters/RCHighPassFilter.h"
#include "models/jcm800/MarshallJCM800HotModV2InputFilter.h"
#include "models/jcm800/MarshallJCM800HotModV2PreampSolver.h"
#include "models/jcm800/MarshallJCM800HotModV2Tonestack.h"

#include <cstdint>

namespace Ferrox
{

/** The preamp block: input filter, the four-lane triode solver, a 10 Hz DC
    blocker primed to the cathode follower's rest voltage, and the tone stack
    as crossfaded sections.

    Threads: process() and reset() on the audio thread; the gain and the two
    switches from any thread; the tone-stack parameters and prepare() from
    one control thread at a time. */
class MarshallJCM800HotModV2Preamp
{
public:
    using Tonestack = FilterFactorizerWrapper<double, MarshallJCM800HotModV2Tonestack, 6>;

    explicit MarshallJCM800HotModV2Preamp (float sampleRate);

    void prepare (float sampleRate);
    void reset() noexcept;

    /** source and destination may be the same array. */
    void process (const double* source, double* destination, int count) noexcept;

    /** "Gain" as a normalised value: the pot's taper, then the solver. */
    void setGain (float value) noexcept;
    void setHotModGain (bool on) noexcept { solver.setHotModGain (on); }
    void setHotModDeep (bool on) noexcept { solver.setHotModDeep (on); }
    /** 0 bass, 1 middle, 2 treble, 3 volume; republishes only on a change. */
    void setTonestackParameter (int index, float value) { tonestack.setParameter (index, value); }

    /** The gain pot's wiper: 0.2 v up to v = 0.5, then 0.1 + 1.8 (v - 0.5),
        clamped to 0.005..0.995 in single precision (NaN gives 0.995). */
    static float gainTaper (float value) noexcept;

    /** Newton iterations and samples since the last clearStatistics(), for
        the benchmarks; audio thread only. */
    std::int64_t getIterations() const noexcept { return iterations; }
    std::int64_t getSamples() const noexcept { return samples; }
    void clearStatistics() noexcept { iterations = samples = 0; }

    MarshallJCM800HotModV2PreampSolver& getSolver() noexcept { return solver; }
    const MarshallJCM800HotModV2PreampSolver& getSolver() const noexcept { return solver; }
    const MarshallJCM800HotModV2InputFilter& getInputFilter() const noexcept { return inputFilter; }
    const RCHighPassFilter& getDCBlocker() const noexcept { return dcBlocker; }
    Tonestack& getTonestack() noexcept { return tonestack; }

    static constexpr double guitarSourceResistance = 5000.0;

private:
    MarshallJCM800HotModV2InputFilter inputFilter;
    MarshallJCM800HotModV2PreampSolver solver;
    RCHighPassFilter dcBlocker;
    Tonestack tonestack;
    std::int64_t iterations = 0;
    std::int64_t samples = 0;
};

} // namespace Ferrox
