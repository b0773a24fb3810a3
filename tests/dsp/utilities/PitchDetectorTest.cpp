/*
 * Checks pitch detection on generated tones and the buffering that feeds it. A detector takes one
 * frame and a method number and gives a whole-sample lag, a refined frequency in cycles per sample
 * and a confidence, either in one call or in pieces that are started and then run until none are
 * left. The accumulators collect pushed blocks into frames a hop apart; the pitch one spreads each
 * detection over the following hop and publishes the estimate at its end. Expected values come
 * from known periods, a plain model of the buffer, or a second detector run in one go.
 */
#include "dsp/utilities/PitchDetector.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using Ferrox::CircularBuffer;
using Ferrox::PitchAccumulator;
using Ferrox::PitchDetector;

namespace
{
constexpr int frameLength = 4096;

// Sums sines at 1, 2, 3 and so on times the base frequency, one for each amplitude in list order.
// The period is in samples and may be fractional.
std::vector<double> harmonicTone (int length, double period, std::initializer_list<double> amplitudes)
{
    std::vector<double> x ((std::size_t) length, 0.0);
    int harmonic = 1;
    for (const double amplitude : amplitudes)
    {
        for (int j = 0; j < length; ++j)
            x[(std::size_t) j] += amplitude * std::sin (2.0 * std::numbers::pi * harmonic * j / period);
        ++harmonic;
    }
    return x;
}

/** Records every frame it is handed. */
class FrameRecorder : public Ferrox::BufferedAccumulator<double, double>
{
public:
    using BufferedAccumulator::BufferedAccumulator;

    void getResult (double& result) const override { result = (double) frames.size(); }

    std::vector<std::vector<double>> frames;

protected:
    void processFrame (const double* frame, int length) override { frames.emplace_back (frame, frame + length); }
};
} // namespace

TEST (PitchDetector, DifferenceMethodFindsFractionalPeriods)
{
    struct Case
    {
        double period;
        int lag;
        double offset;
    };
    PitchDetector<double> detector (frameLength);
    // The lag is the nearest whole period and the offset is what is left: 53.7 gives 54 and -0.3.
    // The halfway case 100.5 is expected at 100.
    for (const auto& c :
        { Case { 100.0, 100, 0.0 }, Case { 100.5, 100, 0.5 }, Case { 367.3, 367, 0.3 }, Case { 53.7, 54, -0.3 } })
    {
        const auto x = harmonicTone (frameLength, c.period, { 1.0 });
        PitchDetector<double>::Result result;
        EXPECT_EQ (detector.detect (x.data(), 3, result), c.lag) << c.period;
        EXPECT_NEAR (result.normalisedFrequency * c.period, 1.0, 1e-4) << c.period;
        // The refined period is the inverse of the frequency: 367.3 less the lag of 367 leaves
        // 0.3.
        EXPECT_NEAR (1.0 / result.normalisedFrequency - c.lag, c.offset, 0.02) << c.period;
        EXPECT_GT (result.confidence, 0.9) << c.period;
        EXPECT_LE (result.confidence, 1.0) << c.period;
    }
}

TEST (PitchDetector, OtherMethodNumbersTakeTheDifferenceMinimumUnrefined)
{
    PitchDetector<double> detector (frameLength);
    for (const int method : { 4, -1 })
    {
        const auto x = harmonicTone (frameLength, 100.5, { 1.0 });
        PitchDetector<double>::Result result;
        EXPECT_EQ (detector.detect (x.data(), method, result), 100) << method;
        // Without refinement the frequency is one over the whole lag, 1 / 100, although the tone's
        // period is 100.5.
        EXPECT_EQ (result.normalisedFrequency, 0.01) << method;
        EXPECT_EQ (result.confidence, 0.0) << method;
    }
}

