/*
 * Runs the three preamp channel circuits sample by sample and checks their rest state, delay,
 * recovery from a failed sample, control changes and freedom from allocation. Most tests go
 * through a list of function wrappers, so one loop covers circuits of different types. Channels 2
 * and 3 are chains of lanes in which a stage passes its output to the next one sample later, and
 * that explains their delays. The last two tests compare the four-lane tube evaluation with its
 * reference laws, and channel 3 across its instruction-set builds.
 */
#include "models/herbert/DiezelHerbertChannel1Circuit.h"
#include "models/herbert/DiezelHerbertChannel2Circuit.h"
#include "models/herbert/DiezelHerbertChannel3Circuit.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LaneKernels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace Ferrox;

namespace
{
/** The three channel circuits behind one face. */
struct AnyCircuit
{
    const char* name;
    std::function<double (double)> process;
    std::function<void()> reset;
    std::function<int()> iterations;
    // Output voltage with zero input, compared exactly after a failed sample and within a small
    // bound elsewhere.
    double restOutput;
    // Samples between an input change and the first output change, one for each handover between
    // lanes.
    int latency;
};

// Owns the circuits and prepares them at one rate. The wrappers from all() capture this object's
// address, so it must stay in place and outlive them; calling all() again gives new wrappers
// around the same circuits, with their state as it stands.
struct Circuits
{
    std::unique_ptr<DiezelHerbertChannel1Circuit> one = std::make_unique<DiezelHerbertChannel1Circuit>();
    std::unique_ptr<DiezelHerbertChannel2Circuit> two = std::make_unique<DiezelHerbertChannel2Circuit>();
    std::unique_ptr<DiezelHerbertChannel3Circuit> three = std::make_unique<DiezelHerbertChannel3Circuit>();

    explicit Circuits (float rate)
    {
        one->prepare (rate);
        two->prepare (rate);
        three->prepare (rate);
    }

    std::vector<AnyCircuit> all()
    {
        return {
            { "channel 1", [this] (double x) { return one->processSample (x); }, [this] { one->reset(); },
                [this] { return one->getLastOutcome().iterations; }, 200.37466897755027, 0 },
            { "channel 2", [this] (double x) { return two->processSample (x); }, [this] { two->reset(); },
                [this] { return two->getLastOutcome().iterations; }, 198.59132191207965, 2 },
            { "channel 3", [this] (double x) { return three->processSample (x); }, [this] { three->reset(); },
                [this] { return three->getLastOutcome().iterations; }, 198.5913219120992, 3 },
        };
    }
};
} // namespace

// With every build of the solvers. The channel-3 circuit solves its coupling
// node apart from the tube nodes, which rounds differently: at rest its
// output wobbles by up to 2e-9 V (1e-11 of it) in the builds without fused
// multiply-add, so the bound is 1e-8 V, still far below the solver's 1 mV
// tolerance.
TEST (PreampCircuits, RestAtTheirQuiescentOutputsFromTheFirstSample)
{
    for (auto kernels : FerroxTest::laneKernelsHere())
    {
        SCOPED_TRACE (FerroxTest::nameOf (kernels));
        // Comes before the circuits are created and lives until after they are destroyed, so
        // preparing and processing both run under the selected build.
        const FerroxTest::ScopedLaneKernels limit (kernels);
        Circuits circuits (176400.0f);
        for (auto& c : circuits.all())
        {
            SCOPED_TRACE (c.name);
            for (int n = 0; n < 2000; ++n)
            {
                // No settling time is granted: sample 0 must already be at rest. One iteration per
                // sample means that the starting guess is already the solution, over 2000 samples
                // or about 11 ms.
                ASSERT_NEAR (c.process (0.0), c.restOutput, 1e-8) << n;
                ASSERT_EQ (c.iterations(), 1) << n;
            }
        }
        // Looks inside channel 1 after the run, where a slow drift of a node could hide behind a
        // steady output.
        for (int node = 0; node < DiezelHerbertChannel1Circuit::numNodes; ++node)
            EXPECT_NEAR (circuits.one->getNode (node), circuits.one->getRestValue (node), 1e-9) << node;
    }
}

