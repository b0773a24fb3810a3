#pragma once

#include "dsp/cabinet/DelayLine.h"

namespace Ferrox
{

/** A delay line with a dry/delayed mix: output = (1 - mix) input + mix delayed.
    Built with 10 ms of delay in a line of 20 ms. Each sample goes through a
    per-mixer routine that an owner may replace. */
template <typename T> class DelayMixer
{
public:
    using SampleRoutine = T (*) (DelayMixer&, T);
    /** A block form of the sample routine: the same results, in place or not. */
    using BlockRoutine = void (*) (DelayMixer&, const T*, T*, int);

    /** Kinds of change that a crossfader hands to a mixer. */
    enum ChangeKind
    {
        delayTimeChange = 0,    // milliseconds
        delaySamplesChange = 1, // samples, carried as a float
        mixChange = 2
    };

    explicit DelayMixer (float sampleRate);

    /** The mixer's routine: one sample through the line, then the mix. */
    static T processMixedSample (DelayMixer& mixer, T x) noexcept
    {
        const T y = mixer.line.processSample (x);
        return static_cast<T> (1.0f - mixer.mix) * x + y * static_cast<T> (mixer.mix);
    }

    T process (T x) noexcept { return routine (*this, x); }

    /** in and out may be the same array. */
    void processBlock (const T* in, T* out, int n) noexcept
    {
        if (blockRoutine != nullptr)
        {
            blockRoutine (*this, in, out, n);
            return;
        }
        for (int i = 0; i < n; ++i)
            out[i] = routine (*this, in[i]);
    }

    /** The block routine, when given, must do what the sample routine does. */
    void setSampleRoutine (SampleRoutine newRoutine, BlockRoutine newBlockRoutine = nullptr) noexcept
    {
        routine = newRoutine;
        blockRoutine = newBlockRoutine;
    }

    /** ceil (ms x rate / 1000) samples (0 below one sample). */
    void setDelayTime (float ms) noexcept;
    void setDelaySamples (float n) noexcept;
    void setMix (float m) noexcept { mix = m; }
    void applyChange (int kind, float value) noexcept;

    /** The value a change of the kind is compared with: the delay time, the
        sample count of the delay time, or the mix. */
    float getChangeValue (int kind) const noexcept;

    /** ceil (rate x delay time / 1000), 0 when not representable. */
    int getSampleCount() const noexcept;

    /** Keeps the delay in milliseconds at the new rate; the line holds at
        least 20 ms there. Throws std::bad_alloc when it cannot. */
    void setSampleRate (float rate);
    float getSampleRate() const noexcept { return line.getSampleRate(); }

    void reset() noexcept { line.reset(); }
    void copyStateFrom (const DelayMixer& other) noexcept { line.copyFrom (other.line, true); }

    DelayLine<T> line;
    double delayMs = 0.0;
    float mix = 1.0f;
    float delayTime = 0.0f;

private:
    SampleRoutine routine = &processMixedSample;
    BlockRoutine blockRoutine = nullptr;
};

extern template class DelayMixer<float>;

} // namespace Ferrox
