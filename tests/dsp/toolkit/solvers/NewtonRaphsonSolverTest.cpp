/*
 * Drives the Newton solver with small systems whose iterates can be worked out by hand. The solver
 * asks a system for a start estimate, obtains a residual and Jacobian or a finished step, and
 * subtracts the step until it is within the tolerance. If an attempt runs out of iterations, the
 * next begins from the restart estimate with a smaller step factor. The systems log the estimates
 * they are given, and the tests read the path from that log. Further cases cover four-lane values,
 * the optional hooks and the linear solve alone.
 */
#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Ferrox;

namespace
{
/** r(x) = x - target per unknown, J = I: the step is the distance to target.
    Records every estimate the solver evaluates. */
template <int N, typename V> struct LinearSystem
{
    // Estimates and target are zero unless a test sets them, so by default a restart lands on the
    // solution.
    V start[N] {};
    V restart[N] {};
    V target[N] {};
    std::vector<V> evaluated; // first unknown of every evaluation
    int restarts = 0;

    void startEstimate (V (&x)[N])
    {
        for (int k = 0; k < N; ++k)
            x[k] = start[k];
    }
    // Called once for each attempt after the first, so the counter is the number of attempts minus
    // one.
    void restartEstimate (V (&x)[N])
    {
        ++restarts;
        for (int k = 0; k < N; ++k)
            x[k] = restart[k];
    }
    void evaluate (const V (&x)[N], V (&r)[N], V (&j)[N][N])
    {
        // One entry is logged per iteration, which makes the index in this list the iteration
        // number across all attempts.
        evaluated.push_back (x[0]);
        for (int k = 0; k < N; ++k)
        {
            r[k] = x[k] - target[k];
            // The identity Jacobian makes the Newton step equal to the residual, so a single full
            // step lands on the target.
            for (int c = 0; c < N; ++c)
                j[k][c] = Lanes::broadcast<V> (k == c ? 1.0 : 0.0);
        }
    }
};

/** A system whose step never shrinks: r = 1, J = I. */
struct StubbornSystem : LinearSystem<1, double>
{
    // Hides the base version rather than overriding it. The solver must therefore be given the
    // derived type to reach this one.
    void evaluate (const double (&x)[1], double (&r)[1], double (&j)[1][1])
    {
        evaluated.push_back (x[0]);
        r[0] = 1.0;
        j[0][0] = 1.0;
    }
};

// Has to equal the solver's own limit, since the boundary test expects this exact value to pass
// and the next double above it to fail.
constexpr double tolerance = 0.0010000000474974513;
} // namespace

TEST (NewtonRaphsonSolver, AttemptsRun10Then19Then37IterationsWithShrinkingStepsThenFail)
{
    StubbornSystem system;
    system.start[0] = 5.0;
    system.restart[0] = 0.0;
    NewtonRaphsonSolver<1> solver;
    double x[1];

    const auto outcome = solver.solve (system, x, 0.72);

    EXPECT_FALSE (outcome.converged);
    // The attempts are limited to 10, 19 and 37 iterations, 66 in total.
    EXPECT_EQ (outcome.iterations, 66);
    EXPECT_EQ (outcome.attempts, 3);
    EXPECT_EQ (system.restarts, 2);
    ASSERT_EQ (system.evaluated.size(), 66u);
    // The first attempt steps from the start estimate at full step.
    EXPECT_EQ (system.evaluated[0], 5.0);
    // The residual is always 1 and the first factor is 1, so entry 9 comes after nine unit steps:
    // 5 - 9 = -4.
    EXPECT_EQ (system.evaluated[9], 5.0 - 9.0);
    // The later ones restart from the restart estimate at 0.72 and 0.5184.
    EXPECT_EQ (system.evaluated[10], 0.0);
    EXPECT_DOUBLE_EQ (system.evaluated[11], -0.72);
    // The third attempt starts at entry 10 + 19 = 29.
    EXPECT_EQ (system.evaluated[29], 0.0);
    EXPECT_DOUBLE_EQ (system.evaluated[30], -0.72 * 0.72);
    // The last entry is 36 steps after the second restart, each of 0.72 * 0.72 = 0.5184, because
    // the factor shrinks again with each attempt.
    EXPECT_DOUBLE_EQ (system.evaluated[65], -36.0 * 0.72 * 0.72);
}

