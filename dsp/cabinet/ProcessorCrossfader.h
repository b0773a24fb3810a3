#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/cabinet/CrossfadeBuffers.h"
#include "dsp/utilities/AlignedBuffer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace Ferrox
{

/** Makes click-prone changes inaudible: of two identical processors the
    current one is heard; a change goes to the standby one, both run on the
    same input while the output fades over to the standby, then the two swap
    and the old one takes the same settings.

    Changes are written on the parameter thread (enqueueChange) and taken by
    process() at the start of a block; each kind of change carries only its
    newest value. Changes that arrive during a fade wait for its end.

    The processor type P offers: getSampleRate(), setSampleRate (rate),
    applyChange (kind, value), getChangeValue (kind), processBlock (in, out,
    n), reset() and copyStateFrom (other). */
template <typename P, typename T> class ProcessorCrossfader
{
public:
    struct ParameterChange
    {
        int kind = -1;
        float value = -1.0f;
    };

    ProcessorCrossfader (
        std::unique_ptr<P> currentProcessor, std::unique_ptr<P> standbyProcessor, float fadeMs, int fadeLaw)
        : current (std::move (currentProcessor)), standby (std::move (standbyProcessor)), law (fadeLaw)
    {
        changes.reserve (16);
        setFadeLength (fadeLengthInSamples (fadeMs, current->getSampleRate()));
    }

    virtual ~ProcessorCrossfader() = default;

    ProcessorCrossfader (const ProcessorCrossfader&) = delete;
    ProcessorCrossfader& operator= (const ProcessorCrossfader&) = delete;

    //==========================================================================
    // Set-up, while no block is processed.

    /** Adds a queue entry for the kind unless one exists. */
    void registerChange (int kind)
    {
        if (findEntry (kind) == nullptr)
            changes.push_back (std::make_unique<Entry> (kind));
    }

    /** Keeps each processor's settings and the fade's duration at the new rate. */
    void setSampleRate (float rate)
    {
        const float previousRate = current->getSampleRate();
        current->setSampleRate (rate);
        standby->setSampleRate (rate);
        const float ms = std::max (0.0f, static_cast<float> (fadeLength) / previousRate * 1000.0f);
        setFadeLength (fadeLengthInSamples (ms, rate));
        fadePosition = 0;
    }

    /** Sizes the scratch for blocks of up to n samples; never shrinks. */
    void setBlockSize (int n)
    {
        if (n <= 0)
            return;
        int p = 1;
        while (p < n)
            p *= 2;
        if (static_cast<std::size_t> (p) > scratch.getSize())
        {
            scratch.allocate (static_cast<std::size_t> (p));
            secondScratch.allocate (static_cast<std::size_t> (p));
        }
    }

    void reset()
    {
        current->reset();
        standby->reset();
        fadePosition = 0;
    }

    /** While disabled, enqueueChange refuses everything (the owner applies
        changes to both processors directly) and no fade starts. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }

    /** When a fade starts, the standby processor first copies the current one's state. */
    void setCopyState (bool shouldCopy) noexcept { copyState = shouldCopy; }

    //==========================================================================
    // Parameter thread.

    /** Publishes the value for the kind's entry; false (and nothing done)
        when disabled or when no entry of the kind exists. */
    bool enqueueChange (int kind, float value)
    {
        Entry* entry = enabled ? findEntry (kind) : nullptr;
        if (entry == nullptr)
            return false;
        entry->value.getSpare() = { kind, value };
        entry->value.publish();
        return true;
    }

    //==========================================================================
    // Audio thread.

    /** in and out may be the same array; n must not exceed the block size set. */
    void process (const T* in, T* out, int n)
    {
        if (enabled && !fading)
            takeChanges();

        if (!fading)
        {
            current->processBlock (in, out, n);
            return;
        }

        // The standby reads the input first, so that in-place blocks work.
        T* incoming = scratch.get();
        standby->processBlock (in, incoming, n);
        current->processBlock (in, out, n);
        crossfadeBuffers (out, incoming, n, fadeStep, law, static_cast<float> (fadePosition) * fadeStep);
        fadePosition += n;

        if (fadePosition >= fadeLength)
            finishCrossfade();
    }

    /** For a block that is not heard: the queued changes are taken and a
        fade ends at once. */
    void finishChanges()
    {
        if (enabled && !fading)
            takeChanges();
        if (fading)
            finishCrossfade();
    }

    /** One input, two outputs (for processors that offer processMonoToStereo). */
    void processMonoToStereo (const T* in, T* out1, T* out2, int n)
    {
        if (enabled && !fading)
            takeChanges();
        if (!fading)
        {
            current->processMonoToStereo (in, out1, out2, n);
            return;
        }
        standby->processMonoToStereo (in, scratch.get(), secondScratch.get(), n);
        current->processMonoToStereo (in, out1, out2, n);
        fadePair (out1, out2, n);
    }

    /** Two inputs, two outputs (for processors that offer processStereo). */
    void processStereo (const T* in1, const T* in2, T* out1, T* out2, int n)
    {
        if (enabled && !fading)
            takeChanges();
        if (!fading)
        {
            current->processStereo (in1, in2, out1, out2, n);
            return;
        }
        standby->processStereo (in1, in2, scratch.get(), secondScratch.get(), n);
        current->processStereo (in1, in2, out1, out2, n);
        fadePair (out1, out2, n);
    }

    //==========================================================================
    P& getCurrent() noexcept { return *current; }
    P& getStandby() noexcept { return *standby; }
    bool isFading() const noexcept { return fading; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getFadePosition() const noexcept { return fadePosition; }
    float getFadeStep() const noexcept { return fadeStep; }
    int getScratchCapacity() const noexcept { return static_cast<int> (scratch.getSize()); }

private:
    struct Entry
    {
        explicit Entry (int k) : kind (k), value (ParameterChange { k, -1.0f }) { }
        int kind;
        ConcurrentObject<ParameterChange> value;
    };

    Entry* findEntry (int kind) const noexcept
    {
        for (const auto& entry : changes)
            if (entry->kind == kind)
                return entry.get();
        return nullptr;
    }

    void fadePair (T* out1, T* out2, int n)
    {
        const float start = static_cast<float> (fadePosition) * fadeStep;
        crossfadeBuffers (out1, scratch.get(), n, fadeStep, law, start);
        crossfadeBuffers (out2, secondScratch.get(), n, fadeStep, law, start);
        fadePosition += n;
        if (fadePosition >= fadeLength)
            finishCrossfade();
    }

    void setFadeLength (int length) noexcept
    {
        fadeLength = length;
        fadeStep = 1.0f / static_cast<float> (fadeLength);
    }

    void takeChanges()
    {
        bool started = false;
        for (const auto& entry : changes)
        {
            if (!entry->value.take())
                continue;
            const ParameterChange& change = entry->value.getCurrent();
            if (change.value == current->getChangeValue (change.kind))
                continue;
            standby->applyChange (change.kind, change.value);
            started = true;
        }

        if (started)
        {
            if (copyState)
                standby->copyStateFrom (*current);
            fading = true;
        }
    }

    void finishCrossfade()
    {
        for (const auto& entry : changes)
        {
            const int kind = entry->value.getCurrent().kind;
            const float wanted = standby->getChangeValue (kind);
            if (wanted != current->getChangeValue (kind))
                current->applyChange (kind, wanted);
        }
        std::swap (current, standby);
        standby->reset();
        fading = false;
        fadePosition = 0;
    }

    std::unique_ptr<P> current;
    std::unique_ptr<P> standby;
    std::vector<std::unique_ptr<Entry>> changes;
    bool enabled = true;
    bool fading = false;
    bool copyState = false;
    int law;
    int fadeLength = 1;
    int fadePosition = 0;
    float fadeStep = 1.0f;
    AlignedBuffer<T> scratch;
    AlignedBuffer<T> secondScratch;
};

} // namespace Ferrox
