/*
 * Drives the plate reverb core directly, without the pedal around it. Most tests build one or more
 * cores with the same default configuration, feed them the same burst and compare whole output
 * vectors, often bit for bit. Comparing two cores isolates one property at a time: the mono sum,
 * the path of the early reflections, or independence from the block size. The others set
 * parameters or the sample rate and read back stored values, coefficients and delay lengths.
 */
#include "models/pedals/reverb/GriesingerPlateReverb.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Ferrox;

namespace
{
using Core = GriesingerPlateReverb;

std::unique_ptr<Core> makeCore (float rate = 44100.0f)
{
    return std::make_unique<Core> (Core::Configuration(), rate);
}

// A sine over at most the first 200 samples, then zeros, so that what follows is the core's own
// response. An n below 200 just cuts the sine short.
std::vector<double> burst (int n)
{
    std::vector<double> x (static_cast<std::size_t> (n), 0.0);
    for (int i = 0; i < 200 && i < n; ++i)
        x[static_cast<std::size_t> (i)] = std::sin (0.3 * i);
    return x;
}
} // namespace

TEST (PlateCore, DryOnlyPassesAndResetIsSilent)
{
    auto core = makeCore();
    core->setParameter (Core::dryLevel, 1.0);
    core->setParameter (Core::wetLevel, 0.0);
    const auto x = burst (2000);
    std::vector<double> a (x.size()), b (x.size()), c (x.size());
    core->processMono (x.data(), a.data(), 2000);
    core->processMonoToStereo (x.data(), b.data(), c.data(), 2000);
    EXPECT_EQ (a, x);
    EXPECT_EQ (b, x);
    EXPECT_EQ (c, x);
    core->processStereo (x.data(), x.data(), b.data(), c.data(), 2000);
    EXPECT_EQ (c, x);

    core->setParameter (Core::dryLevel, 0.0);
    core->setParameter (Core::wetLevel, 1.0);
    // The dry runs above have fed the core as well. With the wet level up, whatever the reset left
    // behind would be heard here.
    core->reset();
    // The output starts at 1.0, so a sample the core does not write fails the comparison.
    std::vector<double> silence (4000, 0.0), out (4000, 1.0);
    core->processMono (silence.data(), out.data(), 4000);
    EXPECT_EQ (out, silence);
}

TEST (PlateCore, ParameterLaws)
{
    auto core = makeCore();
    // The pre-delay's memory follows it: a longer one plays once the memory
    // service has made room (a block takes it up, and the read fades over to
    // it in 20 ms), never more than 200 ms.
    const auto settle = [&core]
    {
        ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
        std::vector<double> x (64, 0.0);
        // The bound is 17.2, so 18 blocks run: 1152 samples or 26 ms, longer than the fade of 20
        // ms.
        for (int block = 0; block < 0.025 * 44100 / 64; ++block)
            core->processMono (x.data(), x.data(), 64);
    };
    const struct
    {
        double ms, stored;
        int samples;
    } preDelays[] = { { 3.0, 5.0, 221 }, { 100.0, 100.0, 4410 }, { 350.0, 200.0, 8820 } };
    for (const auto& p : preDelays)
    {
        core->setParameter (Core::preDelay, p.ms);
        settle();
        EXPECT_EQ (core->getParameter (Core::preDelay), p.stored);
        EXPECT_EQ (core->getPreDelayLine().getDelay(), p.samples);
        EXPECT_LE (core->getPreDelayLine().getCapacity(), 2 * p.samples + 1024) << p.ms;
    }

    const struct
    {
        double time, coefficient;
    } times[] = { { 0.2, 0.35 }, { 0.45, 0.5 }, { 0.05, 0.25 } };
    for (const auto& t : times)
    {
        core->setParameter (Core::time, t.time);
        EXPECT_DOUBLE_EQ (core->getAllPass (5).getCoefficient(), t.coefficient);
        EXPECT_DOUBLE_EQ (core->getAllPass (7).getCoefficient(), t.coefficient);
    }
    core->setParameter (Core::density, 0.6);
    EXPECT_EQ (core->getAllPass (4).getCoefficient(), -0.6);
    EXPECT_EQ (core->getEarlyReflectionCoefficient(), 0.12470798082478986);
    core->setParameter (12, 99.0);
    // What is set at index 12 is not kept; it reads back as 0.
    EXPECT_EQ (core->getParameter (12), 0.0);
}

