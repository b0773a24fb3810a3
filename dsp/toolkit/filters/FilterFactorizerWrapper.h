#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/toolkit/filters/SectionFactorizer.h"
#include "dsp/toolkit/filters/SectionFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace Ferrox
{

/** How the filter states of the playing cascade pass to a new one. */
namespace SectionHandOver
{
enum Value : int
{
    CarryStates = 0,
    StartFromZero = 1,
    // Carried, but a crossfade starts the new cascade from zero state.
    CarryStatesUnlessCrossfading = 2
};
}

/** Whether and how a large change crossfades from the old cascade. */
namespace CrossfadeShape
{
enum Value : int
{
    NoCrossfade = 0,
    Linear = 1,
    // The new cascade's weight is c / (9 - 8c) at crossfade position c.
    Curved = 2
};
}

namespace SectionChainDetail
{
/** A first- or second-order section's coefficients and history in locals;
    step computes what its processSample does. */
template <typename T, int Order> struct Stage
{
    explicit Stage (const TBaseFilter<T>& f) noexcept
        : b0 (f.digitalNumerator[0])
        , b1 (f.digitalNumerator[1])
        , b2 (Order == 2 ? f.digitalNumerator[2] : T (0))
        , a1 (f.digitalDenominator[1])
        , a2 (Order == 2 ? f.digitalDenominator[2] : T (0))
        , x1 (f.inputHistory[1])
        , x2 (f.inputHistory[2])
        , y1 (f.outputHistory[1])
        , y2 (f.outputHistory[2])
    {
    }

    T step (T x) noexcept
    {
        T y;
        if constexpr (Order == 1)
            y = (b0 * x + b1 * x1) - a1 * y1;
        else
            y = ((b2 * x2 + (b0 * x + b1 * x1)) - a1 * y1) - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void store (TBaseFilter<T>& f) const noexcept
    {
        f.inputHistory[1] = x1;
        f.inputHistory[2] = x2;
        f.outputHistory[1] = y1;
        f.outputHistory[2] = y2;
    }

    T b0, b1, b2, a1, a2, x1, x2, y1, y2;
};

template <typename T, int O1, int O2> void runTwo (TBaseFilter<T>* const* chain, const T* in, T* out, int n) noexcept
{
    Stage<T, O1> a (*chain[0]);
    Stage<T, O2> b (*chain[1]);
    T fromA = a.step (in[0]);
    for (int i = 1; i < n; ++i)
    {
        const T outB = b.step (fromA);
        fromA = a.step (in[i]);
        out[i - 1] = outB;
    }
    out[n - 1] = b.step (fromA);
    a.store (*chain[0]);
    b.store (*chain[1]);
}

template <typename T, int O1, int O2, int O3>
void runThree (TBaseFilter<T>* const* chain, const T* in, T* out, int n) noexcept
{
    Stage<T, O1> a (*chain[0]);
    Stage<T, O2> b (*chain[1]);
    Stage<T, O3> c (*chain[2]);
    if (n == 1)
        out[0] = c.step (b.step (a.step (in[0])));
    else
    {
        T fromA = a.step (in[0]);
        T fromB = b.step (fromA);
        fromA = a.step (in[1]);
        for (int i = 2; i < n; ++i)
        {
            const T outC = c.step (fromB);
            fromB = b.step (fromA);
            fromA = a.step (in[i]);
            out[i - 2] = outC;
        }
        out[n - 2] = c.step (fromB);
        out[n - 1] = c.step (b.step (fromA));
    }
    a.store (*chain[0]);
    b.store (*chain[1]);
    c.store (*chain[2]);
}

/** Two or three sections of the kinds processChainSkewed takes, skewed. */
template <typename T> void runGroupSkewed (TBaseFilter<T>* const* chain, int count, const T* in, T* out, int n) noexcept
{
    int key = 0;
    for (int i = 0; i < count; ++i)
        key = 2 * key + (chain[i]->order - 1);
    if (count == 2)
    {
        switch (key)
        {
        case 0:
            runTwo<T, 1, 1> (chain, in, out, n);
            break;
        case 1:
            runTwo<T, 1, 2> (chain, in, out, n);
            break;
        case 2:
            runTwo<T, 2, 1> (chain, in, out, n);
            break;
        default:
            runTwo<T, 2, 2> (chain, in, out, n);
            break;
        }
        return;
    }
    switch (key)
    {
    case 0:
        runThree<T, 1, 1, 1> (chain, in, out, n);
        break;
    case 1:
        runThree<T, 1, 1, 2> (chain, in, out, n);
        break;
    case 2:
        runThree<T, 1, 2, 1> (chain, in, out, n);
        break;
    case 3:
        runThree<T, 1, 2, 2> (chain, in, out, n);
        break;
    case 4:
        runThree<T, 2, 1, 1> (chain, in, out, n);
        break;
    case 5:
        runThree<T, 2, 1, 2> (chain, in, out, n);
        break;
    case 6:
        runThree<T, 2, 2, 1> (chain, in, out, n);
        break;
    default:
        runThree<T, 2, 2, 2> (chain, in, out, n);
        break;
    }
}
} // namespace SectionChainDetail

/** Runs a chain of two or more sections of the wrapper's pools (first-order
    ones with two-sample histories, second-order ones) over a block, in groups
    of two or three in which each section runs a sample behind the one before,
    so that their recursions run side by side: the same results as one section
    after the other. False, with nothing done, for any other chain. in and out
    may be the same array. */
template <typename T>
bool processChainSkewed (TBaseFilter<T>* const* chain, int count, const T* in, T* out, int n) noexcept
{
    if (n <= 0 || count < 2)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int order = chain[i]->order;
        if ((order != 1 && order != 2) || chain[i]->stateOrder < 2)
            return false;
    }
    const T* source = in;
    for (int first = 0; first < count;)
    {
        // Threes, ending on a two where a one would be left over.
        const int left = count - first;
        const int group = left == 4 || left == 2 ? 2 : 3;
        SectionChainDetail::runGroupSkewed (chain + first, group, source, out, n);
        source = out;
        first += group;
    }
    return true;
}

/** Runs a chain of any length over a block: in skewed groups of three (two
    where three would leave one alone), section by section where a group
    cannot run skewed. The same results as one section after the other. in
    and out may be the same array. */
template <typename T>
void processChainGrouped (TBaseFilter<T>* const* chain, int count, const T* in, T* out, int n) noexcept
{
    const T* source = in;
    for (int i = 0; i < count;)
    {
        const int left = count - i;
        int group = left == 4 ? 2 : std::min (3, left);
        if (group < 2 || !processChainSkewed (chain + i, group, source, out, n))
        {
            chain[i]->processBlock (source, out, n);
            group = 1;
        }
        source = out;
        i += group;
    }
}

/** Plays the transfer function of an owned order-N filter as a cascade of
    first- and second-order sections, refactorised whenever the filter's analog
    coefficients change and crossfaded from the old cascade to the new one when
    a root moved far or the zero-to-pole pairing changed.

    Threads: setParameter, setSampleRate and publishCoefficients run on the
    thread that sets parameters; they publish a whole coefficient set through a
    triple buffer. processSample and processBlock run on the processing thread,
    which adopts the newest set (never during a crossfade), factorises it
    (SectionFactorizer), fills sections from the spare pools and hands the
    filter states over, without allocating or locking. The settings are
    changed only while the owner sets itself up. */
template <typename T, typename Filter, int N> class FilterFactorizerWrapper
{
public:
    /** Takes over the filter and factorises its current transfer function. */
    explicit FilterFactorizerWrapper (std::unique_ptr<Filter> filterToUse,
        ZeroPolePairing::Value pairingModeToUse = ZeroPolePairing::PairRealRoots,
        RootOrder::Value sortModeToUse = RootOrder::AscendingMagnitude,
        SectionHandOver::Value handOverModeToUse = SectionHandOver::CarryStates,
        CrossfadeShape::Value crossfadeModeToUse = CrossfadeShape::Linear, T changeThresholdToUse = T (1000),
        bool unusedFlag = false)
        : filter (std::move (filterToUse))
        , factorizer (pairingModeToUse, sortModeToUse)
        , handOverMode (handOverModeToUse)
        , crossfadeMode (crossfadeModeToUse)
        , changeThreshold (changeThresholdToUse)
        , sampleRate (filter->getSampleRate())
        , sets (makeSet (*filter, static_cast<int> (std::ceil (static_cast<double> (sampleRate) * 10.0 / 1000.0))))
    {
        (void) unusedFlag;
        for (int i = 0; i < N; ++i)
        {
            activeChain[i] = nullptr;
            standbyChain[i] = nullptr;
        }
        zeroOrderSection.digitalNumerator[0] = T (1);
        publishedCrossfadeLength = sets.getCurrent().crossfadeLength;
        crossfadeLength = publishedCrossfadeLength;
        factorize();
    }

    virtual ~FilterFactorizerWrapper() = default;

    FilterFactorizerWrapper (const FilterFactorizerWrapper&) = delete;
    FilterFactorizerWrapper& operator= (const FilterFactorizerWrapper&) = delete;

    //==========================================================================
    // Parameter thread.

    /** Sets a parameter of the owned filter; publishes the new set when any
        analog coefficient changed. */
    void setParameter (int index, float value)
    {
        T oldNumerator[N + 1];
        T oldDenominator[N + 1];
        const T* num = filter->getAnalogNumerator();
        const T* den = filter->getAnalogDenominator();
        for (int i = 0; i <= N; ++i)
        {
            oldNumerator[i] = num[i];
            oldDenominator[i] = den[i];
        }

        filter->setParameter (index, value, true);

        bool changed = false;
        for (int i = 0; i <= N && !changed; ++i)
            changed = !(num[i] == oldNumerator[i]);
        for (int i = 0; i <= N && !changed; ++i)
            changed = !(den[i] == oldDenominator[i]);
        if (changed)
            publishCoefficients();
    }

    /** Passes the rate to the filter, rescales the crossfade length to the same
        duration and republishes, so that every section is rediscretised. */
    void setSampleRate (float rate)
    {
        filter->setSampleRate (rate);
        publishedCrossfadeLength = static_cast<int> (std::ceil (static_cast<double> (publishedCrossfadeLength) * 1000.0
            / static_cast<double> (sampleRate) * static_cast<double> (rate) / 1000.0));
        sampleRate = rate;
        publishCoefficients();
    }

    /** Publishes the filter's current analog coefficients, changed or not
        (for owners that changed them other than through setParameter). */
    void publishCoefficients()
    {
        fillSet (sets.getSpare(), *filter, publishedCrossfadeLength);
        sets.publish();
    }

    Filter& getFilter() noexcept { return *filter; }
    const Filter& getFilter() const noexcept { return *filter; }

    //==========================================================================
    // Settings, for the owner's set-up (before processing starts).

    void setHandOverMode (SectionHandOver::Value mode) noexcept { handOverMode = mode; }
    void setCrossfadeMode (CrossfadeShape::Value mode) noexcept { crossfadeMode = mode; }
    void setChangeThreshold (T threshold) noexcept { changeThreshold = threshold; }
    void setCrossfadePosition (T position) noexcept { crossfadePosition = position; }
    /** Blocks only: a set that would replace the playing cascade at once (no
        crossfade due) is blended in over the block that takes it up instead,
        each cascade running on with its own states, so that the states handed
        to the new sections cannot step the output. Not after a reset or
        before the first block (nothing plays that could step), nor for a new
        rate (the old sections belong to the old one). Off by default. */
    void setBlendsSwitchesOverBlock (bool shouldBlend) noexcept { blendsSwitches = shouldBlend; }
    bool getBlendsSwitchesOverBlock() const noexcept { return blendsSwitches; }

    void setCrossfadeLength (int length) noexcept
    {
        publishedCrossfadeLength = length;
        crossfadeLength = length;
        // A set still waiting carries the old length: publish it again.
        if (sets.hasPending())
            publishCoefficients();
    }

    SectionHandOver::Value getHandOverMode() const noexcept { return handOverMode; }
    CrossfadeShape::Value getCrossfadeMode() const noexcept { return crossfadeMode; }
    T getChangeThreshold() const noexcept { return changeThreshold; }
    ZeroPolePairing::Value getPairingMode() const noexcept { return factorizer.getPairingMode(); }
    RootOrder::Value getSortMode() const noexcept { return factorizer.getSortMode(); }

    /** The crossfade length last set or rescaled (parameter thread's view). */
    int getCrossfadeLength() const noexcept { return publishedCrossfadeLength; }
    float getSampleRate() const noexcept { return sampleRate; }

    //==========================================================================
    // Processing thread.

    T processSample (T x) noexcept
    {
        adoptPendingSet();
        hasPlayed = true;

        if (!crossfading)
            return runChain (activeChain, activeCount, x);

        if (crossfadePosition == T (0) && handOverMode == SectionHandOver::CarryStatesUnlessCrossfading)
            resetChain (activeChain, activeCount);

        const T yNew = runChain (activeChain, activeCount, x);
        const T yOld = runChain (standbyChain, standbyCount, x);
        const T c = crossfadePosition;
        const T d = crossfadeWeight (c);
        crossfadePosition = std::min (T (1), c + T (1) / static_cast<T> (crossfadeLength));
        if (crossfadePosition >= T (1))
        {
            crossfading = false;
            crossfadePosition = T (0);
        }
        return yNew * d + yOld * (T (1) - d);
    }

    /** output may be input. */
    void processBlock (const T* input, T* output, int count) noexcept
    {
        const bool played = hasPlayed;
        const float rate = playingRate;
        const bool switched = adoptPendingSet();

        if (count <= 0)
            return;
        hasPlayed = true;

        if (!crossfading)
        {
            if (switched && blendsSwitches && played && rate == playingRate && count > 1)
            {
                blendIn (input, output, count);
                return;
            }
            processChainGrouped (activeChain, activeCount, input, output, count);
            return;
        }

        if (crossfadePosition == T (0) && handOverMode == SectionHandOver::CarryStatesUnlessCrossfading)
            resetChain (activeChain, activeCount);

        const T step = T (1) / static_cast<T> (crossfadeLength);
        playBothChains (input, output, count,
            [this, step] (int)
            {
                const T c = crossfadePosition;
                crossfadePosition = std::min (T (1), c + step);
                return crossfadeWeight (c);
            });

        if (crossfadePosition >= T (1))
        {
            crossfading = false;
            crossfadePosition = T (0);
        }
    }

    /** Starts afresh, as a new wrapper would: a running crossfade ends, a
        waiting set is taken up at once (a crossfade it would start is not
        played), and the playing cascade's states are cleared. */
    void reset() noexcept
    {
        endCrossfade();
        if (sets.take())
        {
            refactorize();
            endCrossfade();
        }
        resetChain (activeChain, activeCount);
        hasPlayed = false;
    }

    /** Processing thread's view: a crossfade is running. */
    bool isCrossfading() const noexcept { return crossfading; }

    /** Processing thread's view of the playing cascade. */
    int getNumActiveSections() const noexcept { return activeCount; }
    const TBaseFilter<T>& getActiveSection (int index) const noexcept { return *activeChain[index]; }
    const int* getZeroPoleMap() const noexcept { return factorizer.getZeroPoleMap(); }
    const int* getPreviousZeroPoleMap() const noexcept { return factorizer.getPreviousZeroPoleMap(); }
    /** Processing thread's view of the last factorisation. */
    const SectionFactorizer<T, N>& getFactorizer() const noexcept { return factorizer; }

private:
    struct CoefficientSet
    {
        T numerator[N + 1] = {};
        T denominator[N + 1] = {};
        float sampleRate = 0.0f;
        int crossfadeLength = 1;
    };

    static void fillSet (CoefficientSet& set, const Filter& source, int length) noexcept
    {
        const T* num = source.getAnalogNumerator();
        const T* den = source.getAnalogDenominator();
        for (int i = 0; i <= N; ++i)
        {
            set.numerator[i] = num[i];
            set.denominator[i] = den[i];
        }
        set.sampleRate = source.getSampleRate();
        set.crossfadeLength = length;
    }

    static CoefficientSet makeSet (const Filter& source, int length) noexcept
    {
        CoefficientSet set;
        fillSet (set, source, length);
        return set;
    }

    T crossfadeWeight (T c) const noexcept
    {
        return crossfadeMode == CrossfadeShape::Curved ? c / (T (9) - T (8) * c) : c;
    }

    static T runSection (TBaseFilter<T>* section, T x) noexcept
    {
        switch (section->order)
        {
        case 1:
            return static_cast<TBilinearFilterExtended<T>*> (section)->processSample (x);
        case 2:
            return static_cast<TBiquadraticFilter<T>*> (section)->processSample (x);
        default:
            return static_cast<TZeroOrderFilter<T>*> (section)->processSample (x);
        }
    }

    static T runChain (TBaseFilter<T>* const* chain, int count, T x) noexcept
    {
        for (int i = 0; i < count; ++i)
            x = runSection (chain[i], x);
        return x;
    }

    static void resetChain (TBaseFilter<T>* const* chain, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            chain[i]->reset();
    }

    void endCrossfade() noexcept
    {
        crossfading = false;
        crossfadePosition = T (0);
    }

    /** True when a new cascade replaced the playing one without a crossfade. */
    bool adoptPendingSet() noexcept { return !crossfading && sets.take() && refactorize() && !crossfading; }

    /** The new cascade's output blended in linearly over the block, from the
        previous cascade's (the standby chain, whose states the hand-over left
        as they were). */
    void blendIn (const T* input, T* output, int count) noexcept
    {
        playBothChains (
            input, output, count, [count] (int i) { return static_cast<T> (i + 1) / static_cast<T> (count); });
    }

    /** Plays the input through the active and the standby chain and mixes
        them, the active one weighted newWeight (sample index) per sample. */
    template <typename Weight> void playBothChains (const T* input, T* output, int count, Weight&& newWeight) noexcept
    {
        constexpr int chunk = 64;
        T newPart[chunk];
        T oldPart[chunk];
        for (int start = 0; start < count; start += chunk)
        {
            const int n = std::min (chunk, count - start);
            for (int i = 0; i < n; ++i)
            {
                newPart[i] = input[start + i];
                oldPart[i] = input[start + i];
            }
            processChainGrouped (activeChain, activeCount, newPart, newPart, n);
            processChainGrouped (standbyChain, standbyCount, oldPart, oldPart, n);
            for (int i = 0; i < n; ++i)
            {
                const T d = newWeight (start + i);
                output[start + i] = newPart[i] * d + oldPart[i] * (T (1) - d);
            }
        }
    }

    //==========================================================================
    // Factorisation.

    void factorize() noexcept
    {
        const CoefficientSet& set = sets.getCurrent();
        if (!factorizer.analyse (set.numerator, set.denominator))
        {
            // No playing chain to keep yet: stand in with the DC gain.
            activeCount = 0;
            installZeroOrderIfEmpty (set);
            return;
        }
        factorizer.recordZeroMagnitudes();
        factorizer.recordPoleMagnitudes();
        factorizer.pair();
        buildStandbyChain (set);
        swapChains();
        installZeroOrderIfEmpty (set);
        playingRate = set.sampleRate;
    }

    /** False when the set was not installed. */
    bool refactorize() noexcept
    {
        const CoefficientSet& set = sets.getCurrent();
        crossfadeLength = set.crossfadeLength;

        // A set whose roots were not all found is not installed: the playing
        // chain stays.
        if (!factorizer.analyse (set.numerator, set.denominator))
            return false;

        const T dz = factorizer.recordZeroMagnitudes();
        if (crossfadeMode != CrossfadeShape::NoCrossfade && dz >= changeThreshold)
            crossfading = true;
        const T dp = factorizer.recordPoleMagnitudes();
        if (crossfadeMode != CrossfadeShape::NoCrossfade && dp >= changeThreshold)
            crossfading = true;

        factorizer.pair();
        if (crossfadeMode != CrossfadeShape::NoCrossfade && factorizer.pairingChanged())
            crossfading = true;
        // Nothing played since the construction or a reset that a crossfade
        // could come from: the new cascade plays at once.
        if (!hasPlayed)
            crossfading = false;

        buildStandbyChain (set);
        if (handOverMode != SectionHandOver::StartFromZero)
            handOverStates();
        swapChains();
        installZeroOrderIfEmpty (set);
        playingRate = set.sampleRate;
        return true;
    }

    void swapChains() noexcept
    {
        for (int i = 0; i < N; ++i)
        {
            auto* t = activeChain[i];
            activeChain[i] = standbyChain[i];
            standbyChain[i] = t;
        }
        const int c = activeCount;
        activeCount = standbyCount;
        standbyCount = c;
    }

    void installZeroOrderIfEmpty (const CoefficientSet& set) noexcept
    {
        if (activeCount != 0)
            return;
        zeroOrderSection.digitalNumerator[0] = set.numerator[0] / set.denominator[0];
        activeChain[0] = &zeroOrderSection;
        activeCount = 1;
    }

    void buildStandbyChain (const CoefficientSet& set) noexcept
    {
        const int sectionCount = factorizer.buildSectionPolynomials();
        assignSectionFilters (sectionCount);
        factorizer.stageGains (standbyChain, standbyCount, set.sampleRate);
    }

    //==========================================================================
    // Sections.

    bool inActiveChain (const TBaseFilter<T>* section) const noexcept
    {
        for (int i = 0; i < activeCount; ++i)
            if (activeChain[i] == section)
                return true;
        return false;
    }

    template <typename Section, int PoolSize>
    TBaseFilter<T>* takeFromPool (Section (&pool)[PoolSize], int filled) noexcept
    {
        for (auto& candidate : pool)
        {
            if (inActiveChain (&candidate))
                continue;
            bool inStandby = false;
            for (int i = 0; i < filled && !inStandby; ++i)
                inStandby = standbyChain[i] == &candidate;
            if (!inStandby)
                return &candidate;
        }
        return nullptr;
    }

    static int coefficientCount (const FixedOrderPolynomial<T, 2>& p) noexcept
    {
        return p[2] != T (0) ? 3 : (p[1] != T (0) ? 2 : 1);
    }

    void assignSectionFilters (int sectionCount) noexcept
    {
        for (int i = 0; i < N; ++i)
            standbyChain[i] = nullptr;

        int filled = 0;
        for (int s = 0; s < sectionCount; ++s)
        {
            const auto& num = factorizer.getSectionNumerator (s);
            const auto& den = factorizer.getSectionDenominator (s);
            TBaseFilter<T>* section = nullptr;
            if (den[2] != T (0))
                section = takeFromPool (secondOrderPool, filled);
            else if (den[1] != T (0))
                section = takeFromPool (firstOrderPool, filled);
            if (section == nullptr)
                continue;

            section->clear();
            section->reset();
            const int numCount = std::min (coefficientCount (num), section->order + 1);
            const int denCount = std::min (coefficientCount (den), section->order + 1);
            for (int i = 0; i < numCount; ++i)
                section->analogNumerator[i] = num[i];
            for (int i = 0; i < denCount; ++i)
                section->analogDenominator[i] = den[i];
            standbyChain[filled++] = section;
        }
        standbyCount = filled;
    }

    //==========================================================================
    // State hand-over from the playing chain (old) to the new one (standby).

    void handOverStates() noexcept
    {
        TBaseFilter<T>** fresh = standbyChain;
        TBaseFilter<T>* const* old = activeChain;
        const int s = standbyCount;
        const int o = activeCount;

        bool freshUsed[N] = {};
        bool oldUsed[N] = {};
        auto clearFlags = [&]
        {
            for (int i = 0; i < N; ++i)
            {
                freshUsed[i] = false;
                oldUsed[i] = false;
            }
        };

        int pos = 0;
        while (pos < s)
        {
            // A gain-only section has no state to hand over.
            int j = -1;
            for (int k = 0; k < o; ++k)
                if (!oldUsed[k] && old[k]->order > 0)
                {
                    j = k;
                    break;
                }
            if (j < 0 || freshUsed[pos])
            {
                ++pos;
                continue;
            }

            auto* n = fresh[pos];
            auto* from = old[j];

            if (n->order == from->order)
            {
                n->copyStateFrom (*from);
                freshUsed[pos] = true;
                oldUsed[j] = true;
                ++pos;
                continue;
            }

            if (n->order > from->order)
            {
                int k = -1;
                for (int c = j + 1; c < o; ++c)
                    if (old[c]->order == from->order && !oldUsed[c])
                    {
                        k = c;
                        break;
                    }
                if (k >= 0)
                {
                    // Two first-order sections merge into one second-order one.
                    n->inputHistory[1] = from->inputHistory[1];
                    n->inputHistory[2] = from->inputHistory[2];
                    n->outputHistory[1] = old[k]->outputHistory[1];
                    n->outputHistory[2] = old[k]->outputHistory[2];
                    oldUsed[j] = true;
                    oldUsed[k] = true;
                    freshUsed[pos] = true;
                    ++pos;
                    continue;
                }

                for (int c = j + 1; c < o; ++c)
                    if (old[c]->order == 2 && !oldUsed[c])
                    {
                        n->copyStateFrom (*old[c]);
                        oldUsed[c] = true;
                        freshUsed[pos] = true;
                        break;
                    }
                if (pos < s - 1 && fresh[pos]->order != fresh[pos + 1]->order)
                {
                    auto* t = fresh[pos];
                    fresh[pos] = fresh[pos + 1];
                    fresh[pos + 1] = t;
                    clearFlags();
                    pos = 0;
                    continue;
                }
                ++pos;
                continue;
            }

            if (pos + 1 < s)
            {
                int q = -1;
                for (int c = pos + 1; c < s; ++c)
                    if (fresh[c]->order == n->order && !freshUsed[c])
                    {
                        q = c;
                        break;
                    }
                if (q < 0)
                {
                    ++pos;
                    continue;
                }
                splitState (*from, *n, *fresh[q]);
                freshUsed[q] = true;
                freshUsed[pos] = true;
                oldUsed[j] = true;
                if (q > pos + 1)
                {
                    auto* moved = fresh[q];
                    for (int c = q; c > pos + 1; --c)
                        fresh[c] = fresh[c - 1];
                    fresh[pos + 1] = moved;
                    clearFlags();
                    pos = 0;
                    continue;
                }
            }
            ++pos;
        }
    }

    /** One second-order section's histories continued by two first-order
        sections n then q: the signal between them is solved from both
        recursions. Where that system is singular (or gives no finite result)
        the intermediate signal starts from zero. */
    static void splitState (const TBaseFilter<T>& from, TBaseFilter<T>& n, TBaseFilter<T>& q) noexcept
    {
        const T x1 = from.inputHistory[1];
        const T x2 = from.inputHistory[2];
        const T y1 = from.outputHistory[1];
        const T y2 = from.outputHistory[2];
        const T nb0 = n.digitalNumerator[0];
        const T nb1 = n.digitalNumerator[1];
        const T na1 = n.digitalDenominator[1];
        const T qb0 = q.digitalNumerator[0];
        const T qb1 = q.digitalNumerator[1];
        const T qa1 = q.digitalDenominator[1];

        n.inputHistory[1] = x1;
        n.inputHistory[2] = x2;
        q.outputHistory[1] = y1;
        q.outputHistory[2] = y2;

        // d vanishes when q's zero cancels n's pole: the signal between them is
        // then not determined by the old histories.
        const T d = na1 * qb0 - qb1;
        const T scale = std::abs (na1 * qb0) + std::abs (qb1);
        if (!(std::abs (d) > scale * std::sqrt (std::numeric_limits<T>::epsilon())))
            return;

        const T u2 = (nb0 * qb0 * x1 + nb1 * qb0 * x2 - qa1 * y2 - y1) / d;
        const T u1 = -(nb0 * qb1 * x1 + nb1 * qb1 * x2 - na1 * (qa1 * y2 + y1)) / d;
        if (!std::isfinite (u1) || !std::isfinite (u2))
            return;

        n.outputHistory[2] = u2;
        n.outputHistory[1] = u1;
        q.inputHistory[1] = u1;
        q.inputHistory[2] = u2;
    }

    //==========================================================================
    std::unique_ptr<Filter> filter;

    TZeroOrderFilter<T> zeroOrderSection;
    TBilinearFilterExtended<T> firstOrderPool[2 * N];
    TBiquadraticFilter<T> secondOrderPool[2 * (N / 2) > 0 ? 2 * (N / 2) : 1];

    int activeCount = 0;
    int standbyCount = 0;
    TBaseFilter<T>* activeChain[N];
    TBaseFilter<T>* standbyChain[N];

    SectionFactorizer<T, N> factorizer;

    bool crossfading = false;
    bool blendsSwitches = false;
    bool hasPlayed = false;   // a block or sample ran since construction or reset
    float playingRate = 0.0f; // the rate of the playing cascade's set
    SectionHandOver::Value handOverMode;
    CrossfadeShape::Value crossfadeMode;
    int crossfadeLength = 1;          // processing side
    int publishedCrossfadeLength = 1; // parameter side
    T changeThreshold;
    T crossfadePosition = T (0);
    float sampleRate;

    ConcurrentObject<CoefficientSet> sets;
};

} // namespace Ferrox
