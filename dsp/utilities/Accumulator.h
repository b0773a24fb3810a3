#pragma once

#include "dsp/utilities/CircularBuffer.h"

#include <algorithm>
#include <cstdint>

namespace Ferrox
{

/** Consumes a stream of samples and keeps a result derived from it. */
template <typename SampleType, typename ResultType> class Accumulator
{
public:
    virtual ~Accumulator() = default;

    virtual void reset() = 0;
    /** How many input samples the current result is derived from. */
    virtual std::int64_t getSamplesCovered() const = 0;
    virtual void push (const SampleType* samples, int count) = 0;
    virtual void getResult (ResultType& result) const = 0;
};

/** An accumulator that hands a sliding frame of the newest N samples to
    processFrame every hop samples, whatever the block sizes pushed. */
template <typename SampleType, typename ResultType>
class BufferedAccumulator : public Accumulator<SampleType, ResultType>
{
public:
    /** A hop of 0 means N. */
    BufferedAccumulator (int frameLength, int hopSize)
        : buffer (frameLength), hop (hopSize == 0 ? frameLength : hopSize)
    {
    }

    void reset() override
    {
        frameCount = 0;
        clearResult();
        buffer.clear();
        fill = 0;
    }

    std::int64_t getSamplesCovered() const override
    {
        if (frameCount == 0)
            return 0;
        return frameCount * hop + buffer.getLength() - hop;
    }

    /** Calls samplesTaken for each run of samples written and, whenever a
        run completes a frame, processFrame after it, synchronously. */
    void push (const SampleType* samples, int count) override
    {
        const int length = buffer.getLength();
        while (count > 0)
        {
            const int chunk = std::min ({ count, hop, length - fill });
            buffer.write (samples, chunk);
            samples += chunk;
            count -= chunk;
            fill += chunk;
            samplesTaken (chunk);
            if (fill == length)
            {
                processFrame (buffer.getData(), length);
                ++frameCount;
                fill -= hop;
            }
        }
    }

    void getResult (ResultType& result) const override = 0;

    int getFrameLength() const noexcept { return buffer.getLength(); }
    int getHopSize() const noexcept { return hop; }

protected:
    /** The N samples of the frame, oldest first. */
    virtual void processFrame (const SampleType* frame, int length) = 0;
    /** After count samples are written to the frame, before a frame they
        complete is handed over. */
    virtual void samplesTaken (int) { }
    virtual void clearResult() { }

private:
    std::int64_t frameCount = 0;
    CircularBuffer<SampleType> buffer;
    int hop;
    int fill = 0;
};

} // namespace Ferrox
