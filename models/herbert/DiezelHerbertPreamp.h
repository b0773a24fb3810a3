#pragma once

#include "dsp/cabinet/VicanekFilter.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "dsp/toolkit/filters/RCHighPassFilter.h"
#include "models/herbert/DiezelHerbertCh1Tonestack.h"
#include "models/herbert/DiezelHerbertCh23Tonestack.h"
#include "models/herbert/DiezelHerbertChannel1Circuit.h"
#include "models/herbert/DiezelHerbertChannel2Circuit.h"
#include "models/herbert/DiezelHerbertChannel3Circuit.h"
#include "models/herbert/DiezelHerbertInputFilter.h"
#include "models/herbert/DiezelHerbertMidCutFilter.h"
#include "models/herbert/DiezelHerbertWaveshaper.h"

#include <atomic>

namespace Ferrox
{

/** The preamp: the input network, the selected channel's triode circuit, a
    10 Hz high-pass, the channel's tone stack, the waveshaper, a second 10 Hz
    high-pass, the shared mid-cut filter and, in channels 2 and 3, the
    peaking voicing filters. Only the selected channel's circuit, high-pass,
    tone stack and voicing filters advance; the others keep their state.

    Threads: process() and reset() on the audio thread. The circuit controls,
    the channel, the channel-2 mode and the sample rate may be set from any
    thread (atomics, taken at the next block or sample); the filter controls
    and prepareFilters() from one control thread at a time. */
class DiezelHerbertPreamp
{
public:
    using Ch1Tonestack = FilterFactorizerWrapper<double, DiezelHerbertCh1Tonestack, 5>;
    using Ch2Tonestack = FilterFactorizerWrapper<double, DiezelHerbertCh2Tonestack, 5>;
    using Ch3Tonestack = FilterFactorizerWrapper<double, DiezelHerbertCh3Tonestack, 5>;
    using MidCut = FilterFactorizerWrapper<double, DiezelHerbertMidCutFilter, 6>;
    using Voicing = VicanekFilter<double>;

    static constexpr double inputSourceResistance = 5000.0;
    static constexpr double midCutInputGain = 1.001982;
    /** The waveshaper high-pass's coefficient is r / (1 + r), r = fs / this. */
    static constexpr double waveshaperHighPassDivisor = 62.831853;
    /** The waveshaper high-pass's previous input at rest: the curve at 0 V. */
    static constexpr double waveshaperHighPassRest = 171.40713707742412;

    explicit DiezelHerbertPreamp (float sampleRate);

    /** The rate of everything the audio thread owns (circuits, high-passes,
        input network, voicing filters): taken at the next block. */
    void setSampleRate (float sampleRate) noexcept;
    /** The new rate for the crossfaded filters (control side). */
    void prepareFilters (float sampleRate);

    void reset() noexcept;

    /** input and output may be the same array. */
    void process (const double* input, double* output, int count) noexcept;

    /** 0, 1 or 2. */
    void setChannel (int channel) noexcept { selectedChannel.store (channel, std::memory_order_relaxed); }
    int getChannel() const noexcept { return selectedChannel.load (std::memory_order_relaxed); }
    /** "Ch2 Mode": the circuit's capacitors and the voicing filters' mixes. */
    void setChannel2Mode (bool on) noexcept;

    DiezelHerbertChannel1Circuit& getChannel1Circuit() noexcept { return channel1; }
    DiezelHerbertChannel2Circuit& getChannel2Circuit() noexcept { return channel2; }
    DiezelHerbertChannel3Circuit& getChannel3Circuit() noexcept { return channel3; }
    Ch1Tonestack& getCh1Tonestack() noexcept { return tonestack1; }
    Ch2Tonestack& getCh2Tonestack() noexcept { return tonestack2; }
    Ch3Tonestack& getCh3Tonestack() noexcept { return tonestack3; }
    MidCut& getMidCut() noexcept { return midCut; }
    DiezelHerbertInputFilter& getInputFilter() noexcept { return inputFilter; }
    const Voicing& getVoicingFilter (int index) const noexcept { return voicing[index]; }
    const RCHighPassFilter& getPostCircuitHighPass (int channel) const noexcept { return postCircuit[channel]; }

    /** The waveshaper high-pass's record. */
    struct WaveshaperHighPass
    {
        double coefficient = 0.0;
        double previousInput = waveshaperHighPassRest;
        double previousOutput = 0.0;
    };
    const WaveshaperHighPass& getWaveshaperHighPass() const noexcept { return waveshaperHighPass; }

private:
    void takeSampleRate() noexcept;
    void designVoicing (float sampleRate) noexcept;

    DiezelHerbertInputFilter inputFilter;
    DiezelHerbertChannel1Circuit channel1;
    DiezelHerbertChannel2Circuit channel2;
    DiezelHerbertChannel3Circuit channel3;
    RCHighPassFilter postCircuit[3];
    Ch1Tonestack tonestack1;
    Ch2Tonestack tonestack2;
    Ch3Tonestack tonestack3;
    MidCut midCut;
    WaveshaperHighPass waveshaperHighPass;
    const DiezelHerbertWaveshaper& waveshaper;
    Voicing voicing[4];

    std::atomic<int> selectedChannel { 0 };
    std::atomic<bool> channel2Mode { false };
    std::atomic<float> pendingRate;
    float rate = 0.0f;
};

} // namespace Ferrox