TEST (PitchDetector, StrongSecondHarmonicDoesNotHalveThePeriod)
{
    PitchDetector<double> detector (frameLength);
    // At lag 100 the second harmonic, the strongest part, repeats exactly while the first and
    // third change sign. The difference dips there too, and that dip must lose to the one at 200.
    const auto x = harmonicTone (frameLength, 200.0, { 0.3, 1.0, 0.5 });
    PitchDetector<double>::Result result;
    EXPECT_EQ (detector.detect (x.data(), 3, result), 200);
    // At this frequency an error of 1e-7 is about 0.004 samples of period: 1e-7 times 200 squared.
    EXPECT_NEAR (result.normalisedFrequency, 1.0 / 200.0, 1e-7);
}

TEST (PitchDetector, SilenceGivesLagOneWithoutConfidence)
{
    const std::vector<double> silence (frameLength, 0.0);
    for (const int method : { 0, 1, 2, 3, 4 })
    {
        PitchDetector<double> detector (frameLength);
        PitchDetector<double>::Result result;
        const int lag = detector.detect (silence.data(), method, result);
        EXPECT_EQ (result.confidence, 0.0) << method;
        EXPECT_FALSE (std::isnan (result.normalisedFrequency)) << method;
        // The lower methods may give another lag here; they are only held to zero confidence and a
        // frequency that is not NaN.
        if (method >= 3)
        {
            EXPECT_EQ (lag, 1);
            EXPECT_EQ (result.normalisedFrequency, 1.0);
        }
    }
}

TEST (PitchDetector, CorrelationPeakMethodsLandOnThePeriod)
{
    // A steady tone correlates as well at every multiple of its period: the
    // normalised peak methods 0 and 1 may pick any of them, method 2 stops at
    // the first strong one.
    PitchDetector<double> detector (frameLength);
    constexpr double period = 150.25;
    const auto x = harmonicTone (frameLength, period, { 1.0, 0.5, 0.25 });
    for (const int method : { 0, 1, 2 })
    {
        PitchDetector<double>::Result result;
        const int lag = detector.detect (x.data(), method, result);
        // The number of periods the estimate spans: 1 for 150.25 samples, 2 for 300.5. An estimate
        // under half a period rounds to 0, which makes the tolerance below zero as well, so it
        // fails.
        const double periods = 1.0 / result.normalisedFrequency / period;
        EXPECT_NEAR (periods, std::round (periods), 2e-3 * std::round (periods)) << method;
        EXPECT_NEAR (lag / period, std::round (periods), 0.01) << method;
        EXPECT_GT (result.confidence, 0.8) << method;
        if (method == 2)
        {
            EXPECT_EQ (lag, 150);
        }
    }
}

TEST (PitchDetector, LongestLagIsTwoShortOfHalfTheFrame)
{
    PitchDetector<double> detector (frameLength);
    // This period is longer than the longest lag, 4096 / 2 - 2 = 2046, so the search has to end at
    // its limit.
    const auto x = harmonicTone (frameLength, 2600.0, { 1.0 });
    PitchDetector<double>::Result result;
    EXPECT_LE (detector.detect (x.data(), 3, result), 2046);
    EXPECT_GE (result.normalisedFrequency, 1.0 / 2047.0);
}