TEST (PreampCircuits, AnInputStepReachesTheOutputAfterTheLaneChain)
{
    Circuits circuits (176400.0f);
    for (auto& c : circuits.all())
    {
        SCOPED_TRACE (c.name);
        int first = -1;
        // The input is 0.5 for one sample and zero afterwards. The loop ends at the first output
        // that moves by more than 1e-6, well above the rounding wobble at rest; if none of the 8
        // samples does, first stays -1 and the check fails.
        for (int n = 0; n < 8 && first < 0; ++n)
            if (std::fabs (c.process (n == 0 ? 0.5 : 0.0) - c.restOutput) > 1e-6)
                first = n;
        EXPECT_EQ (first, c.latency);
    }
}

TEST (PreampCircuits, ASampleThatCannotConvergeOutputsTheRestVoltageAndRestartsFromRest)
{
    Circuits circuits (176400.0f);
    // A second set that processes nothing until the comparison loop, so it stands for the state
    // right after preparation.
    Circuits fresh (176400.0f);
    auto reference = fresh.all();
    auto all = circuits.all();
    for (size_t i = 0; i < all.size(); ++i)
    {
        auto& c = all[i];
        SCOPED_TRACE (c.name);
        // Moves the circuit away from rest first; otherwise a restart from rest could not be told
        // from simply carrying on.
        for (int n = 0; n < 300; ++n)
            c.process (0.3 * std::sin (0.05 * n));

        // A sample that is not a number fails every attempt.
        EXPECT_EQ (c.process (std::numeric_limits<double>::quiet_NaN()), c.restOutput);
        // The count reported when no attempt converges. The channel 3 build test expects the same
        // number for its failed sample.
        EXPECT_EQ (c.iterations(), 66);

        // From there the circuit continues exactly as one just reset.
        for (int n = 0; n < 50; ++n)
        {
            const double x = 0.2 * std::sin (0.07 * n);
            // Exact equality requires that the failed sample leaves nothing behind, neither in the
            // reactive elements nor in the voltages waiting between lanes. The reference does not
            // see the failed sample, so both start at n = 0.
            ASSERT_EQ (c.process (x), reference[i].process (x)) << n;
        }
    }
}

TEST (PreampCircuits, LanesHandOverSinglePrecisionGridVoltagesAndTheOutputStaysDouble)
{
    Circuits circuits (176400.0f);
    for (int n = 0; n < 200; ++n)
        circuits.two->processSample (0.8 * std::sin (0.03 * n));
    for (int n = 0; n < 200; ++n)
        circuits.three->processSample (0.8 * std::sin (0.03 * n));

    // Here outputNodes[l] is the node of lane l that feeds lane l + 1. In channel 2, node 6 of
    // lane 0 feeds lane 1 and node 6 of lane 1 feeds lane 2, which makes two driven lanes.
    const struct
    {
        const char* name;
        std::function<double (int, int)> node;
        std::function<double (int)> laneInput;
        std::vector<int> outputNodes;
        int drivenLanes;
    } chains[] = {
        { "channel 2", [&] (int l, int k) { return circuits.two->getNode (l, k); },
            [&] (int l) { return circuits.two->getLaneInput (l); }, { 6, 6, 8, 8 }, 2 },
        { "channel 3", [&] (int l, int k) { return circuits.three->getNode (l, k); },
            [&] (int l) { return circuits.three->getLaneInput (l); }, { 4, 4, 4, 6 }, 3 },
    };
    for (const auto& chain : chains)
    {
        SCOPED_TRACE (chain.name);
        for (int lane = 1; lane <= chain.drivenLanes; ++lane)
        {
            const double grid = chain.node (lane - 1, chain.outputNodes[lane - 1]);
            // Read after a sample, a lane's input already holds the previous lane's new voltage,
            // rounded to float, for use in the next sample. The inequality below shows that the
            // node itself kept more digits than a float can hold; if it were stored as float, the
            // two would be equal.
            EXPECT_EQ (chain.laneInput (lane), static_cast<double> (static_cast<float> (grid)));
            EXPECT_NE (chain.laneInput (lane), grid);
        }
    }
    // Channel 2 never drives its fourth lane.
    EXPECT_EQ (circuits.two->getLaneInput (3), 0.0);
}

