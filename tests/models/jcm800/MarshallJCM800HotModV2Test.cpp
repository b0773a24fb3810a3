/*
 * Tests the complete amplifier through its public controls and looks into the preamp solver,
 * output stage and load filters to see where each control ends up. Most tests build a fresh amp
 * with makeAmp, change parameters directly with parameterChanged, and pass whole signals through
 * run. The later tests cover what must survive trouble: bad samples, unusable speaker loads, and
 * processing without memory allocation. Circuit modes matter to several of them, because a mode
 * selects which part of the amp is heard.
 */
#include "models/jcm800/MarshallJCM800HotModV2.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Ferrox;
using Amp = MarshallJCM800HotModV2;
using Solver = MarshallJCM800HotModV2PreampSolver;

namespace
{
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// The default rate is four times 44100 Hz, the rate the amp sees inside the oversampler.
std::unique_ptr<Amp> makeAmp (float rate = 176400.0f)
{
    auto amp = std::make_unique<Amp> (String ("Zara Zoraver"), 44100.0f);
    amp->setSampleRate (rate);
    return amp;
}

// Takes the signal by value and processes that copy in place, so the caller's input stays usable
// for a second amp.
std::vector<double> run (Amp& amp, std::vector<double> x)
{
    amp.processMono (x.data(), x.data(), static_cast<int> (x.size()));
    return x;
}

std::vector<double> sine (double amplitude, double frequency, double rate, int count)
{
    std::vector<double> x (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
        x[static_cast<size_t> (n)] = amplitude * std::sin (2.0 * M_PI * frequency * n / rate);
    return x;
}

// The from index skips a start-up or recovery stretch and must be smaller than the size, since the
// sum is divided by the samples left.
double rms (const std::vector<double>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / static_cast<double> (x.size() - from));
}
} // namespace

TEST (JCM800Model, RegistersItsTenParameters)
{
    const auto amp = makeAmp();
    // The position in this list is the parameter's index, so reordering the parameters fails here.
    const char* names[] = { "Status", "Gain", "Bass", "Middle", "Treble", "Volume", "Presence", "Hot Mod Gain",
        "Hot Mod Deep", "Circuit Mode" };
    const float defaults[] = { 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f };
    for (int i = 0; i < Amp::numParameters; ++i)
    {
        EXPECT_EQ (amp->getParameter (i).name.toStdString(), names[i]);
        EXPECT_EQ (amp->getParameterValue (i), defaults[i]) << names[i];
    }
    EXPECT_EQ (amp->getModeGain (0), 0.0008);
    EXPECT_EQ (amp->getModeGain (1), 0.25);
    EXPECT_EQ (amp->getModeGain (2), 0.0005);
    EXPECT_EQ (amp->getCircuitMode(), 0);
    // The registered defaults leave both switches on.
    EXPECT_EQ (amp->getPreamp().getSolver().getComponent (1, Solver::loadR2), 1.0 / 268000.0);
    EXPECT_EQ (amp->getPreamp().getSolver().getComponent (1, Solver::couplingC2), 6.9e-9);
}

