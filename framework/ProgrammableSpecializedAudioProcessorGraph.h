#pragma once

#include "core/Array.h"
#include "core/AtomicSnapshot.h"
#include "core/Singleton.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** Runs a chain of processors one after the other, in place on the caller's
    buffers, in the ascending order of their integer keys.

    The chain is a doubly linked list between a fixed input node and a fixed
    output node, edited on the message thread while the audio thread may be
    running through it: every link and routine pointer is one atomic value,
    a new node is complete before it becomes reachable, and a removed node is
    unlinked by one write and then leads to the detached node, where a block
    in flight ends. Removed nodes are parked; one is deleted only once it is
    not among the newest 16 and the audio thread has finished a block since
    it was removed. Processors are not owned: their owner keeps them alive
    while a node refers to them. */
template <typename T> class ProgrammableSpecializedAudioProcessorGraph : public SpecializedAudioProcessor<T>
{
public:
    using Processor = ProgrammableSpecializedAudioProcessor<T>;

    /** Removed nodes kept at least before one may be deleted. */
    static constexpr int numParkedNodes = 16;

    //==========================================================================
    /** One place in the chain: its processor (none for the end nodes) runs,
        then the next node, in place on the same buffers. */
    class Node : public SpecializedAudioProcessor<T>, public ProgrammableComponent::ParameterChangeListener
    {
    public:
        enum Kind
        {
            regularNode = 0,
            inputNode = 1,
            outputNode = 2,
            detachedNode = 3
        };

        Node (Processor* processorToWrap, int key);
        /** Deletes the rest of the chain after this node. */
        ~Node() override;

        /** Links the node after this one. */
        void setNext (Node* node);

        Processor* getProcessor() noexcept { return processor.load (std::memory_order_acquire); }
        const Processor* getProcessor() const noexcept { return processor.load (std::memory_order_acquire); }
        Node* getPrevious() const noexcept { return previous.load (std::memory_order_acquire); }
        // Sequentially consistent, so that a block started after a removal
        // was counted cannot see the removed node (a plain load on x86).
        Node* getNext() const noexcept { return next.load (std::memory_order_seq_cst); }
        int getOrderKey() const noexcept { return orderKey; }
        int getKind() const noexcept { return kind; }
        void setKind (int value) noexcept { kind = value; }

        /** Whether mono-to-stereo processing goes stereo at this node. */
        bool isStereoInMonoToStereo() const noexcept;

        /** A parameter change may switch the processor off or on: the mono
            variant serves while it is bypassed or cannot go stereo. */
        void parameterValueChanged (ProgrammableComponent&, int, float) override;
        void metadataValueChanged (ProgrammableComponent&, const String&, const Variant&) override { }

        //======================================================================
        void processMono (const T* input, T* output, int numSamples) override;
        void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override;
        void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;

        using SpecializedAudioProcessor<T>::processMono;
        using SpecializedAudioProcessor<T>::processMonoToStereo;
        using SpecializedAudioProcessor<T>::processStereo;

    protected:
        void applySampleRate (float newSampleRate) override;
        void applyBlockSize (int newBlockSize) override;
        void resetState() override;
        void tempoChanged (float bpm) override;
        void syncValueChanged (std::uint64_t value) override;
        void inputChannelInfoChanged (int index, const InputChannelInfo& info) override;
        float getActiveLatency() override;

    private:
        friend class ProgrammableSpecializedAudioProcessorGraph;

        using SplitRoutine = void (*) (Node&, const T*, T*, T*, int);

        /** The processor runs in its mode, then the next node in its own on
            what the processor wrote (on the input when there is no processor). */
        void process (ChannelMode::Value own, ChannelMode::Value following, const T* input1, const T* input2,
            T* output1, T* output2, int numSamples);

        /** Tells the processor, then the next node; the next node may take a
            different call. */
        template <typename ToProcessor, typename ToNext> void forward (ToProcessor toProcessor, ToNext toNext);
        template <typename ToBoth> void forward (ToBoth toBoth) { forward (toBoth, toBoth); }

        // Stereo from here on: the processor splits, the rest of the chain runs stereo.
        static void runMonoToStereoAsStereo (Node& node, const T* input, T* output1, T* output2, int numSamples);
        // Still mono: the processor runs mono, the next node splits.
        static void runMonoToStereoAsMono (Node& node, const T* input, T* output1, T* output2, int numSamples);

        /** A node with fewer inputs than the index does not keep the record
            but still passes it on, so that it reaches the rest of the chain. */
        void receiveInputChannelInfo (int index, const InputChannelInfo& info);
        void selectMonoToStereoRoutine (bool stereo) noexcept;
        void stopListening();
        void replaceProcessor (Processor* newProcessor);
        /** One write takes the node out of the chain; its own links then lead
            to the detached node, so a block inside it ends there. */
        void detach (Node& detached);

        std::atomic<Processor*> processor;
        int orderKey;
        std::atomic<Node*> previous { nullptr };
        std::atomic<Node*> next { nullptr };
        int kind = regularNode;
        std::atomic<SplitRoutine> monoToStereoRoutine { &runMonoToStereoAsMono };
        bool listening = false;
        std::uint64_t blocksFinishedWhenRemoved = 0;
        // The graph's record of a processor output that was not finite.
        bool* nonFiniteOutput = nullptr;
    };

    //==========================================================================
    /** Starts the chain: without a processor it hands the input to the next node. */
    class InputNode : public Node
    {
    public:
        InputNode();
    };

    /** Ends the chain: its input becomes the block's output. */
    class OutputNode : public Node
    {
    public:
        OutputNode();

        void processMono (const T* input, T* output, int numSamples) override;
        void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override;
        void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;

        using Node::processMono;
        using Node::processMonoToStereo;
        using Node::processStereo;

    protected:
        OutputNode (int key, int kindToUse);
    };

    /** Where the links of removed nodes lead; a block in flight that reaches
        it ends there. It completes the outputs as the output node does, so
        such a block still writes both outputs in mono-to-stereo. One per
        process, never linked into a chain. */
    class DetachedNode : public OutputNode, public Singleton<DetachedNode>
    {
    public:
        DetachedNode();
    };

    //==========================================================================
    ProgrammableSpecializedAudioProcessorGraph (int numInputChannels, int numOutputChannels, float sampleRate);
    ~ProgrammableSpecializedAudioProcessorGraph() override;

    /** Places the processor under the key (strictly between the end nodes'
        keys), replacing the processor of a node that has the key. The
        processor is prepared before it becomes reachable. */
    void setProcessor (int key, Processor* processor);

    /** Takes the node of the key out of the chain and parks it. */
    void removeProcessor (int key);

    /** The processor under the key, or none. */
    Processor* getProcessor (int key) const;

    Node& getInputNode() noexcept { return *input; }
    int getNumRemovedNodes() const noexcept { return removedNodes.size(); }

    /** Counts the blocks the audio thread has finished in this graph. */
    const AudioBlockCounter& getBlockCounter() const noexcept { return blockCounter; }

    /** Audio thread: whether a processor of the chain has written a sample
        that is not finite since the last call. A later processor may hide
        it (its input guard zeroes it), while the state that made it stays. */
    bool takeNonFiniteOutput() noexcept
    {
        const bool seen = nonFiniteOutput;
        nonFiniteOutput = false;
        return seen;
    }

    /** Whoever runs the chain, for a block it leaves out: every processor
        of the chain is told. */
    void skipBlock() override;

    //==========================================================================
    void processMono (const T* inputSamples, T* output, int numSamples) override;
    void processMonoToStereo (const T* inputSamples, T* output1, T* output2, int numSamples) override;
    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;

    using SpecializedAudioProcessor<T>::processMono;
    using SpecializedAudioProcessor<T>::processMonoToStereo;
    using SpecializedAudioProcessor<T>::processStereo;

protected:
    void applySampleRate (float newSampleRate) override { input->setSampleRate (newSampleRate); }
    void applyBlockSize (int newBlockSize) override { input->setBlockSize (newBlockSize); }
    void resetState() override { input->reset(); }
    void tempoChanged (float bpm) override { input->setTempo (bpm); }
    void syncValueChanged (std::uint64_t value) override { input->setSyncValue (value); }
    void inputChannelInfoChanged (int index, const InputChannelInfo& info) override
    {
        input->receiveInputChannelInfo (index, info);
    }
    float getActiveLatency() override;

private:
    // Keeps the newest removals, and any the audio thread may still be in.
    void deleteExpiredNodes();

    InputNode* input;
    OwnedPointersArray<Node> removedNodes;
    AudioBlockCounter blockCounter;
    bool nonFiniteOutput = false;
};

extern template class ProgrammableSpecializedAudioProcessorGraph<double>;

} // namespace Ferrox
