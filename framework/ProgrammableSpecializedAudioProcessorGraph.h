#pragma once

#include "core/Array.h"
#include "core/AtomicSnapshot.h"
#include "core/Singleton.h"
#include "framework/ProcessorDispatch.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>
#include <climits>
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

        Node (Processor* processorToWrap, int key)
            : SpecializedAudioProcessor<T> (processorToWrap != nullptr ? processorToWrap->getNumInputChannels() : 2,
                processorToWrap != nullptr ? processorToWrap->getNumOutputChannels() : 2,
                processorToWrap != nullptr ? processorToWrap->getSampleRate() : 44100.0f)
            , processor (processorToWrap)
            , orderKey (key)
        {
            if (processorToWrap != nullptr)
            {
                selectMonoToStereoRoutine (processorToWrap->supportsChannelMode (ChannelMode::MonoToStereo));
                processorToWrap->addParameterChangeListener (this);
                listening = true;
            }
        }

        /** Deletes the rest of the chain after this node. */
        ~Node() override
        {
            stopListening();
            auto* following = next.load (std::memory_order_acquire);
            if (following != nullptr && following->kind != detachedNode)
                delete following;
        }

        /** Links the node after this one. */
        void setNext (Node* node)
        {
            next.store (node, std::memory_order_seq_cst);
            if (node != nullptr)
                node->previous.store (this, std::memory_order_seq_cst);
        }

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
        bool isStereoInMonoToStereo() const noexcept
        {
            return monoToStereoRoutine.load (std::memory_order_acquire) == &runMonoToStereoAsStereo;
        }

        // A parameter change may switch the processor off or on: the mono
        // variant serves while it is bypassed or cannot go stereo.
        void parameterValueChanged (ProgrammableComponent&, int, float) override
        {
            auto* p = getProcessor();
            selectMonoToStereoRoutine (p != nullptr && p->getProcessingState() != ProcessingState::Bypassed
                && p->supportsChannelMode (ChannelMode::MonoToStereo));
        }

        void metadataValueChanged (ProgrammableComponent&, const String&, const Variant&) override { }

        //======================================================================
        void processMono (const T* input, T* output, int numSamples) override
        {
            if (auto* p = getProcessor())
                ProcessorDispatch::run<T> (*p, ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
            if (auto* following = getNext())
                ProcessorDispatch::run<T> (*following, ChannelMode::Mono, output, nullptr, output, nullptr, numSamples);
        }

        void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override
        {
            monoToStereoRoutine.load (std::memory_order_acquire) (*this, input, output1, output2, numSamples);
        }

        void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
        {
            if (auto* p = getProcessor())
                ProcessorDispatch::run<T> (*p, ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
            if (auto* following = getNext())
                ProcessorDispatch::run<T> (
                    *following, ChannelMode::Stereo, output1, output2, output1, output2, numSamples);
        }

        using SpecializedAudioProcessor<T>::processMono;
        using SpecializedAudioProcessor<T>::processMonoToStereo;
        using SpecializedAudioProcessor<T>::processStereo;

    protected:
        void applySampleRate (float newSampleRate) override
        {
            if (auto* p = getProcessor())
                p->setSampleRate (newSampleRate);
            if (auto* following = getNext())
                following->setSampleRate (newSampleRate);
        }

        void applyBlockSize (int newBlockSize) override
        {
            if (auto* p = getProcessor())
                p->setBlockSize (newBlockSize);
            if (auto* following = getNext())
                following->setBlockSize (newBlockSize);
        }

        void resetState() override
        {
            if (auto* p = getProcessor())
                p->reset();
            if (auto* following = getNext())
                following->reset();
        }

        void tempoChanged (float bpm) override
        {
            if (auto* p = getProcessor())
                p->setTempo (bpm);
            if (auto* following = getNext())
                following->setTempo (bpm);
        }

        void syncValueChanged (std::uint64_t value) override
        {
            if (auto* p = getProcessor())
                p->setSyncValue (value);
            if (auto* following = getNext())
                following->setSyncValue (value);
        }

        void inputChannelInfoChanged (int index, const InputChannelInfo& info) override
        {
            if (auto* p = getProcessor())
                p->setInputChannelInfo (index, info);
            if (auto* following = getNext())
                following->receiveInputChannelInfo (index, info);
        }

        float getActiveLatency() override
        {
            auto* p = getProcessor();
            return p != nullptr ? p->getLatency() : 0.0f;
        }

    private:
        friend class ProgrammableSpecializedAudioProcessorGraph;

        using SplitRoutine = void (*) (Node&, const T*, T*, T*, int);

        // Stereo from here on: the processor splits, the rest of the chain runs stereo.
        static void runMonoToStereoAsStereo (Node& node, const T* input, T* output1, T* output2, int numSamples)
        {
            if (auto* p = node.getProcessor())
                ProcessorDispatch::run<T> (*p, ChannelMode::MonoToStereo, input, nullptr, output1, output2, numSamples);
            if (auto* following = node.getNext())
                ProcessorDispatch::run<T> (
                    *following, ChannelMode::Stereo, output1, output2, output1, output2, numSamples);
        }

        // Still mono: the processor runs mono, the next node splits.
        static void runMonoToStereoAsMono (Node& node, const T* input, T* output1, T* output2, int numSamples)
        {
            if (auto* p = node.getProcessor())
                ProcessorDispatch::run<T> (*p, ChannelMode::Mono, input, nullptr, output1, nullptr, numSamples);
            if (auto* following = node.getNext())
                ProcessorDispatch::run<T> (
                    *following, ChannelMode::MonoToStereo, output1, nullptr, output1, output2, numSamples);
        }

        // A node with fewer inputs than the index does not keep the record
        // but still passes it on, so that it reaches the rest of the chain.
        void receiveInputChannelInfo (int index, const InputChannelInfo& info)
        {
            if (index >= 0 && index < this->getNumInputChannels())
                this->setInputChannelInfo (index, info);
            else
                inputChannelInfoChanged (index, info);
        }

        void selectMonoToStereoRoutine (bool stereo) noexcept
        {
            monoToStereoRoutine.store (
                stereo ? &runMonoToStereoAsStereo : &runMonoToStereoAsMono, std::memory_order_release);
        }

        void stopListening()
        {
            if (!listening)
                return;
            if (auto* p = getProcessor())
                p->removeParameterChangeListener (this);
            listening = false;
        }

        void replaceProcessor (Processor* newProcessor)
        {
            stopListening();
            processor.store (newProcessor, std::memory_order_seq_cst);
            newProcessor->addParameterChangeListener (this);
            listening = true;
            this->setNumInputChannels (newProcessor->getNumInputChannels());
            this->setNumOutputChannels (newProcessor->getNumOutputChannels());
            selectMonoToStereoRoutine (newProcessor->supportsChannelMode (ChannelMode::MonoToStereo));
        }

        // One write takes the node out of the chain; its own links then lead
        // to the detached node, so a block inside it ends there.
        void detach (Node& detached)
        {
            auto* before = getPrevious();
            auto* after = getNext();
            before->next.store (after, std::memory_order_seq_cst);
            after->previous.store (before, std::memory_order_seq_cst);
            next.store (&detached, std::memory_order_seq_cst);
            previous.store (&detached, std::memory_order_seq_cst);
        }

        std::atomic<Processor*> processor;
        int orderKey;
        std::atomic<Node*> previous { nullptr };
        std::atomic<Node*> next { nullptr };
        int kind = regularNode;
        std::atomic<SplitRoutine> monoToStereoRoutine { &runMonoToStereoAsMono };
        bool listening = false;
        std::uint64_t blocksFinishedWhenRemoved = 0;
    };

    //==========================================================================
    class InputNode : public Node
    {
    public:
        InputNode() : Node (nullptr, INT_MIN) { this->setKind (Node::inputNode); }

        void processMono (const T* input, T* output, int numSamples) override
        {
            if (auto* following = this->getNext())
                ProcessorDispatch::run<T> (*following, ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
        }

        void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override
        {
            if (auto* following = this->getNext())
                ProcessorDispatch::run<T> (
                    *following, ChannelMode::MonoToStereo, input, nullptr, output1, output2, numSamples);
        }

        void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
        {
            if (auto* following = this->getNext())
                ProcessorDispatch::run<T> (
                    *following, ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
        }

        using Node::processMono;
        using Node::processMonoToStereo;
        using Node::processStereo;
    };

    /** Ends the chain: its input becomes the block's output. */
    class OutputNode : public Node
    {
    public:
        OutputNode() : Node (nullptr, INT_MAX) { this->setKind (Node::outputNode); }

        void processMono (const T* input, T* output, int numSamples) override { copy (input, output, numSamples); }

        void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override
        {
            copy (input, output2, numSamples);
            copy (input, output1, numSamples);
        }

        void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
        {
            copy (input1, output1, numSamples);
            copy (input2, output2, numSamples);
        }

        using Node::processMono;
        using Node::processMonoToStereo;
        using Node::processStereo;

    protected:
        OutputNode (int key, int kindToUse) : Node (nullptr, key) { this->setKind (kindToUse); }

    private:
        static void copy (const T* source, T* destination, int numSamples)
        {
            if (source != destination)
                for (int i = 0; i < numSamples; ++i)
                    destination[i] = source[i];
        }
    };

    /** Where the links of removed nodes lead; a block in flight that reaches
        it ends there. It completes the outputs as the output node does, so
        such a block still writes both outputs in mono-to-stereo. One per
        process, never linked into a chain. */
    class DetachedNode : public OutputNode, public Singleton<DetachedNode>
    {
    public:
        DetachedNode() : OutputNode (INT_MAX - 1, Node::detachedNode) { }
    };

    //==========================================================================
    ProgrammableSpecializedAudioProcessorGraph (int numInputChannels, int numOutputChannels, float sampleRate)
        : SpecializedAudioProcessor<T> (numInputChannels, numOutputChannels, sampleRate)
        , input (new InputNode())
        , removedNodes (numParkedNodes)
    {
        input->setNext (new OutputNode());
        DetachedNode::getInstance();

        // The end nodes start at 44100 Hz; bring them to the graph's rate so
        // that later changes pass along the chain.
        input->setSampleRate (sampleRate);
    }

    ~ProgrammableSpecializedAudioProcessorGraph() override
    {
        delete input;
        removedNodes.clear();
    }

    /** Places the processor under the key (strictly between the end nodes'
        keys), replacing the processor of a node that has the key. The
        processor is prepared before it becomes reachable. */
    void setProcessor (int key, Processor* processor)
    {
        if (processor == nullptr || key == INT_MIN || key == INT_MAX)
            return;

        processor->setSampleRate (this->getSampleRate());
        processor->setBlockSize (this->getBlockSize() < 1 ? 1024 : this->getBlockSize());
        processor->setTempo (this->getTempo());
        processor->setSyncValue (this->getSyncValue());

        deleteExpiredNodes();

        for (Node* p = input;;)
        {
            Node* q = p->getNext();
            if (q == nullptr)
                return;

            if (q->getOrderKey() == key)
            {
                q->replaceProcessor (processor);
                return;
            }

            if (p->getOrderKey() < key && key < q->getOrderKey())
            {
                auto* node = new Node (processor, key);
                // The node carries the chain's values, so that later changes
                // reach it and pass on behind it.
                node->setBlockSize (this->getBlockSize());
                node->setTempo (this->getTempo());
                node->setSyncValue (this->getSyncValue());
                node->setNext (q);
                p->setNext (node);
                return;
            }

            p = q;
        }
    }

    /** Takes the node of the key out of the chain and parks it. */
    void removeProcessor (int key)
    {
        for (Node* node = input->getNext(); node != nullptr; node = node->getNext())
        {
            if (node->getOrderKey() != key)
                continue;

            if (node->getKind() != Node::regularNode)
                return;

            node->detach (DetachedNode::getInstance());
            node->stopListening();
            // Read after the unlink: a block finished after this count
            // started after the node became unreachable.
            node->blocksFinishedWhenRemoved = blockCounter.getNumFinished();
            removedNodes.insert (0, node);
            deleteExpiredNodes();
            return;
        }
    }

    /** The processor under the key, or none. */
    Processor* getProcessor (int key) const
    {
        for (Node* node = input->getNext(); node != nullptr; node = node->getNext())
            if (node->getOrderKey() == key && node->getKind() == Node::regularNode)
                return node->getProcessor();
        return nullptr;
    }

    Node& getInputNode() noexcept { return *input; }
    int getNumRemovedNodes() const noexcept { return removedNodes.size(); }

    /** Counts the blocks the audio thread has finished in this graph. */
    const AudioBlockCounter& getBlockCounter() const noexcept { return blockCounter; }

    //==========================================================================
    void processMono (const T* inputSamples, T* output, int numSamples) override
    {
        ProcessorDispatch::run<T> (*input, ChannelMode::Mono, inputSamples, nullptr, output, nullptr, numSamples);
        blockCounter.blockFinished();
    }

    void processMonoToStereo (const T* inputSamples, T* output1, T* output2, int numSamples) override
    {
        ProcessorDispatch::run<T> (
            *input, ChannelMode::MonoToStereo, inputSamples, nullptr, output1, output2, numSamples);
        blockCounter.blockFinished();
    }

    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
    {
        ProcessorDispatch::run<T> (*input, ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
        blockCounter.blockFinished();
    }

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

    float getActiveLatency() override
    {
        float latency = 0.0f;
        for (Node* node = input; node != nullptr; node = node->getNext())
            latency += node->getLatency();
        return latency;
    }

private:
    // Keeps the newest removals, and any the audio thread may still be in.
    void deleteExpiredNodes()
    {
        const auto finished = blockCounter.getNumFinished();
        while (removedNodes.size() > numParkedNodes)
        {
            auto* oldest = removedNodes[removedNodes.size() - 1];
            if (finished <= oldest->blocksFinishedWhenRemoved)
                return;
            removedNodes.removeLast();
        }
    }

    InputNode* input;
    OwnedPointersArray<Node> removedNodes;
    AudioBlockCounter blockCounter;
};

extern template class ProgrammableSpecializedAudioProcessorGraph<double>;

} // namespace Ferrox
