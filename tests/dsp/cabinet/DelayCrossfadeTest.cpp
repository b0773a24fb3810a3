/*
 * Checks the delay from the bottom up: the bare line, the mixer that blends it with the dry
 * signal, the fader that moves between two mixers, and the gain laws of a fade. A fader plays its
 * current mixer while the standby one takes the changed delay, so a change is queued with
 * enqueueChange and takes effect in a later process call. Expected values are worked out by hand
 * from sample counts, which is why rates, block sizes and the 10 ms fade must be changed together
 * with them.
 */
#include "dsp/cabinet/CrossfadeBuffers.h"
#include "dsp/cabinet/DelayLine.h"
#include "dsp/cabinet/DelayMixer.h"
#include "dsp/cabinet/ProcessorCrossfader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using Ferrox::DelayLine;
using Ferrox::DelayMixer;
using Mixer = DelayMixer<float>;
using Crossfader = Ferrox::ProcessorCrossfader<Mixer, float>;

namespace
{
// Both mixers start with the same rate and delay. The fade lasts 10 ms: 441 samples at 44.1 kHz,
// 480 at 48 kHz. The two delay changes are registered and the mix is not, which the refusal test
// below relies on.
std::unique_ptr<Crossfader> makeCrossfader (float rate, int blockSize = 512)
{
    auto fader
        = std::make_unique<Crossfader> (std::make_unique<Mixer> (rate), std::make_unique<Mixer> (rate), 10.0f, 0);
    fader->registerChange (Mixer::delayTimeChange);
    fader->registerChange (Mixer::delaySamplesChange);
    fader->setBlockSize (blockSize);
    return fader;
}

// Starts at 1 by default, so a delayed sample can't be mistaken for the silence of an empty line.
std::vector<float> ramp (int n, float start = 1.0f)
{
    std::vector<float> v ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        v[(std::size_t) i] = start + (float) i;
    return v;
}
} // namespace

TEST (DelayLine, TapsCountBackFromTheWritePosition)
{
    // The line reserves twice its delay, so twelve samples also go round the ring of 8.
    DelayLine<float> line (48000.0f, 4);
    EXPECT_EQ (line.getCapacity(), 8);
    std::vector<float> out (12);
    const auto in = ramp (12);
    line.processBlock (in.data(), out.data(), 12);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (out[(std::size_t) i], 0.0f);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ (out[(std::size_t) i], in[(std::size_t) i - 4]);

    // The last of the twelve samples was 12, so tap (1) is 12 and tap (3) is 10. A tap at 2.25
    // lies between 11 and 10: 0.75 * 11 + 0.25 * 10 = 10.75.
    EXPECT_EQ (line.tap (1), 12.0f);
    EXPECT_EQ (line.tap (3), 10.0f);
    EXPECT_FLOAT_EQ (line.tapFractional (2.25f), 0.75f * line.tap (2) + 0.25f * line.tap (3));
    EXPECT_EQ (line.peek(), line.getOutput());

    line.alignReadPosition (0); // a delay of 0 outputs the sample just written
    EXPECT_EQ (line.processSample (99.0f), 99.0f);
    // Moving the read position by hand leaves the nominal delay as it was.
    EXPECT_EQ (line.getDelay(), 4);
}

TEST (DelayLine, GrowingDoublesPastTheRequestAndClears)
{
    DelayLine<float> line (44100.0f, 441);
    EXPECT_EQ (line.getCapacity(), 882);
    line.processSample (1.0f);
    // 1000 doesn't fit in 882, so the capacity doubles once to 1764. The sample written before is
    // gone afterwards, as the next tap shows.
    line.setDelay (1000);
    EXPECT_EQ (line.getCapacity(), 1764);
    EXPECT_EQ (line.getDelay(), 1000);
    EXPECT_EQ (line.tap (1), 0.0f);
    line.setDelay (1764); // equality is not enough
    EXPECT_EQ (line.getCapacity(), 3528);

    // A line without storage grows from one sample instead of looping forever.
    DelayLine<float> empty (50.0f, 0);
    EXPECT_EQ (empty.getCapacity(), 0);
    EXPECT_EQ (empty.processSample (3.0f), 3.0f);
    EXPECT_EQ (empty.ensureCapacity (0), 1);
    // The capacity doubles from 1 through 2 and 4 to 8, the first that exceeds 5.
    empty.setDelay (5);
    EXPECT_EQ (empty.getCapacity(), 8);
}

