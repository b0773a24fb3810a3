/*
 * Runs a plate reverb as two tank halves that feed each other, taps its outputs from the tank's
 * lines and mixes them with early reflections and the dry signal. The process calls pick a mode of
 * play, which settles how the pre-delay is read for the block and hands over to run. There the
 * tank is stepped sample by sample in chunks of 64, and the output taps are normally read chunk by
 * chunk. Setters store into values and derive coefficients or distances; until a first block has
 * been played, changes apply at once, afterwards levels, density and pre-delay move gradually.
 */
#include "models/pedals/reverb/GriesingerPlateReverb.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Ferrox
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// Indices into tankDelays, in the order of tankDelayMs. The second line of each half (L2, R2) is
// the one that feeds the other half.
enum Tank
{
    L1 = 0,
    L2,
    R1,
    R2
};

// Sizes the block to exactly the number of values, since addTaps and copyTable later take its
// contents as they stand.
void fillTable (HeapBlock<double>& block, std::initializer_list<double> values)
{
    if (!block.setCapacity (static_cast<std::int64_t> (values.size())))
        throw std::bad_alloc();
    int i = 0;
    for (double v : values)
        block[i++] = v;
}

// Copies the source's whole capacity, not a tap count, so both tables end up the same size.
void copyTable (HeapBlock<double>& to, const HeapBlock<double>& from)
{
    if (!to.setCapacity (from.getCapacity()))
        throw std::bad_alloc();
    for (std::int64_t i = 0; i < from.getCapacity(); ++i)
        to[i] = from[i];
}
} // namespace

// Times are in milliseconds and pair by index with the gains of the same side. The counts must
// match the tables' lengths, because addTaps reads that many entries from the raw pointers.
GriesingerPlateReverb::EarlyReflectionTaps::EarlyReflectionTaps()
{
    fillTable (leftTimes, { 19.7, 29.3, 37.8, 42.2, 67.1 });
    fillTable (rightTimes, { 13.3, 18.2, 20.9, 24.3, 43.1 });
    fillTable (leftGains, { 0.51, 0.44, 0.32, 0.25, 0.17 });
    fillTable (rightGains, { 0.47, 0.33, 0.22, 0.15, 0.05 });
    leftCount = rightCount = 5;
}

GriesingerPlateReverb::EarlyReflectionTaps::EarlyReflectionTaps (const EarlyReflectionTaps& other)
{
    *this = other;
}

GriesingerPlateReverb::EarlyReflectionTaps& GriesingerPlateReverb::EarlyReflectionTaps::operator= (
    const EarlyReflectionTaps& other)
{
    // Assigning to itself would resize the very tables being read, so it is skipped.
    if (this != &other)
    {
        copyTable (leftTimes, other.leftTimes);
        copyTable (rightTimes, other.rightTimes);
        copyTable (leftGains, other.leftGains);
        copyTable (rightGains, other.rightGains);
        leftCount = other.leftCount;
        rightCount = other.rightCount;
    }
    return *this;
}

// One-pole coefficients for a corner frequency: 1000 Hz at 44100 gives w = 0.1425 and g = 0.1247.
// As g and complement add up to 1, a constant input passes at full level. The rate is kept so that
// setSampleRate can work the corner back out of g.
void GriesingerPlateReverb::OnePoleLowPass::tune (float hertz, float rate) noexcept
{
    const double w = twoPi * static_cast<double> (hertz) / static_cast<double> (rate);
    g = w / (w + 1.0);
    complement = 1.0 - g;
    sampleRate = rate;
}