TEST (PitchDetector, PiecesGiveTheResultOfOneDetection)
{
    PitchDetector<double> whole (frameLength), pieces (frameLength);
    // Deduced as an initializer list, whose array of vectors lives as long as this name.
    const auto tones
        = { harmonicTone (frameLength, 100.5, { 1.0 }), harmonicTone (frameLength, 200.0, { 0.3, 1.0, 0.5 }),
              harmonicTone (frameLength, 150.25, { 1.0, 0.5, 0.25 }), std::vector<double> (frameLength, 0.0) };
    const auto other = harmonicTone (frameLength, 61.0, { 1.0 });
    for (const int method : { 0, 1, 2, 3, 4 })
    {
        for (const auto& x : tones)
        {
            PitchDetector<double>::Result expected;
            const int lag = whole.detect (x.data(), method, expected);

            // A detection started over drops the one running.
            pieces.start (other.data(), 3);
            // Half of another tone's detection is done when the second start comes, so state left
            // over from it would show in the results.
            for (int p = 0; p < pieces.getNumPieces() / 2; ++p)
                pieces.runPiece();
            pieces.start (x.data(), method);
            int run = 0;
            {
                FerroxTest::ScopedAllocationCounter counter;
                while (pieces.isRunning())
                {
                    EXPECT_EQ (pieces.getPiecesLeft(), pieces.getNumPieces() - run);
                    pieces.runPiece();
                    ++run;
                }
                EXPECT_EQ (counter.getNumAllocations(), 0);
            }
            EXPECT_EQ (run, pieces.getNumPieces());
            EXPECT_EQ (pieces.getPiecesLeft(), 0);
            EXPECT_EQ (pieces.getLag(), lag) << method;
            // Compared without a tolerance: splitting the work must not change even the last bit.
            EXPECT_EQ (pieces.getResult().normalisedFrequency, expected.normalisedFrequency) << method;
            EXPECT_EQ (pieces.getResult().confidence, expected.confidence) << method;
        }
    }
}

TEST (CircularBuffer, HoldsTheNewestSamplesOldestFirst)
{
    // Writes of every kind against a plain window: short ones that slide the
    // window to the end of its storage and back, one sample, a whole window,
    // more than a window, and a clear in between.
    constexpr int length = 16;
    CircularBuffer<double> buffer (length);
    std::deque<double> model (length, 0.0);
    double next = 1.0;
    // A count of 0 stands for the clear, and -1 calls write with no samples, which must leave the
    // window alone. The last value before the 40 is 62, so that write brings 63 to 102 and the
    // window keeps 87 to 102.
    for (const int count : { 5, 5, 5, 5, 1, 15, 3, 16, 7, 40, 9, 9, 0, 2, -1, 11, 13 })
    {
        std::vector<double> samples;
        for (int i = 0; i < count; ++i)
            samples.push_back (next++);
        if (count == 0)
        {
            buffer.clear();
            model.assign (length, 0.0);
        }
        else
            buffer.write (samples.data(), count);
        for (const double x : samples)
        {
            model.push_back (x);
            model.pop_front();
        }
        EXPECT_EQ (std::vector<double> (buffer.getData(), buffer.getData() + length),
            std::vector<double> (model.begin(), model.end()))
            << "after a write of " << count;
    }
    // The model is not given this sample, so its last value, 146, must now be the second newest.
    buffer.push (100.0);
    EXPECT_EQ (buffer.getData()[length - 1], 100.0);
    EXPECT_EQ (buffer.getData()[length - 2], model.back());
}

TEST (PitchAccumulator, FramesDoNotDependOnTheBlockSizes)
{
    constexpr int length = 512, hop = 128;
    const auto input = harmonicTone (5000, 37.0, { 1.0, 0.3 });

    FrameRecorder reference (length, hop);
    reference.push (input.data(), (int) input.size());
    ASSERT_EQ (reference.frames.size(), (std::size_t) ((5000 - length) / hop + 1));
    EXPECT_EQ (reference.frames[0], std::vector<double> (input.begin(), input.begin() + length));
    EXPECT_EQ (reference.frames[3], std::vector<double> (input.begin() + 3 * hop, input.begin() + 3 * hop + length));
    // There are (5000 - 512) / 128 + 1 = 36 frames. The last starts at 4480 and ends at 4992,
    // which is the number covered; the 8 samples after it complete no frame.
    EXPECT_EQ (reference.getSamplesCovered(), (std::int64_t) reference.frames.size() * hop + length - hop);

    for (const int block : { 1, 7, 512, 5000 })
    {
        FrameRecorder recorder (length, hop);
        for (std::size_t start = 0; start < input.size(); start += (std::size_t) block)
            recorder.push (input.data() + start, std::min (block, (int) (input.size() - start)));
        EXPECT_EQ (recorder.frames, reference.frames) << "blocks of " << block;
    }

    // A hop of 0 means a whole frame.
    FrameRecorder noOverlap (length, 0);
    noOverlap.push (input.data(), (int) input.size());
    EXPECT_EQ (noOverlap.getHopSize(), length);
    EXPECT_EQ (noOverlap.frames.size(), 5000u / length);

    // A hop longer than the frame skips the samples between frames.
    FrameRecorder sparse (length, 3 * length);
    sparse.push (input.data(), (int) input.size());
    // Frames start at 0, 1536 and 3072; one at 4608 would need 5120 samples.
    ASSERT_EQ (sparse.frames.size(), 3u);
    EXPECT_EQ (sparse.frames[1], std::vector<double> (input.begin() + 3 * length, input.begin() + 4 * length));
    // Single samples put many pushes wholly inside a gap, so the number left to skip has to last
    // from one push to the next.
    FrameRecorder sparseInSamples (length, 3 * length);
    for (const double x : input)
        sparseInSamples.push (&x, 1);
    EXPECT_EQ (sparseInSamples.frames, sparse.frames);
}