TEST (DelayMixer, DelayTimesInSamplesAndMilliseconds)
{
    Mixer mixer (44100.0f);
    EXPECT_EQ (mixer.line.getDelay(), 441);
    EXPECT_GT (mixer.line.getCapacity(), 882); // holds 20 ms
    EXPECT_DOUBLE_EQ (mixer.delayMs, 10.0);
    EXPECT_EQ (mixer.mix, 1.0f);

    mixer.setDelayTime (0.0f);
    EXPECT_EQ (mixer.line.getDelay(), 0);
    EXPECT_EQ (mixer.delayMs, 0.0);
    // The stored delayTime stops at the length of one sample, about 0.0227 ms, although the line
    // itself plays no delay and delayMs reads 0.
    EXPECT_FLOAT_EQ (mixer.delayTime, 1000.0f / 44100.0f);

    mixer.setDelaySamples (-3.5f);
    EXPECT_EQ (mixer.line.getDelay(), 0);
    EXPECT_EQ (mixer.delayMs, 0.0);

    mixer.setDelayTime (10.0f);
    // The new rate keeps the duration, not the sample count: 10 ms goes from 441 to 480 samples.
    mixer.setSampleRate (48000.0f);
    EXPECT_EQ (mixer.line.getDelay(), 480);
    EXPECT_DOUBLE_EQ (mixer.delayMs, 10.0);
    EXPECT_EQ (mixer.getChangeValue (Mixer::mixChange), 1.0f);

    // The mixed routine: dry share (1 - mix), delayed share mix.
    Mixer half (1000.0f);
    half.setDelaySamples (2.0f);
    half.setMix (0.25f);
    // With a delay of 2 and a mix of 0.25, the first two outputs hold only the dry share: 0.75 * 4
    // = 3 and 0.75 * 8 = 6. The third has a silent input and brings back the first sample: 0.25 *
    // 4 = 1.
    const float a = half.process (4.0f);
    const float b = half.process (8.0f);
    const float c = half.process (0.0f);
    EXPECT_FLOAT_EQ (a, 3.0f);
    EXPECT_FLOAT_EQ (b, 6.0f);
    EXPECT_FLOAT_EQ (c, 1.0f);

    // Read and write at the same position return the input whatever the mix.
    half.line.alignReadPosition (0);
    EXPECT_EQ (half.process (5.0f), 5.0f);
}

// The cabinets' "Delay" reaches 20 ms: at every rate the line holds it from
// the start, so a change on the audio thread never grows it.
TEST (DelayMixer, HoldsTheLongestDelayFromTheStartAtEveryRate)
{
    for (const float rate : { 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f })
    {
        Mixer mixer (rate);
        const int capacity = mixer.line.getCapacity();
        mixer.setDelayTime (20.0f);
        EXPECT_EQ (mixer.line.getDelay(), (int) std::ceil (20.0 * rate / 1000.0)) << rate;
        EXPECT_EQ (mixer.line.getCapacity(), capacity) << rate;
    }
}

TEST (ProcessorCrossfader, A441SampleFadeStartsAndEndsInOneBlock)
{
    auto fader = makeCrossfader (44100.0f);
    EXPECT_EQ (fader->getFadeLength(), 441);
    ASSERT_TRUE (fader->enqueueChange (Mixer::delayTimeChange, 2.0f));
    EXPECT_FALSE (fader->enqueueChange (Mixer::mixChange, 0.0f)); // not registered

    std::vector<float> in (512, 1.0f), out (512);
    // One block of 512 is longer than the fade of 441, so the whole fade runs inside this call. 2
    // ms is 88.2 samples, rounded up to 89.
    fader->process (in.data(), out.data(), 512);
    EXPECT_FALSE (fader->isFading());
    // Both mixers now carry 2 ms (89 samples); the delayed signal of a step is a step.
    EXPECT_EQ (fader->getCurrent().line.getDelay(), 89);
    EXPECT_EQ (fader->getStandby().line.getDelay(), 89);
    // The old mixer still outputs its 441 samples of silence; the new one ones after 89.
    for (int i = 441; i < 512; ++i)
        EXPECT_EQ (out[(std::size_t) i], 1.0f) << i;
    // At sample 200 the old mixer is still silent and the new one already plays 1, so the output
    // is the fade's own gain, 200 / 441 or about 0.4535.
    const float t = 200.0f / 441.0f;
    EXPECT_NEAR (out[200], t * 1.0f, 1e-5);
}

