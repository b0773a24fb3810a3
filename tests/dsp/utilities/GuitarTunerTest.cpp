/*
 * Feeds sine tones and silence to a GuitarTuner and checks the note it reports, its active, muted
 * and bypassed states, and its smoothed read-out. TunerRig drives it: mono() cuts a signal into
 * blocks of 512 for ProcessorDispatch, and info() then fetches the latest reading. A reading needs
 * a frame of 4096 samples and some further input while that frame is analysed, so a fresh rig is
 * given more than one frame before a note is expected. The last two tests cover allocations and
 * reads from one thread while another processes.
 */
#include "dsp/utilities/GuitarTuner.h"

#include "framework/ProcessorDispatch.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>
#include <vector>

using Ferrox::GuitarTuner;

namespace
{
constexpr float rate = 44100.0f;

// The phase starts at 0 on each call, so a tone that must run on across blocks is made in one call
// and then cut up.
std::vector<double> tone (double frequency, int length, double amplitude = 0.5)
{
    std::vector<double> x ((std::size_t) length);
    for (int i = 0; i < length; ++i)
        x[(std::size_t) i] = amplitude * std::sin (2.0 * std::numbers::pi * frequency * i / rate);
    return x;
}

struct TunerRig
{
    TunerRig() : tuner ("Guitar Tuner", rate) { tuner.setBlockSize (512); }

    /** Mono blocks of 512; returns the output. */
    std::vector<double> mono (const std::vector<double>& input)
    {
        // Set on each call because a test may have left the tuner in stereo, as the mute test does
        // before its bypass check.
        tuner.setChannelMode (Ferrox::ChannelMode::Mono);
        std::vector<double> output (input.size());
        for (std::size_t start = 0; start < input.size(); start += 512)
        {
            // The last block may be short: 1000 samples give blocks of 512 and 488.
            const int n = (int) std::min<std::size_t> (512, input.size() - start);
            Ferrox::ProcessorDispatch::run<double> (
                tuner, Ferrox::ChannelMode::Mono, input.data() + start, nullptr, output.data() + start, nullptr, n);
        }
        return output;
    }

    GuitarTuner::TuningInfo info() const
    {
        GuitarTuner::TuningInfo result;
        tuner.getTuningInfo (result);
        return result;
    }

    GuitarTuner tuner;
};

// The expected one-pole coefficient, with the sensitivity as a cutoff in Hz. For 500 at 44100, w
// is 0.0712 and the result 0.0665; a higher cutoff brings it nearer to 1 and makes the read-out
// follow faster.
double smoothingFor (double sensitivity, double sampleRate)
{
    const double w = sensitivity * 2.0 * std::numbers::pi / sampleRate;
    return w / (w + 1.0);
}
} // namespace

TEST (GuitarTuner, StartsActiveWithTheDefaultSensitivity)
{
    TunerRig rig;
    EXPECT_EQ (rig.tuner.getName(), Ferrox::String ("Guitar Tuner"));
    EXPECT_EQ (rig.tuner.getNumParameters(), 3);
    EXPECT_EQ (rig.tuner.getParameter (0).name, Ferrox::String ("Status"));
    EXPECT_EQ (rig.tuner.getParameter (1).name, Ferrox::String ("Mute"));
    EXPECT_EQ (rig.tuner.getParameter (2).name, Ferrox::String ("Sensitivity"));
    EXPECT_EQ (rig.tuner.getProcessingState(), Ferrox::ProcessingState::Active);
    EXPECT_NEAR (rig.tuner.getSmoothingCoefficient(), 0.0665, 5e-4);
    EXPECT_DOUBLE_EQ (rig.tuner.getSmoothingCoefficient(), smoothingFor (500.0, rate));
    EXPECT_EQ (rig.tuner.getReferenceFrequency(), 440.0);

    // The ends of the normalised range: 0.102 is what smoothingFor gives for a cutoff of about
    // 800, and 0.0277 for about 200.
    rig.tuner.setParameterValue (GuitarTuner::sensitivityParameter, 1.0f);
    EXPECT_NEAR (rig.tuner.getSmoothingCoefficient(), 0.102, 5e-4);
    rig.tuner.setParameterValue (GuitarTuner::sensitivityParameter, 0.0f);
    EXPECT_NEAR (rig.tuner.getSmoothingCoefficient(), 0.0277, 5e-4);

    // Before the first frame everything reads 0.
    const auto info = rig.info();
    EXPECT_EQ (info.frequency, 0.0);
    EXPECT_EQ (info.position, 0.0);
    EXPECT_EQ (info.noteIndex, 0);
}