// The argument is moved into config, and the later initialisers read config; config must therefore
// stay declared before the members built from it.
GriesingerPlateReverb::GriesingerPlateReverb (Configuration configuration, float fs)
    : config (std::move (configuration))
    , lfo (config.lfoWaveform, config.lfoRateScale * 0.1, fs, config.lfoDepthScale)
    , preDelayLine (fs, ElasticDelayLine<double>::samplesForMilliseconds (config.preDelayMs, fs),
          ElasticDelayLine<double>::samplesForMilliseconds (std::max (5.0, config.longestPreDelayMs), fs))
    , tankDelays { DelayLine<double>::forMilliseconds (fs, config.tankDelayMs[0]),
        DelayLine<double>::forMilliseconds (fs, config.tankDelayMs[1]),
        DelayLine<double>::forMilliseconds (fs, config.tankDelayMs[2]),
        DelayLine<double>::forMilliseconds (fs, config.tankDelayMs[3]) }
    , highPassRate (fs)
    , allPasses { { fs, config.allPassMs[0], config.allPassCoefficients[0], 1.0, 1.0 },
        { fs, config.allPassMs[1], config.allPassCoefficients[1], 1.0, 1.0 },
        { fs, config.allPassMs[2], config.allPassCoefficients[2], 1.0, 1.0 },
        { fs, config.allPassMs[3], config.allPassCoefficients[3], 1.0, 1.0 },
        { fs, config.allPassMs[4], config.allPassCoefficients[4], 1.0, 1.0 },
        { fs, config.allPassMs[5], config.allPassCoefficients[5], 1.0, 1.0 },
        { fs, config.allPassMs[6], config.allPassCoefficients[6], 1.0, 1.0 },
        { fs, config.allPassMs[7], config.allPassCoefficients[7], 1.0, 1.0 } }
    , outputGain (config.outputGain)
{
    lfo.offset = 0.5;
    highPassA = 1.0 / (10.0 * twoPi / static_cast<double> (fs) + 1.0);
    onePoles[0].tune (22050.0f, fs);
    for (int side : { 1, 2 })
    {
        // The damping filters are set by weight rather than by frequency, matching values[damping]
        // below: complement is the damping itself and g the rest.
        onePoles[side].g = 0.9995;
        onePoles[side].complement = 0.0005;
        onePoles[side].sampleRate = fs;
    }
    onePoles[3].tune (1000.0f, 44100.0f);
    onePoles[4].tune (1000.0f, 44100.0f);

    values[preDelay] = config.preDelayMs;
    values[earlyReflections] = 0.0;
    values[highPassFrequency] = 10.0;
    values[lowPassFrequency] = 22050.0;
    values[time] = 0.5;
    values[damping] = 0.0005;
    values[density] = 0.7;
    values[size] = 1.0;
    values[modulationDepth] = 1.0;
    values[modulationRate] = 0.1;
    values[dryLevel] = 1.0;
    values[wetLevel] = 0.5;

    // Needs values[size] to be set already: at its initial 0 each output tap would fall on
    // distance 0.
    updateTapPositions (fs);

    const auto& taps = config.earlyReflectionTaps;
    earlyLeft.addTaps (taps.leftTimes.getData(), taps.leftGains.getData(), taps.leftCount);
    earlyRight.addTaps (taps.rightTimes.getData(), taps.rightGains.getData(), taps.rightCount);
    fitMemories();
}

void GriesingerPlateReverb::fitMemories()
{
    // The tank delays are read at their delay and by output taps within it;
    // the all-passes also at a modulated distance up to their delay, whose
    // interpolation reads one sample further.
    bool held = true;
    // The call stands before "&& held" so that each line is fitted even after an earlier one
    // failed; the other order would skip the rest.
    for (auto& line : tankDelays)
        held = line.setLongestDelay (line.getDelay()) && held;
    for (auto& allPass : allPasses)
        held = allPass.getLine().setLongestDelay (allPass.getLine().getDelay() + 1) && held;
    if (!held)
        throw std::bad_alloc();
}

// The upper limit is applied last, so a configured longest pre-delay below 5 ms wins over the 5 ms
// minimum.
int GriesingerPlateReverb::preDelaySamplesFor (double ms) const noexcept
{
    return ElasticDelayLine<double>::samplesForMilliseconds (
        std::min (std::max (5.0, ms), config.longestPreDelayMs), preDelayLine.getSampleRate());
}

