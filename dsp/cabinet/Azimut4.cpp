/*
 * Plays a mono signal through a cabinet held in two cores and crossfades from one to the other
 * when the position or the response handler changes. Parameter changes reach the cores through the
 * crossfader; in a core, a position or handler change stores a target and requests a numbered
 * render, which the renderer carries out. A core counts as ready once the response it plays
 * carries the number last requested, and the crossfader asks for that before it fades. Sound
 * passes through the radial, the late reflections, the three peaks and the panning, in that order.
 */
#include "dsp/cabinet/Azimut4.h"

#include "dsp/cabinet/CrossfadeBuffers.h"
#include "framework/ProcessorDispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>
#include <thread>

namespace Ferrox
{

// Both the outer processor and its cores call this, so indices, names and ranges agree between
// them. The number after the name is a position within the range, not a plain value: the high-pass
// starts at 0 in a range from 10 to 400.
void Azimut4::addParameters (ProgrammableComponent& component)
{
    component.addParameter (statusParameter, "Status", 1.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (xParameter, "X", 0.5f, ParameterRange (-1.0f, 1.0f));
    component.addParameter (yParameter, "Y", 0.5f, ParameterRange (-1.0f, 1.0f));
    component.addParameter (zParameter, "Z", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (wParameter, "W", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (resonanceParameter, "Resonance", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (highPassParameter, "HPF", 0.0f, ParameterRange (10.0f, 400.0f));

    const char* const bandNames[3][4] = {
        { "Peak 1 Status", "Peak 1 Freq", "Peak 1 Gain", "Peak 1 Q" },
        { "Peak 2 Status", "Peak 2 Freq", "Peak 2 Gain", "Peak 2 Q" },
        { "Peak 3 Status", "Peak 3 Freq", "Peak 3 Gain", "Peak 3 Q" },
    };
    const float bandFrequencies[3][2] = { { 40.0f, 4000.0f }, { 1000.0f, 10000.0f }, { 4000.0f, 22000.0f } };
    for (int band = 0; band < 3; ++band)
    {
        // The four parameters of a band must have consecutive indices, since the core's
        // parameterChanged finds band and field by dividing by 4.
        const int first = peak1StatusParameter + 4 * band;
        component.addParameter (first, bandNames[band][0], 1.0f, ParameterRange (0.0f, 1.0f));
        component.addParameter (
            first + 1, bandNames[band][1], 0.5f, ParameterRange (bandFrequencies[band][0], bandFrequencies[band][1]));
        component.addParameter (first + 2, bandNames[band][2], 0.5f, ParameterRange (-18.0f, 18.0f));
        component.addParameter (first + 3, bandNames[band][3], 0.045f, ParameterRange (0.1f, 20.0f));
    }

    component.addParameter (lowPassParameter, "LPF", 1.0f, ParameterRange (6000.0f, 22050.0f));
    component.addParameter (delayParameter, "Delay", 0.0f, ParameterRange (0.0f, 20.0f, 1, 9.0f));
    component.addParameter (phaseParameter, "Phase", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (levelParameter, "Level", 0.5f, ParameterRange (-18.0f, 18.0f));
    component.addParameter (panningParameter, "Panning", 0.5f, ParameterRange (0.0f, 1.0f));
    component.addParameter (lateReflectionsParameter, "Late Reflections", 0.0f, ParameterRange (0.0f, 1.0f));
}

//==============================================================================
class Azimut4::CoreCrossfader : public SpecializedAudioProcessorCrossfader
{
public:
    using SpecializedAudioProcessorCrossfader::SpecializedAudioProcessorCrossfader;

    std::atomic<bool> offline { false };

protected:
    // Offline, the render may be held up until the response is there; in real time the answer
    // comes at once and the fade waits instead. The cast holds because the constructor gives the
    // crossfader nothing but cores.
    bool isStandbyReady (Processor& standby) override
    {
        auto& core = static_cast<Core&> (standby);
        return offline.load (std::memory_order_relaxed) ? core.waitUntilReady() : core.isReady();
    }
};

Azimut4::Azimut4 (const IRHandler* handlerToUse, float sampleRate, ImpulseResponseRenderer* renderer)
    : ProgrammableSpecializedAudioProcessor<float> (1, 2, sampleRate, "Azimut4", numParameters)
{
    crossfader = std::make_unique<CoreCrossfader> (std::make_unique<Core> (handlerToUse, sampleRate, renderer),
        std::make_unique<Core> (handlerToUse, sampleRate, renderer), 200.0f, 0);
    // Read back from a core, so that followHandler starts from what the cores really use and sees
    // no difference in the first block.
    handler.store (getCore (0).getHandlerTarget(), std::memory_order_release);
    // Relies on X, Y, Z and W having consecutive indices. These are the parameters whose change
    // makes a core render a new response.
    for (int index = xParameter; index <= wParameter; ++index)
        crossfader->registerChange (index);
    // parameterChanged goes through the crossfader, which therefore has to exist before values are
    // applied.
    addParameters (*this);
    applyAllValues();
}

Azimut4::~Azimut4() = default;

Azimut4::Core& Azimut4::getCore (int index) noexcept
{
    return static_cast<Core&> (crossfader->getInstance (index));
}

SpecializedAudioProcessorCrossfader& Azimut4::getCrossfader() noexcept
{
    return *crossfader;
}

void Azimut4::setIRHandler (const IRHandler* handlerToUse)
{
    // A null or unplayable handler leaves the previous one in place. The new one is merely noted
    // here; the cores get it in followHandler or renderAhead.
    if (handlerToUse != nullptr && handlerToUse->isPlayable())
        handler.store (handlerToUse, std::memory_order_release);
}

void Azimut4::setOffline (bool offline) noexcept
{
    // The crossfader's flag makes it wait for a standby's response, and the cores' flags make them
    // wait for the late reflections' kernel.
    crossfader->offline.store (offline, std::memory_order_relaxed);
    getCore (0).setOffline (offline);
    getCore (1).setOffline (offline);
}

void Azimut4::skipBlock()
{
    // A handler change is followed in skipped blocks too, so its render is requested without
    // waiting for sound.
    followHandler();
    crossfader->skipBlock();
}

// Gives both cores the present targets before a block needs them. Values that arrive later through
// the crossfader then equal the stored targets and request no second render.
void Azimut4::renderAhead (bool wait)
{
    const IRHandler* wanted = handler.load (std::memory_order_acquire);
    const float x = getParameterValue (xParameter), y = getParameterValue (yParameter);
    const float z = getParameterValue (zParameter), w = getParameterValue (wParameter);
    getCore (0).aim (wanted, x, y, z, w);
    getCore (1).aim (wanted, x, y, z, w);
    if (!wait)
        return;
    // Renders on the calling thread. If the renderer is at work on the core, the mutex makes this
    // wait, and a request that is already rendered returns without work.
    getCore (0).renderPending();
    getCore (1).renderPending();
}

void Azimut4::setParameterRange (int index, const ParameterRange& range)
{
    // The cores convert positions to plain values with their own ranges, so a range changed here
    // alone would make them disagree with the outer processor.
    ProgrammableSpecializedAudioProcessor<float>::setParameterRange (index, range);
    getCore (0).setParameterRange (index, range);
    getCore (1).setParameterRange (index, range);
}

void Azimut4::parameterChanged (int index, float value)
{
    crossfader->setParameterValue (index, value);
}

void Azimut4::followHandler() noexcept
{
    // Both cores are in use during a fade, so neither gets a new handler; a later block looks
    // again.
    if (crossfader->isFading())
        return;
    const IRHandler* wanted = handler.load (std::memory_order_acquire);
    auto& standby = static_cast<Core&> (crossfader->getStandby());
    auto& active = static_cast<Core&> (crossfader->getActive());
    // The standby gets the handler first, so its render is already requested when the fade is
    // asked for.
    if (standby.getHandlerTarget() != wanted)
        standby.setHandlerTarget (wanted);
    // A fade that waits for the standby plays the new target. Asked again, it
    // would be asked twice: once over, a second fade would go to the old core,
    // reset and without input history.
    if (active.getHandlerTarget() != wanted && !crossfader->isWaitingForStandby())
        crossfader->requestFade();
}

void Azimut4::beginHeardBlock() noexcept
{
    // Blocks after the first heard one just follow the handler; the steps below belong to the
    // first block after a reset.
    if (heardSinceReset)
    {
        followHandler();
        return;
    }
    heardSinceReset = true;
    // Nothing was heard since the reset: a fade under way ends, so that the
    // new cabinet goes to the core that then takes over.
    if (crossfader->isFading())
        crossfader->startAfresh();
    followHandler();
    // Called a second time because followHandler may just have asked for a fade, which also has no
    // earlier sound to fade from.
    crossfader->startAfresh();
    // Not made yet (never offline): the cabinet that played plays on until
    // it is, and where none did, the processor is silent.
    if (crossfader->isWaitingForStandby())
        crossfader->shortenWaitingFade (fadeLengthInSamples (lateResponseFadeMs, getSampleRate()), !everHeard);
}

void Azimut4::prepare (float newSampleRate)
{
    crossfader->setSampleRate (newSampleRate);
}

void Azimut4::blockSizeApplied (int newBlockSize)
{
    crossfader->setBlockSize (newBlockSize);
}

void Azimut4::resetState()
{
    crossfader->reset();
    // Makes the next heard block start afresh. everHeard is left alone: it tells whether a cabinet
    // has played at all, not whether one has since the reset.
    heardSinceReset = false;
}

void Azimut4::playHeard (ChannelMode::Value mode, const float* input, float* output1, float* output2, int numSamples)
{
    // Comes before the crossfader runs, so that a fade decided on here already applies to this
    // block.
    beginHeardBlock();
    ProcessorDispatch::run<float> (*crossfader, mode, input, nullptr, output1, output2, numSamples);
    everHeard = everHeard || !crossfader->isActiveSilent();
}

// The three layouts share playHeard; a layout without a second output passes null for it.
void Azimut4::processMono (const float* input, float* output, int numSamples)
{
    playHeard (ChannelMode::Mono, input, output, nullptr, numSamples);
}

void Azimut4::processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    playHeard (ChannelMode::MonoToDualMono, input, output1, output2, numSamples);
}

void Azimut4::processMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    playHeard (ChannelMode::MonoToStereo, input, output1, output2, numSamples);
}

//==============================================================================
namespace
{
constexpr float padSize = 400.0f;
constexpr float bandStartFrequencies[3] = { 1000.0f, 1000.0f, 1000.0f };
} // namespace

Azimut4::Core::Core (const IRHandler* handlerToUse, float sampleRate, ImpulseResponseRenderer* rendererToUse)
    : ProgrammableSpecializedAudioProcessor<float> (1, 2, sampleRate, "Azimut4 Core", numParameters)
    , renderer (rendererToUse)
    , radial (handlerToUse, sampleRate, padSize, 0.0f, 0.0f)
    , lateReflections ("Azimut4 Late Reflections", sampleRate, false)
    , targetX (padSize / 2.0f)
    , targetY (padSize / 2.0f)
    , handlerTarget (radial.getIRHandler())
{
    // Gives the filters valid coefficients before redesignPeaks first replaces them with the
    // parameters' values.
    for (int band = 0; band < 3; ++band)
    {
        auto& peak = peaks[band];
        peak.type = VicanekFilter<float>::PeakAdaptiveQ;
        peak.sampleRate = sampleRate;
        peak.frequency = bandStartFrequencies[band];
        peak.q = 0.70710677f;
        peak.updateCoefficients();
        bands[band].frequency.store (bandStartFrequencies[band], std::memory_order_relaxed);
    }

    auto& velvet = lateReflections.getConvolver();
    velvet.density = 16000;
    velvet.length = 400.0f;
    velvet.decay = 0.23f;
    velvet.seed = 1;
    // Its kernel is built when the late reflections are first asked for.

    if (renderer != nullptr)
        renderer->add (*this);

    // Comes after the core is added to the renderer, because parameterChanged may schedule the
    // core there.
    addParameters (*this);
    applyAllValues();
}

Azimut4::Core::~Core()
{
    // The body runs before the members are destroyed, so the core leaves the renderer while its
    // radial and mutex still exist.
    if (renderer != nullptr)
        renderer->remove (*this);
}

void Azimut4::Core::requestRender() noexcept
{
    // Callers store their targets first: this increment publishes them to the thread that reads
    // the new number in renderPending. Without a renderer the response is rendered at once on the
    // calling thread.
    requestedGeneration.fetch_add (1, std::memory_order_acq_rel);
    if (renderer != nullptr)
        renderer->schedule (*this);
    else
        renderPending();
}

void Azimut4::Core::renderPending()
{
    const std::lock_guard<std::mutex> guard (renderMutex);
    // The number is read before the targets. A target changed during the render raises the number
    // again, so this response keeps the older tag and isReady waits for the next. Requests 5 and 6
    // made before one turn are served by a single render with tag 6.
    const std::uint64_t generation = requestedGeneration.load (std::memory_order_acquire);
    try
    {
        // Stands before the early return because a request for the late reflections schedules the
        // core without raising the number.
        if (lateOn.load (std::memory_order_relaxed))
            lateReflections.getConvolver().build();
        // A turn taken again for a request already built would hand the core
        // a fresh convolver without history while it may be heard.
        if (generation == renderedGeneration)
            return;
        // Noted before the work starts, so a render that fails is not repeated until a new request
        // arrives.
        renderedGeneration = generation;
        radial.setIRHandler (handlerTarget.load (std::memory_order_acquire));
        radial.setMicrophonePoint (targetX.load (std::memory_order_relaxed), targetY.load (std::memory_order_relaxed));
        radial.setZ (targetZ.load (std::memory_order_relaxed));
        radial.setW (targetW.load (std::memory_order_relaxed));
        // The number travels with the response as its tag, which isReady compares with the number
        // last requested.
        radial.updateMicPosition (generation);
        setPreparationFailed (contentPreparation, false);
    }
    catch (const std::exception&)
    {
        // Out of memory: the core passes its input through (the cabinet plays
        // transparent) until a later request renders.
        failedGeneration.store (generation, std::memory_order_release);
        setPreparationFailed (contentPreparation, true);
    }
}

float Azimut4::Core::padPoint (int index, float plain) noexcept
{
    // Maps -1 to 1 onto the pad, with Y running the other way: a plain 0.5 gives 300 for X and 100
    // for Y, and 0 gives the middle, 200, for both.
    return index == xParameter ? padSize * (plain + 1.0f) / 2.0f : padSize * (1.0f - plain) / 2.0f;
}

// Sets all targets and requests one render at the end, where setting them one by one could request
// several. X and Y come as positions in their ranges and are converted as in parameterChanged; the
// two results must be equal to the bit, or the same position would be rendered twice.
void Azimut4::Core::aim (const IRHandler* handlerToUse, float x, float y, float z, float w) noexcept
{
    bool changed = false;
    // exchange returns the former value, so an unchanged handler does not count as a change.
    if (handlerToUse != nullptr && handlerToUse->isPlayable())
        changed = handlerTarget.exchange (handlerToUse, std::memory_order_acq_rel) != handlerToUse;
    const auto retarget = [&changed] (std::atomic<float>& target, float value)
    {
        if (target.exchange (value, std::memory_order_relaxed) != value)
            changed = true;
    };
    retarget (targetX, padPoint (xParameter, getParameterRange (xParameter).toRealValue (x)));
    retarget (targetY, padPoint (yParameter, getParameterRange (yParameter).toRealValue (y)));
    retarget (targetZ, z);
    retarget (targetW, w);
    if (changed)
        requestRender();
}

void Azimut4::Core::setHandlerTarget (const IRHandler* handlerToUse) noexcept
{
    // Asking for the present handler again must not raise the number, or a finished response would
    // count as out of date.
    if (handlerToUse == handlerTarget.load (std::memory_order_acquire))
        return;
    handlerTarget.store (handlerToUse, std::memory_order_release);
    requestRender();
}

bool Azimut4::Core::isReady() noexcept
{
    auto& inner = radial.getInner();
    // Takes over a finished response first, so the tag compared below is the newest one available.
    inner.adoptPendingImpulseResponse();
    const auto requested = requestedGeneration.load (std::memory_order_acquire);
    // With request 7 made and tag 6 playing, the core is not ready. A failed render of request 7
    // counts as ready, because no response will come for it and a waiting fade would otherwise
    // stay stuck.
    return inner.getActiveTag() == requested || failedGeneration.load (std::memory_order_acquire) == requested;
}

bool Azimut4::Core::waitUntilReady() noexcept
{
    // A renderer that never answers must not hold a render up for ever, nor
    // one without its thread at all.
    if (renderer != nullptr && !renderer->isRunning())
        return isReady();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    // Yields for the first 100 tries, which keeps short waits short, then sleeps 50 microseconds
    // at a time to leave the processor to the renderer.
    for (int attempt = 0; !isReady(); ++attempt)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (attempt < 100)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    return true;
}

// Looks at the gains alone: a band that is switched off but has a gain other than 1 still keeps
// the step running. A gain of 0 dB gives exactly 1, so the comparison needs no tolerance.
void Azimut4::Core::updatePeakStep() noexcept
{
    bool any = false;
    for (const auto& band : bands)
        any = any || band.gain.load (std::memory_order_relaxed) != 1.0f;
    peaksOn.store (any, std::memory_order_relaxed);
}

void Azimut4::Core::parameterChanged (int index, float value)
{
    // value is the position within the range and plain the value in the parameter's own unit; the
    // cases below use one or the other.
    const float plain = getParameterRealValue (index);
    auto& inner = radial.getInner();
    switch (index)
    {
    case statusParameter:
        setProcessingState (value >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed);
        return;
    case xParameter:
    case yParameter:
    {
        std::atomic<float>& target = index == xParameter ? targetX : targetY;
        const float point = padPoint (index, plain);
        // Compares with the former target, so a value applied again, or already set by aim, starts
        // no render.
        if (target.exchange (point, std::memory_order_relaxed) != point)
            requestRender();
        return;
    }
    case zParameter:
    case wParameter:
        // Stores the position within the range, as aim does, so both ways of setting Z and W
        // compare alike.
        if ((index == zParameter ? targetZ : targetW).exchange (value, std::memory_order_relaxed) != value)
            requestRender();
        return;
    case resonanceParameter:
        inner.setResonance (value);
        return;
    case highPassParameter:
        inner.setHighPassFrequency (plain);
        return;
    case lowPassParameter:
        inner.setLowPassFrequency (plain);
        return;
    case delayParameter:
        radial.setUserDelay (plain);
        return;
    case phaseParameter:
        inner.setPhaseInverted (value >= 0.5f);
        return;
    case levelParameter:
        // Decibels to a factor: 18 dB gives about 7.94, -18 dB about 0.126 and 0 dB exactly 1.
        inner.setOutputGain (std::pow (10.0f, plain * 0.05f));
        return;
    case panningParameter:
        pan.store (value, std::memory_order_relaxed);
        return;
    case lateReflectionsParameter:
        lateReflections.setParameterValue (VelvetNoiseReverbProcessor::wetLevelParameter, 0.5f * value);
        // Stored before the core is scheduled, because renderPending builds the kernel only when
        // it finds this set.
        lateOn.store (value > 0.0f, std::memory_order_relaxed);
        if (value > 0.0f && !lateReflections.getConvolver().isBuilt())
        {
            // Built off the audio thread, which passes the block until then.
            if (renderer != nullptr)
                renderer->schedule (*this);
            else
                lateReflections.getConvolver().build();
        }
        return;
    default:
        break;
    }

    if (index >= peak1StatusParameter && index <= peak3QualityParameter)
    {
        // The third parameter of the second band lies 6 after the first status parameter: 6 / 4
        // picks band 1 and 6 % 4 picks case 2, the gain.
        auto& band = bands[(index - peak1StatusParameter) / 4];
        switch ((index - peak1StatusParameter) % 4)
        {
        case 0:
            band.on.store (value >= 0.5f, std::memory_order_relaxed);
            break;
        case 1:
            band.frequency.store (plain, std::memory_order_relaxed);
            break;
        case 2:
            band.gain.store (std::pow (10.0f, plain * 0.05f), std::memory_order_relaxed);
            updatePeakStep();
            break;
        default:
            band.quality.store (plain, std::memory_order_relaxed);
            break;
        }
        // Raised after the value is stored, so that processMono, when it sees the new number, also
        // sees the value.
        peakSequence.fetch_add (1, std::memory_order_release);
    }
}

void Azimut4::Core::redesignPeaks() noexcept
{
    for (int b = 0; b < 3; ++b)
    {
        // Works on a copy, so the filter in use is replaced in one assignment after its
        // coefficients are complete. A band that is off is designed all the same, with a mix of 0.
        VicanekFilter<float> design = peaks[b];
        design.sampleRate = getSampleRate();
        design.frequency = bands[b].frequency.load (std::memory_order_relaxed);
        design.gain = bands[b].gain.load (std::memory_order_relaxed);
        design.q = bands[b].quality.load (std::memory_order_relaxed);
        design.updateCoefficients();
        design.mix = bands[b].on.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
        // The record is installed whole; the running state stays.
        design.x1 = peaks[b].x1;
        design.x2 = peaks[b].x2;
        design.y1 = peaks[b].y1;
        design.y2 = peaks[b].y2;
        peaks[b] = design;
    }
}

void Azimut4::Core::prepare (float newSampleRate)
{
    radial.setSampleRate (newSampleRate);
    lateReflections.setSampleRate (newSampleRate);
    // The peaks' coefficients depend on the sample rate, so the next block has to design them
    // anew.
    peakSequence.fetch_add (1, std::memory_order_release);
}

void Azimut4::Core::blockSizeApplied (int newBlockSize)
{
    radial.setBlockSize (newBlockSize);
    lateReflections.setBlockSize (newBlockSize);
}

void Azimut4::Core::resetState()
{
    radial.reset();
    lateReflections.reset();
    for (auto& peak : peaks)
        peak.reset();
}

bool Azimut4::Core::isLateReflectionsReady() noexcept
{
    auto& velvet = lateReflections.getConvolver();
    // In real time the answer comes at once, and runSteps leaves the late reflections out until
    // their kernel is built.
    if (velvet.isBuilt() || !offline.load (std::memory_order_relaxed))
        return velvet.isBuilt();
    // Offline, a render waits for the kernel as it waits for a response.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    // Gives up after five seconds; the block then goes on without late reflections.
    while (!velvet.isBuilt() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    return velvet.isBuilt();
}

void Azimut4::Core::runSteps (float* output, int numSamples) noexcept
{
    // Both steps work in place on the radial's output, so the peaks also shape the late
    // reflections.
    if (lateOn.load (std::memory_order_relaxed) && isLateReflectionsReady())
        ProcessorDispatch::run<float> (
            lateReflections, ChannelMode::Mono, output, nullptr, output, nullptr, numSamples);
    if (peaksOn.load (std::memory_order_relaxed) && numSamples > 0)
    {
        // Bands at unity gain are the identity to well within rounding: they
        // only follow the signal, ready to take over when their gain moves.
        processInSeries (peaks[0], peaks[1], peaks[2], peaks[0].gain == 1.0f, peaks[1].gain == 1.0f,
            peaks[2].gain == 1.0f, output, numSamples);
    }
}

void Azimut4::Core::processMono (const float* input, float* output, int numSamples)
{
    const std::uint32_t sequence = peakSequence.load (std::memory_order_acquire);
    if (sequence != appliedPeakSequence)
    {
        // Noted before the redesign: a parameter that changes meanwhile raises the number again,
        // and the next block designs once more.
        appliedPeakSequence = sequence;
        redesignPeaks();
    }
    ProcessorDispatch::run<float> (radial, ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
    runSteps (output, numSamples);
}

void Azimut4::Core::processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    // Both layouts have one input and two outputs, so they are computed alike.
    processMonoToStereo (input, output1, output2, numSamples);
}

void Azimut4::Core::processMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    processMono (input, output1, numSamples);
    const float p = pan.load (std::memory_order_relaxed);
    // The second output is taken from the first before that is scaled, so this order matters. The
    // two factors add up to 1: a panning of 0.25 gives 0.75 on the first output and 0.25 on the
    // second.
    juce::FloatVectorOperations::multiply (output2, output1, p, numSamples);
    juce::FloatVectorOperations::multiply (output1, 1.0f - p, numSamples);
}

} // namespace Ferrox
