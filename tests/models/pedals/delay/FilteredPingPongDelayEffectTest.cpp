#include "models/pedals/delay/FilteredPingPongDelayEffect.h"

#include "tests/models/pedals/MoveUnderMemoryService.h"
#include "tests/models/pedals/PedalTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace Ferrox;
using FerroxTest::quietestWindowShare;

namespace
{
using Delay = FilteredPingPongDelayEffect<double, CompactElasticDelayLine>;

/** Lets the memory service finish what it was asked and blocks take it up,
    fading the reads over to the new delay (in 20 ms). */
void settleMemory (Delay& d)
{
    ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
    std::vector<double> l (64), r (64);
    d.setChannelMode (ChannelMode::Stereo);
    for (int block = 0; block < 0.025 * d.getSampleRate() / 64; ++block)
        d.dispatchMode3Double (l.data(), r.data(), l.data(), r.data(), 64);
}

std::unique_ptr<Delay> makeDelay()
{
    auto d = std::make_unique<Delay> (String ("Digital Delay"), 1.0, 2000.0, 44100.0f);
    d->setBlockSize (64);
    return d;
}

/** Runs n samples of a left (and right) input through the stereo entry. */
void runStereo (Delay& d, std::vector<double>& left, std::vector<double>& right)
{
    d.setChannelMode (ChannelMode::Stereo);
    for (std::size_t start = 0; start < left.size(); start += 64)
    {
        const int n = static_cast<int> (std::min<std::size_t> (64, left.size() - start));
        d.dispatchMode3Double (left.data() + start, right.data() + start, left.data() + start, right.data() + start, n);
    }
}
} // namespace

TEST (PingPongDelay, Defaults)
{
    auto d = makeDelay();
    EXPECT_EQ (d->getRequestedDelay(), 44123);
    EXPECT_EQ (d->getLine (0).getDelay(), 44123);
    // Memory for about twice the delay; at most "2 D" at 40 BPM, 18 s.
    EXPECT_GE (d->getLine (0).getCapacity(), 2 * 44123);
    EXPECT_LE (d->getLine (0).getCapacity(), 2 * 44123 + 1100);
    EXPECT_EQ (d->getLine (0).getLongestDelay(), 793800);
    EXPECT_EQ (d->getFeedback(), 0.5);
    EXPECT_EQ (d->getWetLevel(), 0.5);
    EXPECT_EQ (d->getDryLevel(), 1.0);
    EXPECT_EQ (d->getModulationSamples(), 18);
    EXPECT_EQ (d->getHighPassDesign().type, VicanekFilter<double>::HighPass);
    EXPECT_FLOAT_EQ (d->getHighPassDesign().frequency, 10.0f);
    EXPECT_FLOAT_EQ (d->getLowPassDesign().frequency, 22000.0f);
}

TEST (PingPongDelay, EchoesAlternateAndDecay)
{
    for (bool pingPong : { true, false })
    {
        auto d = makeDelay();
        d->setParameterValue (Delay::delayTime, 0.0f); // 1 ms: 45 samples
        d->setParameterValue (Delay::pingPong, pingPong ? 1.0f : 0.0f);
        d->setParameterValue (Delay::highPassFrequency, 0.0f);
        constexpr int D = 45;
        std::vector<double> left (400, 0.0), right (400, 0.0);
        left[0] = 1.0;
        right[0] = pingPong ? 0.0 : 1.0;
        runStereo (*d, left, right);
        EXPECT_EQ (left[0], 1.0);
        // Echo k arrives kD - 1 samples after the impulse at wet * feedback^(k-1)
        // (the wet low-pass spreads it over a few samples, the 10 Hz high-pass
        // leaves a faint undershoot under the next ones).
        const auto echo = [] (const std::vector<double>& x, int k)
        {
            double sum = 0.0;
            for (int i = k * D - 1; i < k * D + 8; ++i)
                sum += x[static_cast<std::size_t> (i)];
            return sum;
        };
        for (int k = 1; k <= 3; ++k)
        {
            const double gain = 0.5 * std::pow (0.5, k - 1);
            const bool onLeft = !pingPong || k % 2 == 1;
            const bool onRight = !pingPong || k % 2 == 0;
            EXPECT_NEAR (echo (left, k), onLeft ? gain : 0.0, 0.015) << pingPong << " " << k;
            EXPECT_NEAR (echo (right, k), onRight ? gain : 0.0, 0.015) << pingPong << " " << k;
            EXPECT_NEAR (left[k * D - 2], 0.0, 2e-3);
        }
    }
}

