/*
 * Runs blocks and settings through a linked chain of nodes that can be edited while a block is in
 * flight. A graph process call enters at the input node; a node runs its processor and then calls
 * the next node on the same output buffers, so the calls nest until the output node copies
 * whatever is not yet in place. Settings follow the same links through forward. An insertion
 * prepares the node and then publishes it with one link write. A removal unlinks first and then
 * reads the count of finished blocks, which later decides when the node may be deleted.
 */
#include "framework/ProgrammableSpecializedAudioProcessorGraph.h"

#include "framework/NonFinite.h"
#include "framework/ProcessorDispatch.h"

#include <climits>

namespace Ferrox
{

//==============================================================================
// Node.

template <typename T>
ProgrammableSpecializedAudioProcessorGraph<T>::Node::Node (Processor* processorToWrap, int key)
    : SpecializedAudioProcessor<T> (processorToWrap != nullptr ? processorToWrap->getNumInputChannels() : 2,
        processorToWrap != nullptr ? processorToWrap->getNumOutputChannels() : 2,
        processorToWrap != nullptr ? processorToWrap->getSampleRate() : 44100.0f)
    , processor (processorToWrap)
    , orderKey (key)
{
    // A node without a processor keeps the mono routine it was initialised with. It could not
    // split the signal itself, and the stereo routine would hand its null second input to the next
    // node.
    if (processorToWrap != nullptr)
    {
        selectMonoToStereoRoutine (processorToWrap->supportsChannelMode (ChannelMode::MonoToStereo));
        processorToWrap->addParameterChangeListener (this);
        listening = true;
    }
}

template <typename T> ProgrammableSpecializedAudioProcessorGraph<T>::Node::~Node()
{
    // Unregisters first, so that the processor keeps no pointer to a dead listener. This needs the
    // processor to be alive still, unless the node has already stopped listening.
    stopListening();
    auto* following = next.load (std::memory_order_acquire);
    // Deleting one node deletes the chain behind it, link by link. The detached node is shared by
    // the removed nodes of every graph, so the deletion has to stop in front of it.
    if (following != nullptr && following->kind != detachedNode)
        delete following;
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::setNext (Node* node)
{
    next.store (node, std::memory_order_seq_cst);
    if (node != nullptr)
        node->previous.store (this, std::memory_order_seq_cst);
}

template <typename T> bool ProgrammableSpecializedAudioProcessorGraph<T>::Node::isStereoInMonoToStereo() const noexcept
{
    return monoToStereoRoutine.load (std::memory_order_acquire) == &runMonoToStereoAsStereo;
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::parameterValueChanged (ProgrammableComponent&, int, float)
{
    // Chosen anew on each parameter change, whichever parameter it was. If the first of two
    // splitting processors becomes bypassed, its node runs mono and the second one does the split
    // instead.
    auto* p = getProcessor();
    selectMonoToStereoRoutine (p != nullptr && p->getProcessingState() != ProcessingState::Bypassed
        && p->supportsChannelMode (ChannelMode::MonoToStereo));
}

//==============================================================================
template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::process (ChannelMode::Value own, ChannelMode::Value following,
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    // Read once, so that a replacement during the block cannot change which processor this call
    // runs and checks.
    auto* p = getProcessor();
    if (p != nullptr)
    {
        ProcessorDispatch::run<T> (*p, own, input1, input2, output1, output2, numSamples);
        // A bypassed or silenced processor passes on what was checked before it.
        const auto state = p->getEffectiveState();
        // The second output is checked only if the processor's own mode writes it: in Mono it may
        // be null or not yet written. The flag is only ever set here, so a bad block stays on
        // record until takeNonFiniteOutput clears it.
        if (nonFiniteOutput != nullptr && state != ProcessingState::Bypassed && state != ProcessingState::Silenced
            && !(allFinite (output1, numSamples)
                && (ProcessorDispatch::numOutputsOf (own) < 2 || allFinite (output2, numSamples))))
            *nonFiniteOutput = true;
    }

    if (auto* nextNode = getNext())
    {
        // After a processor has run, the next node reads and writes the same buffers. Without one
        // nothing has been written yet, so the next node has to read the original input.
        const T* from1 = p != nullptr ? output1 : input1;
        const T* from2 = p != nullptr ? output2 : input2;
        ProcessorDispatch::run<T> (*nextNode, following, from1,
            ProcessorDispatch::numInputsOf (following) == 2 ? from2 : nullptr, output1,
            ProcessorDispatch::numOutputsOf (following) == 2 ? output2 : nullptr, numSamples);
    }
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::processMono (const T* input, T* output, int numSamples)
{
    process (ChannelMode::Mono, ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::processMonoToStereo (
    const T* input, T* output1, T* output2, int numSamples)
{
    // The routine is loaded once per call, so a switch on another thread takes effect at the
    // node's next block and never halfway through this one.
    monoToStereoRoutine.load (std::memory_order_acquire) (*this, input, output1, output2, numSamples);
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::processStereo (
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    process (ChannelMode::Stereo, ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::runMonoToStereoAsStereo (
    Node& node, const T* input, T* output1, T* output2, int numSamples)
{
    node.process (ChannelMode::MonoToStereo, ChannelMode::Stereo, input, nullptr, output1, output2, numSamples);
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::runMonoToStereoAsMono (
    Node& node, const T* input, T* output1, T* output2, int numSamples)
{
    // The processor writes only output1, which process then hands on as the next node's single
    // input. If no node on the way splits, the output node copies the mono signal to both outputs.
    node.process (ChannelMode::Mono, ChannelMode::MonoToStereo, input, nullptr, output1, output2, numSamples);
}

//==============================================================================
template <typename T>
template <typename ToProcessor, typename ToNext>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::forward (ToProcessor toProcessor, ToNext toNext)
{
    // Both targets are called before this returns, so the callers' lambdas may capture by
    // reference. The end nodes lack a processor and the last node lacks a successor, hence the two
    // null checks.
    if (auto* p = getProcessor())
        toProcessor (*p);
    if (auto* following = getNext())
        toNext (*following);
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::applySampleRate (float newSampleRate)
{
    forward ([newSampleRate] (AudioProcessor& target) { target.setSampleRate (newSampleRate); });
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::applyBlockSize (int newBlockSize)
{
    forward ([newBlockSize] (AudioProcessor& target) { target.setBlockSize (newBlockSize); });
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::resetState()
{
    forward ([] (AudioProcessor& target) { target.reset(); });
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::tempoChanged (float bpm)
{
    forward ([bpm] (AudioProcessor& target) { target.setTempo (bpm); });
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::syncValueChanged (std::uint64_t value)
{
    forward ([value] (AudioProcessor& target) { target.setSyncValue (value); });
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::inputChannelInfoChanged (
    int index, const InputChannelInfo& info)
{
    // The next node is not given the plain setter, because it may have fewer inputs than the
    // index; receiveInputChannelInfo checks that first.
    forward ([index, &info] (Processor& p) { p.setInputChannelInfo (index, info); },
        [index, &info] (Node& following) { following.receiveInputChannelInfo (index, info); });
}

template <typename T> float ProgrammableSpecializedAudioProcessorGraph<T>::Node::getActiveLatency()
{
    auto* p = getProcessor();
    // Covers this node's processor alone and not the rest of the chain, since the graph adds up
    // the nodes itself.
    return p != nullptr ? p->getLatency() : 0.0f;
}

//==============================================================================
template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::receiveInputChannelInfo (
    int index, const InputChannelInfo& info)
{
    // A node with one input given index 1 takes the second branch: it skips its own setter but
    // still informs its processor and the next node.
    if (index >= 0 && index < this->getNumInputChannels())
        this->setInputChannelInfo (index, info);
    else
        inputChannelInfoChanged (index, info);
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::selectMonoToStereoRoutine (bool stereo) noexcept
{
    monoToStereoRoutine.store (stereo ? &runMonoToStereoAsStereo : &runMonoToStereoAsMono, std::memory_order_release);
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::stopListening()
{
    // Makes repeated calls harmless. A removed node has stopped listening already, so its
    // destructor no longer touches the processor, which may be gone by then.
    if (!listening)
        return;
    if (auto* p = getProcessor())
        p->removeParameterChangeListener (this);
    listening = false;
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::Node::replaceProcessor (Processor* newProcessor)
{
    // Must come before the store, because it finds the processor to unregister from through the
    // same pointer; afterwards it would address the new one and leave the old one registered.
    stopListening();
    processor.store (newProcessor, std::memory_order_seq_cst);
    newProcessor->addParameterChangeListener (this);
    listening = true;
    this->setNumInputChannels (newProcessor->getNumInputChannels());
    this->setNumOutputChannels (newProcessor->getNumOutputChannels());
    selectMonoToStereoRoutine (newProcessor->supportsChannelMode (ChannelMode::MonoToStereo));
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::Node::detach (Node& detached)
{
    auto* before = getPrevious();
    auto* after = getNext();
    // From this write on, a new walk from the input passes the node by. A block already inside it
    // reads its next link either before or after the change below, and so continues to the old
    // successor or ends at the detached node; both lead to completed outputs.
    before->next.store (after, std::memory_order_seq_cst);
    after->previous.store (before, std::memory_order_seq_cst);
    next.store (&detached, std::memory_order_seq_cst);
    previous.store (&detached, std::memory_order_seq_cst);
}

//==============================================================================
// End nodes.

template <typename T> ProgrammableSpecializedAudioProcessorGraph<T>::InputNode::InputNode() : Node (nullptr, INT_MIN)
{
    // The lowest key sorts this node before every processor, as the output node's highest key
    // sorts it last. Both keys are refused by setProcessor, so neither end can be replaced.
    this->setKind (Node::inputNode);
}

template <typename T> ProgrammableSpecializedAudioProcessorGraph<T>::OutputNode::OutputNode() : Node (nullptr, INT_MAX)
{
    this->setKind (Node::outputNode);
}

template <typename T>
ProgrammableSpecializedAudioProcessorGraph<T>::OutputNode::OutputNode (int key, int kindToUse) : Node (nullptr, key)
{
    this->setKind (kindToUse);
}

namespace
{
template <typename T> void copySamples (const T* source, T* destination, int numSamples)
{
    // In-place processing often leaves the signal in the destination already, and then there is
    // nothing to do.
    if (source != destination)
        for (int i = 0; i < numSamples; ++i)
            destination[i] = source[i];
}
} // namespace

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::OutputNode::processMono (const T* input, T* output, int numSamples)
{
    copySamples (input, output, numSamples);
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::OutputNode::processMonoToStereo (
    const T* input, T* output1, T* output2, int numSamples)
{
    copySamples (input, output2, numSamples);
    // After a mono processor the input is output1 itself, so this copy is skipped and only output2
    // had to be filled.
    copySamples (input, output1, numSamples);
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::OutputNode::processStereo (
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    copySamples (input1, output1, numSamples);
    copySamples (input2, output2, numSamples);
}

template <typename T>
ProgrammableSpecializedAudioProcessorGraph<T>::DetachedNode::DetachedNode()
    : OutputNode (INT_MAX - 1, Node::detachedNode)
{
}

//==============================================================================
// The graph.

template <typename T>
ProgrammableSpecializedAudioProcessorGraph<T>::ProgrammableSpecializedAudioProcessorGraph (
    int numInputChannels, int numOutputChannels, float sampleRate)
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

template <typename T> ProgrammableSpecializedAudioProcessorGraph<T>::~ProgrammableSpecializedAudioProcessorGraph()
{
    // Takes the whole chain with it, output node included. Parked nodes link to the detached node
    // and not back into the chain, so clearing them afterwards deletes nothing twice.
    delete input;
    removedNodes.clear();
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::setProcessor (int key, Processor* processor)
{
    if (processor == nullptr || key == INT_MIN || key == INT_MAX)
        return;

    // The rate has to be set before a node is built, because the Node constructor copies it from
    // the processor. A block size not yet known, below 1, is replaced by 1024 for the processor.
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

        // An existing key keeps its node and its links; only the processor is exchanged.
        if (q->getOrderKey() == key)
        {
            q->replaceProcessor (processor);
            return;
        }

        // Keys ascend strictly along the chain, so exactly one gap fits. With nodes 10 and 30, key
        // 20 passes the gap from the input to 10 and is inserted between 10 and 30.
        if (p->getOrderKey() < key && key < q->getOrderKey())
        {
            auto* node = new Node (processor, key);
            node->nonFiniteOutput = &nonFiniteOutput;
            // The node carries the chain's values, so that later changes
            // reach it and pass on behind it.
            node->setBlockSize (this->getBlockSize());
            node->setTempo (this->getTempo());
            node->setSyncValue (this->getSyncValue());
            // The new node gets its successor first and is linked from p last. In the opposite
            // order a block could reach it while its next link was null and end without passing
            // the output node.
            node->setNext (q);
            p->setNext (node);
            return;
        }

        p = q;
    }
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::removeProcessor (int key)
{
    for (Node* node = input->getNext(); node != nullptr; node = node->getNext())
    {
        if (node->getOrderKey() != key)
            continue;

        // The search starts behind the input node, so this keeps the output node in place.
        if (node->getKind() != Node::regularNode)
            return;

        node->detach (DetachedNode::getInstance());
        // Done while the processor still exists, as the node itself may stay parked long after its
        // owner has let the processor go.
        node->stopListening();
        // Read after the unlink: a block finished after this count
        // started after the node became unreachable.
        node->blocksFinishedWhenRemoved = blockCounter.getNumFinished();
        // Newest first, so the oldest removal is the last element, where deleteExpiredNodes looks.
        removedNodes.insert (0, node);
        deleteExpiredNodes();
        return;
    }
}

template <typename T>
typename ProgrammableSpecializedAudioProcessorGraph<T>::Processor*
ProgrammableSpecializedAudioProcessorGraph<T>::getProcessor (int key) const
{
    for (Node* node = input->getNext(); node != nullptr; node = node->getNext())
        if (node->getOrderKey() == key && node->getKind() == Node::regularNode)
            return node->getProcessor();
    return nullptr;
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::skipBlock()
{
    for (Node* node = input->getNext(); node != nullptr; node = node->getNext())
        if (auto* p = node->getProcessor())
            p->skipBlock();
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::processMono (const T* inputSamples, T* output, int numSamples)
{
    ProcessorDispatch::run<T> (*input, ChannelMode::Mono, inputSamples, nullptr, output, nullptr, numSamples);
    // Counted only after the chain has returned. Counting earlier would let deleteExpiredNodes
    // free a removed node that this block is still running through.
    blockCounter.blockFinished();
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::processMonoToStereo (
    const T* inputSamples, T* output1, T* output2, int numSamples)
{
    ProcessorDispatch::run<T> (*input, ChannelMode::MonoToStereo, inputSamples, nullptr, output1, output2, numSamples);
    blockCounter.blockFinished();
}

template <typename T>
void ProgrammableSpecializedAudioProcessorGraph<T>::processStereo (
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    ProcessorDispatch::run<T> (*input, ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
    blockCounter.blockFinished();
}

template <typename T> float ProgrammableSpecializedAudioProcessorGraph<T>::getActiveLatency()
{
    float latency = 0.0f;
    // Processors run in series, so their delays add up: 64 and 32 samples give 96.
    for (Node* node = input; node != nullptr; node = node->getNext())
        latency += node->getLatency();
    return latency;
}

template <typename T> void ProgrammableSpecializedAudioProcessorGraph<T>::deleteExpiredNodes()
{
    const auto finished = blockCounter.getNumFinished();
    // Nothing goes while at most 16 nodes are parked; the 17th makes the oldest a candidate.
    while (removedNodes.size() > numParkedNodes)
    {
        auto* oldest = removedNodes[removedNodes.size() - 1];
        // A node removed at count 100 stays until the count is 101, since the block in flight at
        // its removal may still hold it. Newer nodes have counts at least as high, so if the
        // oldest must wait, the others must too.
        if (finished <= oldest->blocksFinishedWhenRemoved)
            return;
        removedNodes.removeLast();
    }
}

template class ProgrammableSpecializedAudioProcessorGraph<double>;

} // namespace Ferrox