TEST (ProcessorCrossfader, EqualValuesStartNoFadeAndLaterValuesWaitForTheFade)
{
    auto fader = makeCrossfader (48000.0f, 64);
    std::vector<float> in (64, 0.5f), out (64);

    // Asking for the delay already playing must not cost a fade.
    fader->enqueueChange (Mixer::delayTimeChange, fader->getCurrent().delayTime);
    fader->process (in.data(), out.data(), 64);
    EXPECT_FALSE (fader->isFading());

    fader->enqueueChange (Mixer::delayTimeChange, 5.0f);
    fader->process (in.data(), out.data(), 64);
    EXPECT_TRUE (fader->isFading());
    fader->enqueueChange (Mixer::delayTimeChange, 7.0f); // waits
    fader->enqueueChange (Mixer::delayTimeChange, 3.0f); // only the newest survives
    // With the block that started the fade this makes eight blocks, 512 samples. The fade's 480
    // end halfway through the last one, and the waiting value isn't taken up until the next call.
    for (int block = 0; block < 7; ++block)
        fader->process (in.data(), out.data(), 64);
    EXPECT_FALSE (fader->isFading()); // 480 samples in 8 blocks
    EXPECT_EQ (fader->getCurrent().line.getDelay(), 240);
    fader->process (in.data(), out.data(), 64);
    EXPECT_TRUE (fader->isFading());
    // 3 ms is 144 samples; the 7 ms asked before it would have given 336.
    EXPECT_EQ (fader->getStandby().line.getDelay(), 144);

    // A reset restarts the fade; a new rate keeps its duration.
    fader->reset();
    EXPECT_EQ (fader->getFadePosition(), 0);
    fader->setSampleRate (96000.0f);
    EXPECT_EQ (fader->getFadeLength(), 960);
}

TEST (ProcessorCrossfader, InPlaceFadesMatchSeparateBuffersAndDisabledFadersRefuse)
{
    auto a = makeCrossfader (48000.0f, 128);
    auto b = makeCrossfader (48000.0f, 128);
    a->enqueueChange (Mixer::delaySamplesChange, 100.0f);
    b->enqueueChange (Mixer::delaySamplesChange, 100.0f);
    // Six blocks are 768 samples, so the comparison covers the fade of 480 and the steady signal
    // after it. Each ramp carries on where the previous block stopped.
    for (int block = 0; block < 6; ++block)
    {
        const auto in = ramp (128, (float) (block * 128));
        std::vector<float> separate (128);
        auto inPlace = in;
        a->process (in.data(), separate.data(), 128);
        b->process (inPlace.data(), inPlace.data(), 128);
        EXPECT_EQ (separate, inPlace) << block;
    }

    a->setEnabled (false);
    EXPECT_FALSE (a->enqueueChange (Mixer::delayTimeChange, 1.0f));

    // At a very low rate the fade still lasts a whole sample.
    Crossfader slow (std::make_unique<Mixer> (40.0f), std::make_unique<Mixer> (40.0f), 10.0f, 0);
    // 10 ms at 40 Hz is 0.4 of a sample; a length of 0 would leave no step to compute, so it is
    // held at 1.
    EXPECT_EQ (slow.getFadeLength(), 1);
    EXPECT_EQ (slow.getFadeStep(), 1.0f);
}

TEST (CrossfadeBuffers, GainLaws)
{
    struct Case
    {
        int law;
        float t, g;
    };
    // An unknown law, here 42, gives the same result as law 0. Laws 3 and 4 join halves of laws 1
    // and 2 in opposite orders: law 3 at 0.25 is half of law 1 at 0.5, or 0.05, and at 0.75 it is
    // half of 1 plus law 2 at 0.5, or 0.95. Law 7 reaches neither 0 nor 1 at its ends.
    const Case cases[] = {
        { 0, 0.3f, 0.3f },
        { 42, 0.3f, 0.3f },
        { 1, 0.5f, 0.5f / 5.0f },
        { 2, 0.5f, 4.5f / 5.0f },
        { 3, 0.25f, 0.5f * 0.5f / 5.0f },
        { 3, 0.75f, 0.5f * (1.0f + 4.5f / 5.0f) },
        { 4, 0.25f, 0.5f * 4.5f / 5.0f },
        { 4, 0.75f, 0.5f * (1.0f + 0.5f / 5.0f) },
        { 5, 0.4f, 0.08f },
        { 5, 0.75f, 0.55f },
        { 6, 0.05f, 0.25f },
        { 6, 1.0f, 1.0f },
        { 7, 0.0f, 1.0f / 18.0f },
        { 7, 1.0f, 17.0f / 18.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Ferrox::crossfadeGain (c.t, c.law), c.g, 1e-6) << c.law << " " << c.t;

    std::vector<float> out (5, 0.0f);
    const std::vector<float> incoming (5, 1.0f);
    // Fading from zeros to ones makes the output equal to the gain. It starts at 0.25 and rises by
    // 0.5 a sample, and is held at 1 once the sum passes it.
    Ferrox::crossfadeBuffers (out.data(), incoming.data(), 5, 0.5f, 0, 0.25f);
    EXPECT_EQ (out, (std::vector<float> { 0.25f, 0.75f, 1.0f, 1.0f, 1.0f }));
}
