/*
 * Tests the preamp solver, which advances four circuit lanes together, one sample at a time. A
 * sample is solved first and then each lane's result is handed to the next, so a signal needs one
 * more sample for every lane it crosses. The tests start from the stored operating point and check
 * rest, a worked impulse, recovery from failure, and the controls. The last two compare the block
 * loop with single steps, and the builds for different vector widths with one another.
 */
#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "dsp/toolkit/filters/RCHighPassFilter.h"
#include "models/jcm800/MarshallJCM800HotModV2InputFilter.h"
#include "models/jcm800/MarshallJCM800HotModV2PreampCircuit.h"
#include "models/jcm800/MarshallJCM800HotModV2PreampSolver.h"
#include "tests/support/LaneKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Ferrox;
using Solver = MarshallJCM800HotModV2PreampSolver;
using Circuit = MarshallJCM800HotModV2PreampCircuit;

namespace
{
const AmplifierDeviceModels& devices()
{
    // Built on first use and kept until the program ends, so the device tables outlive every
    // solver the tests make.
    static const AmplifierDeviceModels models;
    return models;
}

/** The solver as built, with no control applied. */
std::unique_ptr<Solver> makeSolver (float rate)
{
    auto solver = std::make_unique<Solver> (devices().vectorizedGrid, devices().vectorizedPlate, rate);
    for (int lane = 0; lane < 4; ++lane)
        solver->setLaneComponents (lane, Circuit::components[lane]);
    for (int lane = 0; lane < 4; ++lane)
        solver->setLaneOperatingPoint (lane, Circuit::operatingPoint[lane], true);
    // The last lane gives out vk2, whose rest value is about 258 V; that offset is what the DC
    // blocker removes later.
    solver->setLaneOutputIndex (3, Solver::vk2);
    return solver;
}

/** One sample as the preamp runs it: lanes 0 to 2 hand their results on,
    rounded to single precision. */
bool step (Solver& solver, double input)
{
    const bool converged = solver.solve (input);
    // Must follow solve: the next lanes read these values on the next sample, which causes the
    // delay of one sample per lane.
    solver.passResultsOn();
    return converged;
}
} // namespace

TEST (JCM800PreampSolver, RestsAtTheOperatingPointWithoutInput)
{
    const auto solver = makeSolver (176400.0f);
    for (int n = 0; n < 200; ++n)
    {
        ASSERT_TRUE (step (*solver, 0.0));
        // At rest the starting guess already solves the circuit, so a single iteration confirms
        // it. More would mean that the stored operating point and the components disagree.
        ASSERT_EQ (solver->getLastIterationCount(), 1);
    }
    for (int lane = 0; lane < 4; ++lane)
        for (int s = 0; s < Solver::numStates; ++s)
            EXPECT_NEAR (solver->getOutput (s)[lane], Circuit::operatingPoint[lane][s], 1e-6) << lane << " " << s;
    EXPECT_NEAR (solver->getLaneResult (3), 258.05874203689046, 1e-8);
}

TEST (JCM800PreampSolver, ImpulseTravelsThroughTheLanesOneSampleApart)
{
    // Lane results after each sample; NaN where the sample has not arrived.
    const double pending = std::numeric_limits<double>::quiet_NaN();
    // NaN marks entries to skip and is never compared. The 0.5 enters lane 0 on the first sample,
    // shows in lane 1 on the second and in lane 2 on the third, while lane 3 is still at its rest
    // value of 258.0587.
    const struct
    {
        double input;
        int iterations;
        double lanes[4];
    } samples[] = {
        { 0.5, 3, { -9.01502262444, pending, pending, pending } },
        { 0.0, 6, { -8.71560479089, 4.9353352825, pending, pending } },
        { 0.0, 7, { 1.2252187872, 7.44403493137, -4.0183498066, 258.058742034 } },
    };
    const auto solver = makeSolver (176400.0f);
    for (const auto& s : samples)
    {
        SCOPED_TRACE (s.input);
        ASSERT_TRUE (step (*solver, s.input));
        EXPECT_EQ (solver->getLastIterationCount(), s.iterations);
        for (int lane = 0; lane < 4; ++lane)
        {
            if (std::isnan (s.lanes[lane]))
                continue;
            EXPECT_NEAR (solver->getLaneResult (lane), s.lanes[lane], 2e-10 * std::abs (s.lanes[lane])) << lane;
        }
    }

    const auto slow = makeSolver (44100.0f);
    ASSERT_TRUE (step (*slow, 0.5));
    EXPECT_EQ (slow->getLastIterationCount(), 3);
    // The same impulse gives -12.44 here against -9.02 at 176400 Hz, because the capacitors are
    // stepped over a longer time.
    EXPECT_NEAR (slow->getLaneResult (0), -12.4373037827, 1e-9);
    // The hand-on rounds to single precision and widens again, so the next lane's input is not the
    // full double result.
    EXPECT_EQ (slow->getLaneInput (1), static_cast<double> (static_cast<float> (slow->getLaneResult (0))));
}