TEST (PingPongDelay, TempoSyncPicksTheNoteValue)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::bpmSync, 1.0f);
    EXPECT_EQ (d->getRequestedDelay(), 22050); // "1/4" at 120 BPM
    const struct
    {
        float value;
        int samples;
    } notes[] = { { 0.0f, 1838 }, { std::numeric_limits<float>::quiet_NaN(), 1838 }, { -3.0f, 1838 }, { 1.0f, 264600 },
        { 7.0f, 264600 } };
    for (const auto& n : notes)
    {
        d->setParameterValue (Delay::delayTempo, n.value);
        EXPECT_EQ (d->getRequestedDelay(), n.samples) << n.value;
    }
    d->setTempo (60.0f);
    EXPECT_EQ (d->getRequestedDelay(), 529200);
    d->setParameterValue (Delay::delayTime, 0.1f); // ignored while synced
    EXPECT_EQ (d->getRequestedDelay(), 529200);

    // The line takes it at a block once the memory service has made room.
    settleMemory (*d);
    EXPECT_EQ (d->getLine (0).getDelay(), 529200);
    EXPECT_EQ (d->getLine (1).getDelay(), 529200);

    // Every note at every tempo is its exact length while it fits the 18 s
    // the lines hold at most; a longer one plays its half, quarter, ... that
    // fits. A tempo that is not positive gives no delay.
    const struct
    {
        float tempo;
        float note; // "Delay Tempo"
        int samples;
    } slow[] = {
        { 40.0f, 1.0f, 793800 },          // "2 D", 18 s
        { 30.0f, 10.5f / 21.0f, 88200 },  // "1/4", 2 s
        { 20.0f, 10.5f / 21.0f, 132300 }, // "1/4", 3 s
        { 2.0f, 10.5f / 21.0f, 661500 },  // "1/4", 30 s: its half
        { 30.0f, 1.0f, 529200 },          // "2 D", 24 s: its half
        { 12.5f, 1.0f, 635040 },          // "2 D", 57.6 s: its quarter
        { 39.0f, 1.0f, 407077 },          // "2 D", 18.46 s: its half
        { 2.0f, 0.0f, 110250 },           // "1/32 T", 2.5 s
        { 0.0f, 10.5f / 21.0f, 0 },       //
        { -60.0f, 10.5f / 21.0f, 0 },     //
        { std::numeric_limits<float>::infinity(), 10.5f / 21.0f, 0 },
    };
    for (const auto& c : slow)
    {
        d->setParameterValue (Delay::delayTempo, c.note);
        d->setTempo (c.tempo);
        EXPECT_EQ (d->getRequestedDelay(), c.samples) << c.tempo << " BPM, " << c.note;
        settleMemory (*d);
        EXPECT_EQ (d->getLine (0).getDelay(), c.samples) << c.tempo << " BPM, " << c.note;
    }
    d->setTempo (60.0f);
    d->setParameterValue (Delay::delayTempo, 1.0f);

    d->setParameterValue (Delay::bpmSync, 0.0f);
    d->setTempo (90.0f); // not synced: no change
    EXPECT_EQ (d->getRequestedDelay(), static_cast<int> (std::ceil ((1.0f + 0.1f * 1999.0f) * 44100.0f / 1000.0f)));
}

