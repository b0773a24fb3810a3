#pragma once

#include "core/String.h"
#include "dsp/toolkit/devices/VectorizedTriodeModels.h"
#include "dsp/toolkit/solvers/LaneVector.h"
#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/common/ElementGlide.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

class MarshallJCM800HotModV2InputFilter;
class RCHighPassFilter;

/** The five triode stages of the preamp, solved per sample as four
    overlapping two-triode lanes in lock-step: lane k holds stage k + 1 and
    the stage after it as its load, and hands the second grid's voltage to
    lane k + 1 one sample later. Each lane has seven solved node voltages and
    three linear ones eliminated in closed form; capacitors are trapezoidal
    companions.

    Threads: solve() runs on the audio thread. The gain pot and the two Hot
    Mod switches may be set from another thread: they are relaxed atomics,
    read at the start of every solve; a new gain pot position glides in over
    the glide length (the owner's block), as a wiper that jumps would click.
    Everything else is set up before processing. */
class MarshallJCM800HotModV2PreampSolver
{
public:
    using Lanes4 = LaneDouble4;
    static constexpr int numLanes = 4;
    static constexpr int numStates = 10;
    static constexpr int numComponents = 24;
    static constexpr int numSolved = 7;

    /** State variables, in order. */
    enum State
    {
        vp1,
        vk1,
        vo1,
        vn1,
        vn2,
        vg2,
        vp2,
        vk2,
        vlk2,
        vo2
    };

    /** Components of a lane, in order; resistors are held as conductances
        (0 above 1e8 ohm), capacitors in farads, supplies in volts. */
    enum Component
    {
        supply1,
        plateR1,
        cathodeR1,
        plateC1,
        gridPlateC1,
        cathodeC1,
        couplingC1,
        couplingR1,
        seriesR1,
        seriesR2,
        shuntR1,
        shuntR2,
        seriesC1,
        seriesC2,
        gridR2,
        supply2,
        plateR2,
        cathodeR2,
        plateC2,
        gridPlateC2,
        cathodeC2,
        cathodeLoadR2,
        couplingC2,
        loadR2
    };

    /** The triode laws are shared and outlive the solver. Components and
        operating points are zero until set. */
    MarshallJCM800HotModV2PreampSolver (const VectorizedQuadraticToLinearTriodeGridCurrentModel& gridModel,
        const VectorizedFerroxTriodePlateCurrentModelV2& plateModel, float sampleRate);