TEST (PreampCircuits, ControlsReplaceTheirElementsAtTheNextSample)
{
    Circuits circuits (176400.0f);
    auto& two = *circuits.two;
    two.setMode (true);
    // Setting the mode changes no element yet; the old 12 pF is still in place until a sample is
    // processed. This keeps an element from changing in the middle of a solve.
    EXPECT_EQ (two.getComponent (0, DiezelHerbertChannel2Circuit::bridgingComponent), 12e-12);
    two.processSample (0.0);
    EXPECT_EQ (two.getComponent (0, DiezelHerbertChannel2Circuit::bridgingComponent), 1e-6);
    EXPECT_EQ (two.getComponent (0, DiezelHerbertChannel2Circuit::bypassBComponent), 2.2e-6);
    EXPECT_EQ (two.getComponent (1, DiezelHerbertChannel2Circuit::bypassAComponent), 2.2e-6);
    two.setMode (false);
    two.processSample (0.0);
    EXPECT_EQ (two.getComponent (0, DiezelHerbertChannel2Circuit::bridgingComponent), 1.2e-11);
    // With the mode off, the two bypass capacitors have the value zero and so contribute nothing,
    // while the bridging one returns to its small value.
    EXPECT_EQ (two.getComponent (0, DiezelHerbertChannel2Circuit::bypassBComponent), 0.0);
    EXPECT_EQ (two.getComponent (1, DiezelHerbertChannel2Circuit::bypassAComponent), 0.0);

    auto& three = *circuits.three;
    // The setter takes a conductance, so 5000 ohms is passed as 1 / 5000 = 2e-4, and it must
    // arrive without rounding.
    three.setGainLegConductance (1.0 / 5000.0);
    three.processSample (0.0);
    EXPECT_EQ (three.getComponent (0, DiezelHerbertChannel3Circuit::gainLegComponent), 1.0 / 5000.0);
    // The control belongs to the first lane. The same component index in lanes 1 to 3 must keep
    // its own value.
    for (int lane = 1; lane < 4; ++lane)
        EXPECT_NE (three.getComponent (lane, DiezelHerbertChannel3Circuit::gainLegComponent), 1.0 / 5000.0);

    auto& one = *circuits.one;
    one.setVolumeLegConductance (1.0 / 1000.0);
    one.processSample (0.0);
    EXPECT_EQ (one.getComponent (DiezelHerbertChannel1Circuit::volumeLegComponent), 1.0 / 1000.0);
}

