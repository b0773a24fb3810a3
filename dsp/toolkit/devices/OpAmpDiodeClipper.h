#pragma once

#include "dsp/toolkit/devices/DeviceModelInterfaces.h"
#include "dsp/toolkit/solvers/LaneVector.h"

#include <atomic>

namespace Ferrox
{

/** Non-inverting op-amp stage with R1 || C2 || antiparallel diodes in the
    feedback path and R2 in series with C1 to ground; the capacitors are
    discretised by the trapezoidal rule and the diodes solved per sample by
    Newton's method, kept inside an interval that holds the one solution.

    setFeedbackResistance() may be called from another thread while the
    processing thread runs: the resistance is read once per sample. */
class OpAmpDiodeClipper
{
public:
    /** The diode model is not owned and must outlive the clipper. */
    OpAmpDiodeClipper (const AntiparallelDiodesCurrentModel* diodes, double feedbackResistance, double groundResistance,
        double groundCapacitance, double feedbackCapacitance, double sampleRate);

    OpAmpDiodeClipper (const OpAmpDiodeClipper&) = delete;
    OpAmpDiodeClipper& operator= (const OpAmpDiodeClipper&) = delete;

    void reset() noexcept;
    /** Changes the discretisation; the state is kept. Call while not processing. */
    void setSampleRate (double sampleRate) noexcept;
    /** Safe to call from any thread; the next sample uses the new value. */
    void setFeedbackResistance (double resistance) noexcept;

    double processSample (double x) noexcept;
    /** processSample() over a block; input and output may be the same array. */
    void processBlock (const double* input, double* output, int numSamples) noexcept;

    /** The current balance one sample solves for the output y: with v = y - x,
        g1 v + (k2 (v - previousVoltage) - previousFeedbackCurrent) + i (v)
        + groundCurrent = 0, i the diodes' current; y starts at prediction.
        The balance rises with y, so it has one solution, and that lies in
        [lower, upper] (see bracket()). */
    struct Balance
    {
        double x, prediction, g1, k2, previousVoltage, previousFeedbackCurrent, groundCurrent;
        double lower, upper;
    };

    /** processSample() in two halves around an outside solve of the balance
        (stopping as solveOutputVoltage() does): endSample (x, y) finishes
        beginSample (x). */
    Balance beginSample (double x) noexcept;
    double endSample (double x, double y) noexcept;

    /** Refines the predicted output y for ground-leg voltage w and input x by
        Newton iteration on the current balance at the inverting input: stops
        when a step is at most 1e-6 V (or not a number), after 100 steps at most.
        Each iterate is kept inside the interval known to hold the solution
        (see nextIterate()), so that the iteration converges from any start. */
    static void solveOutputVoltage (const OpAmpDiodeClipper& clipper, double w, double x, double& y);

    static constexpr int maxIterations = 100;
    static constexpr double tolerance = 1e-6;

    /** Sets the balance's interval [lower, upper] of y. With c the balance
        at v = 0, the solution v has the sign of -c, and as the diodes'
        current has the sign of v, |v| is at most |c| / (g1 + k2 + 2 g) and,
        for a Shockley pair (Is, k, g), at most asinh (|c| / (2 Is)) / k,
        which is at most ln (1 + |c| / Is) / k: in hard clipping that bound
        lies within a few millivolts of the solution. The interval is widened
        by a part in 1e9 for rounding. */
    void bracket (Balance& balance) const noexcept;

