#pragma once

#include "dsp/toolkit/solvers/LaneVector.h"

namespace Ferrox
{

/** Iteration schedule of a damped Newton-Raphson solve.

    An attempt runs until its iteration count exceeds its limit (limit + 1
    iterations). After a failed attempt the limit doubles and the step factor
    is multiplied by the damping factor, and the next attempt starts again from
    the system's restart estimate; an attempt whose limit would reach the
    ceiling is not made and the solve fails. With the defaults the attempts run
    10, 19 and 37 iterations at step factors 1, 0.72 and 0.5184 (66 in all). */
struct NewtonSchedule
{
    int firstIterationLimit = 9;
    int limitCeiling = 40;
    /** Largest accepted Newton step in every unknown; held in single precision,
        compared in double. */
    float tolerance = 0.001f;
};

/** How a solve ended: converged or not, with the iterations it took (each
    iteration is one evaluation of the system) and the attempts it began. */
struct NewtonOutcome
{
    bool converged = false;
    int iterations = 0;
    int attempts = 0;
};

/** One fixed-size damped Newton-Raphson kernel for the nodal circuit solvers.

    N unknowns of type V: double for one circuit, LaneDouble4 for four circuits
    of one topology solved in lock-step (one shared iteration count and restart
    decision, a step factor per lane, convergence only when every lane is
    within the tolerance).

    The system supplies:
    - startEstimate (V (&x)[N]): the first estimate of a sample (a prediction);
    - restartEstimate (V (&x)[N]): the estimate every later attempt starts from;
    - evaluate (const V (&x)[N], V (&residual)[N], V (&jacobian)[N][N]): the
      residual r(x) and its Jacobian dr/dx, every entry written;
    - or instead newtonStep (const V (&x)[N], V (&step)[N]): the step
      d = J^-1 r itself, for a system that solves its own (sparse) Jacobian
      in closed form; evaluate is then not called;
    - optionally afterStep (V (&x)[N]): called after each update of x;
    - optionally solve (V (&jacobian)[N][N], V (&residual)[N]): its own exact
      solve of J d = r into residual (for instance one that skips the entries
      its structure keeps zero), in place of solveLinearSystem.

    Each iteration solves J d = r exactly and sets x = x - g d; the sample has
    converged when every |d| (the undamped step) is within the tolerance, so a
    step that is not a number never converges. The kernel allocates nothing and
    keeps no state between solves. */
template <int N, typename V = double> class NewtonRaphsonSolver
{
    static_assert (N >= 1, "a system needs an unknown");

public:
    using Value = V;

    NewtonRaphsonSolver() = default;
    explicit NewtonRaphsonSolver (const NewtonSchedule& scheduleToUse) : schedule (scheduleToUse) { }

    void setSchedule (const NewtonSchedule& s) noexcept { schedule = s; }
    const NewtonSchedule& getSchedule() const noexcept { return schedule; }

    /** Solves the system into x (the final estimate, converged or not). damping
        multiplies each lane's step factor at every restart. */
    template <typename System> NewtonOutcome solve (System& system, V (&x)[N], const V& damping) noexcept
    {
        const double tolerance = static_cast<double> (schedule.tolerance);
        NewtonOutcome outcome;
        V stepFactor = Lanes::broadcast<V> (1.0);
        int limit = schedule.firstIterationLimit;

        system.startEstimate (x);
        for (;;)
        {
            ++outcome.attempts;
            for (int i = 0; i <= limit; ++i)
            {
                if constexpr (requires { system.newtonStep (x, residual); })
                {
                    system.newtonStep (x, residual);
                }
                else
                {
                    system.evaluate (x, residual, jacobian);
                    if constexpr (requires { system.solve (jacobian, residual); })
                        system.solve (jacobian, residual);
                    else
                        solveLinearSystem (jacobian, residual);
                }
                for (int k = 0; k < N; ++k)
                    x[k] = x[k] - stepFactor * residual[k];
                if constexpr (requires { system.afterStep (x); })
                    system.afterStep (x);
                ++outcome.iterations;

                bool within = true;
                for (int k = 0; k < N && within; ++k)
                    within = Lanes::allWithin (residual[k], tolerance);
                if (within)
                {
                    outcome.converged = true;
                    return outcome;
                }
            }

            limit *= 2;
            if (limit >= schedule.limitCeiling)
                return outcome;
            stepFactor = stepFactor * damping;
            system.restartEstimate (x);
        }
    }

    /** Solves a x = b in place by Gaussian elimination in natural order (no
        pivot search; nodal matrices keep their diagonal): b receives x, a is
        overwritten. A singular pivot gives non-finite values. */
    static void solveLinearSystem (V (&a)[N][N], V (&b)[N]) noexcept
    {
        for (int p = 0; p < N; ++p)
        {
            const V inverse = 1.0 / a[p][p];
            for (int r = p + 1; r < N; ++r)
            {
                const V f = a[r][p] * inverse;
                for (int c = p + 1; c < N; ++c)
                    a[r][c] = a[r][c] - f * a[p][c];
                b[r] = b[r] - f * b[p];
            }
            a[p][p] = inverse;
        }
        for (int p = N - 1; p >= 0; --p)
        {
            V sum = b[p];
            for (int c = p + 1; c < N; ++c)
                sum = sum - a[p][c] * b[c];
            b[p] = sum * a[p][p];
        }
    }

private:
    NewtonSchedule schedule;
    V residual[N] {};
    V jacobian[N][N] {};
};

} // namespace Ferrox
