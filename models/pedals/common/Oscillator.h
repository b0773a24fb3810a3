#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace Ferrox
{

/** A phase-accumulator waveform generator with an output scale and offset:
    value = waveform (phase) * amplitude + offset, the phase taken before it
    advances. Held by value; rate and frequency changes keep the phase. */
template <typename T> class Oscillator
{
public:
    enum Waveform
    {
        Sine = 0,
        Square,
        SawUp,
        SawDown,
        Triangle,
        Noise,
        numWaveforms
    };

    Oscillator (int waveformToUse, double frequencyHz, float rate, double amplitudeToUse)
        : waveform (waveformToUse), frequency (frequencyHz), sampleRate (rate), amplitude (amplitudeToUse)
    {
        updateIncrement();
        reset();
    }

    virtual ~Oscillator() = default;
    Oscillator (const Oscillator&) = default;
    Oscillator& operator= (const Oscillator&) = default;

    virtual void setSampleRate (float rate)
    {
        sampleRate = rate;
        updateIncrement();
    }

    /** Back to the start phase of the current waveform (which must be 0..5)
        and the first noise value. */
    virtual void reset()
    {
        phase = startPhase + phaseOffsets[waveform >= 0 && waveform < numWaveforms ? waveform : 0];
        randomState = randomSeed;
    }

    virtual T getNextSample() noexcept
    {
        // A silent periodic waveform gives its offset: its value need not be
        // evaluated (noise still draws, to keep its sequence).
        const double v = amplitude == 0.0 && waveform != Noise ? 0.0 : waveformValue();
        double n = phase + phaseIncrement;
        if (n >= 1.0)
            n -= std::trunc (n);
        else if (n < 0.0)
            n = n - std::trunc (n) + 1.0;
        phase = n;
        return static_cast<T> (v * amplitude + offset);
    }

    void setFrequency (double hz)
    {
        frequency = hz;
        updateIncrement();
    }

    void setAmplitude (double a) noexcept { amplitude = a; }

    /** The raw noise law: a uniform value in [-1, 1) from the next state. */
    static float nextNoise (std::uint32_t& state) noexcept
    {
        state = state * 663608941u;
        const std::uint32_t bits = (state >> 9) | 0x40000000u;
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f - 3.0f;
    }

    double phaseOffsets[numWaveforms] = {};
    int waveform;
    double frequency;
    float sampleRate;
    double amplitude;
    double offset = 0.5;
    double startPhase = 0.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    /** Whole samples per cycle; 0 when the frequency gives no finite period. */
    int period = 0;
    double noiseScale = 1.0;
    double noiseOffset = 0.0;
    std::uint32_t randomState = 1;
    std::uint32_t randomSeed = 1;

private:
    void updateIncrement() noexcept
    {
        const double samplesPerCycle = static_cast<double> (sampleRate) / frequency;
        phaseIncrement = 1.0 / samplesPerCycle;
        period = samplesPerCycle >= 0.0 && samplesPerCycle < static_cast<double> (std::numeric_limits<int>::max())
            ? static_cast<int> (samplesPerCycle)
            : 0;
    }

    double waveformValue() noexcept
    {
        const double p = phase;
        switch (waveform)
        {
        case Sine:
            return std::sin (2.0 * std::numbers::pi * p);
        case Square:
            return p < 0.5 ? 1.0 : -1.0;
        case SawUp:
            return 2.0 * p - 1.0;
        case SawDown:
            return 1.0 - 2.0 * p;
        case Triangle:
            return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        case Noise:
            return static_cast<double> (nextNoise (randomState)) * noiseScale + noiseOffset;
        default:
            return 0.0;
        }
    }
};

/** The modulation oscillator: its sine starts at its minimum. */
template <typename T> class LFO final : public Oscillator<T>
{
public:
    LFO (int waveformToUse, double frequencyHz, float rate, double amplitudeToUse)
        : Oscillator<T> (waveformToUse, frequencyHz, rate, amplitudeToUse)
    {
        this->phaseOffsets[Oscillator<T>::Sine] = 0.75;
        this->reset();
    }
};

} // namespace Ferrox