TEST (PitchAccumulator, EstimatesAfterEachHopAndResets)
{
    PitchAccumulator<double> accumulator (3, frameLength, 1024);
    const auto tone = harmonicTone (frameLength + 1024, 100.0, { 1.0 });

    accumulator.push (tone.data(), frameLength - 1);
    EXPECT_EQ (accumulator.getResult(), 0.0);
    EXPECT_EQ (accumulator.getSamplesCovered(), 0);

    {
        FerroxTest::ScopedAllocationCounter counter;
        // These samples complete the first frame at 4096 and the hop after it at 5120, so a whole
        // detection runs and is published while allocations are counted.
        accumulator.push (tone.data() + frameLength - 1, 1025);
        EXPECT_EQ (counter.getNumAllocations(), 0);
        EXPECT_EQ (counter.getNumDeallocations(), 0);
    }
    double result = 0.0;
    accumulator.getResult (result);
    EXPECT_NEAR (result, 0.01, 1e-6);
    EXPECT_EQ (accumulator.getSamplesCovered(), frameLength + 1024);

    accumulator.reset();
    EXPECT_EQ (accumulator.getResult(), 0.0);
    EXPECT_EQ (accumulator.getSamplesCovered(), 0);

    // After a reset the frame starts empty again.
    accumulator.push (tone.data(), frameLength - 1);
    EXPECT_EQ (accumulator.getResult(), 0.0);
}

