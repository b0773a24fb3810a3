// Every registered model, with its module's adjustments, at its slot's rate.
#include "tests/app/ModelLoop.h"

#include "dsp/utilities/OutputCeiling.h"
#include "models/pedals/common/SupplyRails.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <limits>

using FerroxTest::ModuleDriver;
using FerroxTest::RegisteredModel;

namespace
{
// GoogleTest takes ownership of the environment and runs its set-up before the first test; the
// constant exists only so that this call happens at static initialisation.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new FerroxTest::AppEnvironment (true));

constexpr int blockSize = 64;

/** Output above this (+100 dB) counts as unbounded; the equalisers are
    linear, and with every band and the level at full boost their overlapping
    bands gain close to +80 dB on a low sine. */
constexpr double outputBound = 1.0e5;

// GoogleTest constructs the fixture anew for each test and model, so a test starts with new
// processors, a sine phase of zero and nothing left from another test.
class ModelLoop : public ::testing::TestWithParam<RegisteredModel>
{
protected:
    // GetParam() may be used here because GoogleTest sets the parameter before it constructs the
    // fixture.
    ModuleDriver driver { GetParam().registration, blockSize };

    // Leaves the output of the last block in the driver's buffers, which is what a following
    // peak() reads. State and phase carry on from earlier calls.
    void runSine (int blocks, double amplitude)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Filled again for every block: process() works in place, so the buffers hold the
            // previous output by now.
            driver.fillSine (amplitude);
            driver.process();
        }
    }

    /** Each settable parameter of both processors to the value. */
    void setEveryParameter (float value)
    {
        auto& instance = driver.getInstance();
        // Processor 1's count serves for both, so processor 2 must accept the same indices.
        for (int i = 0; i < instance.getProcessor1()->getNumParameters(); ++i)
            for (auto* p : { instance.getProcessor1(), instance.getProcessor2() })
                p->setParameterValue (i, value);
    }
};

// GoogleTest accepts only letters, digits and underscores in test names, and they must be unique:
// two models whose names differ only in punctuation or spaces would collide here.
std::string nameOf (const ::testing::TestParamInfo<RegisteredModel>& info)
{
    std::string name;
    for (const char c : info.param.name)
        if (std::isalnum (static_cast<unsigned char> (c)))
            name += c;
    return name;
}
} // namespace

TEST_P (ModelLoop, ResetGivesSilence)
{
    // 400 blocks of 64 are 25600 samples: about 0.53 s at 48 kHz, 0.13 s at the oversampled 192
    // kHz. That gives delay lines, filters and envelopes something to hold before the reset.
    runSine (400, 0.5);
    for (auto* p : { driver.getInstance().getProcessor1(), driver.getInstance().getProcessor2() })
        p->reset();
    double loudest = 0.0;
    // Listens for 12800 samples and keeps the maximum over all of them, since a remnant in a delay
    // line may come out many blocks after the reset.
    for (int b = 0; b < 200; ++b)
    {
        driver.fill (0.0);
        driver.process();
        loudest = std::max (loudest, driver.peak());
    }
    EXPECT_LT (loudest, 1e-5);
}

TEST_P (ModelLoop, EveryParameterOverItsRangeStaysFiniteAndBounded)
{
    auto& instance = driver.getInstance();
    const int count = instance.getProcessor1()->getNumParameters();
    for (int i = 0; i < count; ++i)
    {
        // The processors are not reset between values, so each step also covers the change from
        // the previous value. Eight blocks give each value 512 samples.
        for (const float value : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            for (auto* p : { instance.getProcessor1(), instance.getProcessor2() })
                p->setParameterValue (i, value);
            for (int b = 0; b < 8; ++b)
            {
                driver.fillSine (0.5);
                driver.process();
                // This checks finiteness too: peak() returns infinity for a NaN or infinite
                // sample, and infinity exceeds the bound.
                ASSERT_LE (driver.peak(), outputBound)
                    << instance.getProcessor1()->getParameter (i).name.toStdString() << " at " << value;
            }
        }
        // Back to the default, so that the next parameter is swept with the others at their
        // defaults.
        const float restored = instance.getProcessor1()->getParameterDefault (i);
        for (auto* p : { instance.getProcessor1(), instance.getProcessor2() })
            p->setParameterValue (i, restored);
    }
    // Everything at its extremes at once.
    for (const float value : { 0.0f, 1.0f })
    {
        setEveryParameter (value);
        runSine (16, 0.5);
        EXPECT_LE (driver.peak(), outputBound) << "all parameters at " << value;
    }
}

