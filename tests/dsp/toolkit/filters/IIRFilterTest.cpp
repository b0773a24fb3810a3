/*
 * Checks recursive digital filters against hand-written recurrences, twin filters and analog
 * responses, and runs one from two threads at once. Small subclasses fill the analog numerator and
 * denominator, then call updateDigitalCoefficients, which derives the digital set that
 * processSample and processBlock run. Many tests give filters the same input history and vary one
 * thing, so a difference in output points to that thing. Comparisons are exact where both sides
 * should do the same arithmetic and use a tolerance where the realisation or the method differs.
 */
#include "dsp/toolkit/filters/IIRFilter.h"

#include "dsp/toolkit/filters/ParametricIIRFilter.h"
#include "dsp/toolkit/filters/PowerAmpFilter.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace Ferrox;

namespace
{
// A fixed filter of any order: cascaded second-order low-passes with a zero
// pair each, plus a first-order factor for odd orders.
template <int N, template <typename> class Form> class FixedTestFilter : public IIRFilter<double, N, Form>
{
public:
    explicit FixedTestFilter (float rate) : IIRFilter<double, N, Form> (rate)
    {
        double den[N + 1] = { 1.0 };
        double num[N + 1] = { 1.0 };
        int order = 0;
        // Multiplies p, of degree n, by f, of degree fn, in place. The product is gathered in r
        // because p is still being read, and the bound i + j <= N keeps the writes inside the N +
        // 1 entries.
        auto multiply = [&] (double* p, const double* f, int fn, int n)
        {
            double r[N + 1] = {};
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= fn && i + j <= N; ++j)
                    r[i + j] += p[i] * f[j];
            for (int i = 0; i <= N; ++i)
                p[i] = r[i];
        };
        // order counts the degree reached so far, and only the body advances it. For N = 5 the
        // passes give pairs at 200 and 1100 Hz, then a single factor at 2000 Hz.
        for (int k = 0; order < N; ++k)
        {
            const double w = 2.0 * M_PI * (200.0 + 900.0 * k);
            if (N - order >= 2)
            {
                const double f[] = { 1.0, 1.0 / (0.7 * w), 1.0 / (w * w) };
                const double wz = 2.0 * M_PI * (120.0 + 1500.0 * k);
                const double g[] = { 1.0, 0.3 / wz, 1.0 / (wz * wz) };
                multiply (den, f, 2, order);
                multiply (num, g, 2, order);
                order += 2;
            }
            else
            {
                const double f[] = { 1.0, 1.0 / w };
                // This factor has a DC gain of 0.5, so filters of odd order settle at half the
                // input, while even orders have unity gain at DC.
                const double g[] = { 0.5, 0.1 / w };
                multiply (den, f, 1, order);
                multiply (num, g, 1, order);
                order += 1;
            }
        }
        for (int i = 0; i <= N; ++i)
        {
            this->analogDenominator[i] = den[i];
            this->analogNumerator[i] = num[i];
        }
        this->updateDigitalCoefficients();
    }
};

// Repeatable noise in [-1, 1): the seed is fixed, so a shorter signal is the start of a longer
// one. The unsigned state wraps around and, with 32 bits, its upper 24 are scaled; the first state
// is 87628868, which shifts down to 342300 and gives about -0.959.
std::vector<double> testSignal (int n)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    unsigned state = 12345;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double> (state >> 8) / 8388608.0 - 1.0;
    }
    return x;
}
} // namespace

// Recomputes a first-order filter by hand as y = b0 x + s, then s = b1 x - a1 y, with a[0] taken
// as 1. The match must be exact, rounding included.
TEST (IIRFilter, FirstOrderTransposedDirectFormKeepsOneState)
{
    FixedTestFilter<1, TDFII> f (44100.0f);
    const double* b = f.getDigitalNumerator();
    const double* a = f.getDigitalDenominator();
    double s = 0.0;
    for (double x : testSignal (32))
    {
        const double expected = b[0] * x + s;
        s = b[1] * x - a[1] * expected;
        EXPECT_EQ (f.processSample (x), expected);
    }
}

TEST (IIRFilter, RealisationsAgree)
{
    FixedTestFilter<3, TDFII> t (44100.0f);
    FixedTestFilter<3, DFI> d (44100.0f);
    for (double x : testSignal (2000))
        EXPECT_NEAR (t.processSample (x), d.processSample (x), 1e-12);
}