TEST (PingPongDelay, TailLengthFromFeedbackAndWetLevel)
{
    const struct
    {
        float feedback;
        int echoes;
    } cases[] = { { 0.0f, 2 }, { 0.5f, 20 }, { 1.0f, 1307 } };
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        d->setParameterValue (Delay::feedbackLevel, c.feedback);
        const float ms = std::min (44123.0f / 44100.0f * 1000.0f * static_cast<float> (c.echoes) * 4.0f, 120000.0f);
        EXPECT_EQ (d->getTransitionLength(), static_cast<int> (std::ceil (ms * 44100.0f / 1000.0f))) << c.feedback;
        EXPECT_EQ (d->getTransitionTarget(), ProcessingState::Bypassed);
    }
}

TEST (PingPongDelay, RateChangesKeepTheDuration)
{
    auto d = makeDelay();
    d->setSampleRate (48000.0f);
    EXPECT_EQ (d->getLine (0).getDelay(), 48026);
    EXPECT_EQ (d->getModulationSamples(), 19);
    d->setSampleRate (44100.0f);
    EXPECT_EQ (d->getLine (1).getDelay(), 44124);
    EXPECT_EQ (d->getModulationSamples(), 17);
}

TEST (PingPongDelay, SwitchingOffAndBackOn)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::delayTime, 0.0f);
    std::vector<double> left (128, 0.0), right (128, 0.0);
    left[0] = 1.0;
    runStereo (*d, left, right);

    // Off without spill-over: input passes, and the lines are silent when back on.
    d->setParameterValue (Delay::status, 0.0f);
    std::vector<double> l (128, 0.25), r (128, 0.25);
    runStereo (*d, l, r);
    EXPECT_EQ (l, std::vector<double> (128, 0.25));
    d->setParameterValue (Delay::status, 1.0f);
    std::vector<double> silentL (256, 0.0), silentR (256, 0.0);
    runStereo (*d, silentL, silentR);
    EXPECT_EQ (silentL, std::vector<double> (256, 0.0));

    // With spill-over the echoes ring on behind the section switch, and the
    // delay follows "Status" again once the section is back on.
    d->setParameterValue (Delay::tailSpillover, 1.0f);
    std::vector<double> kick (64, 0.0), kickR (64, 0.0);
    kick[0] = 1.0;
    runStereo (*d, kick, kickR);
    d->setBypassState (ProcessingState::Bypassed, false);
    EXPECT_EQ (d->getProcessingState(), ProcessingState::Tail);
    std::vector<double> tailL (256, 0.0), tailR (256, 0.0);
    runStereo (*d, tailL, tailR);
    double ringing = 0.0;
    for (double v : tailL)
        ringing = std::max (ringing, std::abs (v));
    EXPECT_GT (ringing, 0.05);
    d->setBypassState (ProcessingState::Active, false);
    EXPECT_EQ (d->getProcessingState(), ProcessingState::Active);
}

// A block left out (or a holder preparing a resting delay): a reset asked
// for and a new delay are taken at once, not at the next block.
TEST (PingPongDelay, ABlockLeftOutTakesAResetAndANewDelayAtOnce)
{
    auto d = makeDelay();
    std::vector<double> left (4096, 0.0), right (4096, 0.0);
    left[0] = 1.0;
    runStereo (*d, left, right);
    ASSERT_FALSE (d->getLine (0).isSilent());
    const int before = d->getLine (0).getDelay();
    d->setParameterValue (Delay::delayTime, 0.01f);
    d->reset();
    d->skipBlock();
    EXPECT_TRUE (d->getLine (0).isSilent());
    EXPECT_TRUE (d->getLine (1).isSilent());
    EXPECT_NE (d->getLine (0).getDelay(), before);
    EXPECT_EQ (d->getLine (0).getDelay(), d->getRequestedDelay());
}