    /** The iterate after y, whose balance is f and whose Newton step gives
        proposal: the balance rises with y, so the solution lies below y
        when f > 0 and above it when f < 0, and [lower, upper] shrinks to
        that side. A proposal beyond the interval (an overshoot into the
        diodes' exponential, from where Newton's method would creep back by
        about 1 / k per step) is held at the end it passed, from where the
        steps approach the solution from one side, as the diodes' current is
        convex beyond it; one that is not a number gives way to the
        interval's middle. Lane by lane for lane vectors; an interval of
        [-inf, inf] leaves a lane's Newton steps as they are. */
    template <typename V> static V nextIterate (const V& y, const V& f, const V& proposal, V& lower, V& upper) noexcept
    {
        upper = f > 0.0 ? (y < upper ? y : upper) : upper;
        lower = f < 0.0 ? (y > lower ? y : lower) : lower;
        const V held = proposal < lower ? lower : (proposal > upper ? upper : proposal);
        return proposal == proposal ? held : (lower + upper) * 0.5;
    }

    /** The numerator (the balance) and denominator of a Newton step of
        balances held in lanes, for a Shockley pair (saturation current,
        exponent factor k, parallel conductance), with the arithmetic of the
        fused lane builds: v = y - x, ex = e^(k v) and inverse = e^(-k v),
        both from Lanes::expFused. Where the processor runs those builds
        (Lanes::haveFusedMultiplyAdd()) a clipper with a Shockley pair solves
        with it, and so does a lane kernel that solves a clipper's balance
        with other equations: both take the same steps to the last bit. */
    static void fusedStep (const LaneDouble4& v, const LaneDouble4& ex, const LaneDouble4& inverse,
        double saturationCurrent, double exponentFactor, double parallelConductance, const Balance& balance,
        LaneDouble4& numerator, LaneDouble4& denominator) noexcept
    {
        using A = Lanes::Arithmetic<true>;
        const auto all = [] (double x) { return Lanes::broadcast<LaneDouble4> (x); };
        const LaneDouble4 sinhValue = (ex - inverse) * 0.5;
        const LaneDouble4 coshValue = (inverse + ex) * 0.5;
        const LaneDouble4 current = 2.0 * A::mulAdd (sinhValue, all (saturationCurrent), v * parallelConductance);
        const LaneDouble4 derivative
            = 2.0 * A::mulAdd (all (saturationCurrent * exponentFactor), coshValue, all (parallelConductance));
        numerator
            = (A::mulAdd (all (balance.g1), v,
                   A::mulSub (all (balance.k2), v - balance.previousVoltage, all (balance.previousFeedbackCurrent)))
                  + current)
            + balance.groundCurrent;
        denominator = (balance.k2 + derivative) + balance.g1;
    }

    double getFeedbackResistance() const noexcept { return feedbackResistance.load (std::memory_order_relaxed); }
    double getFeedbackConductance() const noexcept { return feedbackConductance.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void updateDiscretisation() noexcept;
    template <typename Diodes> double step (double x, const Diodes& pair) noexcept;
    template <typename Diodes> static void solve (const Diodes& pair, const Balance& balance, double& y) noexcept;
    static void solveFused (const OpAmpDiodeClipper& c, const Balance& balance, double& y) noexcept;

    static_assert (std::atomic<double>::is_always_lock_free);

    const AntiparallelDiodesCurrentModel* diodes;
    const class ShockleyAntiparallelDiodesCurrentModel* shockley; // the pair when it is a Shockley pair
    std::atomic<double> feedbackResistance;                       // R1
    std::atomic<double> feedbackConductance;                      // G1 = 1 / R1
    double groundConductance;                                     // G2 = 1 / R2
    double groundCapacitance;                                     // C1
    double feedbackCapacitance;                                   // C2
    double sampleRate;

    // Previous values: ground-leg node, input, output, capacitor histories, output before that.
    double previousW = 0.0;
    double previousX = 0.0;
    double previousY = 0.0;
    double previousFeedbackCurrent = 0.0; // iC2
    double previousGroundCurrent = 0.0;   // iC1
    double olderY = 0.0;
    double pendingW = 0.0; // the ground-leg node between beginSample and endSample

    double groundLegFactor = 0.0; // 1 / (2 fs C1 + G2)
    double k1 = 0.0;              // 2 fs C1
    double k2 = 0.0;              // 2 fs C2
};

} // namespace Ferrox
