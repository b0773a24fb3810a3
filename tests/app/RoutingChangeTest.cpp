// A change of "Routing" while a chord rings, against a run in the new routing
// throughout: the default program as it ships (or with another amplifier
// chosen while the first routing plays), strummed chords at -12 dBFS peak on
// both inputs, 64-sample blocks. Runs in the staged-data program (its
// environment stages the cabinets).
#include "app/CorvexAudioApplication.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "tests/dsp/utilities/TestSignals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
// Neighbouring windows share no samples, and one spans 3.75 blocks, so window edges need not fall
// on block edges.
constexpr int window = 240; // 5 ms
// Runs refer to these by index, and the test's two loops count to 3, so their bounds must follow
// this array's length.
const char* const routings[] = { "Mono", "Mono/Stereo", "Stereo" };
// Into the first chord, its six strings ringing.
constexpr int changeAt = 192 * blockSize;

using Output = std::array<std::vector<float>, 2>;

struct Run
{
    int from, to; // in routings; to from changeAt on
    bool offline;
    bool otherAmplifier; // chosen before the chord, in the first routing
};

// Builds a fresh application for each run, so no state carries over from one to the next: 100
// blocks of silence to settle, then the chords, with the second routing requested on the way.
Output play (const std::vector<float>& chords, const Run& r)
{
    CorvexAudioApplication app;
    app.setNonRealtime (r.offline);
    app.setPlayConfigDetails (2, 2, rate, blockSize);
    auto setRouting = [&app] (int routing)
    {
        EXPECT_TRUE (
            app.setMetadataValue (Ferrox::String ("Routing"), Ferrox::Variant (Ferrox::String (routings[routing])))
                .wasOk());
    };
    setRouting (r.from);
    app.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The default cabinets take their rendered responses on silence.
    for (int i = 0; i < 100; ++i)
    {
        // Halfway through the silence: the first routing has already run for 50 blocks, and 50
        // more (about 67 ms) remain for the new amplifier to settle before the chord.
        if (i == 50 && r.otherAmplifier)
        {
            EXPECT_NE (app.getController().setModule (Corvex::Model::ZudodEdovez, Corvex::Slot::Amplifier), nullptr);
        }
        buffer.clear();
        app.processBlock (buffer, midi);
        // Waiting here keeps the block at which the rendered responses arrive from depending on
        // how busy the machine is.
        if (i < 4)
            Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
    }
    Output out;
    for (auto& channel : out)
        channel.resize (chords.size());
    // Whole blocks only; a shorter remainder would stay at zero in the output. The test's 24000
    // samples make exactly 375 blocks.
    for (std::size_t done = 0; done + blockSize <= chords.size(); done += blockSize)
    {
        // Equality suffices because changeAt is a multiple of blockSize: block 192 starts at
        // sample 12288, 256 ms in. A run with equal routings sets its routing again here too.
        if (static_cast<int> (done) == changeAt)
            setRouting (r.to);
        // processBlock overwrites the buffer with its output, so both inputs are refilled for each
        // block.
        for (int c = 0; c < 2; ++c)
            std::copy_n (chords.data() + done, blockSize, buffer.getWritePointer (c));
        app.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy_n (buffer.getReadPointer (c), blockSize, out[static_cast<std::size_t> (c)].data() + done);
    }
    return out;
}

double levelDb (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    // The tiny offset keeps the logarithm finite: digital silence reads -300 dB.
    return 10.0 * std::log10 (sum / n + 1e-30);
}
} // namespace

// Six ordered pairs of routings, each with both amplifiers, offline and in real time, make 24
// changed runs.
TEST (RoutingChange, EveryWindowAfterAChangeWhileAChordRingsIsWithinADecibelOfTheNewRoutingThroughout)
{
    const auto four = FerroxTest::strummedChords (rate);
    // Half a second leaves 11712 samples after the change: 48 full windows, with the last 192
    // samples not compared.
    const std::vector<float> chords (four.begin(), four.begin() + static_cast<long> (rate / 2));
    std::map<std::tuple<int, bool, bool>, Output> throughout;
    for (const bool otherAmplifier : { false, true })
        for (const bool offline : { false, true })
            for (int from = 0; from < 3; ++from)
                for (int to = 0; to < 3; ++to)
                {
                    if (from == to)
                        continue;
                    SCOPED_TRACE (testing::Message()
                        << "\"" << routings[from] << "\" to \"" << routings[to] << "\""
                        << (offline ? ", offline" : ", in real time") << (otherAmplifier ? ", another amplifier" : ""));
                    const auto key = std::tuple { to, offline, otherAmplifier };
                    // The reference doesn't depend on the starting routing, so two changed runs
                    // share each one: 12 are played rather than 24.
                    if (!throughout.contains (key))
                        throughout[key] = play (chords, { to, to, offline, otherAmplifier });
                    const Output changed = play (chords, { from, to, offline, otherAmplifier });
                    for (std::size_t c = 0; c < 2; ++c)
                    {
                        const auto& a = changed[c];
                        const auto& b = throughout[key][c];
                        double worst = 0.0;
                        int worstAt = changeAt;
                        for (int start = changeAt; start + window <= static_cast<int> (a.size()); start += window)
                        {
                            const double expected = levelDb (b.data() + start, window);
                            // A level difference against a near-silent reference would say little
                            // about the change.
                            ASSERT_GT (expected, -40.0) << "the chord rings";
                            const double d = levelDb (a.data() + start, window) - expected;
                            // Compares magnitudes but keeps the sign, so the message tells louder
                            // from quieter: differences of 0.4, -0.9 and 0.7 dB leave -0.9. A tie
                            // keeps the earlier window.
                            if (!(std::abs (d) <= std::abs (worst)))
                                worst = d, worstAt = start;
                        }
                        EXPECT_LE (std::abs (worst), 1.0)
                            << "channel " << c << ": the 5 ms from " << (worstAt - changeAt) / rate * 1000.0
                            << " ms after the change are " << worst << " dB from the new routing's";
                    }
                }
}
