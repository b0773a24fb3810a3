/*
 * Checks the noise kernel by its own figures, then the processor against that kernel. The
 * convolver takes a length in milliseconds, a decay and a seed, and makeKernel derives the samples
 * from them and the sample rate. The processor test keeps one instance, so each block starts from
 * the levels left by the steps before it.
 */
#include "dsp/cabinet/VelvetNoiseReverbProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Ferrox::VelvetNoiseFFTConvolver;
using Ferrox::VelvetNoiseReverbProcessor;

namespace
{
int countPulses (const std::vector<float>& kernel)
{
    int pulses = 0;
    for (const float v : kernel)
        pulses += v != 0.0f;
    return pulses;
}
} // namespace

TEST (VelvetNoise, KernelSizesPulsesAndEnvelope)
{
    VelvetNoiseFFTConvolver convolver (44100.0f);
    convolver.length = 400.0f;
    convolver.decay = 0.0f;
    // 400 ms at 44.1 kHz is 17640 samples, and one pulse in every three samples gives 5880.
    auto flat = convolver.makeKernel();
    ASSERT_EQ (flat.size(), 17640u);
    EXPECT_EQ (countPulses (flat), 5880);
    for (std::size_t window = 0; window < 5880; ++window)
    {
        int inWindow = 0;
        for (std::size_t i = 3 * window; i < 3 * window + 3; ++i)
        {
            if (flat[i] != 0.0f)
            {
                ++inWindow;
                // 5880 pulses of 100 / 5880 each add up to 100 in magnitude, whatever their signs.
                EXPECT_FLOAT_EQ (std::fabs (flat[i]), 100.0f / 5880.0f);
            }
        }
        ASSERT_EQ (inWindow, 1) << window;
    }

    convolver.decay = 0.23f;
    const auto shaped = convolver.makeKernel();
    for (std::size_t i = 0; i < shaped.size(); ++i)
    {
        // The seed is unchanged, so the pulses keep their places and signs and only the envelope
        // differs: it falls by a factor of e every 17640 * 0.23, or about 4057, samples.
        if (flat[i] != 0.0f)
        {
            ASSERT_NEAR (shaped[i], flat[i] * std::exp (-(float) i / (17640.0f * 0.23f)), 1e-7f) << i;
        }
    }

    EXPECT_EQ (convolver.makeKernel(), shaped); // deterministic
    convolver.seed = 2;
    const auto reseeded = convolver.makeKernel();
    EXPECT_NE (reseeded, shaped);
    EXPECT_EQ (countPulses (reseeded), 5880);

    VelvetNoiseFFTConvolver at48 (48000.0f);
    at48.length = 400.0f;
    at48.decay = 0.0f;
    const auto k48 = at48.makeKernel();
    EXPECT_EQ (k48.size(), 19200u);
    EXPECT_EQ (countPulses (k48), 6400);
}

TEST (VelvetNoise, ProcessorMixesWetAndDry)
{
    VelvetNoiseReverbProcessor reverb ("Azimut4 Late Reflections", 48000.0f);
    EXPECT_EQ (reverb.getNumParameters(), 3);
    EXPECT_EQ (reverb.getParameter (0).name, Ferrox::String ("Status"));
    EXPECT_EQ (reverb.getParameter (1).name, Ferrox::String ("Dry Level"));
    EXPECT_EQ (reverb.getParameter (2).name, Ferrox::String ("Wet Level"));
    reverb.setBlockSize (256);

    std::vector<float> in (256), out (256);
    for (int i = 0; i < 256; ++i)
        in[(std::size_t) i] = std::sin (0.1f * (float) i);

    reverb.setParameterValue (VelvetNoiseReverbProcessor::wetLevelParameter, 0.0f);
    reverb.dispatchMode0Float (in.data(), out.data(), 256);
    EXPECT_EQ (out, in);

    reverb.setParameterValue (VelvetNoiseReverbProcessor::wetLevelParameter, 1.0f);
    reverb.setParameterValue (VelvetNoiseReverbProcessor::dryLevelParameter, 0.0f);
    std::vector<float> impulse (256, 0.0f), response (256);
    impulse[0] = 1.0f;
    // Clears what the sine block may have left behind, so that the response belongs to the impulse
    // alone.
    reverb.reset();
    reverb.dispatchMode0Float (impulse.data(), response.data(), 256);
    const auto kernel = reverb.getConvolver().makeKernel();
    // With the dry level at 0, output sample i is kernel sample i, so the convolution may add no
    // latency.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR (response[(std::size_t) i], kernel[(std::size_t) i], 1e-5f) << i;

    // 0.2 counts as off: the input passes unchanged although the wet level is 1 and the dry level
    // 0.
    reverb.setParameterValue (VelvetNoiseReverbProcessor::statusParameter, 0.2f);
    reverb.dispatchMode0Float (in.data(), out.data(), 256);
    EXPECT_EQ (out, in);

    // A new rate keeps the length in milliseconds, the density and the envelope.
    reverb.setSampleRate (96000.0f);
    EXPECT_EQ (reverb.getConvolver().makeKernel().size(), 38400u);
}