TEST (IIRFilter, ResetClearsStateOnly)
{
    FixedTestFilter<2, TDFII> t (44100.0f);
    FixedTestFilter<2, DFI> d (44100.0f);
    for (double x : testSignal (100))
    {
        t.processSample (x);
        d.processSample (x);
    }
    t.reset();
    d.reset();
    EXPECT_EQ (t.processSample (0.25), t.getDigitalNumerator()[0] * 0.25);
    EXPECT_EQ (d.processSample (0.25), d.getDigitalNumerator()[0] * 0.25);
}

TEST (IIRFilter, SampleRateChangeKeepsState)
{
    FixedTestFilter<2, TDFII> f (44100.0f);
    FixedTestFilter<2, TDFII> reference (44100.0f);
    const auto x = testSignal (64);
    for (double v : x)
    {
        f.processSample (v);
        reference.processSample (v);
    }
    const double before = f.getDigitalDenominator()[1];
    f.setSampleRate (44100.0f);
    EXPECT_EQ (f.getDigitalDenominator()[1], before);

    f.setSampleRate (96000.0f);
    FixedTestFilter<2, TDFII> at96 (96000.0f);
    EXPECT_EQ (f.getDigitalDenominator()[1], at96.getDigitalDenominator()[1]);
    // The state built under the old coefficients carries over.
    at96.reset();
    // Zero input into a cleared filter gives exactly zero, so this output can only come from the
    // carried state.
    EXPECT_NE (f.processSample (0.0), 0.0);
}

namespace
{
// Records what the filter passes to its listeners. It stores the coefficient pointer and not the
// values, so the pointer is good only as long as the filter's own array.
struct CountingListener : BaseIIRFilter<double>::CoefficentsChangeListener
{
    void coefficientsChanged (BaseIIRFilter<double>* filter, const double* analogDenominator,
        const double* analogNumerator, const double* digitalDenominator, const double* digitalNumerator,
        int order) override
    {
        ++calls;
        lastFilter = filter;
        lastOrder = order;
        lastDigitalNumerator = digitalNumerator;
    }

    int calls = 0;
    int lastOrder = 0;
    const BaseIIRFilter<double>* lastFilter = nullptr;
    const double* lastDigitalNumerator = nullptr;
};
} // namespace

TEST (IIRFilter, SampleRateChangesNotifyListenersOnce)
{
    FixedTestFilter<3, TDFII> f (44100.0f);
    CountingListener a, b;
    f.listeners.add (&a);
    f.listeners.add (&b);

    f.setSampleRate (44100.0f);
    EXPECT_EQ (a.calls, 0);

    f.setSampleRate (48000.0f);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (a.lastFilter, &f);
    EXPECT_EQ (a.lastOrder, 3);
    EXPECT_EQ (a.lastDigitalNumerator, f.getDigitalNumerator());

    // NaN never equals the stored rate.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.setSampleRate (nan);
    f.setSampleRate (nan);
    // One call for 48 kHz and one for each NaN: the second NaN also counts as a change.
    EXPECT_EQ (a.calls, 3);
    EXPECT_TRUE (std::isnan (f.getSampleRate()));
}

TEST (IIRFilter, ImpulseResponse)
{
    FixedTestFilter<4, TDFII> f (44100.0f);
    const auto x = testSignal (50);
    for (double v : x)
        f.processSample (v);
    // twin shares the history of f but is never asked for an impulse response, so equal next
    // samples show that the request left the running state of f alone.
    FixedTestFilter<4, TDFII> twin (44100.0f);
    for (double v : x)
        twin.processSample (v);

    std::vector<double> ir (256, 7.0);
    f.getImpulseResponse (ir.data(), 256, 44100.0f);
    // Holds only if the response starts from a cleared state, in spite of the 50 samples f has
    // already seen.
    EXPECT_EQ (ir[0], f.getDigitalNumerator()[0]);
    EXPECT_EQ (f.processSample (0.5), twin.processSample (0.5));

    // At another rate: the response of a filter built at that rate.
    std::vector<double> ir96 (256);
    f.getImpulseResponse (ir96.data(), 256, 96000.0f);
    FixedTestFilter<4, TDFII> at96 (96000.0f);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (ir96[i], at96.processSample (i == 0 ? 1.0 : 0.0));

    // DFI gives the same response.
    FixedTestFilter<4, DFI> d (44100.0f);
    std::vector<double> irD (256);
    d.getImpulseResponse (irD.data(), 256, 44100.0f);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR (irD[i], ir[i], 1e-12);

    // A length of zero or less writes nothing.
    double untouched = 7.0;
    f.getImpulseResponse (&untouched, 0, 44100.0f);
    f.getImpulseResponse (&untouched, -3, 48000.0f);
    EXPECT_EQ (untouched, 7.0);
}