TEST (NewtonRaphsonSolver, AStepOfExactlyTheToleranceConvergesAndOneJustAboveDoesNot)
{
    struct Case
    {
        double start;
        bool convergesAtOnce;
    };
    // The target is 0, so the first step equals the start value and these starts place the step
    // right at the limit.
    const Case cases[] = {
        { tolerance, true },
        { -tolerance, true },
        { std::nextafter (tolerance, 1.0), false },
        { std::numeric_limits<double>::quiet_NaN(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        LinearSystem<1, double> system;
        system.start[0] = c.start;
        NewtonRaphsonSolver<1> solver;
        double x[1];
        const auto outcome = solver.solve (system, x, 0.72);
        if (c.convergesAtOnce)
        {
            EXPECT_TRUE (outcome.converged);
            EXPECT_EQ (outcome.iterations, 1);
        }
        else if (std::isnan (c.start))
        {
            // A step that is not a number never passes; the restarts take the
            // finite restart estimate, which then converges.
            EXPECT_TRUE (outcome.converged);
            // The first attempt spends its 10 iterations on NaN. The restart estimate 0 gives a
            // zero step, which passes at iteration 11.
            EXPECT_EQ (outcome.iterations, 11);
            EXPECT_EQ (outcome.attempts, 2);
        }
        else
        {
            EXPECT_TRUE (outcome.converged);
            // The first step is just too large but is still applied and reaches 0, so the second
            // step is 0 and passes.
            EXPECT_EQ (outcome.iterations, 2);
        }
        // A step that passes the test is applied too: a start equal to the tolerance ends at 0 and
        // not at the tolerance.
        EXPECT_EQ (x[0], 0.0);
    }
}

TEST (NewtonRaphsonSolver, SolvesANonlinearSystemToTheToleranceAndCallsTheStepHook)
{
    // x0^2 = 2, x1 = x0 * x0 * x0, from (1, 1).
    struct Cubic
    {
        int steps = 0;
        void startEstimate (double (&x)[2]) { x[0] = x[1] = 1.0; }
        void restartEstimate (double (&x)[2]) { x[0] = x[1] = 1.0; }
        void evaluate (const double (&x)[2], double (&r)[2], double (&j)[2][2])
        {
            r[0] = x[0] * x[0] - 2.0;
            r[1] = x[1] - x[0] * x[0] * x[0];
            // Rows are equations and columns are unknowns, so j[1][0] is the derivative of x1 -
            // x0^3 by x0.
            j[0][0] = 2.0 * x[0];
            j[0][1] = 0.0;
            j[1][0] = -3.0 * x[0] * x[0];
            j[1][1] = 1.0;
        }
        void afterStep (double (&)[2]) { ++steps; }
    } system;

    NewtonRaphsonSolver<2> solver;
    double x[2];
    const auto outcome = solver.solve (system, x, 0.72);
    EXPECT_TRUE (outcome.converged);
    // The hook runs once per iteration, including the one that converges.
    EXPECT_EQ (system.steps, outcome.iterations);
    // From 1 the first unknown moves to 1.5, 1.41667 and 1.414216, and the fourth step is only
    // about 2e-6. The limit of 6 leaves some room.
    EXPECT_LE (outcome.iterations, 6);
    EXPECT_NEAR (x[0], std::sqrt (2.0), 1e-6);
    EXPECT_NEAR (x[1], 2.0 * std::sqrt (2.0), 1e-5);
}

TEST (NewtonRaphsonSolver, LanesShareTheIterationsAndEachDampsItsOwnStep)
{
    // Lanes 0 to 2 converge at once; lane 3 never does, so all keep iterating.
    struct Lanes4 : LinearSystem<1, LaneDouble4>
    {
        void evaluate (const LaneDouble4 (&x)[1], LaneDouble4 (&r)[1], LaneDouble4 (&j)[1][1])
        {
            evaluated.push_back (x[0]);
            // Lanes 0 to 2 return their own estimate as the residual, which is 0 from the start.
            // Lane 3 always returns 1.
            r[0] = LaneDouble4 { x[0][0], x[0][1], x[0][2], 1.0 };
            j[0][0] = Lanes::broadcast<LaneDouble4> (1.0);
        }
    } system;
    system.start[0] = LaneDouble4 { 0.0, 0.0, 0.0, 3.0 };
    system.restart[0] = LaneDouble4 { 0.0, 0.0, 0.0, 0.0 };
    // One factor per lane. The first attempt ignores them and takes full steps, so lane 3 goes
    // from 3 to 2.
    const LaneDouble4 damping { 0.72, 0.5, 0.25, 0.9 };

    NewtonRaphsonSolver<1, LaneDouble4> solver;
    LaneDouble4 x[1];
    const auto outcome = solver.solve (system, x, damping);

    EXPECT_FALSE (outcome.converged);
    EXPECT_EQ (outcome.iterations, 66);
    EXPECT_EQ (system.evaluated[1][3], 2.0);
    EXPECT_DOUBLE_EQ (system.evaluated[11][3], -0.9);
    // Entry 30 follows the second restart, where lane 3 uses its own factor twice: 0.9 * 0.9 =
    // 0.81.
    EXPECT_DOUBLE_EQ (system.evaluated[30][3], -0.81);

    // With every lane converging the solve ends together.
    system.start[0] = LaneDouble4 { 0.0005, -0.0002, 0.0, 0.0 };
    // Evaluate is not virtual, so solving through the base reference uses the plain linear
    // residual and lane 3 can converge as well.
    LinearSystem<1, LaneDouble4>& plain = system;
    const auto together = solver.solve (plain, x, damping);
    EXPECT_TRUE (together.converged);
    EXPECT_EQ (together.iterations, 1);
}

TEST (NewtonRaphsonSolver, LinearSolveIsExactPerLane)
{
    // Three systems a x = b with known solutions, one per lane (lane 3 repeats
    // lane 0 scaled).
    const double matrices[3][3][3] = {
        { { 4, -1, 0 }, { -1, 4, -1 }, { 0, -1, 4 } },
        { { 2e-6, -1e-6, 0 }, { -1e-6, 3e-6, -2e-6 }, { 0.5, -2e-6, 1.0 } },
        { { 1, 2, 3 }, { 0, 1, 4 }, { 5, 6, 0 } },
    };
    const double solutions[3][3] = { { 1, 2, 3 }, { -200.0, 0.25, 7.5 }, { 1, -2, 0.5 } };

    LaneDouble4 a[3][3];
    LaneDouble4 b[3];
    for (int r = 0; r < 3; ++r)
    {
        // Lane 3 maps to matrix 3 % 3 = 0 with the entries multiplied by 8. The right side below
        // gets the same factor, so its solution equals that of lane 0.
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < 4; ++l)
                Lanes::set (a[r][c], l, matrices[l % 3][r][c] * (l == 3 ? 8.0 : 1.0));
        for (int l = 0; l < 4; ++l)
        {
            double sum = 0.0;
            for (int c = 0; c < 3; ++c)
                sum += matrices[l % 3][r][c] * (l == 3 ? 8.0 : 1.0) * solutions[l % 3][c];
            Lanes::set (b[r], l, sum);
        }
    }

    // The solution replaces the right side, so b holds x afterwards.
    NewtonRaphsonSolver<3, LaneDouble4>::solveLinearSystem (a, b);
    for (int l = 0; l < 4; ++l)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR (b[r][l], solutions[l % 3][r], 1e-9 * (1.0 + std::fabs (solutions[l % 3][r])))
                << "lane " << l << " row " << r;
}

TEST (NewtonRaphsonSolver, ASystemMayGiveItsOwnStepOrItsOwnSolve)
{
    // x^2 = 2 with its Jacobian, with the step it solves itself and with its
    // own solve of the Jacobian.
    struct Dense : LinearSystem<1, double>
    {
        void evaluate (const double (&x)[1], double (&r)[1], double (&j)[1][1])
        {
            evaluated.push_back (x[0]);
            r[0] = x[0] * x[0] - 2.0;
            j[0][0] = 2.0 * x[0];
        }
    } dense;
    struct Stepping : LinearSystem<1, double>
    {
        // Takes the place of evaluate and the linear solve, and returns the undamped step. The
        // inherited evaluate also logs, so calling both would double the log and fail the size
        // check below.
        void newtonStep (const double (&x)[1], double (&step)[1])
        {
            evaluated.push_back (x[0]);
            step[0] = (x[0] * x[0] - 2.0) / (2.0 * x[0]);
        }
    } stepping;
    struct Solving : Dense
    {
        int solves = 0;
        // Works in place: r arrives as the residual and must leave as the step.
        void solve (double (&j)[1][1], double (&r)[1])
        {
            ++solves;
            r[0] /= j[0][0];
        }
    } solving;
    // From 3 the estimates are 1.8333, 1.4621 and 1.4150, and the fourth step of about 0.0008 is
    // within the tolerance.
    dense.start[0] = stepping.start[0] = solving.start[0] = 3.0;

    NewtonRaphsonSolver<1> solver;
    double a[1], b[1];
    const auto viaJacobian = solver.solve (dense, a, 0.72);
    const auto viaStep = solver.solve (stepping, b, 0.72);
    EXPECT_TRUE (viaStep.converged);
    EXPECT_EQ (viaStep.iterations, viaJacobian.iterations);
    // Asserted before the loop because the loop indexes both logs by the length of one.
    ASSERT_EQ (stepping.evaluated.size(), dense.evaluated.size());
    for (size_t i = 0; i < dense.evaluated.size(); ++i)
        EXPECT_DOUBLE_EQ (stepping.evaluated[i], dense.evaluated[i]);
    EXPECT_DOUBLE_EQ (b[0], a[0]);

    double c[1];
    const auto viaSolve = solver.solve (solving, c, 0.72);
    EXPECT_EQ (viaSolve.iterations, viaJacobian.iterations);
    // Exactly one solve per iteration shows that the system's own solve was used each time.
    EXPECT_EQ (solving.solves, viaJacobian.iterations);
    EXPECT_DOUBLE_EQ (c[0], a[0]);
}
