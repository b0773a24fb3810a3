/*
 * Two model templates for the tests, with the number of parameters fixed at compile time. Each
 * constructor registers its parameters by index and then calls applyAllValues, and
 * parameterChanged turns an index and a value into processing state. The first template keeps its
 * gain, fault flag and reset count in atomics, so one thread can set or read them while another
 * processes audio.
 */
#pragma once

#include "core/HeapAligned.h"
#include "core/String.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/common/AmpSimulatorProcessor.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace FerroxTest
{

/** A mono model with N parameters: 0 "Status" (on at 0.5 and above), the
    others "P1" ... "P<N-1>". It multiplies by 2 x parameter 1 (1 when it has
    only one), and writes a NaN into its next block once armed. */
template <int N> class TestModel : public Ferrox::ProgrammableSpecializedAudioProcessor<double>
{
public:
    TestModel (const Ferrox::String& name, float sampleRate)
        : Ferrox::ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, N)
    {
        addParameter (0, Ferrox::String ("Status"), 1.0f, Ferrox::ParameterRange());
        for (int i = 1; i < N; ++i)
            addParameter (i, Ferrox::String ("P") + Ferrox::String (i, "%i"), 0.5f, Ferrox::ParameterRange());
        applyAllValues();
    }

    void parameterChanged (int index, float value) override
    {
        // A value of 0.5 for parameter 1 gives a gain of 2.0 x 0.5 = 1.0, equal to the field's
        // initial value. Indices from 2 up are ignored.
        if (index == 0)
            setBypassState (value >= 0.5f ? Ferrox::ProcessingState::Active : Ferrox::ProcessingState::Bypassed, false);
        else if (index == 1)
            gain.store (2.0 * value, std::memory_order_relaxed);
    }

    void processMono (const double* input, double* output, int numSamples) override
    {
        // Loaded once, so the whole block gets one gain even if the parameter changes meanwhile.
        const double g = N > 1 ? gain.load (std::memory_order_relaxed) : 1.0;
        for (int i = 0; i < numSamples; ++i)
            output[i] = input[i] * g;
        // The exchange clears the flag as it reads it, so one arming spoils one sample: index 32
        // of a block of 64. The size is tested first, so an empty block leaves the model armed.
        if (numSamples > 0 && nanArmed.exchange (false))
            output[numSamples / 2] = std::numeric_limits<double>::quiet_NaN();
    }
    using Ferrox::ProgrammableSpecializedAudioProcessor<double>::processMono;

    void armNaN() noexcept { nanArmed.store (true); }
    int getResets() const noexcept { return resets.load(); }

protected:
    void resetState() override { resets.fetch_add (1); }

private:
    std::atomic<double> gain { 1.0 };
    std::atomic<bool> nanArmed { false };
    std::atomic<int> resets { 0 };
};

/** An amplifier-shaped test model: N parameters, the last "Circuit Mode". */
template <int N> class TestAmpModel : public Ferrox::AmpSimulatorProcessor<double>, public Ferrox::HeapAlignedAVX
{
public:
    TestAmpModel (const Ferrox::String& name, float sampleRate)
        : Ferrox::AmpSimulatorProcessor<double> (name, N, 1, 1, sampleRate)
    {
        addParameter (0, Ferrox::String ("Status"), 1.0f, Ferrox::ParameterRange());
        for (int i = 1; i < N - 1; ++i)
            addParameter (i, Ferrox::String ("P") + Ferrox::String (i, "%i"), 0.5f, Ferrox::ParameterRange());
        addParameter (N - 1, Ferrox::String ("Circuit Mode"), 0.0f, Ferrox::ParameterRange());
        setModeGain (0, 1.0);
        applyAllValues();
    }

    void parameterChanged (int index, float value) override
    {
        // The other indices, Status included, change nothing here and are not passed on to the
        // base class.
        if (index == N - 1)
            setCircuitMode (circuitModeForValue (value));
    }
};

} // namespace FerroxTest