// Turns the geometry into samples for the current size and a given rate; it must run again
// whenever either changes. At size 1 and 44100, the tap at 4.06572 ms lies 179.30 samples back,
// split into 179 and 0.30.
void GriesingerPlateReverb::updateTapPositions (float rate) noexcept
{
    const double s = values[size];
    for (int i = 0; i < numOutputTaps; ++i)
    {
        outputTapDistances[i] = std::max (0.0, s * config.outputTapMs[i] * static_cast<double> (rate) / 1000.0);
        outputTapWhole[i] = static_cast<int> (outputTapDistances[i]);
        outputTapFraction[i] = outputTapDistances[i] - static_cast<double> (outputTapWhole[i]);
    }
    // run reads the output taps a chunk at a time only while this is at least 1; a tiny size can
    // bring it to 0.
    nearestOutputTap = *std::min_element (outputTapWhole, outputTapWhole + numOutputTaps);
    excursion = DelayLine<double>::samplesForMilliseconds (config.excursionMs * s, rate);
    // The excursion is taken off here and added back scaled by the oscillator in processTank: a
    // value of 1 reads at the full all-pass delay, a value of 0 one excursion nearer. Reads thus
    // stay within the delay as long as the oscillator does not exceed 1.
    baseDistanceLeft = DelayLine<double>::samplesForMilliseconds (config.allPassMs[4] * s, rate) - excursion;
    baseDistanceRight = DelayLine<double>::samplesForMilliseconds (config.allPassMs[6] * s, rate) - excursion;
}

void GriesingerPlateReverb::setParameter (int id, double v)
{
    switch (id)
    {
    case preDelay:
    {
        v = std::min (std::max (5.0, v), config.longestPreDelayMs);
        // The clamped value is what getParameter reports and what beginPreDelayBlock compares with
        // the line at each block.
        values[preDelay] = v;
        const int n = preDelaySamplesFor (v);
        preDelayLine.expectDelay (n);
        // Nothing plays yet that could step; else the next block fades to it.
        if (!played)
        {
            if (n != preDelayLine.getDelay())
                preDelayLine.setDelaySamples (n);
            preDelayLine.setDelayMilliseconds (v);
        }
        break;
    }
    case earlyReflections:
        values[id] = v;
        break;
    case highPassFrequency:
    {
        values[id] = v;
        const double f = static_cast<float> (v);
        highPassA = 1.0 / (f * twoPi / static_cast<double> (highPassRate) + 1.0);
        break;
    }
    case lowPassFrequency:
        values[id] = v;
        // One frequency drives the input filter and both early-reflection filters, each tuned at
        // the rate it was last tuned for.
        for (int k : { 0, 3, 4 })
            onePoles[k].tune (static_cast<float> (v), onePoles[k].sampleRate);
        break;
    // Besides scaling the feedback in processTank, the decay sets the coefficient of the tank's
    // second all-passes, held within 0.25 to 0.5: 0.2 gives 0.35, 0.05 gives 0.25 and 0.5 gives
    // 0.5.
    case time:
        values[id] = v;
        for (int k : { 5, 7 })
            allPasses[k].setCoefficient (std::max (std::min (v + 0.15, 0.5), 0.25));
        break;
    case damping:
        values[id] = v;
        for (int k : { 1, 2 })
        {
            // With a damping of 0 the filter passes its input unchanged; towards 1 it holds on to
            // its state ever more.
            onePoles[k].g = 1.0 - v;
            onePoles[k].complement = v;
        }
        break;
    case density:
        values[id] = v;
        // Negative, like the configured -0.7. run picks the coefficient up at the next block and
        // glides to it.
        for (int k : { 4, 6 })
            allPasses[k].setCoefficient (-v);
        break;
    case size:
        setSize (v);
        break;
    case modulationDepth:
        values[id] = v;
        lfo.setAmplitude (v * config.lfoDepthScale);
        break;
    case modulationRate:
        values[id] = v;
        lfo.setFrequency (v * config.lfoRateScale);
        break;
    case dryLevel:
    case wetLevel:
        values[id] = v;
        break;
    default:
        break;
    }
}