TEST_P (ModelLoop, EveryControlAtZeroAndAtOneStaysWithinWhatItsStagesCanSwing)
{
    // Pedals and effects end at their supply rails; an amplifier's power
    // stage saturates by itself, flat out at about +44 dBFS.
    const bool amplifier = getModuleKind (GetParam().registration.model) == CorvexModule::amplifier;
    const double bound = amplifier ? 251.0 : Ferrox::SupplyRails::rail; // +48 dBFS, +24 dBFS
    // A quarter of a second at the processor's own rate: 187 blocks at 48 kHz, 750 at 192 kHz. A
    // fixed count would cover four times less time in the oversampled section.
    const int blocks = static_cast<int> (driver.getInstance().getProcessor1()->getSampleRate() / 4.0f) / blockSize;
    for (const float value : { 0.0f, 1.0f })
    {
        setEveryParameter (value);
        double loudest = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            driver.fillSine (1.0, 110.0);
            driver.process();
            loudest = std::max (loudest, driver.peak());
        }
        EXPECT_LE (loudest, bound) << "every control at " << value;
    }
}

// A module that rested while its values changed (the right-hand or the other
// effect processor in a routing that leaves it out) and starts afresh: it
// sounds as a new one with those values, not through glides from what it held.
TEST_P (ModelLoop, AfterAResetItPlaysItsValuesAtOnce)
{
    // Never plays before the comparison; the fixture's driver has played with other values by
    // then.
    ModuleDriver fresh (GetParam().registration, blockSize);
    for (auto* d : { &driver, &fresh })
        for (auto* p : { d->getInstance().getProcessor1(), d->getInstance().getProcessor2() })
            p->setOffline (true); // a longer memory is there at the next block
    // Switches on (from 0.5), every other control moved far.
    setEveryParameter (0.55f);
    runSine (100, 0.3);
    // No block runs between this change and the reset below, so a glide towards 0.95 would still
    // lie wholly ahead if the reset did not end it.
    setEveryParameter (0.95f);
    for (auto* d : { &driver, &fresh })
    {
        auto& instance = d->getInstance();
        for (int i = 0; i < instance.getProcessor1()->getNumParameters(); ++i)
            for (auto* p : { instance.getProcessor1(), instance.getProcessor2() })
                p->setParameterValue (i, 0.95f);
        // Reset comes after the values: it has to start from the new ones, not from those held
        // before.
        for (auto* p : { instance.getProcessor1(), instance.getProcessor2() })
            p->reset();
    }
    double worst = 0.0, loudest = 0.0;
    int worstBlock = 0;
    for (int b = 0; b < 200; ++b)
    {
        driver.fillSine (0.3);
        // Copied rather than generated: the driver's phase has advanced by 100 blocks while the
        // new one's is still zero, so two calls of fillSine would give different inputs.
        fresh.getLeft() = driver.getLeft();
        fresh.getRight() = driver.getRight();
        for (auto* d : { &driver, &fresh })
            d->process();
        for (int i = 0; i < blockSize; ++i)
            for (const auto& [played, started] :
                { std::pair { &driver.getLeft(), &fresh.getLeft() }, { &driver.getRight(), &fresh.getRight() } })
            {
                const double a = (*played)[static_cast<std::size_t> (i)];
                const double e = (*started)[static_cast<std::size_t> (i)];
                loudest = std::max (loudest, std::abs (e));
                if (std::abs (a - e) > worst)
                    worst = std::abs (a - e), worstBlock = b;
            }
    }
    // Stops here if the reference is practically silent, as the relative limit below would then
    // mean nothing.
    ASSERT_GT (loudest, 1e-3);
    // The limit is 120 dB below the loudest sample: with a loudest of 0.5, a difference of up to
    // 5e-7 passes.
    EXPECT_LE (worst, 1e-6 * loudest) << "block " << worstBlock << " of the one reset differs by "
                                      << 20.0 * std::log10 (worst / loudest) << " dB of the loudest sample";
}

TEST_P (ModelLoop, ResetRecoversFromNonFiniteInput)
{
    runSine (20, 0.5);
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        driver.fillSine (0.5);
        // Each channel gets a bad sample, at 32 on the left and 21 on the right, so both
        // processors meet one even where each handles a single channel.
        driver.getLeft()[blockSize / 2] = bad;
        driver.getRight()[blockSize / 3] = -bad;
        // The output of this block is not checked; only what follows the reset counts.
        driver.process();
        for (auto* p : { driver.getInstance().getProcessor1(), driver.getInstance().getProcessor2() })
            p->reset();
        for (int b = 0; b < 20; ++b)
        {
            driver.fillSine (0.5);
            driver.process();
            ASSERT_LE (driver.peak(), outputBound);
        }
    }
}