TEST (GuitarTuner, ReadsTheNoteOfTheInput)
{
    struct Case
    {
        double frequency;
        int noteIndex, pitchClass;
        double position, tolerance;
    };
    // Indices count semitones, with 440 Hz at 60: 110 Hz is 24 semitones lower, so 36, and 82.4 Hz
    // is 29 lower, so 31. Pitch class 9 is A and 4 is E. A position of 0.5 means in tune and 1.0
    // spans a semitone: 441 Hz is 3.9 cents sharp, which gives 0.5 + 0.039.
    for (const auto& c : { Case { 440.0, 60, 9, 0.5, 0.01 }, Case { 441.0, 60, 9, 0.539, 0.01 },
             Case { 82.4, 31, 4, 0.5, 0.02 }, Case { 110.0, 36, 9, 0.5, 0.01 } })
    {
        TunerRig rig;
        const auto input = tone (c.frequency, 4096 + 2048);
        // Exact equality: an active, unmuted tuner hands the signal through unchanged while it
        // listens.
        EXPECT_EQ (rig.mono (input), input);
        const auto info = rig.info();
        EXPECT_NEAR (info.frequency, c.frequency, c.frequency * 2e-4) << c.frequency;
        EXPECT_EQ (info.noteIndex, c.noteIndex) << c.frequency;
        EXPECT_EQ (info.pitchClass, c.pitchClass) << c.frequency;
        EXPECT_NEAR (info.position, c.position, c.tolerance) << c.frequency;
    }
}

TEST (GuitarTuner, MuteSilencesWhileStatusOffFreezesTheReadOut)
{
    TunerRig rig;
    rig.tuner.setParameterValue (GuitarTuner::muteParameter, 1.0f);
    EXPECT_EQ (rig.tuner.getProcessingState(), Ferrox::ProcessingState::Silenced);
    const auto output = rig.mono (tone (440.0, 4096 + 1024));
    for (const double v : output)
        ASSERT_EQ (v, 0.0);
    // The muted output says nothing about the analysis, so the note is read to show that it still
    // ran.
    EXPECT_EQ (rig.info().noteIndex, 60);

    // Stereo silent: channel 1 still analysed, both outputs zero.
    rig.tuner.setChannelMode (Ferrox::ChannelMode::Stereo);
    const auto a = tone (110.0, 4096), b = tone (300.0, 4096);
    // Filled with 1.0 so that zeros afterwards prove the tuner wrote them. The same 512 elements
    // take each block's output, and the last block is the one compared.
    std::vector<double> o1 (512, 1.0), o2 (512, 1.0);
    for (int start = 0; start < 4096; start += 512)
        Ferrox::ProcessorDispatch::run<double> (
            rig.tuner, Ferrox::ChannelMode::Stereo, a.data() + start, b.data() + start, o1.data(), o2.data(), 512);
    EXPECT_EQ (o1, std::vector<double> (512, 0.0));
    EXPECT_EQ (o2, std::vector<double> (512, 0.0));
    EXPECT_EQ (rig.info().noteIndex, 36);

    // Mute is still on here, so this also shows that a status of off wins over mute: the signal
    // passes instead of being silenced.
    rig.tuner.setParameterValue (GuitarTuner::statusParameter, 0.0f);
    EXPECT_EQ (rig.tuner.getProcessingState(), Ferrox::ProcessingState::Bypassed);
    // About 110 Hz from the stereo part. The 440 Hz input that follows is two frames long, enough
    // to replace the value if it were analysed.
    const double frozen = rig.info().frequency;
    const auto input = tone (440.0, 8192);
    EXPECT_EQ (rig.mono (input), input);
    EXPECT_EQ (rig.info().frequency, frozen);

    rig.tuner.setParameterValue (GuitarTuner::statusParameter, 1.0f);
    rig.tuner.setParameterValue (GuitarTuner::muteParameter, 0.0f);
    EXPECT_EQ (rig.tuner.getProcessingState(), Ferrox::ProcessingState::Active);
}

