/*
 * Plays a two-line delay whose repeats go round unfiltered, while the wet output is read at a
 * modulated point and then filtered. Parameter changes stay in designs and atomics of their own
 * until beginBlock takes them at the start of a block, so that call has to come before the block's
 * samples. The process methods then pick an instantiation of run or runMono that leaves out the
 * fades and tests the block doesn't need. The levels last played are carried from block to block
 * by takeLevels, so that a change glides.
 */
#include "models/pedals/delay/FilteredPingPongDelayEffect.h"

#include "models/pedals/common/SupplyRails.h"

namespace Ferrox
{

template <typename T, template <typename> class Line>
FilteredPingPongDelayEffect<T, Line>::FilteredPingPongDelayEffect (
    const String& name, double minimumDelayMs, double maximumDelayMs, float sampleRate)
    : Base (name, numParameters, minimumDelayMs, maximumDelayMs, sampleRate)
{
    for (auto* f : { &highPassFilters[0], &highPassFilters[1], &lowPassFilters[0], &lowPassFilters[1] })
        f->updateCoefficients();

    // The deepest modulation is a 5000th of the longest delay, rounded up to whole samples: 1000
    // ms at 44100 Hz gives 8.82, so 9. The bounds keep the cast to int defined, and a NaN fails
    // them and gives 0.
    const double longestModulation = std::ceil (static_cast<double> (sampleRate) * (maximumDelayMs / 5000.0) / 1000.0);
    modulationSamples
        = longestModulation > 0.0 && longestModulation < 2147483648.0 ? static_cast<int> (longestModulation) : 0;

    const ParameterRange unit (0.0f, 1.0f);
    this->addParameter (
        highPassFrequency, String ("HPF Frequency"), 0.0f, ParameterRange (10.0f, 10000.0f, 1, 9.0f, 0.0001f));
    this->addParameter (
        lowPassFrequency, String ("LPF Frequency"), 1.0f, ParameterRange (500.0f, 22000.0f, 1, 9.0f, 0.0001f));
    this->addParameter (pingPong, String ("Ping Pong"), 1.0f, unit);
    this->addParameter (modulationRate, String ("Modulation Rate"), 0.0f, ParameterRange (0.1f, 10.0f));
    this->addParameter (modulationDepth, String ("Modulation Depth"), 0.0f, unit);
    this->addParameter (modulationType, String ("Modulation Type"), 0.0f, unit);

    // parameterChanged recomputes the designs but doesn't set their type, so the type has to be in
    // place before the values are applied.
    highPassDesign = highPassFilters[0];
    highPassDesign.type = VicanekFilter<T>::HighPass;
    lowPassDesign = lowPassFilters[0];
    lowPassDesign.type = VicanekFilter<T>::LowPass;
    for (auto& lfo : lfos)
    {
        // For a wave between -1 and 1 this gives 0 to 1, so the modulation can only shorten the
        // delay, not read beyond it.
        lfo.amplitude = 0.5;
        lfo.offset = 0.5;
    }
    this->applyAllValues();
    // Takes what has been published so far, so that the filters and LFOs that play match the
    // parameters before the first block.
    beginBlock (0, 0);
}

// Splits 0 to 1 into five equal steps: 0.5 gives 2.5 and so waveform 2. Exactly 1.0 would give 5
// and is held to 4; negative values and NaN give 0.
template <typename T, template <typename> class Line>
int FilteredPingPongDelayEffect<T, Line>::waveformFor (float value) noexcept
{
    const float limited = value >= 0.0f ? std::min (value, 1.0f) : 0.0f;
    return std::min (static_cast<int> (5.0f * limited), 4);
}

template <typename T, template <typename> class Line>
void FilteredPingPongDelayEffect<T, Line>::parameterChanged (int index, float value)
{
    switch (index)
    {
    case highPassFrequency:
        highPassDesign.frequency = static_cast<float> (this->realValue (index, value));
        highPassDesign.updateCoefficients();
        publishFilters();
        break;
    case lowPassFrequency:
        lowPassDesign.frequency = static_cast<float> (this->realValue (index, value));
        lowPassDesign.updateCoefficients();
        publishFilters();
        break;
    case pingPong:
        crossFeedback.store (isSwitchedOn (value), std::memory_order_relaxed);
        break;
    case modulationRate:
        lfoFrequency.store (this->realValue (index, value), std::memory_order_relaxed);
        break;
    case modulationDepth:
        depth.store (this->realValue (index, value), std::memory_order_relaxed);
        break;
    case modulationType:
        lfoWaveform.store (waveformFor (value), std::memory_order_relaxed);
        // The count goes up after the waveform is stored, and with release order, so a block that
        // sees the new count also sees that waveform or a later one. Setting the same type again
        // still restarts the LFOs.
        lfoRestarts.fetch_add (1, std::memory_order_release);
        break;
    // Indices below highPassFrequency belong to the base class.
    default:
        Base::parameterChanged (index, value);
        break;
    }
}

template <typename T, template <typename> class Line> void FilteredPingPongDelayEffect<T, Line>::publishFilters()
{
    // Both sets are written even if just one design changed, so that the audio thread takes a
    // complete pair.
    auto& spare = wetFilters.getSpare();
    spare.highPass = highPassDesign.getCoefficients();
    spare.lowPass = lowPassDesign.getCoefficients();
    wetFilters.publish();
}

template <typename T, template <typename> class Line>
void FilteredPingPongDelayEffect<T, Line>::beginBlock (int playedLines, int numSamples) noexcept
{
    this->applyPendingChanges (playedLines, numSamples);
    if (wetFilters.take())
        for (int c = 0; c < 2; ++c)
        {
            highPassFilters[c].setCoefficients (wetFilters.getCurrent().highPass);
            lowPassFilters[c].setCoefficients (wetFilters.getCurrent().lowPass);
        }
    const double frequency = lfoFrequency.load (std::memory_order_relaxed);
    // appliedFrequency starts at 0.0, below the lowest rate of 0.1, so the first call sets the
    // LFOs. After that an unchanged rate costs one comparison.
    if (frequency != appliedFrequency)
    {
        appliedFrequency = frequency;
        for (auto& lfo : lfos)
            lfo.setFrequency (frequency);
    }
    // Pairs with the release in parameterChanged and must be read before the waveform. Several
    // changes between two blocks lead to one restart, with the latest waveform seen.
    const unsigned restarts = lfoRestarts.load (std::memory_order_acquire);
    if (restarts != appliedRestarts)
    {
        appliedRestarts = restarts;
        for (auto& lfo : lfos)
        {
            lfo.waveform = lfoWaveform.load (std::memory_order_relaxed);
            lfo.reset();
        }
    }
}

template <typename T, template <typename> class Line> void FilteredPingPongDelayEffect<T, Line>::skipBlock()
{
    beginBlock (0, 0);
    // Makes takeLevels start the next block at the current levels instead of gliding from those
    // played before the gap.
    played = false;
}

template <typename T, template <typename> class Line>
void FilteredPingPongDelayEffect<T, Line>::prepare (float newSampleRate)
{
    Base::prepare (newSampleRate);
    // Has to be read before the loop below gives the LFOs the new rate, as the modulation depth is
    // rescaled by the ratio of the two.
    const float previousRate = lfos[0].sampleRate;
    for (auto* d : { &highPassDesign, &lowPassDesign })
    {
        d->sampleRate = newSampleRate;
        d->updateCoefficients();
    }
    for (int c = 0; c < 2; ++c)
    {
        highPassFilters[c].sampleRate = newSampleRate;
        // Written straight into the filters that play, without the hand-over, so prepare must not
        // overlap a block.
        highPassFilters[c].setCoefficients (highPassDesign.getCoefficients());
        lowPassFilters[c].sampleRate = newSampleRate;
        lowPassFilters[c].setCoefficients (lowPassDesign.getCoefficients());
        lfos[c].setSampleRate (newSampleRate);
    }
    // Replaces any pair still waiting from before the rate change; otherwise the next beginBlock
    // could put coefficients for the old rate back into the filters.
    publishFilters();
    // Keeps the modulation about equally long in time: 9 samples at 44100 Hz become 18 at 88200
    // Hz. Fractions are dropped, and a result that isn't positive gives 0.
    const float scaled = std::trunc (static_cast<float> (modulationSamples) * newSampleRate / previousRate);
    modulationSamples = scaled > 0.0f ? static_cast<int> (scaled) : 0;
}

template <typename T, template <typename> class Line>
typename FilteredPingPongDelayEffect<T, Line>::Levels FilteredPingPongDelayEffect<T, Line>::takeLevels (int n) noexcept
{
    const double dry = this->dryLevel.load (std::memory_order_relaxed);
    const double wet = this->wetLevel.load (std::memory_order_relaxed);
    // Glides only if a block has played since the last reset or skip and a level has changed.
    // Going from 0 to 1 over 4 samples, dryAt gives 0.25, 0.5, 0.75 and 1.
    const Levels levels { played ? playedDry : dry, dry, played ? playedWet : wet, wet, n,
        played && !(playedDry == dry && playedWet == wet) };
    // An empty block plays nothing, so it leaves the remembered levels alone and the next real
    // block still glides from them.
    if (n > 0)
    {
        played = true;
        playedDry = dry;
        playedWet = wet;
    }
    return levels;
}

template <typename T, template <typename> class Line> void FilteredPingPongDelayEffect<T, Line>::clearState() noexcept
{
    Base::clearState();
    played = false;
    for (int c = 0; c < 2; ++c)
    {
        highPassFilters[c].reset();
        lowPassFilters[c].reset();
        lfos[c].reset();
    }
}

template <typename T, template <typename> class Line>
template <bool PingPong, bool MonoInput, bool Plain, bool Careful>
void FilteredPingPongDelayEffect<T, Line>::run (const T* inL, const T* inR, T* outL, T* outR, int n) noexcept
{
    auto& left = this->lines[0];
    auto& right = this->lines[1];
    const double fb = this->feedback.load (std::memory_order_relaxed);
    const Levels levels = takeLevels (n);
    // Read once, so the depth is constant within the block; the LFO outputs scale it per sample.
    const double shortening = depth.load (std::memory_order_relaxed) * static_cast<double> (modulationSamples);
    const double delayL = left.getDelay();
    const double delayR = right.getDelay();
    const int fromL = this->fadeFrom[0];
    const int fromR = this->fadeFrom[1];

    for (int i = 0; i < n; ++i)
    {
        // Both inputs are copied before either output is written, so an output may share an
        // input's buffer.
        const double xL = inL[i];
        const double xR = MonoInput ? xL : inR[i];
        const double g = Careful ? this->fadeWeight (i) : 1.0;
        // Plain: both lines play from one memory each for the whole block.
        double tapL = left.template getOutput<!Plain>();
        double tapR = right.template getOutput<!Plain>();
        if constexpr (Careful)
        {
            // Crosses from the delay played before to the present one as g rises, each read
            // weighted by its own readWeight. The repeats need this as well as the wet reads, or a
            // jump would be stored in the line and come round again.
            tapL = faded (
                left.tap (fromL) * this->readWeight (0, i, fromL, true), tapL * this->readWeight (0, i, delayL), g);
            tapR = faded (
                right.tap (fromR) * this->readWeight (1, i, fromR, true), tapR * this->readWeight (1, i, delayR), g);
        }
        // The repeats go round through the converters, which saturate.
        if (PingPong)
        {
            // Both taps were read before either line is written, so neither side's feedback
            // depends on which line goes first. A mono input enters the left line alone: with fb
            // at 0.5, a 1 there comes back as 0.5 on the right and then 0.25 on the left, if the
            // limiter leaves them as they are.
            left.template processSample<!Plain> (SupplyRails::limit (xL + fb * tapR));
            right.template processSample<!Plain> (SupplyRails::limit ((MonoInput ? 0.0 : xR) + fb * tapL));
        }
        else
        {
            left.template processSample<!Plain> (SupplyRails::limit (xL + fb * tapL));
            right.template processSample<!Plain> (SupplyRails::limit (xR + fb * tapR));
        }
        const double mL = lfos[0].getNextSample();
        const double mR = lfos[1].getNextSample();
        const double dL = delayL - mL * shortening;
        const double dR = delayR - mR * shortening;
        // A modulation longer than the delay would ask for a sample not yet played. With a delay
        // of 5 and a shortening of 9, an LFO value of 0.5 reads at 0.5, but 0.6 gives -0.4 and
        // falls back to the unmodulated output.
        double tL = dL > 0.0 ? left.template tapInterpolated<!Plain> (dL) : left.template getOutput<!Plain>();
        double tR = dR > 0.0 ? right.template tapInterpolated<!Plain> (dR) : right.template getOutput<!Plain>();
        if constexpr (Careful)
        {
            tL = faded (wetRead (0, i, fromL, mL * shortening), tL * this->readWeight (0, i, dL), g);
            tR = faded (wetRead (1, i, fromR, mR * shortening), tR * this->readWeight (1, i, dR), g);
        }
        const double wL = highPassFilters[0].processSample (lowPassFilters[0].processSample (tL));
        const double wR = highPassFilters[1].processSample (lowPassFilters[1].processSample (tR));
        const double dry = levels.dryAt (i);
        const double wet = levels.wetAt (i);
        outL[i] = dry * xL + wet * wL;
        outR[i] = dry * xR + wet * wR;
    }
    // Comes after the loop, since fadeWeight and readWeight count i from the start of the block.
    if (Careful)
        this->advanceFade (n);
}

template <typename T, template <typename> class Line>
template <bool Plain, bool Careful>
void FilteredPingPongDelayEffect<T, Line>::runMono (const T* input, T* output, int numSamples) noexcept
{
    auto& line = this->lines[0];
    const double fb = this->feedback.load (std::memory_order_relaxed);
    const Levels levels = takeLevels (numSamples);
    const double shortening = depth.load (std::memory_order_relaxed) * static_cast<double> (modulationSamples);
    const double delay = line.getDelay();
    const int from = this->fadeFrom[0];
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = input[i];
        const double g = Careful ? this->fadeWeight (i) : 1.0;
        double tap = line.template getOutput<!Plain>();
        if constexpr (Careful)
            tap = faded (
                line.tap (from) * this->readWeight (0, i, from, true), tap * this->readWeight (0, i, delay), g);
        line.template processSample<!Plain> (SupplyRails::limit (x + fb * tap));
        const double m = lfos[0].getNextSample() * shortening;
        const double d = delay - m;
        double t = d > 0.0 ? line.template tapInterpolated<!Plain> (d) : line.template getOutput<!Plain>();
        if constexpr (Careful)
            t = faded (wetRead (0, i, from, m), t * this->readWeight (0, i, d), g);
        output[i] = levels.dryAt (i) * x
            + levels.wetAt (i) * highPassFilters[0].processSample (lowPassFilters[0].processSample (t));
    }
    if (Careful)
        this->advanceFade (numSamples);
}