double GriesingerPlateReverb::getParameter (int id) const noexcept
{
    return id >= 0 && id < numParameterIds ? values[id] : 0.0;
}

// Scales the eight all-passes, the output taps and the modulation, but not the tank delays, which
// keep their configured lengths.
void GriesingerPlateReverb::setSize (double s)
{
    for (int k = 0; k < 8; ++k)
    {
        auto& line = allPasses[k].getLine();
        const double ms = config.allPassMs[k] * s;
        const int n = DelayLine<double>::samplesForMilliseconds (ms, line.getSampleRate());
        if (n != line.getDelay())
            line.setDelay (n);
        // A line that could not grow keeps another delay than asked, which is how the failure
        // shows.
        if (n != line.getDelay())
            throw std::bad_alloc(); // the longer memory could not be had
        line.setDelayMilliseconds (ms);
    }
    // Stored only once all eight lines have their new length, and before updateTapPositions, which
    // reads it.
    values[size] = s;
    updateTapPositions (getSampleRate());
}

// Corner frequencies are recovered from the running coefficients and applied at the new rate, so
// the filters keep their sound. Recorded audio belongs to the old rate, hence the reset at the
// end.
void GriesingerPlateReverb::setSampleRate (float fs)
{
    lfo.setSampleRate (fs);
    earlyLeft.setSampleRate (fs);
    earlyRight.setSampleRate (fs);
    preDelayLine.setLongestDelay (
        ElasticDelayLine<double>::samplesForMilliseconds (std::max (5.0, config.longestPreDelayMs), fs));
    preDelayLine.setSampleRate (fs);
    for (auto& line : tankDelays)
        line.setSampleRate (fs);

    // Inverts a = 1 / (1 + w), where w is the corner times twoPi over the rate. A 10 Hz corner at
    // 44100 has a = 0.998577, which gives 10 Hz back and a = 0.999346 at 96000. The floor keeps
    // the division from hitting zero.
    const double a0 = highPassA > 0.0 ? highPassA : 0.000001;
    const float highPassCorner = static_cast<float> ((1.0 - a0) / (a0 * twoPi / static_cast<double> (highPassRate)));
    highPassRate = fs;
    highPassA = 1.0 / (static_cast<double> (highPassCorner) * twoPi / static_cast<double> (fs) + 1.0);

    for (auto& lowPass : onePoles)
    {
        // The inverse of tune: g / (1 - g) is w. A damping of 0 leaves g at 1, where this would
        // divide by zero, so g is held just below. The damping filters go through the same
        // conversion.
        const double g0 = lowPass.g < 1.0 ? lowPass.g : 0.999999;
        const float corner = static_cast<float> (g0 / ((1.0 - g0) * twoPi / static_cast<double> (lowPass.sampleRate)));
        lowPass.tune (corner, fs);
    }

    for (auto& allPass : allPasses)
        allPass.setSampleRate (fs);
    // Comes after the rate changes, because the delays in samples that it fits to have changed
    // with them.
    fitMemories();
    updateTapPositions (fs);
    reset();
}

// Clears the audio and any running fade but keeps parameters and coefficients. With played false,
// the next block starts at its levels instead of gliding to them.
void GriesingerPlateReverb::reset() noexcept
{
    played = false;
    preDelayRead = PreDelayRead();
    lfo.reset();
    earlyLeft.reset();
    earlyRight.reset();
    preDelayLine.reset();
    for (auto& line : tankDelays)
        line.reset();
    highPassInput = highPassOutput = 0.0;
    for (auto& lowPass : onePoles)
        lowPass.state = 0.0;
    for (auto& allPass : allPasses)
        allPass.reset();
}