TEST (IIRFilter, BlockInPlaceEqualsSamples)
{
    FixedTestFilter<5, TDFII> a (48000.0f);
    FixedTestFilter<5, TDFII> b (48000.0f);
    auto x = testSignal (512);
    std::vector<double> expected (x.size());
    // Runs first, because the block call below overwrites x with its output.
    for (std::size_t i = 0; i < x.size(); ++i)
        expected[i] = a.processSample (x[i]);
    b.processBlock (x.data(), x.data(), static_cast<int> (x.size()));
    EXPECT_EQ (x, expected);
}

TEST (IIRFilter, ImpulseResponseMatchesAnalog)
{
    // The direct form holds the whole polynomial, so keep the order moderate.
    constexpr double fs = 48000.0;
    FixedTestFilter<6, TDFII> f (static_cast<float> (fs));
    // 65536 samples last about 1.37 s. The slowest poles, at 200 Hz, decay at about 900 per
    // second, so what is cut off lies far below the tolerance.
    constexpr int length = 1 << 16;
    std::vector<double> ir (length);
    f.getImpulseResponse (ir.data(), length, static_cast<float> (fs));
    for (int i = 0; i < 20; ++i)
    {
        const double freq = FerroxTest::logFrequency (i, 20);
        std::complex<double> h = 0.0;
        for (int n = 0; n < length; ++n)
            h += ir[n] * std::polar (1.0, -2.0 * M_PI * freq / fs * n);
        // The bilinear transform shifts frequencies, so the analog response is taken at the
        // shifted point; in theory both sides then agree, and the tolerance has only rounding and
        // the cut-off tail to cover.
        const auto expected = FerroxTest::analogResponseAtDigitalFrequency (
            f.getAnalogDenominator(), f.getAnalogNumerator(), 6, freq, fs);
        EXPECT_LT (FerroxTest::relativeError (h, expected), 1e-6) << freq << " Hz";
    }
}

TEST (IIRFilter, ProcessingAllocatesNothing)
{
    FixedTestFilter<10, TDFII> t (44100.0f);
    FixedTestFilter<3, DFI> d (44100.0f);
    auto x = testSignal (1024);
    std::vector<double> y (x.size());
    // Counting starts after the filters and vectors exist, so what it sees comes from processing
    // or reset.
    FerroxTest::ScopedAllocationCounter counter;
    for (int i = 0; i < 4; ++i)
    {
        t.processBlock (x.data(), y.data(), 1024);
        d.processBlock (x.data(), y.data(), 1024);
        for (double v : x)
            y[0] += t.processSample (v) + d.processSample (v);
    }
    t.reset();
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
}

//==============================================================================
namespace
{
// A first-order parametric filter (k + s) / (k + s) whose numerator and
// denominator are equal, so that a whole coefficient set passes the signal
// unchanged. k + 88200 is a power of two at 44.1 kHz, so the normalised
// coefficients are exact; a set torn between two values of k would not be.
class AllPassThrough : public ParametricIIRFilter<double, 1, 1, TDFII>
{
public:
    // The call from this constructor body reaches the override below; a call from the base
    // constructor could not, so the derived filter computes its first set here.
    explicit AllPassThrough (float rate) : ParametricIIRFilter (rate) { updateCoefficients(); }

    void updateCoefficients() override
    {
        // The values are 42872 and 173944. The transform gives b0 = 1 and b1 = a1 = (k - 88200) /
        // (k + 88200), about -0.346 or 0.327, so the transposed form's state, b1 x - a1 y, stays
        // zero and a switch between the sets leaves no trace in the signal.
        const double k = getParameter (0) < 0.5f ? 131072.0 - 88200.0 : 262144.0 - 88200.0;
        analogDenominator[0] = analogNumerator[0] = k;
        analogDenominator[1] = analogNumerator[1] = 1.0;
        updateDigitalCoefficients();
        ++updates;
    }

