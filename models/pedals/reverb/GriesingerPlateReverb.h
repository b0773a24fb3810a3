#pragma once

#include "core/HeapBlock.h"
#include "dsp/cabinet/DelayLine.h"
#include "dsp/cabinet/ElasticDelayLine.h"
#include "models/pedals/common/Oscillator.h"
#include "models/pedals/reverb/AllPassFilter.h"
#include "models/pedals/reverb/FractionalTappedDelayLine.h"

namespace Ferrox
{

/** The figure-of-eight plate network: pre-delay, input low-pass and
    high-pass, four input diffusers, a modulated tank of all-passes and delay
    lines with damping, two five-tap early-reflection lines and fourteen
    output taps, mixed with the dry input. Sample by sample, in double
    precision; allocates nothing while processing. */
class GriesingerPlateReverb
{
public:
    enum ParameterId
    {
        preDelay = 0,
        earlyReflections,
        highPassFrequency,
        lowPassFrequency,
        time,
        damping,
        density,
        size,
        modulationDepth,
        modulationRate,
        dryLevel,
        wetLevel,
        numParameterIds
    };

    /** Time and gain tables of the early reflections, five taps each side. */
    struct EarlyReflectionTaps
    {
        EarlyReflectionTaps();
        EarlyReflectionTaps (const EarlyReflectionTaps& other);
        EarlyReflectionTaps& operator= (const EarlyReflectionTaps& other);

        HeapBlock<double> leftTimes, rightTimes, leftGains, rightGains;
        int leftCount = 0, rightCount = 0;
    };

    static constexpr int numOutputTaps = 14;

    /** The plate's geometry, in milliseconds at a size of 1. */
    struct Configuration
    {
        int lfoWaveform = 0;
        double lfoRateScale = 5.0;
        double lfoDepthScale = 0.5;
        double preDelayMs = 10.0;
        /** The pre-delay memory holds this much at every rate; a longer
            pre-delay is cut to it. */
        double longestPreDelayMs = 200.0;
        double tankDelayMs[4] = { 149.62534, 124.99579, 141.6955, 106.28003 }; // L1, L2, R1, R2
        double allPassCoefficients[8] = { 0.75, 0.75, 0.625, 0.625, -0.7, 0.5, -0.7, 0.5 };
        double allPassMs[8] = { 4.77134, 3.5953, 12.7348, 9.30748, 23.11749, 60.48183, 31.04733, 89.24431 };
        double outputGain = 0.6;
        EarlyReflectionTaps earlyReflectionTaps;
        double outputTapMs[numOutputTaps] = { 8.93787, 99.92943, 64.27875, 67.06763, 66.86603, 6.28339, 35.81868,
            11.86116, 121.8709, 41.26205, 89.81553, 70.93175, 11.25634, 4.06572 };
        double excursionMs = 0.53761;
    };

    GriesingerPlateReverb (Configuration configuration, float sampleRate);

    void setSampleRate (float rate);
    void reset() noexcept;
    /** Identifiers outside 0 .. 11 are ignored. A new pre-delay (cut to the
        configuration's longest) is taken up at the next block, where the
        read fades over to it from the one played (at once before the first
        block or after a reset); one that its memory cannot hold yet waits
        for the memory service to make room. A size that needs a longer
        memory grows it here. */
    void setParameter (int id, double value);
    double getParameter (int id) const noexcept;
    float getSampleRate() const noexcept { return lfo.sampleRate; }
    void setSize (double newSize);

    void processMono (const double* in, double* out, int n) noexcept;
    void processMonoToStereo (const double* in, double* outLeft, double* outRight, int n) noexcept;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) noexcept;

    /** Takes over the other core's running state (memories, positions,
        filter states, oscillator phase). */
    void copyStateFrom (const GriesingerPlateReverb& other) noexcept;

    /** What the crossfader of two cores calls. */
    void processBlock (const double* in, double* out, int n) noexcept { processMono (in, out, n); }
    void applyChange (int id, float value) { setParameter (id, static_cast<double> (value)); }
    float getChangeValue (int id) const noexcept { return static_cast<float> (getParameter (id)); }