TEST (JCM800Model, ControlsMapOntoTheCircuit)
{
    const struct
    {
        // The wiper stays between 0.005 and 0.995, so neither part of the pot shrinks to zero
        // ohms. Half travel gives only a tenth of the resistance, and NaN lands on the upper
        // limit.
        float value, wiper;
    } gains[] = { { 0.0f, 0.005f }, { 0.5f, 0.1f }, { 0.6f, 0.28f }, { 1.0f, 0.995f }, { notANumber, 0.995f } };
    for (const auto& g : gains)
        EXPECT_NEAR (MarshallJCM800HotModV2Preamp::gainTaper (g.value), g.wiper, 1e-6) << g.value;

    // The range is split into thirds: 0.3333 x 3 is just below 1 and gives mode 0, while 0.34 x 3
    // = 1.02 gives mode 1. A value of 1.0 would reach 3 and is held at 2; values outside the range
    // go to the nearest end, and NaN goes to mode 0.
    const struct
    {
        float value;
        int mode;
    } modes[]
        = { { 0.3333f, 0 }, { 0.34f, 1 }, { 0.67f, 2 }, { 1.0f, 2 }, { notANumber, 0 }, { -2.0f, 0 }, { 7.0f, 2 } };
    const auto amp = makeAmp();
    for (const auto& m : modes)
    {
        amp->parameterChanged (Amp::circuitMode, m.value);
        EXPECT_EQ (amp->getCircuitMode(), m.mode) << m.value;
    }

    // A reference, so each check below sees the control change made just before it, with no audio
    // processed in between.
    const auto& solver = amp->getPreamp().getSolver();
    amp->parameterChanged (Amp::gain, 0.6f);
    // Gain 0.6 puts the wiper at 0.28, which is 280 kilohms of a 1 megohm pot. Resistors are held
    // as conductances, hence the reciprocal.
    EXPECT_NEAR (solver.getComponent (0, Solver::shuntR1), 1.0 / 280000.0, 1e-12);
    // Just below the threshold both switches must be off; exactly 0.5, tested further down, counts
    // as on.
    amp->parameterChanged (Amp::hotModGain, 0.4999f);
    amp->parameterChanged (Amp::hotModDeep, 0.4999f);
    EXPECT_EQ (solver.getComponent (1, Solver::loadR2), 4.926108374384236e-06);
    EXPECT_EQ (solver.getComponent (2, Solver::shuntR2), 5e-06);
    EXPECT_EQ (solver.getComponent (2, Solver::couplingC1), 2.2e-9);
    amp->parameterChanged (Amp::hotModGain, 0.5f);
    amp->parameterChanged (Amp::hotModDeep, 0.5f);
    EXPECT_EQ (solver.getComponent (1, Solver::loadR2), 1.0 / 268000.0);
    EXPECT_EQ (solver.getComponent (1, Solver::couplingC2), 6.9e-9);

    amp->parameterChanged (Amp::status, 0.49f);
    EXPECT_EQ (amp->getProcessingState(), ProcessingState::Bypassed);
    amp->parameterChanged (Amp::status, 0.5f);
    EXPECT_EQ (amp->getProcessingState(), ProcessingState::Active);
}

TEST (JCM800Model, OutputStageRestsAtZeroOnItsCurves)
{
    const auto amp = makeAmp();
    const auto* stages = amp->getPowerAmp().getOutputStage().getStage (0);
    // Stops the test before the pointer is used.
    ASSERT_NE (stages, nullptr);
    const auto& a = stages->getStageA();
    const auto& b = stages->getStageB();
    EXPECT_EQ (a.getTransferTable()->getCount(), 5011);
    EXPECT_EQ (b.getTransferTable()->getCount(), 4771);
    EXPECT_EQ (a.getGridCurrentTable()->getCount(), 2880);
    EXPECT_EQ (b.getGridCurrentTable()->getCount(), 2443);
    // The two halves follow different curves, about 263 against 233 at the same voltage, so the
    // silence checked below does not come from two identical halves cancelling.
    EXPECT_NEAR (a.processTransfer (-36.0), 263.1187259323461, 1e-9);
    EXPECT_NEAR (b.processTransfer (-36.0), 232.7941822440184, 1e-9);

    // Power amp alone, from construction and after a reset: exact silence.
    amp->parameterChanged (Amp::circuitMode, 1.0f);
    // The first pass starts from construction. Its sine then fills the filters and the stage with
    // signal, so the second pass finds silence only if reset cleared all of it.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (double y : run (*amp, std::vector<double> (4096, 0.0)))
            ASSERT_EQ (y, 0.0);
        run (*amp, sine (1.0, 440.0, 176400.0, 8192));
        amp->reset();
    }
}

TEST (JCM800Model, ZeroInputKeepsThePreampAtRest)
{
    const auto amp = makeAmp();
    // 0.5 x 3 = 1.5 selects mode 1. The solver works iteratively, so the output is held to a tiny
    // bound instead of exact zero.
    amp->parameterChanged (Amp::circuitMode, 0.5f);
    for (double y : run (*amp, std::vector<double> (8192, 0.0)))
        ASSERT_LT (std::abs (y), 1e-8);
}