    void parameterAboutToChange (int index, float value, bool update) override
    {
        ++aboutToChange;
        // Read before the new value is stored, so this is the old one.
        valueBeforeChange = getParameter (index);
    }

    int updates = 0;
    int aboutToChange = 0;
    float valueBeforeChange = -1.0f;
};

// Gain g at DC and 1 at high frequencies, around a corner of 100 + 4000 p Hz for parameter 0 at p.
// The defaults of 0.5 give 2100 Hz and g = 1.1; parameter 1 at 0.9 gives g = 1.9.
class Shelf : public ParametricIIRFilter<double, 2, 2, TDFII>
{
public:
    explicit Shelf (float rate) : ParametricIIRFilter (rate) { updateCoefficients(); }

    void updateCoefficients() override
    {
        const double w = 2.0 * M_PI * (100.0 + 4000.0 * getParameter (0));
        const double g = 0.1 + 2.0 * getParameter (1);
        analogDenominator[0] = 1.0;
        analogDenominator[1] = 1.4 / w;
        analogDenominator[2] = 1.0 / (w * w);
        analogNumerator[0] = g;
        analogNumerator[1] = 0.5 / w;
        analogNumerator[2] = 1.0 / (w * w);
        updateDigitalCoefficients();
    }
};

// A low-pass with unity DC gain. The inherited load values are read at each update, so a changed
// R0 counts only after updateCoefficients.
class Load : public PowerAmpFilter<double, 2, 1, TDFII>
{
public:
    Load (float rate, int section) : PowerAmpFilter (rate, section) { updateCoefficients(); }

    void updateCoefficients() override
    {
        analogDenominator[0] = R0;
        analogDenominator[1] = L1 * (1.0 + getParameter (0));
        analogDenominator[2] = L1 * C1;
        analogNumerator[0] = R0;
        analogNumerator[1] = 0.0;
        analogNumerator[2] = 0.0;
        updateDigitalCoefficients();
    }
};
} // namespace

TEST (ParametricIIRFilter, ConstructedWithDefaultParameters)
{
    Shelf f (44100.0f);
    EXPECT_EQ (f.getParameter (0), 0.5f);
    EXPECT_EQ (f.getParameter (1), 0.5f);
    double dd[3], dn[3];
    bilinearTransformOrder2 (44100.0f, f.getAnalogDenominator(), f.getAnalogNumerator(), dd, dn, 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (f.getDigitalDenominator()[i], dd[i]);
        EXPECT_EQ (f.getDigitalNumerator()[i], dn[i]);
    }
}

TEST (ParametricIIRFilter, DeferredUpdate)
{
    Shelf f (44100.0f);
    const double before = f.getAnalogNumerator()[0];
    const double digitalBefore = f.getDigitalNumerator()[0];
    // With update false the value is stored, but neither coefficient set moves until
    // updateCoefficients is called.
    f.setParameter (1, 0.9f, false);
    EXPECT_EQ (f.getParameter (1), 0.9f);
    EXPECT_EQ (f.getAnalogNumerator()[0], before);
    EXPECT_EQ (f.getDigitalNumerator()[0], digitalBefore);

    // The processing side still runs the old set.
    Shelf reference (44100.0f);
    EXPECT_EQ (f.processSample (1.0), reference.processSample (1.0));

    f.updateCoefficients();
    EXPECT_NE (f.getAnalogNumerator()[0], before);
    EXPECT_NE (f.getDigitalNumerator()[0], digitalBefore);
}

TEST (ParametricIIRFilter, AboutToChangeHook)
{
    AllPassThrough f (44100.0f);
    const int updatesAfterConstruction = f.updates;
    // The value equals the default, yet the hook and the update still run: an unchanged value is
    // not skipped.
    f.setParameter (0, 0.5f, true);
    EXPECT_EQ (f.aboutToChange, 1);
    EXPECT_EQ (f.valueBeforeChange, 0.5f);
    EXPECT_EQ (f.updates, updatesAfterConstruction + 1);

    f.setParameter (0, 0.8f, true);
    EXPECT_EQ (f.aboutToChange, 2);
    EXPECT_EQ (f.valueBeforeChange, 0.5f);
    EXPECT_EQ (f.getParameter (0), 0.8f);

    f.setParameter (0, 0.1f, false);
    EXPECT_EQ (f.aboutToChange, 2);
    EXPECT_EQ (f.updates, updatesAfterConstruction + 2);
}