TEST (GuitarTuner, StereoAnalysesChannelOneOnly)
{
    TunerRig rig;
    rig.tuner.setChannelMode (Ferrox::ChannelMode::Stereo);
    // The two tones would together repeat at 110 Hz, so analysing a mix of the channels, or
    // channel 2 alone, would miss 220 by far more than the tolerance.
    const auto a = tone (220.0, 8192), b = tone (330.0, 8192);
    std::vector<double> o1 (8192), o2 (8192);
    for (int start = 0; start < 8192; start += 512)
        Ferrox::ProcessorDispatch::run<double> (rig.tuner, Ferrox::ChannelMode::Stereo, a.data() + start,
            b.data() + start, o1.data() + start, o2.data() + start, 512);
    EXPECT_EQ (o1, a);
    EXPECT_EQ (o2, b);
    EXPECT_NEAR (rig.info().frequency, 220.0, 0.05);
}

TEST (GuitarTuner, SilenceReadsTheTopOfTheTableAndResetClears)
{
    TunerRig rig;
    // A frame and the hop in which it is analysed.
    rig.mono (std::vector<double> (4096 + 1024, 0.0));
    auto info = rig.info();
    // Silence gives the sample rate itself as the frequency, far above the highest note, so the
    // reading stops at the last index with the position at its upper end. Index 87 is 27 semitones
    // above 440 Hz, hence pitch class 0.
    EXPECT_EQ (info.frequency, rate);
    EXPECT_EQ (info.noteIndex, 87);
    EXPECT_EQ (info.pitchClass, 0);
    EXPECT_EQ (info.position, 1.0);

    // Called for its side effect: it moves the smoother off 0, to alpha times the position of 1.0.
    // Without it the last check would hold even if reset() left the smoother alone.
    rig.tuner.getSmoothedDeviation();
    rig.tuner.reset();
    info = rig.info();
    EXPECT_EQ (info.frequency, 0.0);
    EXPECT_EQ (info.noteIndex, 0);
    EXPECT_EQ (info.position, 0.0);
    // The smoother restarts from 0.
    EXPECT_EQ (rig.tuner.getSmoothedDeviation(), 0.0);
}

TEST (GuitarTuner, SmoothedDeviationStepsTowardThePosition)
{
    TunerRig rig;
    rig.mono (tone (441.0, 4096 + 1024));
    // Taken from info(), which does not advance the smoother, whereas each getSmoothedDeviation()
    // call is one filter step.
    const double p = rig.info().position;
    ASSERT_GT (p, 0.0);
    const double alpha = rig.tuner.getSmoothingCoefficient();
    const double first = rig.tuner.getSmoothedDeviation();
    const double second = rig.tuner.getSmoothedDeviation();
    // The smoother starts at 0, so the first step is just p * alpha. With p near 0.539 and alpha
    // 0.0665 the steps are about 0.036 and then 0.069.
    EXPECT_DOUBLE_EQ (first, p * alpha);
    EXPECT_DOUBLE_EQ (second, p * alpha + (1.0 - alpha) * first);
}

