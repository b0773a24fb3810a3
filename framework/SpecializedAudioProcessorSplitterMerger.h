#pragma once

#include "framework/ProcessorDispatch.h"
#include "framework/SpecializedAudioProcessor.h"
#include "framework/TemporaryBufferHolder.h"

#include <algorithm>
#include <atomic>

namespace Ferrox
{

/** Feeds one signal to two branch processors and mixes their outputs with a
    gain per branch. While one gain is 0 only the other branch runs, straight
    into the output; the choice is made when the gains change.

    A branch that is not run gets skipBlock() for the block instead, and is
    reset before it runs again, as is a branch installed since the last
    block: it never plays what it held when it stopped.

    Branches and gains may change while the audio thread processes: each is
    one atomic value, and a block in flight may mix old and new ones. The
    owner keeps the branch processors alive. */
template <typename T, int NumBranches = 2>
class SpecializedAudioProcessorSplitterMerger : public SpecializedAudioProcessor<T>
{
public:
    static_assert (NumBranches == 2, "the splitter/merger mixes two branches");

    using Routine = void (*) (SpecializedAudioProcessorSplitterMerger&, const T*, const T*, T*, T*, int);

    SpecializedAudioProcessorSplitterMerger (float sampleRate)
        : SpecializedAudioProcessor<T> (2, 2, sampleRate), scratch (512)
    {
        installRoutines (false);
    }

    /** Prepares the processor with this one's rate, block size and tempo
        (where set), then makes it branch `index`. The previous branch is left
        to its owner. */
    void setProcessor (int index, AudioProcessor* processor)
    {
        if (index < 0 || index >= NumBranches)
            return;

        if (processor != nullptr)
        {
            if (this->getSampleRate() > 0.0f)
                processor->setSampleRate (this->getSampleRate());
            if (this->getBlockSize() >= 1)
                processor->setBlockSize (this->getBlockSize());
            if (this->getTempo() > 0.0f)
                processor->setTempo (this->getTempo());
        }
        branches[index].store (processor, std::memory_order_seq_cst);
    }

    AudioProcessor* getProcessor (int index) const noexcept { return branches[index].load (std::memory_order_acquire); }

    void setGains (float gain0, float gain1)
    {
        gains[0].store (gain0, std::memory_order_relaxed);
        gains[1].store (gain1, std::memory_order_relaxed);

        if (gain0 == 0.0f || gain1 == 0.0f)
        {
            activeBranch.store (gain0 == 0.0f ? 1 : 0, std::memory_order_relaxed);
            installRoutines (true);
        }
        else
        {
            installRoutines (false);
        }
    }

    /** The owner left the whole stage out of a block: both branches too. */
    void skipBlock() override
    {
        skipBranch (0);
        skipBranch (1);
    }

    float getGain (int index) const noexcept { return gains[index].load (std::memory_order_relaxed); }
    int getActiveBranch() const noexcept { return activeBranch.load (std::memory_order_relaxed); }
    bool isRunningOneBranch() const noexcept
    {
        return routines[0].load (std::memory_order_acquire) == &processBranchScaled<ChannelMode::Mono>;
    }