TEST (PingPongDelay, ModulationTypeLimitsAndRestarts)
{
    const struct
    {
        float value;
        int waveform;
    } cases[] = { { 0.0f, 0 }, { 0.79f, 3 }, { 1.0f, 4 }, { std::numeric_limits<float>::quiet_NaN(), 0 }, { 9.0f, 4 } };
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        d->setParameterValue (Delay::modulationType, c.value);
        std::vector<double> left (64, 0.0), right (64, 0.0);
        runStereo (*d, left, right);
        EXPECT_EQ (d->getWaveform(), c.waveform) << c.value;
    }
}

//==============================================================================
// The memories follow the delay: the echoes play on through a sweep or a
// slower tempo, and nothing is allocated while the knobs move.
namespace
{
/** Plays `seconds` of a 440 Hz sine through the wet path alone (no feedback),
    calling move (d, t) before each block of 64 at time t; returns the left
    output and counts the allocations of both. The memory service is let
    finish before each block, as it does in real time (here a second of
    audio takes milliseconds). */
template <typename Move>
std::vector<double> playWetWhileMoving (Delay& d, float rate, double seconds, Move&& move, std::int64_t& allocations)
{
    d.setParameterValue (Delay::dryLevelParameter, 0.0f);
    d.setParameterValue (Delay::wetLevelParameter, 1.0f);
    d.setParameterValue (Delay::feedbackLevel, 0.0f);
    const auto n = static_cast<std::size_t> (seconds * rate);
    std::vector<double> left (n), right (n);
    for (std::size_t i = 0; i < n; ++i)
        left[i] = right[i] = 0.5 * std::sin (2.0 * std::numbers::pi * 440.0 / rate * static_cast<double> (i));
    d.setChannelMode (ChannelMode::Stereo);
    FerroxTest::ScopedAllocationCounter counter;
    for (std::size_t start = 0; start < n; start += 64)
    {
        move (d, static_cast<double> (start) / rate);
        ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
        const int count = static_cast<int> (std::min<std::size_t> (64, n - start));
        d.dispatchMode3Double (
            left.data() + start, right.data() + start, left.data() + start, right.data() + start, count);
    }
    allocations = counter.getNumAllocations();
    return left;
}

std::unique_ptr<Delay> makeDelayAt (float rate)
{
    auto d = std::make_unique<Delay> (String ("Digital Delay"), 1.0, 2000.0, 44100.0f);
    d->setSampleRate (rate);
    d->setBlockSize (64);
    return d;
}

class PingPongDelayMemory : public testing::TestWithParam<float>
{
};
} // namespace

TEST_P (PingPongDelayMemory, DelayTimeSweptToItsLongestKeepsTheEchoes)
{
    const float rate = GetParam();
    auto d = makeDelayAt (rate);
    // 1 s, then up to 2 s at two thirds of real time (the read never
    // overtakes what was written), then held.
    std::int64_t allocations = 0;
    const auto y = playWetWhileMoving (
        *d, rate, 3.2,
        [] (Delay& delay, double t)
        {
            const double sweep = std::clamp ((t - 1.2) / 1.5, 0.0, 1.0);
            delay.setParameterValue (Delay::delayTime, static_cast<float> ((999.0 + 1000.0 * sweep) / 1999.0));
        },
        allocations);
    EXPECT_GT (
        quietestWindowShare (y, static_cast<std::size_t> (1.1 * rate), static_cast<std::size_t> (0.02 * rate)), 0.5);
    settleMemory (*d);
    EXPECT_EQ (d->getLine (0).getDelay(), static_cast<int> (2.0f * rate));
    EXPECT_EQ (allocations, 0);
}