TEST (PitchAccumulator, SpreadsEachDetectionOverTheHopAfterItsFrame)
{
    // In 64-sample blocks: each block runs its share of the detection of the
    // last frame, and that frame's estimate, exactly the detector's, comes
    // with the block that ends the hop after it, when the next frame starts.
    constexpr int hop = 1024, block = 64;
    PitchAccumulator<double> accumulator (3, frameLength, hop);
    PitchDetector<double> reference (frameLength);
    const int pieces = reference.getNumPieces();
    // Pieces per block, rounded up. A hop is 16 blocks, so if there were 40 pieces this would be
    // (2560 + 1023) / 1024 = 3, and each block would run 2 or 3.
    const int share = (pieces * block + hop - 1) / hop;
    std::vector<double> input;
    // The period lengthens from 90 samples at the start to about 191 around sample 4096, so an
    // estimate taken from the wrong frame would show.
    for (int j = 0; j < frameLength + 4 * hop; ++j)
        input.push_back (std::sin (2.0 * std::numbers::pi * j / (90.0 + j * 0.01)));

    const auto estimateOf = [&] (int frame)
    {
        PitchDetector<double>::Result result;
        reference.detect (input.data() + frame * hop, 3, result);
        return result.normalisedFrequency;
    };

    double expected = 0.0;
    for (int start = 0; start < (int) input.size(); start += block)
    {
        const int before = accumulator.getPendingPieces();
        accumulator.push (input.data() + start, block);
        const int end = start + block;
        const bool frameEnds = end >= frameLength && (end - frameLength) % hop == 0;
        // The first frame's end only starts a detection, so counting begins with the next block.
        // At a later frame end the old detection finishes and a new one refills the pending count:
        // with 3 before and all pieces after, adding the pieces back gives a run of 3.
        if (end > frameLength)
        {
            // Its share of the pieces, rounded down or up.
            const int run = before - accumulator.getPendingPieces() + (frameEnds ? pieces : 0);
            EXPECT_LE (run, share) << end;
            EXPECT_GE (run, share - 1) << end;
        }
        // At 5120 samples this is frame 0, at 6144 frame 1: one hop behind the frame that has just
        // ended.
        if (frameEnds && end > frameLength)
            expected = estimateOf ((end - frameLength) / hop - 1);
        ASSERT_EQ (accumulator.getResult(), expected) << "after " << end << " samples";
    }
    // Rules out that the comparisons above only matched zero with zero.
    EXPECT_NE (expected, 0.0);

    // A reset drops the running detection: nothing of it is published.
    accumulator.push (input.data(), 3 * block);
    // Only 3 of the hop's 16 blocks have passed, so the reset must still have pieces to drop.
    ASSERT_GT (accumulator.getPendingPieces(), 0);
    accumulator.reset();
    EXPECT_EQ (accumulator.getPendingPieces(), 0);
    for (int start = 0; start < frameLength + hop; start += block)
    {
        accumulator.push (input.data() + start, block);
        // The last block is left out because it ends the hop after the first frame, when the first
        // estimate is due.
        if (start + block < frameLength + hop)
        {
            ASSERT_EQ (accumulator.getResult(), 0.0) << start;
        }
    }
    EXPECT_EQ (accumulator.getResult(), estimateOf (0));
}

TEST (PitchAccumulator, PublishesEveryFrameAtAnyBlockSize)
{
    // A glide, so that each frame has its own estimate: in blocks of any size
    // up to the hop the estimates published are the frames' in order, none
    // left out; in longer blocks the last is the frame a hop back's.
    constexpr int hop = 1024;
    std::vector<double> input;
    for (int j = 0; j < frameLength + 6 * hop + 100; ++j)
        input.push_back (std::sin (2.0 * std::numbers::pi * j / (90.0 + j * 0.01)));
    PitchDetector<double> reference (frameLength);
    std::vector<double> frames;
    // The 10340 samples hold 7 frames, starting at 0 to 6144. The hop after the last would end at
    // 11264, so six estimates come out.
    for (int f = 0; f * hop + frameLength <= (int) input.size(); ++f)
    {
        PitchDetector<double>::Result result;
        reference.detect (input.data() + f * hop, 3, result);
        frames.push_back (result.normalisedFrequency);
    }
    // Each frame's estimate is out once its hop has passed.
    const std::vector<double> published (frames.begin(), frames.end() - 1);

    for (const int block : { 1, 7, 64, 1000, 1024 })
    {
        PitchAccumulator<double> accumulator (3, frameLength, hop);
        std::vector<double> seen;
        for (std::size_t start = 0; start < input.size(); start += (std::size_t) block)
        {
            accumulator.push (input.data() + start, std::min (block, (int) (input.size() - start)));
            // Zero means nothing is published yet, and an unchanged value is the same estimate
            // read again. Counting this way needs neighbouring frames to differ.
            if (accumulator.getResult() != 0.0 && (seen.empty() || seen.back() != accumulator.getResult()))
                seen.push_back (accumulator.getResult());
        }
        EXPECT_EQ (seen, published) << "blocks of " << block;
    }
    // One push may pass several hop ends, so only the last estimate can be checked. 20000 exceeds
    // the input, which then goes in as one block.
    for (const int block : { 3000, 20000 })
    {
        PitchAccumulator<double> accumulator (3, frameLength, hop);
        for (std::size_t start = 0; start < input.size(); start += (std::size_t) block)
            accumulator.push (input.data() + start, std::min (block, (int) (input.size() - start)));
        EXPECT_EQ (accumulator.getResult(), published.back()) << "blocks of " << block;
    }
}
