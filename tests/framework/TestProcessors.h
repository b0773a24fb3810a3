#pragma once

#include "framework/AudioProcessor.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <string>
#include <vector>

namespace FerroxTest
{

/** Every channel mode, in the order of their values. */
constexpr Ferrox::ChannelMode::Value allChannelModes[]
    = { Ferrox::ChannelMode::Mono, Ferrox::ChannelMode::MonoToDualMono, Ferrox::ChannelMode::MonoToStereo,
          Ferrox::ChannelMode::Stereo, Ferrox::ChannelMode::DualMono };

/** The states that stay until changed: Active, Bypassed, Silenced. */
constexpr Ferrox::ProcessingState::Value settledStates[]
    = { Ferrox::ProcessingState::Active, Ferrox::ProcessingState::Bypassed, Ferrox::ProcessingState::Silenced };

/** A processor whose every mode does something distinct and recognisable:
    mono 2x + offset, mono-to-stereo 2x and 3x, stereo 2x and 3x, dual mono
    4x and 5x; mono-to-dual-mono is the base's mono-and-copy. */
template <typename Base> class DistinctProcessor : public Base
{
public:
    using Base::Base;

    double offset = 0.0;
    std::vector<int> monoCallSizes;

    void processMono (const double* in, double* out, int n) override { mono (in, out, n); }
    void processMono (const float* in, float* out, int n) override { mono (in, out, n); }
    void processMonoToStereo (const double* in, double* o1, double* o2, int n) override { split (in, o1, o2, n); }
    void processMonoToStereo (const float* in, float* o1, float* o2, int n) override { split (in, o1, o2, n); }
    void processStereo (const double* i1, const double* i2, double* o1, double* o2, int n) override
    {
        pair (2.0, 3.0, i1, i2, o1, o2, n);
    }
    void processStereo (const float* i1, const float* i2, float* o1, float* o2, int n) override
    {
        pair (2.0, 3.0, i1, i2, o1, o2, n);
    }
    void processDualMono (const double* i1, const double* i2, double* o1, double* o2, int n) override
    {
        pair (4.0, 5.0, i1, i2, o1, o2, n);
    }
    void processDualMono (const float* i1, const float* i2, float* o1, float* o2, int n) override
    {
        pair (4.0, 5.0, i1, i2, o1, o2, n);
    }

    using Base::processMonoToDualMono;

private:
    template <typename T> void mono (const T* in, T* out, int n)
    {
        monoCallSizes.push_back (n);
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<T> (2.0 * in[i] + offset);
    }
    template <typename T> void split (const T* in, T* o1, T* o2, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const T x = in[i];
            o1[i] = static_cast<T> (2.0 * x + offset);
            o2[i] = static_cast<T> (3.0 * x + offset);
        }
    }
    template <typename T> void pair (double g1, double g2, const T* i1, const T* i2, T* o1, T* o2, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const T a = i1[i];
            const T b = i2[i];
            o1[i] = static_cast<T> (g1 * a + offset);
            o2[i] = static_cast<T> (g2 * b + offset);
        }
    }
};

/** A programmable double processor that multiplies by a gain; parameter 0
    "Status" switches it between Active and Bypassed, parameter 1 "Gain" sets the
    gain (0..1 -> 0..4). With two outputs it can go stereo: its second output
    carries the negated signal. */
class GainProcessor : public Ferrox::ProgrammableSpecializedAudioProcessor<double>
{
public:
    GainProcessor (int numInputs, int numOutputs, float latencyToReport = 0.0f);

    std::atomic<double> gain { 1.0 };
    float latency;
    int resetCount = 0;
    int skipCount = 0;
    int lastBlockSize = 0;

    void skipBlock() override { ++skipCount; }

    void processMono (const double* in, double* out, int n) override;
    void processMonoToStereo (const double* in, double* o1, double* o2, int n) override;
    void processStereo (const double* i1, const double* i2, double* o1, double* o2, int n) override;
    using ProgrammableSpecializedAudioProcessor<double>::processMono;
    using ProgrammableSpecializedAudioProcessor<double>::processMonoToStereo;
    using ProgrammableSpecializedAudioProcessor<double>::processStereo;

    void parameterChanged (int index, float value) override;

protected:
    float getActiveLatency() override { return latency; }
    void resetState() override { ++resetCount; }
    void blockSizeApplied (int n) override { lastBlockSize = n; }
};

} // namespace FerroxTest