TEST (JCM800PreampSolver, FailedSampleReturnsTheOperatingPoint)
{
    for (double input : { 1e5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (input);
        const auto solver = makeSolver (176400.0f);
        // Moves the solver away from rest first, so that the return to the operating point can be
        // told from never having left it.
        ASSERT_TRUE (step (*solver, 0.5));
        EXPECT_FALSE (step (*solver, input));
        // Here solve receives the non-finite values directly and spends its full 66 iterations on
        // them, as it does on 1e5. The preamp's own loop catches them earlier and spends none.
        EXPECT_EQ (solver->getLastIterationCount(), 66);
        for (int lane = 0; lane < 4; ++lane)
        {
            const int out = solver->getLaneOutputIndex (lane);
            // The result is the stored operating point itself, exactly, and not the last good
            // sample.
            EXPECT_EQ (solver->getLaneResult (lane), Circuit::operatingPoint[lane][out]) << lane;
            for (int s = 0; s < Solver::numStates; ++s)
                EXPECT_EQ (solver->getLastAccepted (s)[lane], Circuit::operatingPoint[lane][s]);
        }
        ASSERT_TRUE (step (*solver, 0.0));
        // A single iteration shows that the next solve starts from rest, with nothing left over
        // from the failed attempt.
        EXPECT_EQ (solver->getLastIterationCount(), 1);
    }
}

TEST (JCM800PreampSolver, ControlsSetTheirComponents)
{
    const auto solver = makeSolver (176400.0f);
    // As built, the pot stands at a wiper of 0.1, which leaves 900 of its 1000 kilohms in series.
    EXPECT_NEAR (solver->getComponent (0, Solver::seriesR2), 1.0 / 900e3, 1e-18);
    EXPECT_EQ (solver->getComponent (1, Solver::loadR2), 1.0 / 268e3);

    solver->setHotModGain (false);
    // The reciprocals are 203 kilohms here and 200 kilohms for shuntR2; with the switch on they
    // become 268 kilohms and 1.1 megohms. One switch changes two lanes, so both are checked each
    // time.
    EXPECT_EQ (solver->getComponent (1, Solver::loadR2), 4.926108374384236e-06);
    EXPECT_EQ (solver->getComponent (2, Solver::shuntR2), 5e-06);
    solver->setHotModGain (true);
    EXPECT_EQ (solver->getComponent (1, Solver::loadR2), 3.7313432835820897e-06);
    EXPECT_EQ (solver->getComponent (2, Solver::shuntR2), 9.09090909090909e-07);

    solver->setHotModDeep (true);
    // The second coupling capacitor of lane 1 and the first of lane 2 always change together.
    // Capacitors are stored in farads, not as reciprocals.
    EXPECT_EQ (solver->getComponent (1, Solver::couplingC2), 6.9e-9);
    EXPECT_EQ (solver->getComponent (2, Solver::couplingC1), 6.9e-9);
    solver->setHotModDeep (false);
    EXPECT_EQ (solver->getComponent (1, Solver::couplingC2), 2.2e-9);
    EXPECT_EQ (solver->getComponent (2, Solver::couplingC1), 2.2e-9);

    // The two ends of the gain taper. At 0.005 the pot splits into 995 and 5 kilohms, so neither
    // conductance becomes infinite.
    for (float t : { 0.005f, 0.995f })
    {
        solver->setGainPot (t);
        EXPECT_NEAR (1.0 / solver->getComponent (0, Solver::seriesR2), (1.0 - t) * 1e6, 1e-6);
        EXPECT_NEAR (1.0 / solver->getComponent (0, Solver::shuntR1), t * 1e6, 1e-6);
    }
    // A resistance this large stands for an open connection and gives exactly zero, not the tiny
    // value 1 / 999e6.
    EXPECT_EQ (Solver::conductance (999e6), 0.0);
}

TEST (JCM800PreampSolver, DescribesTheStateLaneByLane)
{
    const auto solver = makeSolver (176400.0f);
    Solver::Lanes4 values[Solver::numStates];
    solver->copyLastAccepted (values);
    const std::string text = Solver::describeState (values).toStdString();

    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ (text.rfind ("\n[0] vp1 = 249.413086781349563;\n[0] vk1 = ", 0), 0u);
    EXPECT_NE (text.find ("\n[0] vlk2 = 0.000000000000000;\n"), std::string::npos);
    EXPECT_NE (text.find ("\n[3] vk2 = 258.058742036890465;\n"), std::string::npos);
    int lines = 0;
    for (size_t at = text.find ("] v"); at != std::string::npos; at = text.find ("] v", at + 1))
        ++lines;
    EXPECT_EQ (lines, 40);
    // Four blocks, each followed by an empty line.
    for (const char* next : { ";\n\n[1] vp1 = ", ";\n\n[2] vp1 = ", ";\n\n[3] vp1 = " })
        EXPECT_NE (text.find (next), std::string::npos) << next;
    EXPECT_EQ (text.substr (text.size() - 2), ";\n");
}

// The preamp's block loop gives exactly what its steps give one by one: input
// filter, solve (or, for a non-finite filter output, a filter reset and a
// given-up sample), hand-on of each lane's result in single precision, DC
// blocker; with the preamp's output lanes and with lanes that hand on other
// nodes.
TEST (JCM800PreampSolver, BlockEqualsTheSampleSteps)
{
    constexpr float rate = 176400.0f;
    // 700 is not a multiple of 64, so the block run ends with a short block of 60 samples.
    std::vector<double> x (700);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.4 * std::sin (0.02 * static_cast<double> (i)) * std::exp (-0.002 * static_cast<double> (i));
    // Index 300 falls inside the fifth block, so the loop has to recover in the middle of a block
    // and carry on.
    x[300] = std::numeric_limits<double>::quiet_NaN();

    const int preampIndices[] = { Solver::vg2, Solver::vg2, Solver::vg2, Solver::vk2 };
    // Handing on vp2 from lanes 1 and 3 shows that the block loop reads the chosen indices and has
    // none built in.
    const int otherIndices[] = { Solver::vg2, Solver::vp2, Solver::vg2, Solver::vp2 };
    for (const int* indices : { preampIndices, otherIndices })
    {
        const auto stepped = makeSolver (rate), blocked = makeSolver (rate);
        for (int lane = 0; lane < 4; ++lane)
        {
            stepped->setLaneOutputIndex (lane, indices[lane]);
            blocked->setLaneOutputIndex (lane, indices[lane]);
        }
        MarshallJCM800HotModV2InputFilter steppedFilter (5000.0, rate), blockedFilter (5000.0, rate);
        RCHighPassFilter steppedBlocker (10.0, rate), blockedBlocker (10.0, rate);

        std::vector<double> expected (x.size());
        std::int64_t expectedIterations = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double v = steppedFilter.processSample (x[i]);
            if (std::isfinite (v))
            {
                stepped->solve (v);
                expectedIterations += stepped->getLastIterationCount();
            }
            else
            {
                // The filter feeds on its own past, so without a reset the NaN would stay in it
                // and spoil every later sample.
                steppedFilter.reset();
                stepped->fail();
            }
            // Runs after a failed sample too, so the next lanes receive the operating point and
            // not stale values.
            stepped->passResultsOn();
            for (int lane = 0; lane < 3; ++lane)
                ASSERT_EQ (stepped->getLaneInput (lane + 1),
                    static_cast<double> (static_cast<float> (stepped->getLaneResult (lane))))
                    << i << " " << lane;
            expected[i] = steppedBlocker.processSample (stepped->getLaneResult (3));
        }

        std::vector<double> got (x.size());
        std::int64_t iterations = 0;
        for (std::size_t start = 0; start < x.size(); start += 64)
        {
            const int n = static_cast<int> (std::min<std::size_t> (64, x.size() - start));
            // The same filters and solver serve every call, so their state has to carry over from
            // one block to the next.
            iterations
                += blocked->processBlock (x.data() + start, got.data() + start, n, blockedFilter, blockedBlocker);
        }
        // The comparison is exact, and since NaN equals nothing, a NaN in either run would fail it
        // as well.
        EXPECT_EQ (got, expected) << indices[1];
        EXPECT_EQ (iterations, expectedIterations);
        EXPECT_TRUE (std::isfinite (got.back()));
        // The values waiting for the next sample must agree too, or a further block would start
        // differently.
        for (int lane = 1; lane < 4; ++lane)
            EXPECT_EQ (blocked->getLaneInput (lane), stepped->getLaneInput (lane)) << lane;
    }
}