TEST (PlateCore, LengthsAtTheRates)
{
    auto core = makeCore();
    EXPECT_EQ (core->getExcursion(), 24);
    EXPECT_EQ (core->getBaseDistance (0), 996);
    EXPECT_EQ (core->getBaseDistance (1), 1346);
    // The rate changes on a core that already exists, so its lengths must be rescaled: 996 * 48000
    // / 44100 is 1084.1, hence 1084.
    core->setSampleRate (48000.0f);
    const int tanks[] = { 7183, 6001, 6802, 5102 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (core->getTankDelay (k).getDelay(), tanks[k]) << k;
    const int allPasses[] = { 230, 174, 612, 448, 1111, 2904, 1492, 4285 };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (core->getAllPass (k).getLine().getDelay(), allPasses[k]) << k;
    EXPECT_EQ (core->getExcursion(), 26);
    EXPECT_EQ (core->getBaseDistance (0), 1084);
    EXPECT_EQ (core->getBaseDistance (1), 1465);
}

TEST (PlateCore, MonoIsTheMeanOfTheStereoOutputs)
{
    auto mono = makeCore(), stereo = makeCore();
    for (auto* c : { mono.get(), stereo.get() })
    {
        // Only the tank's sound is compared, so the reflections and the dry signal are switched
        // off in both cores.
        c->setParameter (Core::earlyReflections, 0.0);
        c->setParameter (Core::dryLevel, 0.0);
    }
    const auto x = burst (6000);
    std::vector<double> m (x.size()), l (x.size()), r (x.size());
    mono->processMono (x.data(), m.data(), 6000);
    stereo->processMonoToStereo (x.data(), l.data(), r.data(), 6000);
    double peak = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // Not bit for bit, since the two paths may add the same terms in a different order.
        EXPECT_NEAR (m[i], 0.5 * (l[i] + r[i]), 1e-12);
        peak = std::max (peak, std::abs (m[i]));
    }
    // Two silent outputs would satisfy the mean as well, so the burst must have come through.
    EXPECT_GT (peak, 0.01);
}

TEST (PlateCore, LeftInputReachesTheRightOnlyThroughTheTank)
{
    auto withReflections = makeCore(), without = makeCore();
    withReflections->setParameter (Core::earlyReflections, 1.0);
    const auto x = burst (3000);
    const std::vector<double> silent (x.size(), 0.0);
    std::vector<double> l1 (x.size()), r1 (x.size()), l2 (x.size()), r2 (x.size());
    withReflections->processStereo (x.data(), silent.data(), l1.data(), r1.data(), 3000);
    without->processStereo (x.data(), silent.data(), l2.data(), r2.data(), 3000);
    // Full reflections on the left input must leave the right output unchanged to the last bit,
    // yet alter the left one.
    EXPECT_EQ (r1, r2);
    EXPECT_NE (l1, l2);
}

TEST (PlateCore, BlockSizesGiveTheSameSamples)
{
    // The taps are read block by block; the result is the sample-by-sample one.
    auto whole = makeCore(), single = makeCore(), odd = makeCore();
    for (auto* c : { whole.get(), single.get(), odd.get() })
    {
        c->setParameter (Core::earlyReflections, 0.7);
        c->setParameter (Core::modulationDepth, 0.8);
    }
    const auto x = burst (3000);
    std::vector<double> a (x.size()), b (x.size()), c (x.size()), a2 (x.size()), b2 (x.size()), c2 (x.size());
    // 3000 is a multiple of both 100 and 30. With another length the last block would run past the
    // end of the vectors.
    for (std::size_t s = 0; s < x.size(); s += 100)
        whole->processStereo (x.data() + s, x.data() + s, a.data() + s, a2.data() + s, 100);
    for (std::size_t s = 0; s < x.size(); ++s)
        single->processStereo (x.data() + s, x.data() + s, b.data() + s, b2.data() + s, 1);
    for (std::size_t s = 0; s < x.size(); s += 30)
        odd->processStereo (x.data() + s, x.data() + s, c.data() + s, c2.data() + s, 30);
    EXPECT_EQ (a, b);
    EXPECT_EQ (a2, b2);
    EXPECT_EQ (a, c);
}