TEST_P (ModelLoop, ProcessingAndParameterChangesAllocateNothing)
{
    runSine (10, 0.5);
    auto& instance = driver.getInstance();
    // Counts from here on, after the warm-up, so memory taken at construction or in the first
    // blocks is left out. Everything in the loop must do without allocating.
    FerroxTest::ScopedAllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        // Index and value step together: with twelve parameters, block 16 sets parameter 4 to
        // 0.25.
        const int index = b % instance.getProcessor1()->getNumParameters();
        for (auto* p : { instance.getProcessor1(), instance.getProcessor2() })
            p->setParameterValue (index, static_cast<float> (b % 5) * 0.25f);
        driver.fillSine (0.5);
        driver.process();
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST_P (ModelLoop, NonFiniteInputGivesFiniteOutputAndOneReset)
{
    const auto& registration = GetParam().registration;
    auto app = FerroxTest::makeApplication (48000.0, blockSize, std::span (&registration, 1));
    auto& controller = app->getController();
    // Empties the slots first, so that the model under test is the only module in the chain.
    for (int slot = 0; slot < 10; ++slot)
        controller.removeModule (slot);
    const int kind = getModuleKind (registration.model);
    const int slot = kind == CorvexModule::amplifier ? 4 : kind == CorvexModule::effect ? 6 : 0;
    auto* instance = controller.setModule (registration.model, slot);
    ASSERT_NE (instance, nullptr);
    // Switches the module on where its first parameter is a status; in other models index 0 is a
    // different control and stays as it is.
    for (auto* p : { instance->getProcessor1(), instance->getProcessor2() })
        if (p->getNumParameters() > 0 && p->getParameter (0).name == Ferrox::String ("Status"))
            p->setParameterValue (0, 1.0f);
    ASSERT_TRUE (
        app->setMetadataValue (Ferrox::String ("Routing"), Ferrox::Variant (Ferrox::String ("Stereo"))).wasOk());

    FerroxTest::EventRecorder events (*app);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        FerroxTest::fillSine (buffer, 220.0, 48000.0, 0.2f, 2, &phase);
        // Half-way, so that blocks before and after the bad one are checked as well. The bad block
        // itself must already come out finite.
        if (b == 20)
        {
            buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 30, std::numeric_limits<float>::infinity());
        }
        app->processBlock (buffer, midi);
        ASSERT_TRUE (FerroxTest::allFinite (buffer)) << "block " << b;
    }
    // One reset at most: a model may itself keep what is not finite from its output.
    EXPECT_LE (events.count (CorvexAudioApplication::processingResetEvent), 1);
}

// GoogleTest calls the generator while it registers the tests, before the environment's set-up, so
// getModelsUnderTest() cannot depend on that.
INSTANTIATE_TEST_SUITE_P (Registered, ModelLoop, ::testing::ValuesIn (FerroxTest::getModelsUnderTest()), nameOf);

TEST (WholeChain, EveryControlAtOneNeverPlaysLouderThanTwelveDecibels)
{
    // Every slot filled with the real models and every host parameter at its
    // maximum, the gate's threshold aside (at its maximum it mutes): once
    // about +141 dBFS.
    auto app = FerroxTest::makeApplication (48000.0, 256, getModuleRegistrations());
    ASSERT_TRUE (FerroxTest::fillEverySlot (*app));
    for (int i = 0; i < CorvexAudioApplication::numHostParameters; ++i)
        app->getParameters()[i]->setValueNotifyingHost (
            i == CorvexAudioApplication::gateThresholdParameter ? 0.0f : 1.0f);
    ASSERT_TRUE (
        app->setMetadataValue (Ferrox::String ("Routing"), Ferrox::Variant (Ferrox::String ("Stereo"))).wasOk());
    // Must come before the counter starts, so that work still pending from the changes above is
    // not counted as an allocation while playing.
    FerroxTest::settle (*app);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0;
    float loudest = 0.0f;
    FerroxTest::ScopedAllocationCounter counter;
    // 93 blocks, just under half a second.
    for (int b = 0; b < 48000 / 2 / 256; ++b)
    {
        FerroxTest::fillSine (buffer, 110.0, 48000.0, 0.5f, 2, &phase);
        app->processBlock (buffer, midi);
        // Checked before the maximum is taken, because std::max (loudest, NaN) returns loudest and
        // would hide the NaN.
        ASSERT_TRUE (FerroxTest::allFinite (buffer)) << "block " << b;
        loudest = std::max (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_LE (loudest, Ferrox::OutputCeiling::ceiling);
    // The lower limit keeps a muted chain from passing: silence would satisfy the ceiling too.
    EXPECT_GT (loudest, 1.0f) << "the chain plays";
}