TEST (ParametricIIRFilter, ChangeBlendedOverTheBlockThatTakesItUp)
{
    // Three shelves play the same; two take the same change, one of them
    // blending it in: over that block it goes from the unchanged one's output
    // to the switched one's, linearly, then plays as the switched one.
    Shelf blended (44100.0f), switched (44100.0f), unchanged (44100.0f);
    blended.setBlendsChangesOverBlock (true);
    // Plays 64 samples of a sine in place. from is the index of the first sample, so successive
    // calls continue the same wave, and filters given the same from get the same input.
    auto play = [] (Shelf& f, int from)
    {
        std::vector<double> x (64);
        for (int i = 0; i < 64; ++i)
            x[static_cast<std::size_t> (i)] = std::sin (0.07 * (from + i));
        f.processBlock (x.data(), x.data(), 64);
        return x;
    };
    for (int from = 0; from < 320; from += 64)
        for (auto* f : { &blended, &switched, &unchanged })
            play (*f, from);

    blended.setParameter (1, 0.9f, true);
    switched.setParameter (1, 0.9f, true);
    const auto a = play (blended, 320), b = play (switched, 320), c = play (unchanged, 320);
    for (int i = 0; i < 64; ++i)
    {
        // The weight runs from 1/64 on the first sample to 1 on the last, so the block already
        // ends on the switched filter's output.
        const double w = (i + 1) / 64.0;
        const auto k = static_cast<std::size_t> (i);
        EXPECT_NEAR (a[k], c[k] * (1.0 - w) + b[k] * w, 1e-12) << i;
    }
    // Exact equality needs the blended filter to leave its block in the same state as the one that
    // switched outright.
    EXPECT_EQ (play (blended, 384), play (switched, 384));

    // Nothing to blend from after a reset; samples switch at once.
    for (auto* f : { &blended, &switched })
    {
        f->reset();
        f->setParameter (1, 0.1f, true);
    }
    EXPECT_EQ (play (blended, 448), play (switched, 448));
    for (auto* f : { &blended, &switched })
        f->setParameter (1, 0.5f, true);
    EXPECT_EQ (blended.processSample (0.3), switched.processSample (0.3));
}

TEST (ParametricIIRFilter, PowerAmpFilterKeepsSectionAndLoad)
{
    Load f (44100.0f, 1);
    EXPECT_EQ (f.getSection(), 1);
    EXPECT_EQ (f.R0, 32.0);
    EXPECT_EQ (f.RP, 14382.0);
    EXPECT_EQ (f.L3, 0.003);
    f.setParameter (0, 0.2f, true);
    EXPECT_EQ (f.getSection(), 1);
    EXPECT_EQ (f.R0, 32.0);
    EXPECT_EQ (f.C1, 0.00044);

    f.R0 = 16.0;
    f.updateCoefficients();
    EXPECT_EQ (f.getAnalogDenominator()[0], 16.0);
}

// One thread processes while the other flips the parameter between the two exact sets, so each
// output must equal its input. A mixture of the two sets would give a different value and count as
// torn.
TEST (DirectFilterStress, ParameterChangesNeverTearTheCoefficientSet)
{
    AllPassThrough f (44100.0f);
    std::atomic<bool> started { false };
    std::atomic<bool> stop { false };
    // Written only by the audio thread and read after join, so it needs no atomic.
    long torn = 0;

    std::thread audio (
        [&]
        {
            double block[64];
            started.store (true);
            while (!stop.load (std::memory_order_relaxed))
            {
                for (int i = 0; i < 64; ++i)
                    block[i] = static_cast<double> ((i * 37) % 19) - 9.0;
                // Half the signal takes the block path and half the sample path, as both take up
                // pending changes.
                f.processBlock (block, block, 32);
                for (int i = 32; i < 64; ++i)
                    block[i] = f.processSample (block[i]);
                for (int i = 0; i < 64; ++i)
                    if (block[i] != static_cast<double> ((i * 37) % 19) - 9.0)
                        ++torn;
            }
        });

    // Waits for the audio thread so that the changes overlap with processing and do not finish
    // before it begins.
    while (!started.load())
        std::this_thread::yield();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        f.setParameter (0, (i & 1) != 0 ? 0.9f : 0.1f, true);
    // Must come before join, as the audio loop ends only on this flag.
    stop.store (true);
    audio.join();
    EXPECT_EQ (torn, 0);
}
