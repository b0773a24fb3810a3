/*
 * Runs a gain through three channel layouts. Each process call loads the factor once from a
 * relaxed atomic that parameterChanged writes, so a change made during a block is heard from the
 * next block on.
 */
#include "tests/framework/TestProcessors.h"

namespace FerroxTest
{

GainProcessor::GainProcessor (int numInputs, int numOutputs, float latencyToReport)
    : ProgrammableSpecializedAudioProcessor<double> (numInputs, numOutputs, 44100.0f, "Gain", 2)
    , latency (latencyToReport)
{
    Ferrox::ParameterRange range;
    addParameter (0, "Status", 1.0f, range);
    // 0.25 stands for a factor of 4.0 * 0.25 = 1.0, the value the atomic starts with.
    addParameter (1, "Gain", 0.25f, range);
}

void GainProcessor::processMono (const double* in, double* out, int n)
{
    const double g = gain.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        out[i] = g * in[i];
}

void GainProcessor::processMonoToStereo (const double* in, double* o1, double* o2, int n)
{
    const double g = gain.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        // Read before o1 is written, so the second output stays right when o1 and in are the same
        // buffer.
        const double x = in[i];
        o1[i] = g * x;
        o2[i] = -g * x;
    }
}

void GainProcessor::processStereo (const double* i1, const double* i2, double* o1, double* o2, int n)
{
    const double g = gain.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        o1[i] = g * i1[i];
        o2[i] = g * i2[i];
    }
}

void GainProcessor::parameterChanged (int index, float value)
{
    if (index == 0)
        setProcessingState (value >= 0.5f ? Ferrox::ProcessingState::Active : Ferrox::ProcessingState::Bypassed);
    else if (index == 1)
        gain.store (4.0 * value, std::memory_order_relaxed);
}

} // namespace FerroxTest