// Coefficients, parameter values and the played levels stay this core's own; only what the signal
// has left behind is taken over.
void GriesingerPlateReverb::copyStateFrom (const GriesingerPlateReverb& other) noexcept
{
    lfo.phase = other.lfo.phase;
    earlyLeft.copyStateFrom (other.earlyLeft);
    earlyRight.copyStateFrom (other.earlyRight);
    preDelayLine.copyFrom (other.preDelayLine, true);
    preDelayRead = other.preDelayRead;
    // This line may have less memory than the other's, so the distance being faded from is cut to
    // what can be read here.
    preDelayRead.from = std::min (preDelayRead.from, preDelayLine.getLongestHeldDelay());
    for (int k = 0; k < 4; ++k)
        tankDelays[k].copyFrom (other.tankDelays[k], true);
    highPassInput = other.highPassInput;
    highPassOutput = other.highPassOutput;
    for (int k = 0; k < 5; ++k)
        onePoles[k].state = other.onePoles[k].state;
    for (int k = 0; k < 8; ++k)
        allPasses[k].copyStateFrom (other.allPasses[k]);
}

// An all-pass with a moving, fractional read. The coefficient is passed in so that density can
// glide per sample. With c = -0.7, an impulse of 1 gives -0.7 at once and, when it comes back as z
// = 1, stores 0.7 and gives 0.51.
double GriesingerPlateReverb::modulatedAllPass (
    AllPassFilter& allPass, double x, double distance, double coefficient) noexcept
{
    auto& line = allPass.getLine();
    const double c = coefficient;
    // Read before v is written, so the distance counts from the samples already recorded.
    const double z = line.tapInterpolated (distance);
    const double v = x - c * z;
    line.write (v);
    line.advance();
    return c * v + z;
}