template <typename T, template <typename> class Line>
void FilteredPingPongDelayEffect<T, Line>::processMono (const T* input, T* output, int numSamples)
{
    // Comes before the choice below, so that needsCare and isPlain are asked after the pending
    // changes are applied.
    beginBlock (1, numSamples);
    if (this->needsCare())
        runMono<false, true> (input, output, numSamples);
    else if (this->lines[0].isPlain())
        runMono<true, false> (input, output, numSamples);
    else
        runMono<false, false> (input, output, numSamples);
}

template <typename T, template <typename> class Line>
template <bool MonoInput>
void FilteredPingPongDelayEffect<T, Line>::runStereo (const T* inL, const T* inR, T* outL, T* outR, int n) noexcept
{
    // Read once per block, so a switch of the feedback path takes effect at a block boundary. Care
    // outranks the plain path, and plain needs both lines to qualify.
    const bool pingPongOn = crossFeedback.load (std::memory_order_relaxed);
    if (this->needsCare())
        pingPongOn ? run<true, MonoInput, false, true> (inL, inR, outL, outR, n)
                   : run<false, MonoInput, false, true> (inL, inR, outL, outR, n);
    else if (this->lines[0].isPlain() && this->lines[1].isPlain())
        pingPongOn ? run<true, MonoInput, true, false> (inL, inR, outL, outR, n)
                   : run<false, MonoInput, true, false> (inL, inR, outL, outR, n);
    else
        pingPongOn ? run<true, MonoInput, false, false> (inL, inR, outL, outR, n)
                   : run<false, MonoInput, false, false> (inL, inR, outL, outR, n);
}

template <typename T, template <typename> class Line>
void FilteredPingPongDelayEffect<T, Line>::processMonoToStereo (const T* input, T* output1, T* output2, int numSamples)
{
    beginBlock (2, numSamples);
    // The second input pointer is not read when MonoInput is true; the right dry signal is the
    // left input.
    runStereo<true> (input, input, output1, output2, numSamples);
}

template <typename T, template <typename> class Line>
void FilteredPingPongDelayEffect<T, Line>::processStereo (
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    beginBlock (2, numSamples);
    runStereo<false> (input1, input2, output1, output2, numSamples);
}

// The member definitions are visible only here and the header declares this instantiation extern,
// so another sample or line type needs its own line here.
template class FilteredPingPongDelayEffect<double, CompactElasticDelayLine>;

} // namespace Ferrox
