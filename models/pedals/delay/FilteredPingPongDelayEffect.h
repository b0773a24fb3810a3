#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/cabinet/VicanekFilter.h"
#include "models/pedals/common/Oscillator.h"
#include "models/pedals/delay/BaseMultichannelDelayEffect.h"

namespace Ferrox
{

/** The digital delay: two lines with ping-pong or parallel feedback, a
    low-pass and a high-pass in each wet path and a slow modulation of each
    line's wet read. The fed-back signal is the unfiltered, unmodulated line
    output. */
template <typename T, template <typename> class Line>
class FilteredPingPongDelayEffect final : public BaseMultichannelDelayEffect<T, 2, Line>
{
    using Base = BaseMultichannelDelayEffect<T, 2, Line>;

public:
    enum Parameter
    {
        highPassFrequency = Base::numBaseParameters,
        lowPassFrequency,
        pingPong,
        modulationRate,
        modulationDepth,
        modulationType,
        numParameters
    };

    FilteredPingPongDelayEffect (const String& name, double minimumDelayMs, double maximumDelayMs, float sampleRate);

    void parameterChanged (int index, float value) override;

    void processMono (const T* input, T* output, int numSamples) override;
    void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override;
    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;
    using Base::processMono;
    using Base::processMonoToStereo;
    using Base::processStereo;

    /** Takes a reset, a new delay (without a fade), the filters and the
        modulation asked for at once; the next block plays the levels as
        they are then, without a glide. */
    void skipBlock() override;

    int getModulationSamples() const noexcept { return modulationSamples; }
    /** The high-pass and low-pass designs as the parameter thread set them. */
    const VicanekFilter<T>& getHighPassDesign() const noexcept { return highPassDesign; }
    const VicanekFilter<T>& getLowPassDesign() const noexcept { return lowPassDesign; }
    int getWaveform() const noexcept { return lfos[0].waveform; }

protected:
    void prepare (float newSampleRate) override;
    void clearState() noexcept override;

private:
    struct WetFilters
    {
        typename VicanekFilter<T>::Coefficients highPass, lowPass;
    };

    /** The dry and wet levels over a block: a change glides in from the last
        block's over this one (except after a reset or before the first
        block), as a level that steps would click. */
    struct Levels
    {
        double dryFrom, dry, wetFrom, wet;
        int length;
        bool gliding;

        double dryAt (int i) const noexcept { return gliding ? at (dryFrom, dry, i) : dry; }
        double wetAt (int i) const noexcept { return gliding ? at (wetFrom, wet, i) : wet; }
        double at (double from, double to, int i) const noexcept
        {
            return i + 1 >= length ? to : from + (to - from) * (i + 1) / length;
        }
    };

    /** Plain: every line of the block plays from one memory (no test per
        read). Careful: the reads fade over from the delay played before, and
        fade in beyond what a line held (needsCare). */
    template <bool PingPong, bool MonoInput, bool Plain, bool Careful>
    void run (const T* inL, const T* inR, T* outL, T* outR, int n) noexcept;
    template <bool Plain, bool Careful> void runMono (const T* input, T* output, int numSamples) noexcept;
    template <bool MonoInput> void runStereo (const T* inL, const T* inR, T* outL, T* outR, int n) noexcept;

    static double faded (double from, double to, double weight) noexcept { return from + (to - from) * weight; }
    /** Line c's wet read at sample i at the delay faded from, shortened by
        the modulation. */
    double wetRead (int c, int i, int delay, double shortening) const noexcept
    {
        const double d = static_cast<double> (delay) - shortening;
        return (d > 0.0 ? this->lines[c].tapInterpolated (d) : this->lines[c].tap (delay))
            * this->readWeight (c, i, d, true);
    }
    /** The block's start, with the number of lines it plays (none at set-up). */
    void beginBlock (int playedLines, int numSamples) noexcept;
    Levels takeLevels (int n) noexcept;
    void publishFilters();
    static int waveformFor (float value) noexcept;

    VicanekFilter<T> highPassFilters[2];
    VicanekFilter<T> lowPassFilters[2];
    LFO<T> lfos[2] { { Oscillator<T>::Sine, 1.0, 44100.0f, 0.5 }, { Oscillator<T>::Sine, 1.0, 44100.0f, 0.5 } };
    int modulationSamples = 0;

    // Parameter-thread values, taken by the audio thread at each block.
    VicanekFilter<T> highPassDesign;
    VicanekFilter<T> lowPassDesign;
    ConcurrentObject<WetFilters> wetFilters;
    std::atomic<double> depth { 0.0 };
    std::atomic<double> lfoFrequency { 0.1 };
    std::atomic<int> lfoWaveform { 0 };
    std::atomic<unsigned> lfoRestarts { 0 };
    std::atomic<bool> crossFeedback { true };
    double appliedFrequency = 0.0;
    unsigned appliedRestarts = 0;
    double playedDry = 0.0, playedWet = 0.0;
    bool played = false;
};

extern template class FilteredPingPongDelayEffect<double, CompactElasticDelayLine>;

} // namespace Ferrox
