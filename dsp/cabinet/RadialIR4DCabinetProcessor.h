#pragma once

#include "core/HeapBlock.h"
#include "dsp/cabinet/IRCabinetProcessor.h"
#include "framework/SpecializedAudioProcessor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ferrox
{

/** Places a microphone over a cabinet's grid of measured impulse responses:
    the sixteen responses around the position are blended, resampled to the
    processing rate when the grid has another, and convolved by an inner IR
    cabinet processor. The distance can also drive a propagation delay, and
    each axis can lower the level.

    Threads: the position, the handler and every rebuild (updateMicPosition)
    belong to one rendering thread at a time (they serialise on a lock the
    audio thread never takes); the inner processor hands the finished
    response to the audio thread. Processing only convolves. */
class RadialIR4DCabinetProcessor : public SpecializedAudioProcessor<float>
{
public:
    /** A cabinet's four-dimensional grid of impulse responses: points along the
        pad radius, around the pad centre, along the distance (Z) and along the
        microphone angle (W), all of one length and rate, plus the settings
        that turn a position into a delay and a level.

        The handler keeps pointers only: the samples belong to whoever filled
        it and must outlive every processor that plays the handler. */
    class IRHandler
    {
    public:
        /** How a position becomes a delay and a level. */
        struct RenderSettings
        {
            bool distanceDelayOn = false;     // Z also drives a propagation delay
            float distanceMinimum = 0.0f;     // metres at Z = 0
            float distanceMaximum = 0.0f;     // metres at Z = 1
            float radialAttenuation = 0.0f;   // dB removed per unit of radius
            float distanceAttenuation = 0.0f; // dB removed per unit of Z
            float angleAttenuation = 0.0f;    // dB removed per unit of W
            float baseLevel = 0.0f;           // dB added to every response
        };

        IRHandler (
            int radialCount, int angularCount, int distanceCount, int angleCount, int irLength, float irSampleRate);
        virtual ~IRHandler();

        IRHandler (const IRHandler&) = delete;
        IRHandler& operator= (const IRHandler&) = delete;

        /** Stores the response of one grid point. The pad centre (radial index
            0) has no direction: its response is stored at every angular index.
            Points outside the grid are ignored. */
        void setImpulseResponse (const float* samples, int radial, int angular, int distance, int angle);

        /** The response of a grid point; null when unset or outside the grid. */
        const float* getImpulseResponse (int radial, int angular, int distance, int angle) const noexcept;

        /** ((radial x angular count + angular) x distance count + distance) x angle count + angle. */
        int getStorageIndex (int radial, int angular, int distance, int angle) const noexcept;

        /** At least two points on every axis, a length, a rate of 8 kHz to
            768 kHz, and every grid point filled: what a processor needs to
            play the handler. */
        bool isPlayable() const noexcept;

        /** A 2 x 2 x 2 x 2 grid of 64 samples at 44100 Hz whose points all
            hold the given samples (a unit impulse makes it transparent). */
        static std::unique_ptr<IRHandler> makeUniformGrid (const float* samples);

        /** The process's transparent grid: the 64-sample unit impulse everywhere. */
        static const IRHandler& getUnitImpulseGrid();

        /** The point lies inside the grid (and the grid has storage). */
        bool contains (int radial, int angular, int distance, int angle) const noexcept;

        /** The grid has storage for its points. */
        bool hasStorage() const noexcept { return !table.empty(); }

        int getRadialCount() const noexcept { return radialCount; }
        int getAngularCount() const noexcept { return angularCount; }
        int getDistanceCount() const noexcept { return distanceCount; }
        int getAngleCount() const noexcept { return angleCount; }
        int getIRLength() const noexcept { return irLength; }
        float getIRSampleRate() const noexcept { return irSampleRate; }

        /** Written by whoever fills the handler, before it is played. */
        RenderSettings render;

    private:
        int radialCount;
        int angularCount;
        int distanceCount;
        int angleCount;
        int irLength;
        float irSampleRate;
        std::vector<const float*> table;
    };

    using Inner = IRCabinetProcessor<float, 1>;

    /** The longest distance delay, in ms (about 5 m): the inner delay line
        holds it without growing. */
    static constexpr float maximumDistanceDelay = 15.0f;

    /** The handler must be playable and outlive the processor. The microphone
        starts at the pad centre. */
    RadialIR4DCabinetProcessor (
        const IRHandler* handler, float sampleRate, float padSize, float padOriginX, float padOriginY);
    ~RadialIR4DCabinetProcessor() override;

    //==========================================================================
    // Rendering side.

    /** Uses another cabinet from the next rebuild on, with its render
        settings; false (nothing changes) for the handler in use or for one
        that cannot be played. */
    bool setIRHandler (const IRHandler* handler);
    const IRHandler* getIRHandler() const noexcept { return handler; }

    /** The microphone point in pad units, and the distance and angle axes (0 ... 1). */
    void setMicrophonePoint (float x, float y);
    void setZ (float z);
    void setW (float w);

    /** The delay asked for by the owner's "Delay" control; it holds while the
        cabinet has no distance delay. */
    void setUserDelay (float milliseconds);

    /** Finds the neighbours and weights of the position and rebuilds the
        response (updateImpulseResponse); the tag travels with the response. */
    void updateMicPosition (std::uint64_t tag = 0);

    /** Blends, resamples and installs the response, then sets the delay and the level. */
    void updateImpulseResponse (std::uint64_t tag = 0);

    //==========================================================================
    /** The delay mixers' routine: the delayed signal follows the delay time
        in fractions of a sample. */
    static float processDelaySample (DelayMixer<float>& mixer, float x) noexcept;
    /** processDelaySample over a block (in place or not), with the same results. */
    static void processDelayBlock (DelayMixer<float>& mixer, const float* in, float* out, int n) noexcept;

    Inner& getInner() noexcept { return inner; }

    void skipBlock() override { inner.skipBlock(); }

    // The last rebuild's view, for the owner and for tests.
    float getRadius() const noexcept { return radius; }
    float getAngle() const noexcept { return angle; }
    float getPadX() const noexcept { return padX; }
    float getPadY() const noexcept { return padY; }
    const float* getWeights() const noexcept { return weights; }
    /** Lower and upper neighbours of an axis: 0 radial, 1 angular, 2 distance, 3 angle. */
    int getLowerNeighbour (int axis) const noexcept { return lower[axis]; }
    int getUpperNeighbour (int axis) const noexcept { return upper[axis]; }
    int getRenderedLength() const noexcept { return renderedLength; }
    const float* getRenderedResponse() const noexcept { return rendered; }
    float getRenderedDelay() const noexcept { return renderedDelay; }
    float getRenderedLevel() const noexcept { return renderedLevel; }

    using SpecializedAudioProcessor<float>::processMono;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void processMono (const float* input, float* output, int numSamples) override;

private:
    void findNeighbours() noexcept;
    /** The rebuild itself, under the render lock. */
    void render (std::uint64_t tag);
    void reserveBuffers (int irLength);
    /** A zeroed resampled buffer of n samples in place of the old one. */
    void replaceResampled (std::size_t n);

    std::mutex renderLock;
    const IRHandler* handler;
    IRHandler::RenderSettings settings;
    float renderRate;
    float padSize;
    float originX;
    float originY;
    float micX;
    float micY;
    float z = 0.0f;
    float w = 0.0f;
    std::atomic<float> userDelay { 0.0f };
    float padX = 0.0f;
    float padY = 0.0f;
    float radius = 0.0f;
    float angle = 0.0f;
    int lower[4] = {};
    int upper[4] = {};
    float weights[16] = {};
    std::vector<float> blended;
    // Sixteen times the blend's capacity, of which a resampling writes about
    // one: pages it never writes take no memory.
    HeapBlock<float, ZeroPageAllocator> resampled;
    const float* rendered = nullptr;
    int renderedLength = 0;
    float renderedDelay = 0.0f;
    float renderedLevel = 0.0f;
    std::uint64_t renderedTag = 0;
    Inner inner;
};

} // namespace Ferrox