// The solver's three builds (128-bit, 256-bit, 256-bit with fused
// multiply-add) solve the worked example each, the first two bit for bit
// alike over a long signal (restarts and failures included), the fused one
// within rounding of them.
TEST (JCM800PreampSolver, EveryBuildSolvesAlike)
{
    using Lanes::Kernels;
    std::vector<double> x (3000);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i);
        // The amplitude factor jumps from 0.6 to 40 at sample 2000, where the decay leaves about a
        // quarter of it, so the peaks go from roughly 0.15 to nearly 10 and drive the solver hard.
        x[i] = (i < 2000 ? 0.6 : 40.0) * std::sin (0.031 * t) * std::exp (-0.0007 * t);
    }
    x[1500] = 1e5;

    struct Run
    {
        std::vector<double> results;
        std::vector<int> iterations;
    };
    const auto run = [&] (Kernels kernels)
    {
        // Declared before the solvers, so they are both built and run under the chosen kernels;
        // the limit ends with this call.
        const FerroxTest::ScopedLaneKernels limit (kernels);
        SCOPED_TRACE (FerroxTest::nameOf (kernels));
        const auto worked = makeSolver (176400.0f);
        EXPECT_TRUE (step (*worked, 0.5));
        EXPECT_EQ (worked->getLastIterationCount(), 3);
        EXPECT_NEAR (worked->getLaneResult (0), -9.01502262444, 2e-10 * 9.01502262444);

        Run r;
        const auto solver = makeSolver (176400.0f);
        for (double v : x)
        {
            // The return value is ignored because failures belong to the signal; they show in the
            // iteration counts.
            step (*solver, v);
            r.iterations.push_back (solver->getLastIterationCount());
            for (int lane = 0; lane < 4; ++lane)
                r.results.push_back (solver->getLaneResult (lane));
        }
        return r;
    };
    const Run narrow = run (Kernels::narrow), wide = run (Kernels::wide), fused = run (Kernels::fused);
    EXPECT_EQ (narrow.results, wide.results);
    EXPECT_EQ (narrow.iterations, wide.iterations);
    // Stops before the loop below indexes both vectors together.
    ASSERT_EQ (fused.results.size(), wide.results.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < wide.results.size(); ++i)
        worst = std::max (worst, std::abs (fused.results[i] - wide.results[i]));
    // A fused multiply-add rounds once where separate steps round twice, so equal bits cannot be
    // expected, only a small absolute difference.
    EXPECT_LT (worst, 1e-6);
    // The 1e5 placed at this index must exhaust the iterations in the fused build too.
    EXPECT_EQ (fused.iterations[1500], 66);
}
