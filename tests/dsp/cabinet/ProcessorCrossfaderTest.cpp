/*
 * Drives a crossfader that holds two gain processors, one active and one standby, and checks when
 * a parameter change starts a fade and which values each instance holds on the way. Changes to a
 * registered parameter are held until a block is processed, so the tests set values first, then
 * run blocks and look at the fade state. A constant input of 1 makes the output equal to the gain
 * in effect, so a single sample shows how far a fade has come.
 */
#include "dsp/cabinet/SpecializedAudioProcessorCrossfader.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using Ferrox::ParameterRange;
using Ferrox::SpecializedAudioProcessorCrossfader;

namespace
{
/** Output = input x "Gain"; counts the blocks it processed. */
class GainProcessor : public Ferrox::ProgrammableSpecializedAudioProcessor<float>
{
public:
    explicit GainProcessor (float rate) : ProgrammableSpecializedAudioProcessor<float> (1, 1, rate, "Gain", 3)
    {
        addParameter (0, "Status", 1.0f, ParameterRange (0.0f, 1.0f));
        addParameter (1, "Gain", 0.5f, ParameterRange (0.0f, 1.0f));
        addParameter (2, "Other", 0.0f, ParameterRange (0.0f, 1.0f));
    }
    void parameterChanged (int index, float value) override
    {
        if (index == 1)
            gain = value;
    }
    // Starts at the default of parameter 1, so setting 0.5 again counts as no change.
    float gain = 0.5f;
    int resets = 0;

protected:
    void resetState() override { ++resets; }
    void processMono (const float* input, float* output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[i] = input[i] * gain;
    }
};

class GatedCrossfader : public SpecializedAudioProcessorCrossfader
{
public:
    using SpecializedAudioProcessorCrossfader::SpecializedAudioProcessorCrossfader;
    // Tests clear this to hold a fade back and set it again to let the next block start it.
    bool standbyReady = true;

protected:
    bool isStandbyReady (Processor&) override { return standbyReady; }
};

// At 1000 Hz the 200 ms fade is 200 samples, so it takes exactly four blocks of 50; the block
// counts in the tests rest on this.
std::unique_ptr<GatedCrossfader> makeFader (float rate = 1000.0f)
{
    auto fader = std::make_unique<GatedCrossfader> (
        std::make_unique<GainProcessor> (rate), std::make_unique<GainProcessor> (rate), 200.0f, 0);
    fader->registerChange (1);
    fader->setBlockSize (50);
    return fader;
}

// The cast is unchecked: it holds because both instances are built as GainProcessor.
GainProcessor& gainOf (SpecializedAudioProcessorCrossfader::Processor& p)
{
    return static_cast<GainProcessor&> (p);
}

std::vector<float> block (SpecializedAudioProcessorCrossfader& fader, int n = 50)
{
    std::vector<float> in ((std::size_t) n, 1.0f), out ((std::size_t) n);
    fader.dispatchMode0Float (in.data(), out.data(), n);
    return out;
}
} // namespace

TEST (SpecializedAudioProcessorCrossfader, CopiesTheProcessorsParametersAndFadesRegisteredChanges)
{
    auto fader = makeFader();
    EXPECT_EQ (fader->getName(), Ferrox::String ("Gain"));
    ASSERT_EQ (fader->getNumParameters(), 3);
    EXPECT_EQ (fader->getParameter (1).name, Ferrox::String ("Gain"));
    EXPECT_EQ (fader->getFadeLength(), 200);

    // Unregistered parameters reach both instances at once.
    fader->setParameterValue (2, 0.7f);
    EXPECT_EQ (fader->getInstance (0).getParameterValue (2), 0.7f);
    EXPECT_EQ (fader->getInstance (1).getParameterValue (2), 0.7f);

    // An equal value starts nothing; two changes before a block apply the second only.
    fader->setParameterValue (1, 0.5f);
    block (*fader);
    EXPECT_FALSE (fader->isFading());
    fader->setParameterValue (1, 0.9f);
    fader->setParameterValue (1, 1.0f);
    auto out = block (*fader);
    EXPECT_TRUE (fader->isFading());
    EXPECT_EQ (gainOf (fader->getStandby()).gain, 1.0f);
    // Ten samples into the 200 the new gain has a share of 0.05: 0.5 + 0.5 * 0.05 = 0.525.
    EXPECT_FLOAT_EQ (out[10], 0.5f + 0.5f * 10.0f / 200.0f);

    // A change during the fade waits for it, then fades of its own.
    fader->setParameterValue (1, 0.2f);
    // The block above played samples 0 to 49; these three play the remaining 150 and end the fade.
    for (int i = 0; i < 3; ++i)
        block (*fader);
    EXPECT_FALSE (fader->isFading());
    EXPECT_EQ (gainOf (fader->getActive()).gain, 1.0f);
    EXPECT_EQ (gainOf (fader->getStandby()).gain, 1.0f); // both hold the same values
    block (*fader);
    EXPECT_TRUE (fader->isFading());
    EXPECT_EQ (gainOf (fader->getStandby()).gain, 0.2f);
}

TEST (SpecializedAudioProcessorCrossfader, WaitsForAReadyStandbyAndKeepsItsDurationAtNewRates)
{
    auto fader = makeFader();
    fader->standbyReady = false;
    fader->setParameterValue (1, 1.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (block (*fader)[0], 0.5f); // the active one plays on
    EXPECT_TRUE (fader->isWaitingForStandby());
    fader->setParameterValue (1, 0.8f); // waits, as during a fade
    block (*fader);
    fader->standbyReady = true;
    block (*fader);
    EXPECT_TRUE (fader->isFading());
    // The standby took 1.0 when the wait began, so the later 0.8 is still pending.
    EXPECT_EQ (gainOf (fader->getStandby()).gain, 1.0f);

    // A reset restarts the running fade.
    block (*fader);
    // Two blocks of 50 have played since the standby became ready.
    EXPECT_EQ (fader->getFadePosition(), 100);
    fader->reset();
    EXPECT_EQ (fader->getFadePosition(), 0);
    EXPECT_TRUE (fader->isFading());

    // A forced fade needs no parameter change.
    auto forced = makeFader();
    forced->requestFade();
    block (*forced);
    EXPECT_TRUE (forced->isFading());

    SpecializedAudioProcessorCrossfader slow (
        std::make_unique<GainProcessor> (44100.0f), std::make_unique<GainProcessor> (44100.0f), 200.0f, 0);
    // 200 ms is 0.2 * 44100 = 8820 samples, and 0.2 * 96000 = 19200 after the rate change.
    EXPECT_EQ (slow.getFadeLength(), 8820);
    slow.setSampleRate (96000.0f);
    EXPECT_EQ (slow.getFadeLength(), 19200);
    EXPECT_EQ (slow.getInstance (1).getSampleRate(), 96000.0f);
}