TEST (GuitarTuner, ReferenceAndSampleRateChanges)
{
    TunerRig rig;
    rig.tuner.setReferenceFrequency (432.0);
    EXPECT_EQ (rig.tuner.getReferenceFrequency(), 432.0);
    int index = 0;
    // Against a reference of 440 the same 432 Hz would lie 32 cents flat, at a position of about
    // 0.18.
    EXPECT_NEAR (rig.tuner.getTuner().getPosition (432.0, index), 0.5, 1e-6);
    EXPECT_EQ (index, 60);

    // The sensitivity is kept across a new rate.
    rig.tuner.setSampleRate (88200.0f);
    // Doubling the rate halves w to 0.0356, so the coefficient drops to about 0.0344 while the
    // cutoff stays at 500.
    EXPECT_NEAR (rig.tuner.getSmoothingCoefficient(), smoothingFor (500.0, 88200.0), 1e-7);
    EXPECT_EQ (rig.tuner.getTuner().getSampleRate(), 88200.0f);
}

TEST (GuitarTuner, AnalysisOnTheAudioThreadAllocatesNothing)
{
    TunerRig rig;
    const auto input = tone (196.0, 512);
    std::vector<double> o1 (512), o2 (512);

    // Starts after the rig and the buffers exist, so their own allocations are not counted.
    FerroxTest::ScopedAllocationCounter counter;
    // 40 blocks make 20480 samples, five frames' worth, so analyses fall inside the counted
    // stretch along with the mode and mute changes.
    for (int block = 0; block < 40; ++block)
    {
        rig.tuner.setChannelMode (block % 2 == 0 ? Ferrox::ChannelMode::Mono : Ferrox::ChannelMode::Stereo);
        rig.tuner.setParameterValue (GuitarTuner::muteParameter, block % 5 == 0 ? 1.0f : 0.0f);
        if (block % 2 == 0)
            Ferrox::ProcessorDispatch::run<double> (
                rig.tuner, Ferrox::ChannelMode::Mono, input.data(), nullptr, o1.data(), nullptr, 512);
        else
            Ferrox::ProcessorDispatch::run<double> (
                rig.tuner, Ferrox::ChannelMode::Stereo, input.data(), input.data(), o1.data(), o2.data(), 512);
    }
    rig.tuner.reset();
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
}

TEST (GuitarTunerStress, ReadOutsWhileTheAudioThreadAnalyses)
{
    TunerRig rig;
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            std::vector<double> input (512), output (512);
            // Carried across blocks and resets so that the tone stays continuous; a phase jump
            // inside a frame would spoil the reading.
            long long position = 0;
            int blocks = 0;
            while (!stop.load())
            {
                for (auto& v : input)
                    v = 0.5 * std::sin (2.0 * std::numbers::pi * 330.0 * (double) position++ / rate);
                Ferrox::ProcessorDispatch::run<double> (
                    rig.tuner, Ferrox::ChannelMode::Mono, input.data(), nullptr, output.data(), nullptr, 512);
                // Every 25600 samples, which leaves time for several frames between two resets.
                if (++blocks % 50 == 0)
                    rig.tuner.reset();
            }
        });

    // Touched by this thread alone, so it needs no atomic.
    int wrong = 0;
    for (int i = 0; i < 3000; ++i)
    {
        GuitarTuner::TuningInfo info;
        rig.tuner.getTuningInfo (info);
        // Either no frame since a reset, or the tone.
        if (info.frequency != 0.0 && std::abs (info.frequency - 330.0) > 0.5)
            ++wrong;
        rig.tuner.getSmoothedDeviation();
        rig.tuner.setParameterValue (GuitarTuner::sensitivityParameter, (float) (i % 11) / 10.0f);
        if (i % 100 == 0)
            std::this_thread::yield();
    }
    // Must come before join(), since the audio loop ends only when it sees the flag.
    stop = true;
    audio.join();
    EXPECT_EQ (wrong, 0);
}
