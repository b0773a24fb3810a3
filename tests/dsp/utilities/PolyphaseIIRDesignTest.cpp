#include "dsp/utilities/PolyphaseIIR2XResampler.h"
#include "dsp/utilities/PolyphaseIIRPrototype.h"
#include "tests/dsp/utilities/HalfBandTestSupport.h"

#include <gtest/gtest.h>

using Ferrox::PolyphaseIIRPrototype;
using FerroxTest::decibels;
using FerroxTest::designHalfBand;
using FerroxTest::halfBandResponse;

namespace
{
/** The three stages of the amplifier's oversampler, with the stop-band
    attenuation they reach (to 0.5 dB) and their 2x latency. */
struct StageCase
{
    double transitionBandwidth;
    int count;
    double stopBandDb;
    double latency;
};

constexpr StageCase amplifierStages[] = {
    { 0.01, 8, 139.5, 5.24 },
    { 0.025, 4, 86.5, 3.23 },
    { 0.05, 2, 53.5, 1.98 },
};
} // namespace

TEST (PolyphaseIIRPrototype, DesignsTheReferenceCoefficients)
{
    const auto design = designHalfBand (0.05, 0.0, 2);
    ASSERT_EQ (design.a.size(), 2u);
    EXPECT_NEAR (design.a[0], 0.121, 5e-4);
    EXPECT_NEAR (design.a[1], 0.663, 5e-4);
    EXPECT_NEAR (design.b[0], 0.390, 5e-4);
    EXPECT_NEAR (design.b[1], 0.891, 5e-4);
}

TEST (PolyphaseIIRPrototype, CoefficientsLieInOpenUnitIntervalAndInterleave)
{
    const auto design = designHalfBand (0.01, 0.0, 8);
    ASSERT_EQ (design.a.size(), 8u);
    ASSERT_EQ (design.b.size(), 8u);
    double previous = 0.0;
    for (std::size_t m = 0; m < 8; ++m)
    {
        EXPECT_GT (design.a[m], previous);
        EXPECT_GT (design.b[m], design.a[m]);
        EXPECT_LT (design.b[m], 1.0);
        previous = design.b[m];
    }
}

TEST (PolyphaseIIRPrototype, DerivesAnEvenSectionCountFromTheAttenuation)
{
    struct Case
    {
        double attenuation, transitionBandwidth;
        int expected;
    };
    for (const auto& c : { Case { 140.0, 0.01, 8 }, Case { 80.0, 0.05, 4 }, Case { 60.0, 0.05, 2 } })
    {
        const PolyphaseIIRPrototype<double> prototype { c.transitionBandwidth, c.attenuation, 0 };
        EXPECT_EQ (prototype.getCoefficientCount(), c.expected) << c.attenuation << " dB";
    }

    // An explicit count wins over the attenuation.
    EXPECT_EQ ((PolyphaseIIRPrototype<double> { 0.05, 140.0, 3 }.getCoefficientCount()), 3);

    for (const double t : { 0.01, 0.025, 0.05, 0.1 })
    {
        int previous = 0;
        for (double attenuation = 20.0; attenuation <= 160.0; attenuation += 2.5)
        {
            const int n = PolyphaseIIRPrototype<double> { t, attenuation, 0 }.getCoefficientCount();
            EXPECT_EQ (n % 2, 0) << t << " " << attenuation;
            EXPECT_GE (n, previous) << t << " " << attenuation;
            previous = n;
        }
    }
}

TEST (PolyphaseIIRPrototype, ResponseIsHalfPowerAtQuarterRateAndFlatInThePassBand)
{
    for (const auto& stage : amplifierStages)
    {
        const auto design = designHalfBand (stage.transitionBandwidth, 0.0, stage.count);
        EXPECT_NEAR (decibels (std::abs (halfBandResponse (design, 0.25))), -3.0103, 1e-3);

        double worstRipple = 0.0;
        for (double f = 0.0; f <= 0.25 - stage.transitionBandwidth; f += 0.0005)
            worstRipple = std::max (worstRipple, std::abs (decibels (std::abs (halfBandResponse (design, f)))));
        EXPECT_LT (worstRipple, 2e-5) << "t = " << stage.transitionBandwidth;

        double worstStop = 0.0;
        for (double f = 0.25 + stage.transitionBandwidth; f <= 0.5; f += 0.0002)
            worstStop = std::max (worstStop, std::abs (halfBandResponse (design, f)));
        EXPECT_LT (decibels (worstStop), -stage.stopBandDb) << "t = " << stage.transitionBandwidth;
    }

    // Any count: the half-power point stays at a quarter of the rate.
    for (int n = 1; n <= 6; ++n)
        EXPECT_NEAR (decibels (std::abs (halfBandResponse (designHalfBand (0.1, 0.0, n), 0.25))), -3.0103, 1e-3);
}

TEST (PolyphaseIIRPrototype, ResamplerLatencyIsThePhaseDelayAtZeroFrequency)
{
    for (const auto& stage : amplifierStages)
    {
        const auto design = designHalfBand (stage.transitionBandwidth, 0.0, stage.count);
        const float latency = Ferrox::BasePolyphaseIIR2XResampler<double>::computeLatency (
            design.a.data(), design.b.data(), stage.count);
        EXPECT_NEAR (latency, stage.latency, 0.005) << "t = " << stage.transitionBandwidth;

        // Against the phase of the response itself.
        const double f = 1e-5;
        const double phaseDelay = std::arg (halfBandResponse (design, f)) / (-2.0 * std::numbers::pi * f);
        EXPECT_NEAR (latency, phaseDelay, 1e-3);

        Ferrox::PolyphaseIIR2XUpsampler<double, 1> upsampler (design.a.data(), design.b.data(), stage.count);
        EXPECT_EQ (upsampler.getLatency(), latency);
    }
}

TEST (Polynomial, MultipliesAndAddsLowestPowerFirst)
{
    Ferrox::Polynomial<double> one;
    EXPECT_EQ (one.getDegree(), 0);
    EXPECT_EQ (one[0], 1.0);

    Ferrox::Polynomial<double> p (std::vector<double> { 1.0, 2.0 });                 // 1 + 2 z^-1
    p.multiply (Ferrox::Polynomial<double> (std::vector<double> { 3.0, 0.0, 1.0 })); // 3 + z^-2
    ASSERT_EQ (p.getDegree(), 3);
    EXPECT_EQ (p[0], 3.0);
    EXPECT_EQ (p[1], 6.0);
    EXPECT_EQ (p[2], 1.0);
    EXPECT_EQ (p[3], 2.0);

    const auto sum = p.add (Ferrox::Polynomial<double> (std::vector<double> { 1.0, 1.0 }));
    ASSERT_EQ (sum.getDegree(), 3);
    EXPECT_EQ (sum[0], 4.0);
    EXPECT_EQ (sum[1], 7.0);
    EXPECT_EQ (sum[2], 1.0);
    EXPECT_EQ (sum[3], 2.0);

    // Every default-constructed polynomial is the constant 1.
    EXPECT_EQ (Ferrox::Polynomial<double>()[0], 1.0);
    EXPECT_EQ (Ferrox::Polynomial<double>().getDegree(), 0);
}
