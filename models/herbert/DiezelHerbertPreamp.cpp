/*
 * Takes a block through the input network, one of three channel circuits and its tone stack, then
 * a waveshaper and the filters behind it. The first loop works sample by sample and writes the
 * output array, which the later steps rework in place. Rate changes come by two routes: an atomic
 * that the audio thread picks up at the start of a block or a reset, and prepareFilters() for the
 * crossfaded filters. Circuits and high-passes that do not rest at 0 are started from their rest
 * values, so that silence stays silent.
 */
#include "models/herbert/DiezelHerbertPreamp.h"

#include <cmath>
#include <memory>

namespace Ferrox
{

namespace
{
// The source resistance is set after construction, so the coefficients are computed again to
// include it. The mid-cut filter is built this way too, with the same resistance.
template <typename Filter> std::unique_ptr<Filter> makeTonestack (float rate)
{
    auto filter = std::make_unique<Filter> (rate);
    filter->sourceResistance = DiezelHerbertCh1Tonestack::defaultSourceResistance;
    filter->updateCoefficients();
    return filter;
}

/** One voicing section: frequency, quality, gain and level in decibels. */
struct VoicingSetting
{
    float frequency, quality, gainDecibels, levelDecibels;
};

// The order is fixed by process(), which addresses the sections by index: 0 to 2 for channel 2, 3
// for channel 3.
constexpr VoicingSetting voicingSettings[4] = {
    { 2200.0f, 0.18f, -5.4f, 3.8f },  // channel 2, mode off
    { 575.66f, 0.95f, -2.0f, 0.0f },  // channel 2, mode off
    { 1704.3f, 0.13f, -4.75f, 3.8f }, // channel 2, mode on
    { 1704.3f, 0.2f, -3.1f, 1.6f },   // channel 3
};

// Amplitude decibels, 20 per decade: -5.4 dB gives about 0.537 and 3.8 dB about 1.549.
float decibelsToGain (float decibels)
{
    return static_cast<float> (std::pow (10.0, static_cast<double> (decibels) / 20.0));
}

// The divisor is 2 pi times 10 Hz. At 44.1 kHz r is about 701.87 and the coefficient about
// 0.99858; a higher rate brings it closer to 1.
double waveshaperHighPassCoefficient (float rate)
{
    const double r = static_cast<double> (rate) / DiezelHerbertPreamp::waveshaperHighPassDivisor;
    return r / (1.0 + r);
}

constexpr double restOutputs[3] = { DiezelHerbertChannel1Circuit::restOutput, DiezelHerbertChannel2Circuit::restOutput,
    DiezelHerbertChannel3Circuit::restOutput };
} // namespace

DiezelHerbertPreamp::DiezelHerbertPreamp (float sampleRate)
    : inputFilter (inputSourceResistance, sampleRate)
    , postCircuit { { 1.0, 44100.0 }, { 1.0, 44100.0 }, { 1.0, 44100.0 } }
    , tonestack1 (makeTonestack<DiezelHerbertCh1Tonestack> (sampleRate))
    , tonestack2 (makeTonestack<DiezelHerbertCh2Tonestack> (sampleRate))
    , tonestack3 (makeTonestack<DiezelHerbertCh3Tonestack> (sampleRate))
    , midCut (makeTonestack<DiezelHerbertMidCutFilter> (sampleRate))
    , waveshaper (DiezelHerbertWaveshaper::get())
    , pendingRate (sampleRate)
    , rate (sampleRate)
{
    channel1.prepare (sampleRate);
    channel2.prepare (sampleRate);
    channel3.prepare (sampleRate);
    waveshaperHighPass.coefficient = waveshaperHighPassCoefficient (sampleRate);

    // A small move of channel 2's tone stack switches sections at once; its
    // state hand-over would click.
    tonestack2.setBlendsSwitchesOverBlock (true);

    // The high-passes after the circuits start from each circuit's rest
    // output, so that a circuit at rest gives 0.
    for (int c = 0; c < 3; ++c)
    {
        postCircuit[c].setCutoffFrequency (10.0);
        postCircuit[c].setState (restOutputs[c], 0.0, true);
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& v = voicing[i];
        v.type = Voicing::Peak;
        v.frequency = voicingSettings[i].frequency;
        v.q = voicingSettings[i].quality;
        v.gain = decibelsToGain (voicingSettings[i].gainDecibels);
        v.level = decibelsToGain (voicingSettings[i].levelDecibels);
        v.mix = 1.0f;
    }
    // The high-passes and voicing filters run at 44.1 kHz until the first
    // new rate.
    designVoicing (44100.0f);
}

void DiezelHerbertPreamp::designVoicing (float sampleRate) noexcept
{
    for (auto& v : voicing)
    {
        v.sampleRate = sampleRate;
        v.updateCoefficients();
    }
}

void DiezelHerbertPreamp::setSampleRate (float sampleRate) noexcept
{
    // Pairs with the acquire load in takeSampleRate(). If several rates are stored before the next
    // block, only the last one is taken.
    pendingRate.store (sampleRate, std::memory_order_release);
}

void DiezelHerbertPreamp::prepareFilters (float sampleRate)
{
    // A rate change needs this call as well as setSampleRate(), which does not reach these four
    // wrappers.
    tonestack1.setSampleRate (sampleRate);
    tonestack2.setSampleRate (sampleRate);
    tonestack3.setSampleRate (sampleRate);
    midCut.setSampleRate (sampleRate);
}

void DiezelHerbertPreamp::takeSampleRate() noexcept
{
    const float newRate = pendingRate.load (std::memory_order_acquire);
    if (newRate == rate)
        return;
    // From here on everything runs on the audio thread, between blocks, so no circuit or filter
    // changes its rate in the middle of one.
    rate = newRate;
    waveshaperHighPass.coefficient = waveshaperHighPassCoefficient (newRate);
    inputFilter.setSampleRate (newRate);
    channel1.prepare (newRate);
    channel2.prepare (newRate);
    channel3.prepare (newRate);
    for (auto& hp : postCircuit)
        hp.setSampleRate (static_cast<double> (newRate));
    designVoicing (newRate);
}

void DiezelHerbertPreamp::setChannel2Mode (bool on) noexcept
{
    // The circuit and the voicing mixes each read their own copy of the mode. Setting it on the
    // circuit directly would leave the voicing filters in the old mode.
    channel2.setMode (on);
    channel2Mode.store (on, std::memory_order_relaxed);
}

void DiezelHerbertPreamp::reset() noexcept
{
    // A waiting rate is taken first, so that the states below are cleared for the rate the next
    // block will use.
    takeSampleRate();
    // The waveshaper gives about 171.4 for silence. Starting from 0 instead would turn the first
    // silent sample into a step of about 171 at the output.
    waveshaperHighPass.previousInput = waveshaperHighPassRest;
    waveshaperHighPass.previousOutput = 0.0;
    inputFilter.reset();
    tonestack1.reset();
    tonestack2.reset();
    tonestack3.reset();
    midCut.reset();
    channel1.reset();
    channel2.reset();
    channel3.reset();
    for (auto& hp : postCircuit)
        hp.restoreState();
    for (auto& v : voicing)
        v.reset();
}

void DiezelHerbertPreamp::process (const double* input, double* output, int count) noexcept
{
    if (count <= 0)
        return;
    takeSampleRate();
    // Read once, so a channel change during the block waits for the next one. An index outside 0
    // to 2 ends the call with the output array unwritten, before it can be used on postCircuit.
    const int channel = selectedChannel.load (std::memory_order_relaxed);
    if (channel < 0 || channel > 2)
        return;

    channel1.setGlideLength (count);
    channel2.setGlideLength (count);
    auto& highPass = postCircuit[channel];
    for (int i = 0; i < count; ++i)
    {
        double x = inputFilter.processSample (input[i]);
        // A sample that is not finite would stay in the network's state for
        // good: the network starts again from rest.
        if (!std::isfinite (x))
        {
            inputFilter.reset();
            x = 0.0;
        }
        switch (channel)
        {
        case 0:
            x = channel1.processSample (x);
            break;
        case 1:
            x = channel2.processSample (x);
            break;
        default:
            x = channel3.processSample (x);
            break;
        }
        output[i] = highPass.processSample (x);
    }

    switch (channel)
    {
    case 0:
        tonestack1.processBlock (output, output, count);
        break;
    case 1:
        tonestack2.processBlock (output, output, count);
        break;
    default:
        tonestack3.processBlock (output, output, count);
        break;
    }

    auto& hp = waveshaperHighPass;
    for (int i = 0; i < count; ++i)
    {
        const double w = waveshaper.process (output[i]);
        // One-pole high-pass: with a constant w the two inputs cancel and only the previous output
        // times the coefficient is left, so the waveshaper's constant offset dies away. Output and
        // input are stored for the next sample after y is computed, as y needs the old ones.
        const double y = (w - hp.previousInput + hp.previousOutput) * hp.coefficient;
        hp.previousOutput = y;
        hp.previousInput = w;
        output[i] = midCutInputGain * y;
    }

    midCut.processBlock (output, output, count);

    if (channel == 1)
    {
        // The mixes are set in each block from the atomic, so only the audio thread writes them
        // after construction. Mode off gives 1, 1, 0 and mode on 0, 0, 1; all three sections are
        // called either way.
        const bool on = channel2Mode.load (std::memory_order_relaxed);
        voicing[0].mix = on ? 0.0f : 1.0f;
        voicing[1].mix = on ? 0.0f : 1.0f;
        voicing[2].mix = on ? 1.0f : 0.0f;
        for (int v = 0; v < 3; ++v)
            voicing[v].processBlock (output, output, count);
    }
    else if (channel == 2)
    {
        voicing[3].processBlock (output, output, count);
    }
}

} // namespace Ferrox
