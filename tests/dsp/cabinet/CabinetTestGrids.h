/*
 * Builds cabinet grids with known responses, and supplies a test signal and two measures for
 * judging output. The grid's constructor makes one decaying response per radial point and hands
 * the same samples to all eight combinations of the other three axes, so only the radius changes
 * the sound. The free functions keep no state.
 */
#pragma once

#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace FerroxTest
{

/** A cabinet grid whose responses differ along the radius: a short low-pass
    response whose gain and brightness fall from the centre to the edge. */
struct RadialTestGrid
{
    explicit RadialTestGrid (float gainAtCentre = 1.0f, float gainAtEdge = 0.25f, int length = 256,
        float rate = 48000.0f, int radialPoints = 3)
        : handler (radialPoints, 2, 2, 2, length, rate)
    {
        for (int c = 0; c < radialPoints; ++c)
        {
            // Needs at least two radial points, as it divides by their number less one. Three
            // points give t = 0, 0.5, 1, so by default gains 1, 0.625, 0.25 and poles 0.2, 0.5,
            // 0.8.
            const float t = (float) c / (float) (radialPoints - 1);
            const float gain = gainAtCentre + (gainAtEdge - gainAtCentre) * t;
            const float pole = 0.2f + 0.6f * t;
            auto& ir = samples.emplace_back ((std::size_t) length, 0.0f);
            float sum = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                ir[(std::size_t) i] = std::pow (pole, (float) i);
                sum += ir[(std::size_t) i];
            }
            // Scaled so that the samples add up to the gain, whatever the pole.
            for (auto& v : ir)
                v *= gain / sum;
            for (int a = 0; a < 2; ++a)
                for (int d = 0; d < 2; ++d)
                    for (int w = 0; w < 2; ++w)
                        handler.setImpulseResponse (ir.data(), c, a, d, w);
        }
    }

    std::vector<std::vector<float>> samples;
    Ferrox::RadialIR4DCabinetProcessor::IRHandler handler;
};

inline std::vector<float> sineWave (int n, float hz, float rate, float amplitude = 0.5f)
{
    std::vector<float> v ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        v[(std::size_t) i] = amplitude * std::sin (2.0f * (float) M_PI * hz * (float) i / rate);
    return v;
}

/** The largest first difference of a stretch of signal. */
inline float largestStep (const std::vector<float>& y, std::size_t from, std::size_t to)
{
    float step = 0.0f;
    // Starts at 1 at the earliest, since each step needs the sample before it.
    for (std::size_t i = std::max<std::size_t> (from, 1); i < to && i < y.size(); ++i)
        step = std::max (step, std::fabs (y[i] - y[i - 1]));
    return step;
}

// The range must be non-empty and lie within y; unlike largestStep, nothing is clamped here.
inline float rms (const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += (double) y[i] * y[i];
    return (float) std::sqrt (sum / (double) (to - from));
}

} // namespace FerroxTest
