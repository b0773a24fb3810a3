/*
 * Plays a signal either through a live chain of channels or through convolvers holding one
 * response rendered from a second copy of that chain. Settings reach both copies, so a render
 * starts from what the live chain is set to. Turning "Consolidate" on renders the response,
 * delivers it to the convolver pairs and only then raises the flag; route() chooses the path for
 * each block. The audio side swaps delivered convolvers in at a block start and gives the old ones
 * back. Further setting changes do not render again while the flag is on.
 */
#include "dsp/cabinet/Zenit.h"

#include "core/File.h"
#include "core/platform/FileSystem.h"
#include "dsp/cabinet/ResampleImpulseResponse.h"
#include "dsp/utilities/AudioFile.h"
#include "framework/ProcessorDispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <sstream>
#include <string>

namespace Ferrox
{

namespace
{
constexpr float liveFadeMs = 20.0f;
// The rendered response ends here whatever the chain still puts out: at 44.1 kHz this is about
// 0.45 s.
constexpr int renderLength = 20000;
constexpr int renderBlock = 512; // the rendering copy runs the impulse through in blocks
} // namespace

template <typename T, int N, int V> Zenit<T, N, V>::Pair::Pair() : active (std::make_unique<Convolver>()) { }

template <typename T, int N, int V> Zenit<T, N, V>::Pair::~Pair()
{
    // A convolver that could not be given back belongs to the pair alone, held by a raw pointer,
    // so it has to be deleted here.
    delete pendingReturn;
}

// Swaps in a delivered convolver without deleting the old one on the calling thread: the old one
// travels back through the hand-over.
template <typename T, int N, int V> void Zenit<T, N, V>::Pair::take() noexcept
{
    // A return that was refused earlier is tried again before anything else, to free pendingReturn
    // for the next swap.
    if (pendingReturn != nullptr && handOver.giveBack (pendingReturn))
        pendingReturn = nullptr;
    // Nothing new is taken while an old convolver still waits or there is no room to give one
    // back. This keeps pendingReturn from being overwritten, which would leak its convolver; the
    // delivery stays for a later call.
    if (pendingReturn != nullptr || !handOver.hasDelivery() || !handOver.canGiveBack())
        return;
    if (Convolver* next = handOver.take())
    {
        Convolver* previous = active.release();
        active.reset (next);
        if (!handOver.giveBack (previous))
            pendingReturn = previous;
    }
}

template <typename T, int N, int V> Zenit<T, N, V>::Consolidator::Consolidator (float sampleRate) : chain (sampleRate)
{
    // The rendering chain keeps this block size for good. The blockSize member is a different
    // value: that of the convolvers which play the result.
    chain.setBlockSize (renderBlock);
    // Delay changes of the rendering copy take effect at once.
    chain.getChannel (0).setDelayCrossfadeEnabled (false);
    chain.getChannel (1).setDelayCrossfadeEnabled (false);
    // Until the first render the response is a unit impulse, so convolvers built by an early
    // setBlockSize pass the signal through.
    response.assign (64, T (0));
    response[0] = T (1);
}

template <typename T, int N, int V> void Zenit<T, N, V>::Consolidator::deliver (const std::vector<T>& samples)
{
    // The samples are kept so that setBlockSize can build new convolvers without rendering again.
    // The pairs share the response, but each gets its own convolver because the overlap of past
    // input differs between them.
    response = samples;
    for (auto& pair : pairs)
        pair.handOver.deliver (std::make_unique<Convolver> (samples.data(), (int) samples.size(), blockSize, 1e-6f));
}

template <typename T, int N, int V> void Zenit<T, N, V>::Consolidator::render()
{
    ++renders;
    // Sound left in the chain from an earlier render would otherwise be added to the new response.
    chain.reset();
    std::vector<T> impulse ((std::size_t) renderLength, T (0)), h ((std::size_t) renderLength);
    impulse[0] = T (1);
    // The last block is shorter: 39 blocks of 512 make 19968 samples, which leaves 32.
    for (int done = 0; done < renderLength; done += renderBlock)
        ProcessorDispatch::run<float> (chain, ChannelMode::Mono, impulse.data() + done, nullptr, h.data() + done,
            nullptr, std::min (renderBlock, renderLength - done));

    // The search runs backwards to the last sample that reaches 1e-6, and the quiet rest is cut
    // off. If that is sample 99, 100 samples remain; if it is sample 10, the minimum of 64
    // applies.
    int last = -1;
    for (int i = renderLength - 1; i >= 0 && last < 0; --i)
        if (std::fabs (h[(std::size_t) i]) >= 1e-6f)
            last = i;

    if (last < 0)
    {
        const std::vector<T> silence (64, T (0));
        // deliver() reads blockSize, so it is set to 64 just for this call and then put back.
        // Otherwise the next setBlockSize would compare against the wrong size.
        const int previous = blockSize;
        blockSize = 64;
        deliver (silence);
        blockSize = previous;
        return;
    }
    h.resize ((std::size_t) std::max (last + 1, 64));
    deliver (h);
}

template <typename T, int N, int V> void Zenit<T, N, V>::Consolidator::setBlockSize (int n)
{
    // Convolvers are rebuilt only for a new size, as each rebuild delivers one to every pair.
    if (n == blockSize)
        return;
    blockSize = n;
    // A copy, because deliver() assigns to response while it still reads its argument.
    const std::vector<T> samples = response;
    deliver (samples);
}

template <typename T, int N, int V>
Zenit<T, N, V>::Zenit (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<T> (2, 2, sampleRate, name, numParameters)
    , liveChain (sampleRate)
    , consolidator (sampleRate)
{
    liveChain.getChannel (0).setConvolverFadeTime (liveFadeMs);
    liveChain.getChannel (1).setConvolverFadeTime (liveFadeMs);
    for (int channel = 0; channel < N; ++channel)
    {
        // Parameters are numbered in one run per channel, and parameterChanged recovers the kind
        // with a modulo. The consolidate parameter lies outside these runs and has to be tested
        // before that.
        const int first = channel * numChannelParameters;
        const auto named = [channel] (const char* base) { return String (base) + String (channel, "%i"); };
        this->addParameter (first + statusParameter, named ("Status"), 1.0f, ParameterRange (0.0f, 1.0f));
        this->addParameter (first + inputLevelParameter, named ("Input Level"), 0.5f, ParameterRange (-18.0f, 18.0f));
        this->addParameter (first + resonanceParameter, named ("Resonance"), 0.0f, ParameterRange (0.0f, 100.0f));
        this->addParameter (first + highPassParameter, named ("HPF Frequency"), 0.0f, ParameterRange (10.0f, 400.0f));
        this->addParameter (
            first + lowPassParameter, named ("LPF Frequency"), 1.0f, ParameterRange (6000.0f, 22000.0f));
        this->addParameter (first + delayParameter, named ("Delay"), 0.0f, ParameterRange (0.0f, 20.0f, 1, 9.0f));
        this->addParameter (first + panningParameter, named ("Panning"), 0.0f, ParameterRange (-100.0f, 100.0f));
        this->addParameter (first + outputLevelParameter, named ("Output Level"), 0.5f, ParameterRange (0.0f, 1.0f));
        this->addParameter (first + phaseParameter, named ("Phase"), 0.0f, ParameterRange (0.0f, 1.0f));
        this->addParameter (first + soloParameter, named ("Solo"), 0.0f, ParameterRange (0.0f, 1.0f));
        // An empty path stands for the default response.
        this->addMetadata (irPathKey (channel), Ferrox::Variant (""));
    }
    this->addParameter (consolidateParameter, "Consolidate", 0.0f, ParameterRange (0.0f, 1.0f));
    updateProcessingState();
}

template <typename T, int N, int V> Zenit<T, N, V>::~Zenit() = default;

template <typename T, int N, int V> String Zenit<T, N, V>::irPathKey (int channel)
{
    return String ("IRPath") + String (channel, "%i");
}

template <typename T, int N, int V> int Zenit<T, N, V>::irChannelFromKey (const String& key)
{
    if (!key.startsWith ("IRPath"))
        return -1;

    const std::string rest = key.substring (6).toStdString();
    {
        // The rest of the key must read as one number to its end: "IRPath0" gives 0, while
        // "IRPath" alone or trailing text gives -1. A fraction gets past this test, and the whole
        // number before the point is then used, so "IRPath1.5" gives 1.
        std::istringstream number (rest);
        double value = 0.0;
        number >> value;
        if (number.fail() || !number.eof())
            return -1;
    }
    std::istringstream integer (rest);
    int channel = -1;
    integer >> channel;
    return integer.fail() ? -1 : channel;
}

template <typename T, int N, int V>
Result Zenit<T, N, V>::validateMetadataValue (const String& key, const Ferrox::Variant& value)
{
    if (!key.startsWith ("IRPath"))
        return Result (false, String ("Unknown Metadata key: ") + key, 0);

    // An empty or non-text value is accepted, since metadataChanged answers it with the default
    // response.
    if (!value.isString() || value.getStringPayload().isNullOrEmpty())
        return Result (true, "OK", 0);

    const File file (value.getStringPayload());
    const String path = file.getFullPathName();
    if (!file.exists())
        return Result (false, String ("File: ") + path + " does not exist", 0);

    // Only a regular file within the size limit is read; a FIFO or a device never blocks.
    const auto opened = Platform::openRegularFileForReading (path.toCString(), maxFileSize);
    if (opened.descriptor < 0)
        return Result (false, String ("File: ") + path + " is not a valid audio format", 0);
    // The descriptor only proves that the file can be opened within the limits; the loader below
    // opens the path itself.
    Platform::closeDescriptor (opened.descriptor);

    AudioFile audio;
    // The header is enough to judge rate, channels and length, so a long file is refused without
    // decoding it.
    if (audio.load (path.toCString(), 0, maxFrames, AudioFile::headerOnly) != 0)
        return Result (false, String ("File: ") + path + " is not a valid audio format", 0);

    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        return Result (false, String ("File: ") + path + " is empty", 0);

    const Result allowed
        = checkImpulseResponse (path, audio.getSampleRate(), audio.getNumSamples(), this->getSampleRate());
    if (allowed.failed())
        return allowed;

    return Result (true, "OK", 0);
}

template <typename T, int N, int V>
Result Zenit<T, N, V>::checkImpulseResponse (const String& path, int fileRate, int frames, float sampleRate)
{
    if (!isImpulseResponseRate (fileRate))
        return Result (false, String ("File: ") + path + " has a sample rate outside 8 kHz to 768 kHz", 0);
    // The converted length, in double precision: (frames x ratio) + 1 samples.
    const double converted = std::trunc (static_cast<double> (frames) * sampleRate / fileRate) + 1.0;
    // One second at 44.1 kHz counts as 48001 samples at 48 kHz, so a file of exactly the maximum
    // length is refused. The negated test also refuses NaN.
    if (!(converted <= maxSeconds * sampleRate))
        return Result (false, String ("File: ") + path + " is longer than 10 seconds", 0);
    return Result (true, "OK", 0);
}

template <typename T, int N, int V> std::vector<T> Zenit<T, N, V>::loadImpulseResponse (const String& path, float rate)
{
    // The file is checked again although validation did so before: it may have changed since, and
    // prepare loads it for another rate. An empty result means the file can't be used, and the
    // caller then falls back to the default response.
    const auto opened = Platform::openRegularFileForReading (path.toCString(), maxFileSize);
    if (opened.descriptor < 0)
        return {};
    Platform::closeDescriptor (opened.descriptor);

    // The header first: nothing is decoded or converted for a file refused by it.
    AudioFile audio;
    if (audio.load (path.toCString(), 0, maxFrames, AudioFile::headerOnly) != 0
        || checkImpulseResponse (path, audio.getSampleRate(), audio.getNumSamples(), rate).failed())
        return {};
    // The checks are repeated on the decoded data, whose length or rate need not agree with the
    // header read before.
    if (audio.load (path.toCString(), 0, maxFrames, 0) != 0 || audio.getNumSamples() < 1
        || checkImpulseResponse (path, audio.getSampleRate(), audio.getNumSamples(), rate).failed())
        return {};
    // Only the first channel of the file is used.
    const float* samples = audio.getChannelData (0, false);
    const int frames = audio.getNumSamples();
    if (samples == nullptr)
        return {};

    std::vector<T> ir;
    if (audio.getSampleRate() == static_cast<int> (rate))
        ir.assign (samples, samples + frames);
    else
    {
        const float ratio = rate / static_cast<float> (audio.getSampleRate());
        // The length formula of checkImpulseResponse in single precision: 1000 frames from 96 kHz
        // to 48 kHz give 501 samples.
        const int count = static_cast<int> (static_cast<float> (frames) * ratio) + 1;
        ir.assign (static_cast<std::size_t> (count), T (0));
        // A failed conversion is reported as lack of memory, which metadataChanged catches to mark
        // the preparation as failed.
        if (!resampleImpulseResponse (
                samples, frames, ir.data(), count, static_cast<float> (audio.getSampleRate()), rate))
            throw std::bad_alloc();
    }

    const auto count = ir.size();
    // The positions of the highest and lowest sample decide the sign, and the sum of magnitudes
    // the size. For 0, -0.5, 0.25 the minimum comes first and the sum is 0.75, so the scale is -4
    // / 0.75 and the result 0, 2.67, -1.33: its magnitudes add up to 4.
    std::size_t largest = 0, smallest = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (ir[i] > ir[largest])
            largest = i;
        if (ir[i] < ir[smallest])
            smallest = i;
        sum += std::fabs (static_cast<double> (ir[i]));
    }
    // A response so faint that its gain overflows the sample type counts as
    // silence, as one of zeros does.
    const double scale = (smallest < largest ? -4.0 : 4.0) / sum;
    if (!(sum > 0.0) || !std::isfinite (sum) || !(std::abs (scale) <= std::numeric_limits<T>::max()))
    {
        // Nothing to normalise: play the unit impulse rather than NaN.
        std::vector<T> unit (64, T (0));
        unit[0] = T (1);
        return unit;
    }
    for (auto& v : ir)
        v = static_cast<T> (static_cast<double> (v) * scale);
    return ir;
}

template <typename T, int N, int V>
template <typename Operation>
void Zenit<T, N, V>::forEachChannel (Operation operation)
{
    // Both channels of both chains get the operation. Leaving out the rendering copy would make
    // the consolidated sound differ from the live one.
    operation (liveChain.getChannel (0));
    operation (liveChain.getChannel (1));
    operation (consolidator.chain.getChannel (0));
    operation (consolidator.chain.getChannel (1));
}

template <typename T, int N, int V>
void Zenit<T, N, V>::metadataChanged (const String& key, const Ferrox::Variant& value)
{
    // Only the path of channel 0 is loaded. Keys that name no channel give -1 and end here too.
    if (irChannelFromKey (key) != 0)
        return;

    try
    {
        std::vector<T> ir;
        if (value.isString() && !value.getStringPayload().isNullOrEmpty())
            ir = loadImpulseResponse (File (value.getStringPayload()).getFullPathName(), this->getSampleRate());

        if (ir.empty())
            forEachChannel ([] (auto& channel) { channel.loadDefaultImpulseResponse(); });
        else
            forEachChannel ([&ir] (auto& channel) { channel.setImpulseResponse (ir.data(), (int) ir.size()); });
        // The failure mark is cleared only after all four channels took their response; an
        // exception on the way skips this line.
        this->setPreparationFailed (AudioProcessor::contentPreparation, false);
    }
    catch (const std::exception&)
    {
        // Out of memory: the convolver passes its input through until a
        // response is loaded.
        this->setPreparationFailed (AudioProcessor::contentPreparation, true);
    }
}

template <typename T, int N, int V> void Zenit<T, N, V>::updateProcessingState()
{
    // Solo overrides status: a channel that is switched off still sounds while its solo is on.
    const bool on = solo.load (std::memory_order_relaxed) || status.load (std::memory_order_relaxed);
    const auto state = on ? ProcessingState::Active : ProcessingState::Silenced;
    liveChain.setProcessingState (state);
    consolidator.chain.setProcessingState (state);
}

template <typename T, int N, int V> void Zenit<T, N, V>::parameterChanged (int index, float value)
{
    if (index == consolidateParameter)
    {
        const bool on = value >= 0.5f;
        // Rendering happens only on the change from off to on, so a repeated "on" costs nothing.
        if (on && !consolidated.load (std::memory_order_acquire))
        {
            consolidator.render();
            // The convolvers may still hold overlap from the last time they played. The audio side
            // clears it at its next consolidated block, since only that side may touch the active
            // convolvers.
            clearConsolidatedOverlap.store (true, std::memory_order_release);
        }
        // Stored last and with release order, so that a thread reading the flag with acquire order
        // finds the delivered convolvers and the clear request in place.
        consolidated.store (on, std::memory_order_release);
        return;
    }

    // The setters differ in what they expect: input level, filter frequencies and delay take the
    // real value, while resonance, panning and output level take the value as it came in.
    const float plain = this->getParameterRealValue (index);
    switch (index % numChannelParameters)
    {
    case statusParameter:
        status.store (value >= 0.5f, std::memory_order_relaxed);
        updateProcessingState();
        break;
    case inputLevelParameter:
        forEachChannel ([plain] (auto& c) { c.setInputLevel (plain); });
        break;
    case resonanceParameter:
        forEachChannel ([value] (auto& c) { c.setResonance (value); });
        break;
    case highPassParameter:
        forEachChannel (
            [plain, value] (auto& c)
            {
                c.setHighPassFrequency (plain);
                // At the lower end the filter is switched off rather than left at 10 Hz. This
                // comes after the frequency is set, so the end position has the last word; the low
                // pass does the same at its upper end.
                if (value == 0.0f)
                    c.disableHighPass();
            });
        break;
    case lowPassParameter:
        forEachChannel (
            [plain, value] (auto& c)
            {
                c.setLowPassFrequency (plain);
                if (value == 1.0f)
                    c.disableLowPass();
            });
        break;
    case delayParameter:
        forEachChannel ([plain] (auto& c) { c.setDelay (plain); });
        break;
    case panningParameter:
        liveChain.setBalance (value);
        consolidator.chain.setBalance (value);
        break;
    case outputLevelParameter:
        forEachChannel ([value] (auto& c) { c.setOutputGain (value); });
        break;
    case phaseParameter:
        forEachChannel ([value] (auto& c) { c.setPhaseInverted (value >= 0.5f); });
        break;
    case soloParameter:
        solo.store (value >= 0.5f, std::memory_order_relaxed);
        updateProcessingState();
        break;
    default:
        break;
    }
}

template <typename T, int N, int V> void Zenit<T, N, V>::prepare (float newSampleRate)
{
    // The chains change rate before the response is loaded again, so they receive one already
    // converted for the new rate.
    liveChain.setSampleRate (newSampleRate);
    consolidator.chain.setSampleRate (newSampleRate);
    // The stored path is loaded again, converted for the new rate.
    const Ferrox::Variant path = this->getMetadataValue (irPathKey (0));
    (void) this->setMetadataValue (irPathKey (0), path);
}

template <typename T, int N, int V> void Zenit<T, N, V>::growScratch (int n)
{
    // The buffers only grow. They have to hold the largest block, because runLive and
    // runConsolidated copy whole blocks into them without a check.
    if (inputScratch.getCapacity() < n)
        inputScratch.setSize (n);
}

template <typename T, int N, int V> void Zenit<T, N, V>::blockSizeApplied (int newBlockSize)
{
    growScratch (newBlockSize);
    liveChain.setBlockSize (newBlockSize);
    consolidator.setBlockSize (newBlockSize);
}

template <typename T, int N, int V> void Zenit<T, N, V>::resetState()
{
    liveChain.reset();
}

template <typename T, int N, int V> void Zenit<T, N, V>::skipBlock()
{
    liveChain.skipBlock();
}

template <typename T, int N, int V>
void Zenit<T, N, V>::runLive (
    ChannelMode::Value mode, const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    // Both inputs are copied before any output is written, so an output may share its array with
    // either input: writing output1 can't spoil an input2 that is still to be read.
    T* in1 = inputScratch.getBuffer (0);
    T* in2 = inputScratch.getBuffer (1);
    std::copy (input1, input1 + numSamples, in1);
    if (input2 != nullptr)
        std::copy (input2, input2 + numSamples, in2);
    ProcessorDispatch::run<T> (liveChain, mode, in1, input2 != nullptr ? in2 : nullptr, output1, output2, numSamples);
}

template <typename T, int N, int V> void Zenit<T, N, V>::takeConsolidated() noexcept
{
    // New convolvers are taken before the clear request is looked at, so the reset reaches those
    // about to play. The exchange lowers the flag as it reads it, so one request clears once.
    for (auto& pair : consolidator.pairs)
        pair.take();
    if (clearConsolidatedOverlap.exchange (false, std::memory_order_acq_rel))
        for (auto& pair : consolidator.pairs)
            pair.active->reset();
}

template <typename T, int N, int V>
void Zenit<T, N, V>::runConsolidated (
    ChannelMode::Value mode, const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    takeConsolidated();
    T* in1 = inputScratch.getBuffer (0);
    T* in2 = inputScratch.getBuffer (1);
    std::copy (input1, input1 + numSamples, in1);
    if (input2 != nullptr)
        std::copy (input2, input2 + numSamples, in2);

    // Pairs 0 and 1 serve the mono and dual mono modes, 2 and 3 stereo. They hold the same
    // response but separate overlap, so the two sides don't mix.
    auto& pairs = consolidator.pairs;
    switch (mode)
    {
    case ChannelMode::Mono:
        pairs[0].active->process (in1, output1, numSamples);
        break;
    case ChannelMode::MonoToDualMono:
        pairs[0].active->process (in1, output1, numSamples);
        pairs[1].active->process (in1, output2, numSamples);
        break;
    case ChannelMode::DualMono:
        pairs[0].active->process (in1, output1, numSamples);
        pairs[1].active->process (in2, output2, numSamples);
        break;
    case ChannelMode::Stereo:
    {
        pairs[2].active->process (in1, output1, numSamples);
        pairs[3].active->process (in2, output2, numSamples);
        // The balance is read for each block, so panning is still heard in stereo without a new
        // render. A balance of 0.25 scales the first output by 0.75 and the second by 0.25.
        const T b = static_cast<T> (liveChain.getBalance());
        for (int i = 0; i < numSamples; ++i)
        {
            output1[i] *= T (1) - b;
            output2[i] *= b;
        }
        break;
    }
    default:
        break;
    }
}

template <typename T, int N, int V>
void Zenit<T, N, V>::route (
    ChannelMode::Value mode, const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    // The choice holds for the whole block, so a switch between the two paths falls on a block
    // boundary.
    if (isConsolidated())
        runConsolidated (mode, input1, input2, output1, output2, numSamples);
    else // mode 1 plays the first channel on both outputs, unweighted
        runLive (mode == ChannelMode::MonoToDualMono ? ChannelMode::MonoToStereo : mode, input1, input2, output1,
            output2, numSamples);
}

template <typename T, int N, int V> void Zenit<T, N, V>::processMono (const T* input, T* output, int numSamples)
{
    // Null pointers stand for the missing second input and output; the run functions test input2
    // before copying it.
    route (ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
}

template <typename T, int N, int V>
void Zenit<T, N, V>::processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples)
{
    route (ChannelMode::MonoToDualMono, input, nullptr, output1, output2, numSamples);
}

template <typename T, int N, int V>
void Zenit<T, N, V>::processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    route (ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
}

template <typename T, int N, int V>
void Zenit<T, N, V>::processDualMono (const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    route (ChannelMode::DualMono, input1, input2, output1, output2, numSamples);
}

template class Zenit<float, 1, 1>;

} // namespace Ferrox