TEST (PreampCircuits, PlayingAllocatesNothing)
{
    Circuits circuits (192000.0f);
    auto all = circuits.all();
    // Starts counting only after the circuits and the wrapper list exist, because building those
    // does allocate. The mode change and the sample that applies it fall within the count.
    FerroxTest::ScopedAllocationCounter counter;
    for (auto& c : all)
        for (int n = 0; n < 2000; ++n)
            c.process (2.0 * std::sin (0.01 * n));
    circuits.two->setMode (true);
    circuits.two->processSample (0.1);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (PreampCircuits, LaneTriodesFollowTheFourLaneLaws)
{
    // Both triodes of a lane network at once against the four-lane grid and
    // plate laws: conducting, cut off (E <= 0), grid above its knee and plate
    // below its cathode.
    const auto& models = getHerbertDeviceModels();
    const HerbertLaneTriodes tubes (models.vectorizedGrid, models.vectorizedPlate);
    const double grids[] = { -60.0, -4.0, -1.2, 0.0, 0.7, 3.0, 8.0 };
    const double plates[] = { -3.0, 0.5, 40.0, 150.0, 260.0, 400.0 };
    for (double vg : grids)
        for (double vp : plates)
        {
            SCOPED_TRACE (testing::Message() << "vg " << vg << ", vp " << vp);
            // The offsets put neighbouring lanes into different regions at once: at vg = 0 the
            // first triode sees grids of 0, 0.3, -0.5 and 0 volts. A branch decided for all four
            // lanes together would then fail.
            const LaneDouble4 g[2] = { { vg, vg + 0.3, vg - 0.5, vg * 0.5 }, { vg - 1.0, vg, vg + 1.0, vg } };
            const LaneDouble4 k[2] = { { 1.2, 1.0, 0.8, 2.4 }, { 0.0, 1.5, 1.1, 0.9 } };
            const LaneDouble4 p[2] = { { vp, vp * 0.9, vp + 7.0, vp }, { vp * 0.5, vp, vp - 1.0, vp + 20.0 } };
            HerbertNetwork::TriodeCurrents<LaneDouble4> got[2];
            tubes.evaluate (g, k, p, got);
            for (int t = 0; t < 2; ++t)
            {
                HerbertNetwork::TriodeCurrents<LaneDouble4> want;
                LaneDouble4 unused;
                models.vectorizedGrid.evaluate (g[t], k[t], p[t], want.gridCurrent, want.gridDg, want.gridDk, unused);
                models.vectorizedPlate.evaluate (
                    g[t], k[t], p[t], want.plateCurrent, want.plateDg, want.plateDk, want.plateDp);
                for (int lane = 0; lane < 4; ++lane)
                {
                    const auto near = [&] (const LaneDouble4& a, const LaneDouble4& b, const char* what) {
                        // The tiny absolute term matters where a cut-off current or slope is
                        // exactly zero and the relative part vanishes.
                        EXPECT_NEAR (a[lane], b[lane], 1e-12 * std::abs (b[lane]) + 1e-300) << what << " lane " << lane;
                    };
                    near (got[t].gridCurrent, want.gridCurrent, "Ig");
                    near (got[t].gridDg, want.gridDg, "dIg/dVg");
                    near (got[t].gridDk, want.gridDk, "dIg/dVk");
                    near (got[t].plateCurrent, want.plateCurrent, "Ip");
                    near (got[t].plateDg, want.plateDg, "dIp/dVg");
                    near (got[t].plateDk, want.plateDk, "dIp/dVk");
                    near (got[t].plateDp, want.plateDp, "dIp/dVp");
                }
            }
        }
}

// Channel 3's three builds (128-bit, 256-bit, 256-bit with fused
// multiply-add): each rests at its quiescent output from the first sample in
// one iteration, the first two give the same samples bit for bit over a long
// signal (restarts and a failed sample included), the fused one within
// rounding of them.
TEST (PreampCircuits, Channel3BuildsSolveAlike)
{
    using Lanes::Kernels;
    std::vector<double> x (3000);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i);
        // A quiet decaying tone, then a loud one from sample 2000, where the envelope has fallen
        // to exp(-1) = 0.37, so the level jumps from about 0.3 to 11. That strains the solver far
        // more than the first part.
        x[i] = (i < 2000 ? 0.8 : 30.0) * std::sin (0.029 * t) * std::exp (-0.0005 * t);
    }
    // Placed in the quiet part, so that 500 samples of ordinary signal follow the restart before
    // the loud section begins.
    x[1500] = std::numeric_limits<double>::quiet_NaN();

    struct Run
    {
        std::vector<double> output;
        std::vector<int> iterations;
    };
    // Builds a new circuit for each run, so no state passes between builds. The four zero samples
    // check the rest state and leave the circuit there before the signal starts.
    const auto run = [&] (Kernels kernels)
    {
        const FerroxTest::ScopedLaneKernels limit (kernels);
        SCOPED_TRACE (FerroxTest::nameOf (kernels));
        auto circuit = std::make_unique<DiezelHerbertChannel3Circuit>();
        circuit->prepare (176400.0f);
        for (int n = 0; n < 4; ++n)
        {
            EXPECT_NEAR (circuit->processSample (0.0), DiezelHerbertChannel3Circuit::restOutput, 1e-9);
            EXPECT_EQ (circuit->getLastOutcome().iterations, 1);
        }
        Run r;
        for (double v : x)
        {
            r.output.push_back (circuit->processSample (v));
            r.iterations.push_back (circuit->getLastOutcome().iterations);
        }
        return r;
    };
    const Run narrow = run (Kernels::narrow), wide = run (Kernels::wide), fused = run (Kernels::fused);
    // Compares all 3000 samples exactly. A NaN in the output would fail too, as it is unequal to
    // itself.
    EXPECT_EQ (narrow.output, wide.output);
    EXPECT_EQ (narrow.iterations, wide.iterations);
    EXPECT_EQ (wide.iterations[1500], 66);
    // Guards the loop below, which indexes both vectors by the length of one.
    ASSERT_EQ (fused.output.size(), wide.output.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < wide.output.size(); ++i)
        worst = std::max (worst, std::abs (fused.output[i] - wide.output[i]));
    // Fused multiply-add rounds once where separate steps round twice, so exact equality cannot be
    // asked here. The bound of 1e-6 V is a thousandth of the solver's 1 mV tolerance.
    EXPECT_LT (worst, 1e-6);
}