    /** The pre-delay length in samples that a pre-delay of ms gives here
        (5 ms to the longest). */
    int preDelaySamplesFor (double ms) const noexcept;
    ElasticDelayLine<double>& getPreDelayLine() noexcept { return preDelayLine; }
    /** While offline, a longer pre-delay waits for its memory (ElasticDelayLine). */
    void setOffline (bool offline) noexcept { preDelayLine.setOffline (offline); }
    const DelayLine<double>& getTankDelay (int index) const noexcept { return tankDelays[index]; }
    const AllPassFilter& getAllPass (int index) const noexcept { return allPasses[index]; }
    int getExcursion() const noexcept { return excursion; }
    int getBaseDistance (int side) const noexcept { return side == 0 ? baseDistanceLeft : baseDistanceRight; }
    double getEarlyReflectionCoefficient() const noexcept { return onePoles[3].g; }

private:
    struct OnePoleLowPass
    {
        double g = 0.0, complement = 1.0, state = 0.0;
        float sampleRate = 44100.0f;

        double process (double x) noexcept
        {
            state = g * x + complement * state;
            return state;
        }
        void tune (float hertz, float rate) noexcept;
    };

    /** c4 and c6: the coefficients of the modulated all-passes (4 and 6) for
        sample i of the block; Careful: the pre-delay is read with care. */
    template <bool Careful> void processTank (double left, double right, double c4, double c6, int i) noexcept;

    /** At the start of a block: takes up new pre-delay memory and moves the
        read to the pre-delay asked, unless a fade still runs. */
    void beginPreDelayBlock (int n) noexcept;
    /** The pre-delay's output for the input x at sample i of a block that
        reads with care (a fade, or a read that fades in). */
    double readPreDelayCarefully (double x, int i) noexcept;
    /** 0 up to t = 0, 1 from t = 1, and between them a curve that leaves and
        meets both flat. */
    static double smoothFade (double t) noexcept;
    double leftTankOutput() const noexcept;
    double rightTankOutput() const noexcept;
    /** Both wet outputs of the last n samples, read after those samples'
        tank steps (every output tap lies further back than a block). */
    void tankOutputs (double* left, double* right, int n) const noexcept;
    int nearestOutputTap = 0;
    void updateTapPositions (float rate) noexcept;
    /** Sizes the tank delays and all-passes for their delays exactly. */
    void fitMemories();
    double modulatedAllPass (AllPassFilter& allPass, double x, double distance, double coefficient) noexcept;

    /** One block: the pre-delay's move, then run. */
    template <int Mode> void play (const double* inL, const double* inR, double* outL, double* outR, int n) noexcept;
    template <int Mode, bool Careful>
    void run (const double* inL, const double* inR, double* outL, double* outR, int n) noexcept;

    Configuration config;
    LFO<double> lfo;
    FractionalTappedDelayLine earlyLeft, earlyRight;
    ElasticDelayLine<double> preDelayLine; // its memory follows the pre-delay
    DelayLine<double> tankDelays[4];       // L1, L2, R1, R2

    // High-pass: a, previous input and output, rate.
    double highPassA = 0.0, highPassInput = 0.0, highPassOutput = 0.0;
    float highPassRate;

    // Input, damping left and right, early reflections left and right.
    OnePoleLowPass onePoles[5];

    AllPassFilter allPasses[8];

    double values[numParameterIds] = {};
    double outputGain;

    // What the last block ended with of the dry, wet and early-reflection
    // levels and the modulated all-passes' coefficients ("Density"): a
    // change glides from there over the next block, except after a reset or
    // before the first block, where nothing plays that could step.
    static constexpr int numGlides = 5;
    double playedValues[numGlides] = {};
    bool played = false;

    int baseDistanceLeft = 0, baseDistanceRight = 0, excursion = 0;
    double outputTapDistances[numOutputTaps] = {};
    // The same split into whole samples and fractions.
    int outputTapWhole[numOutputTaps] = {};
    double outputTapFraction[numOutputTaps] = {};

    /** The pre-delay's read. A new pre-delay is not a jump: the read fades
        over from the one played (fadeSeconds), one fade at a time, so that
        a pre-delay asked meanwhile follows when the fade ends. A read set
        beyond what the line held (it gave older samples up with a smaller
        memory) fades in as the samples held age into it (edgeSeconds). */
    struct PreDelayRead
    {
        static constexpr float fadeSeconds = 0.02f;
        static constexpr float edgeSeconds = 0.01f;

        int from = 0; // the distance faded from, while fading
        int done = 0, length = 0;
        // Reads set beyond what the line held, and the history it held at
        // the block's start (INT32_MAX for reads that need no fade-in).
        bool entering = false, fromEntering = false;
        int heldTo = INT32_MAX, heldFrom = INT32_MAX;
        int block = 0; // the block's length
        int edge = 1;
        bool careful = false; // the block reads more than the line's output

        bool fading() const noexcept { return done < length; }
    } preDelayRead;
};

} // namespace Ferrox