    //==========================================================================
    void processMono (const T* input, T* output, int numSamples) override
    {
        run (ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
    }
    void processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples) override
    {
        run (ChannelMode::MonoToDualMono, input, nullptr, output1, output2, numSamples);
    }
    void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override
    {
        run (ChannelMode::MonoToStereo, input, nullptr, output1, output2, numSamples);
    }
    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
    {
        run (ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
    }
    void processDualMono (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
    {
        run (ChannelMode::DualMono, input1, input2, output1, output2, numSamples);
    }
    using SpecializedAudioProcessor<T>::processMono;
    using SpecializedAudioProcessor<T>::processMonoToDualMono;
    using SpecializedAudioProcessor<T>::processMonoToStereo;
    using SpecializedAudioProcessor<T>::processStereo;
    using SpecializedAudioProcessor<T>::processDualMono;

    //==========================================================================
    /** The mix of both branches: branch 0 into scratch scaled by gain 0, plus
        branch 1 into scratch scaled by gain 1. Both branches see the input as
        it came in, even when the output is the input buffer. */
    template <ChannelMode::Value Mode>
    static void processBranchesMixed (SpecializedAudioProcessorSplitterMerger& self, const T* input1, const T* input2,
        T* output1, T* output2, int numSamples)
    {
        constexpr bool twoOutputs = ProcessorDispatch::numOutputsOf (Mode) == 2;
        constexpr bool twoInputs = ProcessorDispatch::numInputsOf (Mode) == 2;

        auto& s = self.scratch;
        T* a = s.getBuffer (0);
        T* b = s.getBuffer (1);
        T* c = s.getBuffer (2);
        T* d = s.getBuffer (3);
        const int chunk = std::max (1, s.getCapacity());
        AudioProcessor* branch0 = self.enterBranch (0);
        AudioProcessor* branch1 = self.enterBranch (1);

        for (int done = 0; done < numSamples; done += chunk)
        {
            const int n = std::min (chunk, numSamples - done);
            const T* in1 = input1 + done;
            const T* in2 = twoInputs ? input2 + done : nullptr;

            runBranchInto (branch0, Mode, in1, in2, a, b, n);
            const auto gain0 = static_cast<T> (self.gains[0].load (std::memory_order_relaxed));
            for (int i = 0; i < n; ++i)
                a[i] *= gain0;
            if constexpr (twoOutputs)
                for (int i = 0; i < n; ++i)
                    b[i] *= gain0;

            runBranchInto (branch1, Mode, in1, in2, c, d, n);
            const auto gain1 = static_cast<T> (self.gains[1].load (std::memory_order_relaxed));
            for (int i = 0; i < n; ++i)
                a[i] = c[i] * gain1 + a[i];
            if constexpr (twoOutputs)
                for (int i = 0; i < n; ++i)
                    b[i] = d[i] * gain1 + b[i];

            std::copy (a, a + n, output1 + done);
            if constexpr (twoOutputs)
                std::copy (b, b + n, output2 + done);
        }
    }

    /** The active branch alone, straight into the output, scaled by its gain. */
    template <ChannelMode::Value Mode>
    static void processBranchScaled (SpecializedAudioProcessorSplitterMerger& self, const T* input1, const T* input2,
        T* output1, T* output2, int numSamples)
    {
        constexpr bool twoOutputs = ProcessorDispatch::numOutputsOf (Mode) == 2;

        const int index = self.activeBranch.load (std::memory_order_relaxed);
        runBranchInto (self.enterBranch (index), Mode, input1, input2, output1, output2, numSamples);
        self.skipBranch (1 - index);

        const auto gain = static_cast<T> (self.gains[index].load (std::memory_order_relaxed));
        for (int i = 0; i < numSamples; ++i)
            output1[i] *= gain;
        if constexpr (twoOutputs)
            for (int i = 0; i < numSamples; ++i)
                output2[i] *= gain;
    }

protected:
    void applySampleRate (float newSampleRate) override
    {
        for (auto& branch : branches)
            if (auto* p = branch.load (std::memory_order_acquire))
                p->setSampleRate (newSampleRate);
    }

    void applyBlockSize (int newBlockSize) override
    {
        scratch.setSize (newBlockSize);
        for (auto& branch : branches)
            if (auto* p = branch.load (std::memory_order_acquire))
                p->setBlockSize (newBlockSize);
    }

    void resetState() override
    {
        for (auto& branch : branches)
            if (auto* p = branch.load (std::memory_order_acquire))
                p->reset();
    }

    void tempoChanged (float bpm) override
    {
        for (auto& branch : branches)
            if (auto* p = branch.load (std::memory_order_acquire))
                p->setTempo (bpm);
    }

    void syncValueChanged (std::uint64_t value) override
    {
        for (auto& branch : branches)
            if (auto* p = branch.load (std::memory_order_acquire))
                p->setSyncValue (value);
    }

    float getActiveLatency() override
    {
        auto* p = branches[0].load (std::memory_order_acquire);
        return p != nullptr ? p->getLatency() : 0.0f;
    }

private:
    void run (ChannelMode::Value mode, const T* input1, const T* input2, T* output1, T* output2, int numSamples)
    {
        routines[mode].load (std::memory_order_acquire) (*this, input1, input2, output1, output2, numSamples);
    }

    static void runBranchInto (AudioProcessor* branch, ChannelMode::Value mode, const T* input1, const T* input2,
        T* output1, T* output2, int numSamples)
    {
        if (branch != nullptr)
        {
            ProcessorDispatch::run<T> (*branch, mode, input1, input2, output1, output2, numSamples);
            return;
        }

        // No branch installed: it contributes silence.
        std::fill (output1, output1 + numSamples, T());
        if (ProcessorDispatch::numOutputsOf (mode) == 2)
            std::fill (output2, output2 + numSamples, T());
    }

    /** Audio thread: the branch about to run; reset first when it did not
        run in the block before. */
    AudioProcessor* enterBranch (int index)
    {
        AudioProcessor* branch = branches[index].load (std::memory_order_acquire);
        if (branch != nullptr && (skipped[index] || branch != lastRun[index]))
            branch->reset();
        skipped[index] = false;
        lastRun[index] = branch;
        return branch;
    }

    void skipBranch (int index)
    {
        skipped[index] = true;
        if (AudioProcessor* branch = branches[index].load (std::memory_order_acquire))
            branch->skipBlock();
    }

    void installRoutines (bool singleBranch)
    {
        if (singleBranch)
        {
            routines[0].store (&processBranchScaled<ChannelMode::Mono>, std::memory_order_release);
            routines[1].store (&processBranchScaled<ChannelMode::MonoToDualMono>, std::memory_order_release);
            routines[2].store (&processBranchScaled<ChannelMode::MonoToStereo>, std::memory_order_release);
            routines[3].store (&processBranchScaled<ChannelMode::Stereo>, std::memory_order_release);
            routines[4].store (&processBranchScaled<ChannelMode::DualMono>, std::memory_order_release);
        }
        else
        {
            routines[0].store (&processBranchesMixed<ChannelMode::Mono>, std::memory_order_release);
            routines[1].store (&processBranchesMixed<ChannelMode::MonoToDualMono>, std::memory_order_release);
            routines[2].store (&processBranchesMixed<ChannelMode::MonoToStereo>, std::memory_order_release);
            routines[3].store (&processBranchesMixed<ChannelMode::Stereo>, std::memory_order_release);
            routines[4].store (&processBranchesMixed<ChannelMode::DualMono>, std::memory_order_release);
        }
    }

    std::atomic<AudioProcessor*> branches[NumBranches] = {};
    std::atomic<float> gains[NumBranches] = { 0.5f, 0.5f };
    std::atomic<int> activeBranch { 0 };
    TemporaryBufferHolder<T, 4> scratch;
    std::atomic<Routine> routines[5] = {};
    // Audio thread: what ran in the block before.
    AudioProcessor* lastRun[NumBranches] = {};
    bool skipped[NumBranches] = {};
};

extern template class SpecializedAudioProcessorSplitterMerger<float, 2>;

} // namespace Ferrox
