/*
 * Simulates a microphone in front of a cabinet by blending the sixteen grid responses around its
 * position, given by radius and angle on the pad plus z and w. The setters for position and grid
 * only store values; updateMicPosition() finds neighbours and weights and then renders, while
 * updateImpulseResponse() renders with those already found. A render blends, converts to the
 * processing rate, and passes delay, level and response to the inner processor, which does the
 * audio work. One lock guards position, grid and render buffers; the audio path does not take it.
 */
#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"

#include "dsp/cabinet/ResampleImpulseResponse.h"
#include "framework/ProcessorDispatch.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <xmmintrin.h>

namespace Ferrox
{

namespace
{
/** Neighbours on an axis of count points for a position 0 ... 1. */
void axisNeighbours (float position, int count, int& lowerIndex, int& upperIndex) noexcept
{
    // Needs at least two points. With five, position 0.6 gives 4 * 0.6 = 2.4, so neighbours 2 and
    // 3; position 1 gives 3 and 4, where the fraction becomes 1 and the upper point takes all the
    // weight.
    const int m = count - 1;
    const int v = static_cast<int> (static_cast<float> (m) * position);
    if (v >= m)
    {
        lowerIndex = m - 1;
        upperIndex = m;
    }
    else
    {
        lowerIndex = std::max (v, 0);
        upperIndex = lowerIndex + 1;
    }
}

float fraction (float value) noexcept
{
    return std::clamp (value, 0.0f, 1.0f);
}
} // namespace

// A null or unplayable grid is replaced by the unit-impulse one, so the handler pointer is valid
// from here on. The grid is not owned and must outlive its use here.
RadialIR4DCabinetProcessor::RadialIR4DCabinetProcessor (
    const IRHandler* handlerToUse, float sampleRate, float size, float padOriginX, float padOriginY)
    : SpecializedAudioProcessor<float> (1, 1, sampleRate)
    , handler (handlerToUse != nullptr && handlerToUse->isPlayable() ? handlerToUse : &IRHandler::getUnitImpulseGrid())
    , renderRate (sampleRate)
    , padSize (size)
    , originX (padOriginX)
    , originY (padOriginY)
    , micX (padOriginX + size / 2.0f)
    , micY (padOriginY + size / 2.0f)
    , inner (sampleRate)
{
    // The first handler's render settings are not read: they start at zero.
    inner.setDelaySampleRoutine (&processDelaySample, &processDelayBlock);
    // Gives the inner processor a response before the first block.
    updateMicPosition();
}

RadialIR4DCabinetProcessor::~RadialIR4DCabinetProcessor() = default;

// Refuses the grid already in use, null and unplayable grids, changing nothing. Neighbours and
// weights still belong to the old grid afterwards, so updateMicPosition() must follow before
// anything else renders.
bool RadialIR4DCabinetProcessor::setIRHandler (const IRHandler* newHandler)
{
    const std::lock_guard<std::mutex> guard (renderLock);
    if (newHandler == handler || newHandler == nullptr || !newHandler->isPlayable())
        return false;
    handler = newHandler;
    settings = newHandler->render;
    return true;
}

void RadialIR4DCabinetProcessor::setMicrophonePoint (float x, float y)
{
    const std::lock_guard<std::mutex> guard (renderLock);
    micX = x;
    micY = y;
}

void RadialIR4DCabinetProcessor::setZ (float value)
{
    const std::lock_guard<std::mutex> guard (renderLock);
    z = value;
}

void RadialIR4DCabinetProcessor::setW (float value)
{
    const std::lock_guard<std::mutex> guard (renderLock);
    w = value;
}

// Takes effect at once, without the render lock. The stored copy lets later renders repeat it;
// when the grid's settings ask for a distance delay, the next render replaces it.
void RadialIR4DCabinetProcessor::setUserDelay (float milliseconds)
{
    userDelay.store (milliseconds, std::memory_order_relaxed);
    inner.setDelay (milliseconds);
}

void RadialIR4DCabinetProcessor::findNeighbours() noexcept
{
    axisNeighbours (z, handler->getDistanceCount(), lower[2], upper[2]);
    axisNeighbours (w, handler->getAngleCount(), lower[3], upper[3]);

    // Maps the pad to -1 ... 1 with y pointing up. For origin 0 and size 200, the point (150, 50)
    // gives (0.5, 0.5), radius 0.707 and an angle of 0.125 turns.
    padX = ((micX - originX) / padSize - 0.5f) * 2.0f;
    padY = ((micY - originY) / padSize - 0.5f) * -2.0f;
    // The pad's corners lie beyond the unit circle and are pulled onto the outermost ring.
    radius = std::min (std::sqrt (padX * padX + padY * padY), 1.0f);
    axisNeighbours (radius, handler->getRadialCount(), lower[0], upper[0]);

    float a = std::atan2 (padY, padX);
    if (a < 0.0f)
        a += 6.2831855f;
    angle = a / 6.2831855f;
    const int na = handler->getAngularCount();
    const int v = static_cast<int> (static_cast<float> (na) * angle);
    // The angle is a circle, so it scales by na, not na - 1, and the last point's upper neighbour
    // is 0. With twelve points, 0.125 turns gives 1.5: points 1 and 2, half each. An angle rounded
    // up to a full turn stays at the last point with fraction 1, which is point 0 again.
    lower[1] = v >= na ? na - 1 : std::max (v, 0);
    upper[1] = lower[1] == na - 1 ? 0 : lower[1] + 1;

    const float f[4] = {
        fraction (radius * static_cast<float> (handler->getRadialCount() - 1) - static_cast<float> (lower[0])),
        fraction (angle * static_cast<float> (na) - static_cast<float> (lower[1])),
        fraction (z * static_cast<float> (handler->getDistanceCount() - 1) - static_cast<float> (lower[2])),
        fraction (w * static_cast<float> (handler->getAngleCount() - 1) - static_cast<float> (lower[3])),
    };
    // Bit n of k picks the upper neighbour on axis n, the same order render() uses for its
    // indices. The weights sum to 1 up to rounding: with fraction 0.25 on the radial axis and 0
    // elsewhere, corner 0 gets 0.75 and corner 1 gets 0.25.
    for (int k = 0; k < 16; ++k)
    {
        float weight = 1.0f;
        for (int axis = 0; axis < 4; ++axis)
            weight *= (k >> axis) & 1 ? f[axis] : 1.0f - f[axis];
        weights[k] = weight;
    }
}

void RadialIR4DCabinetProcessor::reserveBuffers (int irLength)
{
    const auto capacity = static_cast<std::size_t> (nextPowerOfTwo (irLength));
    if (blended.size() < capacity)
    {
        blended.assign (capacity, 0.0f);
        // Room for sixteen times the blend, so common rate ratios need no further growth: 100
        // samples reserve 128 here and 2048 for the converted response.
        replaceResampled (16 * capacity);
    }
}

void RadialIR4DCabinetProcessor::replaceResampled (std::size_t n)
{
    resampled.setCapacity (0);
    // Failure leaves render() before it has passed anything to the inner processor.
    if (!resampled.setCapacity (static_cast<std::int64_t> (n)))
        throw std::bad_alloc();
}

void RadialIR4DCabinetProcessor::updateMicPosition (std::uint64_t tag)
{
    const std::lock_guard<std::mutex> guard (renderLock);
    findNeighbours();
    render (tag);
}

void RadialIR4DCabinetProcessor::updateImpulseResponse (std::uint64_t tag)
{
    const std::lock_guard<std::mutex> guard (renderLock);
    render (tag);
}

// The caller holds renderLock, and findNeighbours() must have run for the present grid.
void RadialIR4DCabinetProcessor::render (std::uint64_t tag)
{
    const int length = handler->getIRLength();
    reserveBuffers (length);

    std::fill (blended.begin(), blended.begin() + length, 0.0f);
    for (int k = 0; k < 16; ++k)
    {
        const int index[4] = { (k & 1) ? upper[0] : lower[0], (k & 2) ? upper[1] : lower[1],
            (k & 4) ? upper[2] : lower[2], (k & 8) ? upper[3] : lower[3] };
        const float weight = weights[k];
        // On a grid point most corners weigh nothing and their responses need not be read.
        if (weight == 0.0f)
            continue;
        const float* response = handler->getImpulseResponse (index[0], index[1], index[2], index[3]);
        for (int i = 0; i < length; ++i)
            blended[(std::size_t) i] += weight * response[i];
    }

    rendered = blended.data();
    renderedLength = length;
    const float irRate = handler->getIRSampleRate();
    // The converted length is formed in double precision and bounded before
    // it becomes a count; a conversion beyond the bound plays the blend as it is.
    const double convertedLength
        = std::trunc (static_cast<double> (static_cast<float> (length) * (renderRate / irRate))) + 1.0;
    if (renderRate != irRate && convertedLength >= 1.0 && convertedLength <= static_cast<double> (1 << 24))
    {
        // For example, 64 samples at 44100 Hz become 64 * 2 + 1 = 129 at 88200 Hz.
        const int converted = static_cast<int> (convertedLength);
        if (converted > resampled.getCapacity())
            replaceResampled (static_cast<std::size_t> (nextPowerOfTwo (converted)));
        if (!resampleImpulseResponse (blended.data(), length, resampled.getData(), converted, irRate, renderRate))
            throw std::bad_alloc();
        // At twice the rate a convolution sums twice as many samples, so halving each keeps the
        // level.
        const float scale = irRate / renderRate;
        for (int i = 0; i < converted; ++i)
            resampled[i] *= scale;
        rendered = resampled.getData();
        renderedLength = converted;
    }

    // The distance drives the delay only when the cabinet asks; otherwise the
    // owner's own delay stays in force. Delay and level go before the
    // response: a response in place (its tag) means its settings are too.
    if (settings.distanceDelayOn)
    {
        // With limits 0.5 and 1.5 and z at 0.5, the distance is 1: about 128.5 samples, then 2.91
        // ms. The two 44100 factors cancel, so the delay does not depend on the processing rate.
        const float distance = settings.distanceMinimum + (settings.distanceMaximum - settings.distanceMinimum) * z;
        const float samples = std::max (0.0f, distance / 343.1f * 44100.0f);
        // Within what the inner delay line holds (about 5 m): it never grows on the audio thread.
        renderedDelay = std::clamp (samples * 1000.0f / 44100.0f, 0.0f, maximumDistanceDelay);
    }
    else
        renderedDelay = userDelay.load (std::memory_order_relaxed);
    inner.setDelay (renderedDelay);

    // Attenuations only remove level: negative ones in an archive would
    // raise it without bound (+1000 dB is an infinite gain).
    renderedLevel = settings.baseLevel
        - std::max (0.0f,
            settings.radialAttenuation * radius + settings.distanceAttenuation * z + settings.angleAttenuation * w);
    // The attenuations are summed before the limit, so a negative one can offset another but not
    // lift the level above the base. Base 0 with radial attenuation 6 at radius 0.5 gives -3.
    inner.setInputLevel (renderedLevel);

    inner.setImpulseResponse (rendered, renderedLength, tag);
    // Kept so that prepare() can render again under the same tag.
    renderedTag = tag;
}

float RadialIR4DCabinetProcessor::processDelaySample (DelayMixer<float>& mixer, float x) noexcept
{
    auto& line = mixer.line;
    if (line.getCapacity() == 0)
        return x;
    line.write (x);
    line.advance();
    const float delayed = line.tapFractional (mixer.delayTime * line.getSampleRate() * 0.001f);
    return mixer.mix * delayed + (1.0f - mixer.mix) * x;
}

void RadialIR4DCabinetProcessor::processDelayBlock (
    DelayMixer<float>& mixer, const float* in, float* out, int n) noexcept
{
    auto& line = mixer.line;
    if (line.getCapacity() == 0)
    {
        if (in != out)
            std::copy (in, in + std::max (n, 0), out);
        return;
    }
    // The tap and the mix stay put for the block.
    const float distance = mixer.delayTime * line.getSampleRate() * 0.001f;
    const float wet = mixer.mix;
    const float dry = 1.0f - mixer.mix;
    const int k = static_cast<int> (distance);
    constexpr int chunk = 256;
    // The fast path writes a whole chunk before reading, so the line must still hold the k + chunk
    // + 1 samples reaching back to the oldest one needed.
    if (k < 1 || k + chunk + 1 > line.getCapacity())
    {
        // A tap within the last sample reads the one about to be written: sample by sample.
        for (int i = 0; i < n; ++i)
        {
            const float x = in[i];
            line.write (x);
            line.advance();
            out[i] = wet * line.DelayLine<float>::tapFractional (distance) + dry * x;
        }
        return;
    }

    // Sample i reads the samples k and k + 1 behind its own: write the chunk,
    // then read the window behind it, as the samples would one by one.
    const __m128 fraction = _mm_set1_ps (static_cast<float> (distance - static_cast<float> (k)));
    const __m128 wetShare = _mm_set1_ps (wet), dryShare = _mm_set1_ps (dry);
    float window[chunk + 1];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const float* x = in + start;
        float* y = out + start;
        line.writeBlock (x, m);
        // Takes one sample more than the chunk, because each output blends two adjacent ones. At
        // distance 480.25, k is 480 and output i is 0.75 * window[i + 1] + 0.25 * window[i].
        line.copyBehind (m + k, window, m + 1);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            const __m128 older = _mm_loadu_ps (window + i), newer = _mm_loadu_ps (window + i + 1);
            const __m128 delayed = _mm_add_ps (newer, _mm_mul_ps (_mm_sub_ps (older, newer), fraction));
            const __m128 dryPart = _mm_mul_ps (dryShare, _mm_loadu_ps (x + i));
            _mm_storeu_ps (y + i, _mm_add_ps (_mm_mul_ps (wetShare, delayed), dryPart));
        }
        // The last one to three samples of a chunk, by the same formula. Input is read before
        // output is stored, so in and out may be the same array.
        const float f = static_cast<float> (distance - static_cast<float> (k));
        for (; i < m; ++i)
        {
            const float newer = window[i + 1];
            y[i] = wet * (newer + (window[i] - newer) * f) + dry * x[i];
        }
    }
}

void RadialIR4DCabinetProcessor::prepare (float newSampleRate)
{
    inner.setSampleRate (newSampleRate);
    const std::lock_guard<std::mutex> guard (renderLock);
    renderRate = newSampleRate;
    // The rate changes neither neighbours nor weights, so rendering alone is enough.
    render (renderedTag);
}

void RadialIR4DCabinetProcessor::blockSizeApplied (int newBlockSize)
{
    inner.setBlockSize (newBlockSize);
}

void RadialIR4DCabinetProcessor::resetState()
{
    inner.reset();
}

void RadialIR4DCabinetProcessor::processMono (const float* input, float* output, int numSamples)
{
    ProcessorDispatch::run<float> (inner, ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
}

} // namespace Ferrox