    /** Components of one lane, in Component order (ohm, farad, volt). */
    void setLaneComponents (int lane, const double (&components)[numComponents]);
    /** The lane's DC operating point, in State order; with reset, every lane
        then returns to its operating point. */
    void setLaneOperatingPoint (int lane, const double (&values)[numStates], bool reset);
    /** Every lane to its operating point: histories, capacitor currents and
        inputs cleared, results at the operating point. */
    void resetToOperatingPoint() noexcept;
    /** For a start afresh: the next solve takes the controls at once,
        whatever glide ran. */
    void restartControls() noexcept
    {
        controls.restart();
        constantsRate = 0.0f;
    }
    void setSampleRate (float rate) noexcept { sampleRate = rate; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** The gain pot's wiper position t (0.005..0.995): (1 - t) 1 Mohm above
        the wiper, t 1 Mohm below. */
    void setGainPot (double t) noexcept;
    void setHotModGain (bool on) noexcept;
    void setHotModDeep (bool on) noexcept;
    /** Audio thread: the samples over which a new gain pot position glides
        in (the block about to run; 1, at once, until set). */
    void setGlideLength (int samples) noexcept { glideLength = samples; }

    /** One sample with input as lane 0's input; lanes 1 to 3 read
        laneInputs. A sample that does not converge returns every lane to its
        operating point, whose values become the results. Returns whether it
        converged. */
    bool solve (double input) noexcept;
    /** Gives the sample up without iterating, as a failed solve does. */
    void fail() noexcept;
    /** The preamp's samples in one call: each source sample through the
        input filter, solve() (or, for a non-finite filter output, fail() and
        a reset of the filter) and passResultsOn(), then lane 3's result
        through the DC blocker into destination (which may be source).
        Returns the iterations taken. */
    std::int64_t processBlock (const double* source, double* destination, int count,
        MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept;

    /** Lane l's result: the state variable it hands on (outputs). */
    double getLaneResult (int lane) const noexcept { return previous()[outputIndices[lane]][lane]; }
    void setLaneOutputIndex (int lane, int stateIndex) noexcept { outputIndices[lane] = stateIndex; }
    int getLaneOutputIndex (int lane) const noexcept { return outputIndices[lane]; }

    /** Hands the results of lanes 0 to 2, rounded to single precision, to
        lanes 1 to 3 as their inputs of the next sample. */
    void passResultsOn() noexcept;

    /** Inputs of lanes 1 to 3 for the next sample (element 0 is the sample's
        own input). */
    void setLaneInput (int lane, double value) noexcept { laneInputs[lane] = value; }
    double getLaneInput (int lane) const noexcept { return laneInputs[lane]; }

    /** Iterations of the last solve (0 for a sample given up). */
    int getLastIterationCount() const noexcept { return lastIterations; }

    /** A component of a lane as the next solve uses it (conductance for
        resistors); for the gain pot, the position it is gliding to. */
    double getComponent (int lane, int component) const noexcept;
    /** The results of the last sample: the last accepted state. */
    const Lanes4& getOutput (int state) const noexcept { return previous()[state]; }
    const Lanes4& getLastAccepted (int state) const noexcept { return previous()[state]; }
    const Lanes4& getOperatingPoint (int state) const noexcept { return operatingPoint[state]; }

    /** The last accepted state of every lane. */
    void copyLastAccepted (Lanes4 (&values)[numStates]) const noexcept;

    /** One line per lane and state variable ("[0] vp1 = 249.413...;"), each
        after a line feed, and an empty line after each lane. */
    static String describeState (const Lanes4 (&values)[numStates]);

    static constexpr double openCircuit = 1e8;
    /** 1 / r, or 0 for an open circuit. */
    static double conductance (double r) noexcept { return r > openCircuit ? 0.0 : 1.0 / r; }

private:
    static constexpr int numCapacitors = 10;

    /** Per-sample constants of the capacitor companions and the eliminated
        nodes. */
    struct Companions
    {
        // 2 C fs of every capacitor, and its history term g v' + i'.
        Lanes4 g[numCapacitors];
        Lanes4 h[numCapacitors];
        // vn1 = (gA vo1 + gB vn2 - h(seriesC1) + h(seriesC2)) / (gA + gB).
        Lanes4 gA, gB, inverseSum, seriesCoupling;
        // vlk2 and vo2 over their node conductances, and the slopes of the
        // currents through cathodeC2 and couplingC2.
        Lanes4 inverseCathodeLoad, inverseCouplingLoad, cathodeSlope, couplingSlope;
        // The residuals as constants, linear terms and the triode currents
        // (k: constant part, l: conductance on the row's own node).
        Lanes4 k0, l0, coupling1, k1, l1, k2, k3, l3, gridLink, k4, l4, gridPlate2, k5, l5, k6, l6;
        // The linear vo1 and vn2 rows solved once for the circuit: their steps
        // are c + alpha d(vp1) + alpha d(vg2), with (c2, c3) = W (f(vo1), f(vn2)).
        Lanes4 couplingSum, w22, w23, w32, w33, alpha20, alpha24, alpha30, alpha34;
        // What the vp1 and vg2 rows take of them: the vp1 row's own and vg2
        // terms, and the vg2 row's vp1 and own terms (conductances included).
        Lanes4 own0, link04, link40, own4;
    };

    // One build of the solve per register width, the widest with fused
    // multiply-add, and their common body.
    bool solveNarrow (double input) noexcept;
    bool solveWide (double input) noexcept;
    bool solveFused (double input) noexcept;
    template <bool wide, bool fused> bool solveLanes (double input) noexcept;
    std::int64_t processBlockNarrow (const double* source, double* destination, int count,
        MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept;
    std::int64_t processBlockWide (const double* source, double* destination, int count,
        MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept;
    std::int64_t processBlockFused (const double* source, double* destination, int count,
        MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept;
    template <bool wide, bool fused>
    std::int64_t processBlockLanes (const double* source, double* destination, int count,
        MarshallJCM800HotModV2InputFilter& inputFilter, RCHighPassFilter& dcBlocker) noexcept;
    void handResultsOn() noexcept;
    /** Copies the controls into the lanes; when they or the rate changed,
        recomputes what depends on components and rate alone. */
    void readControls() noexcept;
    void updateCircuitConstants() noexcept;
    template <bool fused> void prepareCompanions() noexcept;
    // The Newton step J^-1 F of the seven solved variables (vp1, vk1, vo1,
    // vn2, vg2, vp2, vk2); each residual row couples at most four of them in
    // a chain, so the step is eliminated in closed form.
    /** The triodes' grid-cathode and plate-cathode voltages at x, formed as
        soon as x is, so that the step after starts from registers. */
    struct TriodeVoltages
    {
        Lanes4 vgk1, vpk1, vgk2, vpk2;
    };
    TriodeVoltages triodeVoltages (const Lanes4 (&x)[numSolved]) const noexcept;
    template <bool wide, bool fused>
    void newtonStep (const Lanes4 (&x)[numSolved], const TriodeVoltages& v, Lanes4 (&step)[numSolved]) const noexcept;
    /** One attempt of at most limit + 1 iterations, with steps scaled by
        stepFactor when damped; true when it converged. */
    template <bool damped, bool wide, bool fused>
    bool attempt (Lanes4 (&x)[numSolved], const Lanes4& stepFactor, int limit, int& iterations) const noexcept;
    template <bool fused> void accept (const Lanes4 (&x)[numSolved]) noexcept;

    const VectorizedQuadraticToLinearTriodeGridCurrentModel* grid;
    const VectorizedFerroxTriodePlateCurrentModelV2* plate;

    /** The two triode laws' lane parameters, taken from the models. */
    struct TriodeLaws
    {
        // Plate: Ip = vpk / (c + vpk) E^1.5 (kg vgk + k0), E = mu vgk + vpk + V0.
        Lanes4 mu, kg, c, k0, V0, muAndHalf;
        // Grid: a v^2 + b v + c0 below the knee, the tangent from it up.
        Lanes4 a, b, c0, knee, kneeSlope, kneeCurrent;
    } laws;
    float sampleRate;

    Lanes4 components[numComponents] {};
    Lanes4 operatingPoint[numStates] {};
    Lanes4 inputs {};
    Lanes4 previousInputs {};
    // The accepted states x[n-1] (row newest), which are also the outputs,
    // and x[n-2] (the other row).
    Lanes4 histories[2][numStates] {};
    int newest = 0;
    const Lanes4* previous() const noexcept { return histories[newest]; }
    const Lanes4* earlier() const noexcept { return histories[1 - newest]; }
    Lanes4 currents[numCapacitors] {};
    Lanes4 laneInputs {};
    Lanes4 restartFactor {};
    Companions companions {};
    float constantsRate = 0.0f; // the rate the circuit constants were made for; 0 when stale

    int outputIndices[numLanes] = { 5, 5, 5, 7 };
    int lastIterations = 0;
    NewtonSchedule schedule;

    // The control-driven entries: written by the parameter thread, copied
    // into the lane vectors at the start of every solve.
    struct ControlledEntry
    {
        int lane, component;
    };
    static constexpr ControlledEntry controlledEntries[]
        = { { 0, seriesR2 }, { 0, shuntR1 }, { 1, loadR2 }, { 2, shuntR2 }, { 1, couplingC2 }, { 2, couplingC1 } };
    static constexpr int numControlledEntries = 6;
    static constexpr std::uint32_t switchedEntries = 0x3c; // the Hot Mod entries
    std::atomic<double> controlled[numControlledEntries] {};
    ElementGlide<numControlledEntries, GlideLaw::resistance> controls; // as the lanes use them
    int glideLength = 1;
};

} // namespace Ferrox