TEST_P (PingPongDelayMemory, TempoSlowingKeepsTheEchoes)
{
    const float rate = GetParam();
    auto d = makeDelayAt (rate);
    d->setParameterValue (Delay::bpmSync, 1.0f);
    d->setParameterValue (Delay::delayTempo, 16.5f / 21.0f); // "1", a whole note
    // 120 BPM (2 s), then slower in steps, the whole note never longer than
    // what was written: 60 BPM (4 s), 48, 40 (6 s) and 30 (8 s).
    std::int64_t allocations = 0;
    const auto y = playWetWhileMoving (
        *d, rate, 8.8,
        [] (Delay& delay, double t) {
            delay.setTempo (t < 4.3 ? 120.0f : t < 5.3 ? 60.0f : t < 6.3 ? 48.0f : t < 8.3 ? 40.0f : 30.0f);
        },
        allocations);
    EXPECT_GT (
        quietestWindowShare (y, static_cast<std::size_t> (2.1 * rate), static_cast<std::size_t> (0.02 * rate)), 0.5);
    settleMemory (*d);
    EXPECT_EQ (d->getLine (0).getDelay(), static_cast<int> (8.0f * rate));
    EXPECT_EQ (allocations, 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, PingPongDelayMemory, testing::Values (44100.0f, 88200.0f, 96000.0f, 192000.0f),
    [] (const testing::TestParamInfo<float>& info) { return std::to_string (static_cast<int> (info.param)); });

//==============================================================================
// A playing delay holds memory for the delay it plays, and its audio thread
// neither allocates nor faults pages in.
namespace
{
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return static_cast<double> (resident) * static_cast<double> (::sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

long minorFaultsOfThisThread()
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
} // namespace

TEST (PingPongDelayMemory, APlayingDelayHoldsMemoryForTheDelayItPlays)
{
    // 500 ms, both lines, 48 kHz, played 20 s: memory for about 1 s per line
    // (4 bytes a sample), where the longest setting would be 18 s.
    auto d = makeDelayAt (48000.0f);
    d->setParameterValue (Delay::delayTime, 499.0f / 1999.0f);
    std::vector<double> left (64), right (64);
    d->setChannelMode (ChannelMode::Stereo);
    const double before = residentMegabytes();
    long faults = 0;
    std::int64_t allocations = 0;
    for (int block = 0; block < 20 * 48000 / 64; ++block)
    {
        for (int i = 0; i < 64; ++i)
            left[static_cast<std::size_t> (i)] = right[static_cast<std::size_t> (i)]
                = 0.3 * std::sin (0.05 * (block * 64 + i));
        // The first blocks announce the lines as playing; from then on their
        // memory is in place before it is written.
        if (block == 2)
        {
            ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
            faults = minorFaultsOfThisThread();
        }
        FerroxTest::ScopedAllocationCounter counter;
        d->dispatchMode3Double (left.data(), right.data(), left.data(), right.data(), 64);
        allocations += counter.getNumAllocations();
    }
    faults = minorFaultsOfThisThread() - faults;
    const double added = residentMegabytes() - before;
    // A sanitizer's shadow memory takes pages and faults of its own.
    if (!FerroxTest::ScopedAllocationCounter::runsUnderSanitizer())
    {
        EXPECT_LT (added, 1.0);
        EXPECT_EQ (faults, 0);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (d->getLine (0).getDelay(), 24000);
}

//==============================================================================
// A change of the delay's length, from its knob, the note value or the tempo,
// neither steps nor buzzes: a 440 Hz sine through the delay (feedback and
// wet level 0.5), played 3 s at the first setting, then moved in one step or
// ramped block by block as a host automates it.
namespace
{
struct DelayMove
{
    const char* name;
    double seconds; // played in all; the move starts at 3 s
    std::function<void (Delay&)> setUp;
    std::function<void (Delay&, double t)> move; // before each block of 64, at time t
    float rate = 44100.0f;
    /** The memory service is held from the move for 0.1 s: the memory comes
        after the delay has moved. */
    bool memoryComesLate = false;
};

double ramp (double t, double from, double to)
{
    return from + (to - from) * std::clamp ((t - 3.0) / 4.0, 0.0, 1.0);
}

const DelayMove delayMoves[] = {
    { "\"Delay Time\" 0.2 to 0.8 in one step", 5.0, [] (Delay& d) { d.setParameterValue (Delay::delayTime, 0.2f); },
        [] (Delay& d, double t) { d.setParameterValue (Delay::delayTime, t < 3.0 ? 0.2f : 0.8f); } },
    { "\"Delay Time\" ramped 0.2 to 0.8 over 4 s", 8.0, [] (Delay& d) { d.setParameterValue (Delay::delayTime, 0.2f); },
        [] (Delay& d, double t) { d.setParameterValue (Delay::delayTime, static_cast<float> (ramp (t, 0.2, 0.8))); } },
    { "\"Delay Tempo\" 1/4 to 1/4 T in one step, synced", 5.0,
        [] (Delay& d)
        {
            d.setParameterValue (Delay::bpmSync, 1.0f);
            d.setParameterValue (Delay::delayTempo, 10.5f / 21.0f);
        },
        [] (Delay& d, double t) { d.setParameterValue (Delay::delayTempo, (t < 3.0 ? 10.5f : 9.5f) / 21.0f); } },
    { "tempo 120 to 97 BPM in one step, synced 1/4", 5.0, [] (Delay& d) { d.setParameterValue (Delay::bpmSync, 1.0f); },
        [] (Delay& d, double t) { d.setTempo (t < 3.0 ? 120.0f : 97.0f); } },
    { "tempo ramped 120 to 60 BPM over 4 s, synced 1/4", 8.0,
        [] (Delay& d) { d.setParameterValue (Delay::bpmSync, 1.0f); },
        [] (Delay& d, double t) { d.setTempo (static_cast<float> (ramp (t, 120.0, 60.0))); } },
    // "1 D" at 178.4 BPM, 88992 samples, lies within the last 3 ms of the
    // memory the line holds, and its larger memory comes after the move.
    { "\"Delay Tempo\" 1/2 to 1 D in one step, synced at 178.4 BPM, the memory coming late", 5.0,
        [] (Delay& d)
        {
            d.setParameterValue (Delay::bpmSync, 1.0f);
            d.setTempo (178.4f);
            d.setParameterValue (Delay::delayTempo, 13.5f / 21.0f);
        },
        [] (Delay& d, double t) { d.setParameterValue (Delay::delayTempo, (t < 3.0 ? 13.5f : 17.5f) / 21.0f); },
        44100.0f, true },
};
} // namespace

TEST (PingPongDelayChanges, DoNotStepOrBuzz)
{
    for (const auto& move : delayMoves)
        for (bool mono : { false, true })
            for (double peak : { 0.02, 0.5 })
            {
                const float rate = move.rate;
                const auto at = [rate] (double seconds) { return static_cast<std::size_t> (seconds * rate); };
                auto d = makeDelayAt (rate);
                move.setUp (*d);
                d->setChannelMode (mono ? ChannelMode::Mono : ChannelMode::Stereo);
                const std::size_t n = at (move.seconds);
                std::vector<double> left = FerroxTest::fadedInTone (n, rate, peak), right = left;
                FerroxTest::playMovingInBlocks (
                    n, rate, move.memoryComesLate, [&] (double t) { move.move (*d, t); },
                    [&] (std::size_t start, int count)
                    {
                        if (mono)
                            d->dispatchMode0Double (left.data() + start, left.data() + start, count);
                        else
                            d->dispatchMode3Double (left.data() + start, right.data() + start, left.data() + start,
                                right.data() + start, count);
                    });
                const auto [steadyStep, step, steadyHigh, high] = FerroxTest::moveNoise (left, rate);
                const double peakDecibels = FerroxTest::decibels (peak);
                SCOPED_TRACE (testing::Message() << move.name << (mono ? ", mono" : ", stereo") << ", peak " << peak
                                                 << ": step " << step / steadyStep << " x the steady one, " << high
                                                 << " dBFS above 4 kHz (steady " << steadyHigh << ")");
                EXPECT_LT (step / steadyStep, 4.0);
                EXPECT_LT (high - peakDecibels, -100.0);
            }
}