TEST (JCM800Model, FailedSamplesNeitherSpikeNorSilence)
{
    const double rate = 176400.0;
    const auto x = sine (0.1, 110.0, rate, 44100);
    // The DC blocker's output, sample by sample, with one bad input sample.
    auto dcBlocked = [&] (MarshallJCM800HotModV2Preamp& preamp, double bad, double& peak)
    {
        peak = 0.0;
        // Samples go in one at a time because the blocker's last output can only be read between
        // calls. The bad value replaces the sample at the middle, index 22050.
        for (size_t i = 0; i < x.size(); ++i)
        {
            double v = i == x.size() / 2 ? bad : x[i];
            preamp.process (&v, &v, 1);
            peak = std::max (peak, std::abs (preamp.getDCBlocker().getPreviousOutput()));
        }
    };
    MarshallJCM800HotModV2Preamp reference (static_cast<float> (rate));
    double cleanPeak = 0.0;
    // The reference also has its middle sample replaced, by 0.0, so the runs differ only in the
    // value put there.
    dcBlocked (reference, 0.0, cleanPeak);

    // The first value is finite but too large for the solver to converge on; the other two are not
    // numbers it can work with. The iteration bound averages 12 per sample over 44100 samples,
    // plus one failed solve for the finite case.
    for (double bad : { 1e5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        MarshallJCM800HotModV2Preamp preamp (static_cast<float> (rate));
        double peak = 0.0;
        dcBlocked (preamp, bad, peak);
        // Back to rest is a small transient, not a step of the 258 V rest voltage.
        EXPECT_LT (peak, 1.5 * cleanPeak);
        // A non-finite sample costs no iterations; a diverging one the schedule once.
        EXPECT_LE (preamp.getIterations(), (std::isfinite (bad) ? 66 : 0) + 12 * static_cast<std::int64_t> (x.size()));

        // The amp plays on.
        const auto amp = makeAmp();
        auto y = x;
        y[100] = bad;
        y = run (*amp, y);
        const auto clean = run (*makeAmp(), x);
        for (double v : y)
            ASSERT_TRUE (std::isfinite (v));
        // Measured from sample 20000, long after the bad one at 100, the level must be at least
        // half the clean amp's. An amp that went quiet after the failure would pass the finite
        // check but not this one.
        EXPECT_GT (rms (y, 20000), 0.5 * rms (clean, 20000));
    }
}

TEST (JCM800Model, SpeakerLoadsWithImpossibleValuesAreRefused)
{
    const auto amp = makeAmp();
    auto& drive = amp->getPowerAmp().getDriveFilter().getFilter();
    const double before = drive.getAnalogDenominator()[0];

    const double bad[] = { -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    for (int field = 0; field < SpeakerLoad::numValues; ++field)
        for (double v : bad)
        {
            // Only one field is bad, and the other nine differ from the load in use. Skipping just
            // the bad field would therefore still move the coefficient; it stays put only if the
            // load is refused as a whole.
            auto load = SpeakerLoad::transparent();
            load[field] = v;
            amp->setSpeakerLoad (load);
            ASSERT_EQ (drive.getAnalogDenominator()[0], before) << field << " " << v;
        }

    amp->setSpeakerLoad (SpeakerLoad::transparent());
    // Shows that the same load without a bad value does change the coefficient, which gives the
    // refusals above their meaning.
    EXPECT_NE (drive.getAnalogDenominator()[0], before);
    EXPECT_EQ (drive.R1, 4.0);
}

TEST (JCM800Model, SpeakerLoadsWithAnOpenSectionKeepThePreviousOne)
{
    // A section with neither resistance nor inductance leaves the cabinet's
    // impedance undefined: what a configuration without "Load" keys gives.
    const auto amp = makeAmp();
    // A twin that never receives the open loads, used for comparison at the end.
    const auto kept = makeAmp();
    for (auto* a : { amp.get(), kept.get() })
        a->setSpeakerLoad (SpeakerLoad::transparent());

    SpeakerLoad onlyR1;
    onlyR1.R1 = 8.0;
    std::vector<SpeakerLoad> open { SpeakerLoad {}, onlyR1 };
    // Each pair is a resistor and the inductor parallel to it. With both at zero, the parallel
    // formula a b / (a + b) becomes 0 / 0.
    for (auto [r, l] : { std::pair { &SpeakerLoad::R2, &SpeakerLoad::L1 },
             std::pair { &SpeakerLoad::R3, &SpeakerLoad::L2 }, std::pair { &SpeakerLoad::R4, &SpeakerLoad::L3 } })
    {
        auto load = SpeakerLoad::typical();
        load.*r = 0.0;
        load.*l = 0.0;
        open.push_back (load);
    }
    for (const auto& load : open)
    {
        amp->setSpeakerLoad (load);
        // The drive and speaker filters each hold a load, so both must keep the old one; a change
        // to just one would leave them describing different cabinets.
        EXPECT_EQ (amp->getPowerAmp().getDriveFilter().getFilter().getLoad(), SpeakerLoad::transparent());
        EXPECT_EQ (amp->getPowerAmp().getSpeakerFilter().getFilter().getLoad(), SpeakerLoad::transparent());
    }

    // The amplifier plays on with the load it had.
    const auto x = sine (0.3, 220.0, 176400.0, 8820);
    const auto played = run (*amp, x);
    for (const double v : played)
        ASSERT_TRUE (std::isfinite (v));
    // Exact equality shows that the refused loads left no trace, neither in the coefficients nor
    // in the signal state.
    EXPECT_EQ (played, run (*kept, x));
}

TEST (JCM800Model, DestructionLogsTheSolverState)
{
    testing::internal::CaptureStdout();
    {
        // The inner scope destroys the amp, and so writes the log, before the captured output is
        // read.
        const auto amp = makeAmp();
        run (*amp, std::vector<double> (16, 0.0));
        amp->reset();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE (out.find ("[INFO ] \n[0] vp1 = 249.413086781349563;\n"), std::string::npos) << out;
    int lines = 0;
    for (size_t at = out.find ("] v"); at != std::string::npos; at = out.find ("] v", at + 1))
        ++lines;
    // Four lanes with ten values each.
    EXPECT_EQ (lines, 40);
}

TEST (JCM800Model, ProcessingAllocatesNothing)
{
    // Ten seconds at the slot rate of a 44.1 kHz host, over the three modes,
    // knobs and loads moving.
    const auto amp = makeAmp (176400.0f);
    std::vector<double> block (64);
    const SpeakerLoad loads[] = { SpeakerLoad::typical(), SpeakerLoad::transparent() };
    // 1764000 samples make 27562 blocks of 64, and a third of them, 9187, go to each mode.
    const int blocksPerMode = 176400 * 10 / 64 / 3;
    // Counting starts after the amp, the buffer and the loads exist, so only what happens from
    // here on is counted.
    FerroxTest::ScopedAllocationCounter counter;
    int n = 0;
    for (int mode = 0; mode < 3; ++mode)
    {
        // Gives 0.1, 0.43 and 0.77, each well inside its third of the range.
        amp->parameterChanged (Amp::circuitMode, mode / 3.0f + 0.1f);
        for (int b = 0; b < blocksPerMode; ++b, ++n)
        {
            // The block number n runs on across modes, so the sine has no phase jump where the
            // mode changes.
            for (int i = 0; i < 64; ++i)
                block[static_cast<size_t> (i)] = 0.3 * std::sin (0.01 * (n * 64 + i));
            if (b % 50 == 0)
            {
                const float v = static_cast<float> ((b / 50) % 11) / 10.0f;
                // Starts at gain and ends at hotModDeep, which leaves status and the circuit mode
                // alone: the amp stays active in the mode under test.
                for (int p = Amp::gain; p <= Amp::hotModDeep; ++p)
                    amp->parameterChanged (p, v);
                // The loads alternate in twos while the knobs step through eleven values, so every
                // knob value meets both loads.
                amp->setSpeakerLoad (loads[(b / 50) % 2]);
            }
            amp->processMono (block.data(), block.data(), 64);
        }
        amp->reset();
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