// A fifth-degree curve: 0.25 gives about 0.104 and 0.5 gives 0.5. The clamp lets callers run past
// either end of a fade.
double GriesingerPlateReverb::smoothFade (double t) noexcept
{
    t = std::clamp (t, 0.0, 1.0);
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

void GriesingerPlateReverb::beginPreDelayBlock (int n) noexcept
{
    auto& r = preDelayRead;
    preDelayLine.beginBlock (n);
    // The line counts what it holds only up to its room: a read that fades
    // in counts on from there, so that its weight rises to the end.
    int held = preDelayLine.getHeldHistory();
    // The previous block's count plus its length continues the history. At least one of the two
    // counts is finite here, since a read is marked as entering only while the history held is
    // known.
    if (held == INT32_MAX && (r.entering || r.fromEntering))
        held = std::min (r.heldTo, r.heldFrom) + r.block;
    const float rate = preDelayLine.getSampleRate();
    // About 441 samples at 44100; at least 1, as the weight divides by it.
    r.edge = std::max (1, static_cast<int> (PreDelayRead::edgeSeconds * rate));
    if (r.fading())
    {
        // A memory that came meanwhile may hold less (it never does while a
        // fade lasts, but a read must stay inside it).
        r.from = std::min (r.from, preDelayLine.getLongestHeldDelay());
    }
    else
    {
        // Worked out from the stored value only when no fade runs, so of several changes made
        // during a fade just the latest is followed.
        const int wanted = preDelaySamplesFor (values[preDelay]);
        r.from = preDelayLine.getDelay();
        // The read now being left keeps its own fade-in, if it had not finished it.
        r.fromEntering = r.entering;
        // A longer pre-delay waits for its memory (a block or two; offline
        // it is there) rather than fading to the longest the memory in hand
        // holds and on again; without memory to come it plays that longest.
        if (wanted != r.from && !preDelayLine.awaitsMemoryFor (wanted))
        {
            preDelayLine.setDelaySamples (wanted);
            preDelayLine.setDelayMilliseconds (values[preDelay]);
            // Compared with the delay the line actually took, which may be shorter than wanted.
            r.entering = n > 0 && held < INT32_MAX && preDelayLine.getDelay() + 1 > held;
            // A silent line reads silence anywhere: it moves at once.
            if (n > 0 && preDelayLine.getDelay() != r.from && !preDelayLine.isSilent())
            {
                r.length = std::max (1, static_cast<int> (PreDelayRead::fadeSeconds * rate));
                r.done = 0;
            }
        }
    }
    // A read set beyond what was held fades in until the samples held reach
    // past it by the edge.
    const auto fadesIn = [held, &r] (int d) { return held != INT32_MAX && d + 1 > held - r.edge; };
    // Ends the fade-in once the weight would be 1 from the block's first sample: with an edge of
    // 441 and a delay of 4000, that is from 4442 samples held.
    r.entering = r.entering && fadesIn (preDelayLine.getDelay());
    r.fromEntering = r.fromEntering && r.fading() && fadesIn (r.from);
    r.heldTo = r.entering ? held : INT32_MAX;
    r.heldFrom = r.fromEntering ? held : INT32_MAX;
    r.careful = r.fading() || r.entering || r.fromEntering;
    // Kept for the next block, which adds it to the history counted so far.
    r.block = n;
}

double GriesingerPlateReverb::readPreDelayCarefully (double x, int i) noexcept
{
    const auto& r = preDelayRead;
    // The weight of a read at distance d of a line that held `held` samples
    // at the block's start: 0 beyond them, rising to 1 as they age into it.
    const auto weight = [&r, i] (int held, int d) {
        // With 4000 samples held, a distance of 4410 and an edge of 441, the weight is 0 up to
        // sample 410, about a half at 630 and 1 from 851.
        return held == INT32_MAX ? 1.0
                                 : smoothFade ((static_cast<double> (held) + i - d) / static_cast<double> (r.edge));
    };
    const int d = preDelayLine.getDelay();
    double y = preDelayLine.getOutput() * weight (r.heldTo, d);
    if (r.fading())
    {
        const double old = preDelayLine.tap (r.from) * weight (r.heldFrom, r.from);
        // The position counts from the block's start, with done covering earlier blocks. The + 1
        // makes the last sample of the fade land on the new read alone; samples after it stay
        // there through smoothFade's clamp.
        y = old + (y - old) * smoothFade (static_cast<double> (r.done + i + 1) / static_cast<double> (r.length));
    }
    // Called to record x and move the line on; both reads had to come first.
    preDelayLine.processSample (x);
    return y;
}

// One sample through the input chain and both tank halves; the wet output is tapped from the lines
// separately.
template <bool Careful>
void GriesingerPlateReverb::processTank (double left, double right, double c4, double c6, int i) noexcept
{
    const double m = lfo.getNextSample();
    const double x = (left + right) * 0.5;
    const double p = Careful ? readPreDelayCarefully (x, i) : preDelayLine.processSample (x);
    const double b = onePoles[0].process (p);
    // A one-pole high-pass: it follows changes of the input, while a constant input dies away by
    // the factor highPassA per sample.
    const double highPassed = highPassA * (highPassOutput + b - highPassInput);
    highPassInput = b;
    highPassOutput = highPassed;

    double u = highPassed;
    for (int k = 0; k < 4; ++k)
        u = allPasses[k].processSample (u);

    const double t = values[time];
    // Each half takes the other's output, closing the figure of eight. Both are read before either
    // second line is written; otherwise the right half would see the left one sample further on.
    const double aL = u + t * tankDelays[R2].getOutput();
    const double aR = u + t * tankDelays[L2].getOutput();

    const double e = static_cast<double> (excursion) * m;
    const double o5 = modulatedAllPass (allPasses[4], aL, e + baseDistanceLeft, c4);
    const double dL = onePoles[1].process (tankDelays[L1].processSample (o5));
    // The decay is applied here and again where the line's output is fed across, so a full trip
    // through both halves scales by its fourth power: 0.5 leaves 0.0625.
    tankDelays[L2].write (allPasses[5].processSample (t * dL));
    tankDelays[L2].advance();

    const double o7 = modulatedAllPass (allPasses[6], aR, e + baseDistanceRight, c6);
    const double dR = onePoles[2].process (tankDelays[R1].processSample (o7));
    tankDelays[R2].write (allPasses[7].processSample (t * dR));
    tankDelays[R2].advance();
}

// Taps 0 to 6, the added ones from the right half and the subtracted ones from the left. Lines,
// order and signs must match the tables in tankOutputs, which gives the same result for a whole
// chunk.
double GriesingerPlateReverb::leftTankOutput() const noexcept
{
    const auto tap = [this] (const DelayLine<double>& line, int i)
    { return line.tapInterpolated (outputTapWhole[i], outputTapFraction[i]); };
    const auto& ap6 = allPasses[5].getLine();
    const auto& ap8 = allPasses[7].getLine();
    return (tap (tankDelays[R1], 0) + tap (tankDelays[R1], 1) - tap (ap8, 2) + tap (tankDelays[R2], 3)
               - tap (tankDelays[L1], 4) - tap (ap6, 5) - tap (tankDelays[L2], 6))
        * outputGain;
}

// The mirror image with taps 7 to 13: added from the left half, subtracted from the right.
double GriesingerPlateReverb::rightTankOutput() const noexcept
{
    const auto tap = [this] (const DelayLine<double>& line, int i)
    { return line.tapInterpolated (outputTapWhole[i], outputTapFraction[i]); };
    const auto& ap6 = allPasses[5].getLine();
    const auto& ap8 = allPasses[7].getLine();
    return (tap (tankDelays[L1], 7) + tap (tankDelays[L1], 8) - tap (ap6, 9) + tap (tankDelays[L2], 10)
               - tap (tankDelays[R1], 11) - tap (ap8, 12) - tap (tankDelays[R2], 13))
        * outputGain;
}

void GriesingerPlateReverb::tankOutputs (double* left, double* right, int n) const noexcept
{
    // Tap i of sample s lies (n - 1 - s) samples further back now; the sums
    // keep the order and signs of the sample-by-sample readout.
    const DelayLine<double>* lines[numOutputTaps] = { &tankDelays[R1], &tankDelays[R1], &allPasses[7].getLine(),
        &tankDelays[R2], &tankDelays[L1], &allPasses[5].getLine(), &tankDelays[L2], &tankDelays[L1], &tankDelays[L1],
        &allPasses[5].getLine(), &tankDelays[L2], &tankDelays[R1], &allPasses[7].getLine(), &tankDelays[R2] };
    // Goes entry by entry with lines above; entries 0 to 6 make the left output, 7 to 13 the
    // right.
    const bool negative[numOutputTaps]
        = { false, false, true, false, true, true, true, false, false, true, false, true, true, true };
    for (int side = 0; side < 2; ++side)
    {
        double* out = side == 0 ? left : right;
        for (int s = 0; s < n; ++s)
            out[s] = 0.0;
        // With 64 samples and a tap at 179, the first sample reads at 242 and the last at 179. It
        // is n - 1 and not n because each output is read after its own sample was recorded.
        for (int t = 7 * side; t < 7 * side + 7; ++t)
            lines[t]->accumulateTaps (
                outputTapWhole[t] + n - 1, outputTapFraction[t], negative[t] ? -1.0 : 1.0, out, n);
        for (int s = 0; s < n; ++s)
            out[s] *= outputGain;
    }
}

// Mode 0 is mono, 1 mono to stereo, 2 stereo. The careful variant is chosen per block, so blocks
// without a fade skip the weighting.
template <int Mode>
void GriesingerPlateReverb::play (const double* inL, const double* inR, double* outL, double* outR, int n) noexcept
{
    beginPreDelayBlock (n);
    if (preDelayRead.careful)
    {
        run<Mode, true> (inL, inR, outL, outR, n);
        // Advanced only after the block, since readPreDelayCarefully adds the sample index to done
        // itself.
        preDelayRead.done = std::min (preDelayRead.done + n, preDelayRead.length);
        if (!preDelayRead.fading())
            preDelayRead.done = preDelayRead.length = 0;
    }
    else
        run<Mode, false> (inL, inR, outL, outR, n);
}

template <int Mode, bool Careful>
void GriesingerPlateReverb::run (const double* inL, const double* inR, double* outL, double* outR, int n) noexcept
{
    constexpr int chunk = 64;
    const bool blockwise = nearestOutputTap >= 1;

    // New levels and a new density glide in over the block.
    const double now[numGlides] = { values[dryLevel], values[wetLevel], values[earlyReflections],
        allPasses[4].getCoefficient(), allPasses[6].getCoefficient() };
    double from[numGlides];
    bool gliding = false;
    for (int g = 0; g < numGlides; ++g)
    {
        from[g] = played ? playedValues[g] : now[g];
        gliding = gliding || !(from[g] == now[g]);
    }
    // Linear from the last block's end value: dry from 1 to 0.5 over 256 samples stands at 0.875
    // at k = 64. From k = n on it returns the target itself, free of rounding.
    const auto at = [&] (int g, int k) { return !gliding || k >= n ? now[g] : from[g] + (now[g] - from[g]) * k / n; };
    if (n > 0)
    {
        // Set after the start values were taken, which depend on both. An empty block leaves a
        // pending glide for the next one.
        played = true;
        std::copy (now, now + numGlides, playedValues);
    }

    // The chunk bounds the stack buffers and matches the largest block that the early-reflection
    // lines handle in one pass.
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const double* xl = inL + start;
        const double* xr = Mode == 2 ? inR + start : xl;

        double earlyL[chunk], earlyR[chunk], wetL[chunk], wetR[chunk];
        earlyLeft.processBlock (xl, earlyL, m);
        earlyRight.processBlock (xr, earlyR, m);
        for (int i = 0; i < m; ++i)
        {
            earlyL[i] = onePoles[3].process (earlyL[i]);
            earlyR[i] = onePoles[4].process (earlyR[i]);
        }

        double dryLevels[chunk], wetLevels[chunk], earlyLevels[chunk];
        for (int i = 0; i < m; ++i)
        {
            const int k = start + i + 1;
            dryLevels[i] = at (0, k);
            wetLevels[i] = at (1, k);
            earlyLevels[i] = at (2, k);
            // In mono the right input is 0, so the tank gets half the input; in mono to stereo xr
            // is the same as xl and it gets all of it. The index passed counts from the block's
            // start, as the pre-delay fade needs.
            processTank<Careful> (xl[i], Mode == 0 ? 0.0 : xr[i], at (3, k), at (4, k), start + i);
            if (!blockwise)
            {
                wetL[i] = leftTankOutput();
                wetR[i] = rightTankOutput();
            }
        }
        if (blockwise)
            tankOutputs (wetL, wetR, m);

        double* ol = outL + start;
        double* orr = Mode == 0 ? nullptr : outR + start;
        for (int i = 0; i < m; ++i)
        {
            // Both inputs are taken before either output is written, so the outputs may share the
            // input arrays.
            const double x1 = xl[i];
            const double x2 = xr[i];
            const double w = wetLevels[i], e = earlyLevels[i], dry = dryLevels[i];
            // Mono folds both sides into one output. The wet level scales the early reflections
            // too, on top of their own.
            if (Mode == 0)
                ol[i] = w * (e * earlyL[i] + e * earlyR[i] + wetL[i] + wetR[i]) + dry * x1;
            else
            {
                ol[i] = w * (e * earlyL[i] + wetL[i]) + dry * x1;
                orr[i] = w * (e * earlyR[i] + wetR[i]) + dry * x2;
            }
        }
    }
}

// The null right pointers are not touched in mode 0: the left input stands in for the right, and
// just the left output is written.
void GriesingerPlateReverb::processMono (const double* in, double* out, int n) noexcept
{
    play<0> (in, nullptr, out, nullptr, n);
}

void GriesingerPlateReverb::processMonoToStereo (const double* in, double* outLeft, double* outRight, int n) noexcept
{
    play<1> (in, nullptr, outLeft, outRight, n);
}

void GriesingerPlateReverb::processStereo (
    const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) noexcept
{
    play<2> (inLeft, inRight, outLeft, outRight, n);
}

} // namespace Ferrox
