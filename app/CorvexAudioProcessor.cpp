/*
 * Runs the guitar chain in double precision: stompboxes, an oversampled amplifier section, two
 * cabinets side by side and effects, for mono, mono-to-stereo or stereo signals. Control calls
 * store a value, slot or processor in shared state first and then request the matching update, so
 * several requests can merge into one piece of work, and each audio block takes up what is still
 * waiting. Modules sit in ten slots, from which the routing decides which graph runs each
 * processor and at which rate. What only some routines run is split into parts, handed between the
 * preparing thread and the audio thread through atomic states. A block starts with beginBlock(),
 * which settles the routine and any unheard warm-up, and then goes to one of the process methods.
 */
#include "app/CorvexAudioProcessor.h"

#include "core/Array.h"
#include "dsp/cabinet/CorvexCabinet.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "framework/NonFinite.h"
#include "framework/ProcessorDispatch.h"
#include "models/common/AmpSimulatorProcessor.h"
#include "models/common/ModelCatalogue.h"
#include "programs/CorvexMetadataKeys.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace ChannelMode = Ferrox::ChannelMode;
namespace ProcessingState = Ferrox::ProcessingState;
using Ferrox::Result;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
using namespace CorvexMetadataKeys;

// Goes into the oversampler's constructor before the amplifier graphs are created, because their
// starting rate is the host's rate times that oversampler's factor.
Ferrox::Array<Ferrox::PolyphaseIIRPrototype<double>> amplifierStages()
{
    Ferrox::Array<Ferrox::PolyphaseIIRPrototype<double>> stages;
    stages.add ({ 0.01, 0.0, 8 });
    stages.add ({ 0.025, 0.0, 4 });
    stages.add ({ 0.05, 0.0, 2 });
    return stages;
}

/** The controls of one cabinet in parameter order: X, Y, Z, angle,
    resonance, high-pass, low-pass, phase, level. */
struct CabinetControl
{
    // Goes to the microphone processors of both channels, whether or not the cabinet currently
    // plays a file.
    int microphoneParameter;
    int convolverParameter; // -1: none
};

using Convolver = CorvexAudioProcessor::Convolver;
// The row order is part of the protocol: a change arrives as a bit number, and its remainder by
// the number of rows picks the row. Bit 13 belongs to the second cabinet, since 13 is not below 9,
// and 13 % 9 = 4 is the resonance row. Moving a row here without moving the parameters sends
// values to the wrong control.
const CabinetControl cabinetControls[CorvexAudioProcessor::numCabinetControls] = {
    { Ferrox::Azimut4::xParameter, -1 },
    { Ferrox::Azimut4::yParameter, -1 },
    { Ferrox::Azimut4::zParameter, -1 },
    { Ferrox::Azimut4::wParameter, -1 },
    { Ferrox::Azimut4::resonanceParameter, Convolver::resonanceParameter },
    { Ferrox::Azimut4::highPassParameter, Convolver::highPassParameter },
    { Ferrox::Azimut4::lowPassParameter, Convolver::lowPassParameter },
    { Ferrox::Azimut4::phaseParameter, Convolver::phaseParameter },
    { Ferrox::Azimut4::levelParameter, Convolver::inputLevelParameter },
};

ProcessingState::Value stateForSwitch (float value) noexcept
{
    // A NaN is off.
    return value >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed;
}

/** A program may name only a WAV or AIFF file, and when it is there, a
    regular file of bounded size. A missing file is no reason to refuse. */
Result checkImpulseResponseFile (const Variant& value)
{
    // A value that names no file leaves nothing to check, so clearing the path is accepted.
    if (!value.isString() || value.getStringPayload().isNullOrEmpty())
        return Result::success();

    const String& path = value.getStringPayload();
    std::error_code error;
    const std::filesystem::path file (path.toStdString());
    // The comparison ignores case, so "Room.WAV" passes as ".wav". The lambda takes an unsigned
    // char because std::tolower is undefined for negative values other than EOF, which a plain
    // char can hold.
    auto extension = file.extension().string();
    std::transform (extension.begin(), extension.end(), extension.begin(),
        [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    if (extension != ".wav" && extension != ".aif" && extension != ".aiff")
        return Result (false, String ("File: ") + path + " is not a WAV or AIFF file", 0);

    // With an error code, exists() returns false instead of throwing, so a path that cannot be
    // looked up counts as missing and is accepted too.
    if (!std::filesystem::exists (file, error))
        return Result::success();

    if (!std::filesystem::is_regular_file (file, error))
        return Result (false, String ("File: ") + path + " is not a regular file", 0);

    // The size is bounded before a convolver sees the path. A size that cannot be read is refused
    // with the same message as one that is too large.
    const auto size = std::filesystem::file_size (file, error);
    if (error || size > static_cast<std::uintmax_t> (CorvexAudioProcessor::maximumImpulseResponseFileSize))
        return Result (false, String ("File: ") + path + " is too large", 0);

    return Result::success();
}
} // namespace

//==============================================================================
CorvexAudioProcessor::CorvexAudioProcessor (CorvexCabinetManager* manager, float sampleRate)
    : Ferrox::ProgrammableSpecializedAudioProcessor<double> (2, 2, sampleRate, String ("Corvex"), numParameters)
    , stompboxLeft (1, 1, sampleRate)
    , stompboxRight (1, 1, sampleRate)
    , effectsMono (1, 1, sampleRate)
    , effectsMonoToStereo (1, 2, sampleRate)
    , effectsStereo (2, 2, sampleRate)
    , oversampler (amplifierStages(), sampleRate)
    , amplifierGraph1 (new Graph (1, 1, sampleRate * static_cast<float> (oversampler.getOversamplingFactor())))
    , amplifierGraph2 (new Graph (1, 1, sampleRate * static_cast<float> (oversampler.getOversamplingFactor())))
    , cabinet1Left (CorvexCabinet::getTransparentCabinet().getIRHandler(), sampleRate)
    , cabinet1Right (CorvexCabinet::getTransparentCabinet().getIRHandler(), sampleRate)
    , cabinet2Left (CorvexCabinet::getTransparentCabinet().getIRHandler(), sampleRate)
    , cabinet2Right (CorvexCabinet::getTransparentCabinet().getIRHandler(), sampleRate)
    , convolver1Left (String ("Convolver1L"), sampleRate)
    , convolver1Right (String ("Convolver1R"), sampleRate)
    , convolver2Left (String ("Convolver2L"), sampleRate)
    , convolver2Right (String ("Convolver2R"), sampleRate)
    , cabinet1Load (Ferrox::SpeakerLoad::transparent())
    , cabinet2Load (Ferrox::SpeakerLoad::transparent())
    , amplifierLoad (Ferrox::SpeakerLoad::transparent())
    , cabinetLeft (sampleRate)
    , cabinetRight (sampleRate)
    , cabinetManager (manager)
{
    // The order fixes the channels: the left path's graph is channel 0 and the right path's is
    // channel 1, the numbers that resetState() and startAfresh() pass to resetChannel().
    oversampler.processors.add (amplifierGraph1);
    oversampler.processors.add (amplifierGraph2);
    // Gives updateAmplifierLoad() neutral values to mix until applyCabinetModel() stores those of
    // a real cabinet.
    for (auto& load : cabinetLoadValues)
        for (int i = 0; i < Ferrox::SpeakerLoad::numValues; ++i)
            load[i].store (Ferrox::SpeakerLoad::transparent()[i]);

    // One level control per cabinet drives both its microphones and its convolvers, but over
    // different ranges: -36 to 0 in a microphone, -18 to 18 in a convolver.
    for (auto* microphone : { &cabinet1Left, &cabinet1Right, &cabinet2Left, &cabinet2Right })
        microphone->setParameterRange (Ferrox::Azimut4::levelParameter, Ferrox::ParameterRange (-36.0f, 0.0f));
    for (auto* convolver : { &convolver1Left, &convolver1Right, &convolver2Left, &convolver2Right })
        convolver->setParameterRange (Convolver::inputLevelParameter, Ferrox::ParameterRange (-18.0f, 18.0f));

    addMetadata (modelKeys[0], Variant());
    addMetadata (modelKeys[1], Variant());
    addMetadata (irPathKeys[0], Variant());
    addMetadata (irPathKeys[1], Variant());
    // Agrees with the branches set below, which start on the microphone processors; the convolvers
    // come in only when the type is changed to external.
    addMetadata (typeKeys[0], Variant (internalType));
    addMetadata (typeKeys[1], Variant (internalType));

    // The factor that oversamplingFactorFor() also gives at 44100 and 48000; applySampleRate()
    // works it out again for the rate in use.
    oversampler.setOversamplingFactor (4);

    cabinetLeft.setProcessor (0, &cabinet1Left);
    cabinetLeft.setProcessor (1, &cabinet2Left);
    cabinetRight.setProcessor (0, &cabinet1Right);
    cabinetRight.setProcessor (1, &cabinet2Right);

    applyAllValues();
}

CorvexAudioProcessor::~CorvexAudioProcessor()
{
    // The chain only refers to the module instances. Nothing here deletes them, so their owner
    // must do that.
    for (auto& module : modules)
        module.store (nullptr);
}

//==============================================================================
CorvexModule::Instance* CorvexAudioProcessor::getModule (int slot) const noexcept
{
    // The acquire pairs with the release stores of the slot setters, so whoever gets the pointer
    // also sees what was written to the instance before it was placed. A slot outside 0 to 9 reads
    // as empty.
    return slot >= 0 && slot < 10 ? modules[slot].load (std::memory_order_acquire) : nullptr;
}

// Puts an instance in a slot, or empties the slot when given null, and lets updateRouting() bring
// the graphs in line. The instance must stay alive for as long as a slot or a graph refers to it.
void CorvexAudioProcessor::setModule (int slot, CorvexModule::Instance* instance)
{
    if (slot < 0 || slot >= 10)
        return;
    // The mode is handed over before the slot is published, because setOffline() reaches only the
    // instances that are already in a slot.
    if (instance != nullptr)
        for (auto* processor : { instance->getProcessor1(), instance->getProcessor2() })
            if (processor != nullptr)
                processor->setOffline (offline.load());
    modules[slot].store (instance, std::memory_order_release);
    updateRouting();
    // A newly placed amplifier has not been given the load of the present cabinets, and no cabinet
    // change need follow that would bring it.
    if (slot == Corvex::Slot::Amplifier)
        requestCabinetChanges (amplifierLoadChange);
}

// Takes the instance out of its slot and its graphs without deleting it. No load update is needed
// even for the amplifier slot: updateAmplifierLoad() does nothing while it is empty, and
// setModule() asks again when it is filled.
void CorvexAudioProcessor::removeModule (int slot)
{
    if (slot < 0 || slot >= 10)
        return;
    modules[slot].store (nullptr, std::memory_order_release);
    updateRouting();
}

void CorvexAudioProcessor::moveModule (int from, int to)
{
    if (from < 0 || from >= 10 || to < 0 || to >= 10)
        return;
    // The new order is worked out in a copy and the graphs are rerouted once at the end, so they
    // never follow a half-finished move.
    Ferrox::PointersArray<CorvexModule::Instance> table (10);
    for (const auto& module : modules)
        table.add (module.load());
    table.move (from, to, 1);
    for (int i = 0; i < 10; ++i)
        modules[i].store (table[i], std::memory_order_release);
    updateRouting();
    // Asked for whichever slots were involved, since a move can change what stands in the
    // amplifier slot.
    requestCabinetChanges (amplifierLoadChange);
}

// An empty slot or a model without a descriptor counts as not oversampled, so it never pulls the
// boundary forward.
bool CorvexAudioProcessor::isOversampledModel (const CorvexModule::Instance* instance)
{
    if (instance == nullptr)
        return false;
    const auto* descriptor = Corvex::Model::getDescriptor (instance->getModel());
    return descriptor != nullptr && descriptor->oversampled;
}

// Lists what every graph should hold for the present slots and changes only the keys that differ,
// so calling it again without a change leaves every graph's processors in place. Suppose Stompbox3
// holds the first oversampled model: Stompbox1 and Stompbox2 stay at the host rate, while
// Stompbox3, Stompbox4 and the amplifier all run oversampled, even if Stompbox4's model does not
// ask for it. That keeps the signal order and crosses into the higher rate only once.
void CorvexAudioProcessor::updateRouting()
{
    CorvexModule::Instance* occupants[10];
    for (int i = 0; i < 10; ++i)
        occupants[i] = modules[i].load (std::memory_order_acquire);

    // The oversampled section starts at the first oversampled model in front
    // of the amplifier, or at the amplifier.
    int boundary = Corvex::Slot::Amplifier;
    for (int i = 0; i < Corvex::Slot::Amplifier; ++i)
        if (isOversampledModel (occupants[i]))
        {
            boundary = i;
            break;
        }
    oversampledBoundary = boundary;

    // What one key of one graph should hold; a null processor means the key has to be empty.
    struct Placement
    {
        Graph* graph;
        int key;
        CorvexModule::Processor* processor;
    };
    // The loops below fill 30 entries: four stompbox slots in two graphs, those four and the
    // amplifier in two graphs, and four effect slots in three. A further graph or slot needs a
    // larger array, because want() does not check the bound, and the same goes for the list of
    // leaving processors.
    Placement wanted[32];
    int numWanted = 0;
    auto want = [&] (Graph& graph, int key, CorvexModule::Processor* processor) {
        wanted[numWanted++] = { &graph, key, processor };
    };

    // A slot is listed for both its possible places, with null in the one it does not use, so a
    // boundary that has moved also clears the place the module leaves.
    for (int i = Corvex::Slot::Stompbox1; i <= Corvex::Slot::Stompbox4; ++i)
    {
        const bool here = occupants[i] != nullptr && i < boundary;
        want (stompboxLeft, i, here ? occupants[i]->getProcessor1() : nullptr);
        want (stompboxRight, i, here ? occupants[i]->getProcessor2() : nullptr);
    }
    for (int i = Corvex::Slot::Stompbox1; i <= Corvex::Slot::Amplifier; ++i)
    {
        const bool here = occupants[i] != nullptr && i >= boundary;
        want (*amplifierGraph1, i, here ? occupants[i]->getProcessor1() : nullptr);
        want (*amplifierGraph2, i, here ? occupants[i]->getProcessor2() : nullptr);
    }
    // Both two-output graphs get the same processor 2, so an effect is one processor with one
    // state whether it is fed from one channel or two.
    for (int i = Corvex::Slot::Effect1; i <= Corvex::Slot::Effect4; ++i)
    {
        auto* occupant = occupants[i];
        want (effectsMono, i, occupant != nullptr ? occupant->getProcessor1() : nullptr);
        want (effectsMonoToStereo, i, occupant != nullptr ? occupant->getProcessor2() : nullptr);
        want (effectsStereo, i, occupant != nullptr ? occupant->getProcessor2() : nullptr);
    }

    // Take out what leaves first. A processor that then enters another graph
    // is prepared for that graph only once the audio thread has finished
    // every block that may still run it where it was.
    CorvexModule::Processor* leaving[32];
    int numLeaving = 0;
    for (int w = 0; w < numWanted; ++w)
    {
        const auto& p = wanted[w];
        auto* present = p.graph->getProcessor (p.key);
        if (present == nullptr || present == p.processor)
            continue;
        // A key that is merely getting another processor is not emptied here; setProcessor() below
        // replaces its occupant. The old processor is still noted as leaving, as it may be wanted
        // elsewhere.
        if (p.processor == nullptr)
            p.graph->removeProcessor (p.key);
        leaving[numLeaving++] = present;
    }

    bool waited = false;
    for (int w = 0; w < numWanted; ++w)
    {
        const auto& p = wanted[w];
        if (p.processor == nullptr || p.graph->getProcessor (p.key) == p.processor)
            continue;
        // Only a processor that was just in use somewhere else calls for the wait; a newly placed
        // one enters at once. The wait happens at most once per call.
        if (!waited && std::find (leaving, leaving + numLeaving, p.processor) != leaving + numLeaving)
        {
            waitForAudioThread();
            waited = true;
        }
        p.graph->setProcessor (p.key, p.processor);
    }

    // A module placed since a resting part was prepared may hold what it
    // played before: the part starts afresh again before it runs.
    for (auto& state : partStates)
    {
        // Declared anew for each state, since a failed exchange overwrites it with the value
        // found. Only ready parts are set back; one that is being prepared or running keeps its
        // state.
        int ready = readyPart;
        state.compare_exchange_strong (ready, restingPart, std::memory_order_acq_rel);
    }
    // The processors just placed do not know yet whether their section is switched on.
    requestSectionStates();
}

// Waits for the blocks under way at the time of the call, not for later ones, which start with the
// graphs as they are by then. With 41 blocks started and 40 finished it returns when the 41st is
// done; with no block under way the two counts are equal and it returns at once.
void CorvexAudioProcessor::waitForAudioThread() const
{
    const auto started = blocksStarted.load (std::memory_order_seq_cst);
    // An audio thread that stops in the middle of a block holds the caller for about a second at
    // most, not for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    while (blocksFinished.load (std::memory_order_seq_cst) < started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

// The bits carry no detail: updateSectionStates() reads every switch and slot afresh, so one run
// answers any number of merged requests.
void CorvexAudioProcessor::requestSectionStates (std::uint32_t requested) noexcept
{
    sectionChanges.request (requested, [this] (std::uint32_t) { updateSectionStates(); });
}

void CorvexAudioProcessor::updateSectionStates()
{
    const auto stomps = stateForSwitch (getParameterValue (stompsStatusParameter));
    const auto amplifier = stateForSwitch (getParameterValue (amplifierStatusParameter));
    const auto cabinets = stateForSwitch (getParameterValue (cabinetStatusParameter));
    const auto effects = stateForSwitch (getParameterValue (effectsStatusParameter));

    for (int i = 0; i < 10; ++i)
    {
        auto* occupant = modules[i].load (std::memory_order_acquire);
        // The cabinet slot is left out because the section is switched on the two cabinet stages
        // below, not on a module.
        if (occupant == nullptr || i == Corvex::Slot::Cabinet)
            continue;
        // After the stompboxes, the amplifier and the skipped cabinet slot, only effects remain.
        // Amplifier and cabinets switch with the immediate flag set, stompboxes and effects
        // without it.
        auto state = effects;
        bool immediate = false;
        if (i <= Corvex::Slot::Stompbox4)
            state = stomps;
        else if (i == Corvex::Slot::Amplifier)
        {
            state = amplifier;
            immediate = true;
        }
        occupant->getProcessor1()->setBypassState (state, immediate);
        occupant->getProcessor2()->setBypassState (state, immediate);
    }

    cabinetLeft.setBypassState (cabinets, true);
    cabinetRight.setBypassState (cabinets, true);
}

// Gives the amplifier one load made from both cabinets' loads and the balance. The values are read
// one atomic at a time, so a run may catch a cabinet change halfway; applyCabinetModel() requests
// another run after its last store, which then sees the complete set.
void CorvexAudioProcessor::updateAmplifierLoad()
{
    auto* amplifier = modules[Corvex::Slot::Amplifier].load (std::memory_order_acquire);
    if (amplifier == nullptr)
        return;

    Ferrox::SpeakerLoad loads[2];
    for (int cabinet = 0; cabinet < 2; ++cabinet)
        for (int i = 0; i < Ferrox::SpeakerLoad::numValues; ++i)
            loads[cabinet][i] = cabinetLoadValues[cabinet][i].load();
    amplifierLoad = Ferrox::SpeakerLoad::mix (loads[0], loads[1], balanceValue.load());
    // The cast picks out the processors that can take a load; any other kind of processor in the
    // slot is left alone.
    for (auto* processor : { amplifier->getProcessor1(), amplifier->getProcessor2() })
        if (auto* amp = dynamic_cast<Ferrox::AmpSimulatorProcessor<double>*> (processor))
            amp->setSpeakerLoad (amplifierLoad);
}

// Each bit names something to apply, not its value, so callers must store the value before they
// set the bit. If a control moves several times before the work runs, only its latest value is
// applied.
void CorvexAudioProcessor::requestCabinetChanges (std::uint32_t changes) noexcept
{
    cabinetChanges.request (changes, [this] (std::uint32_t work) { applyCabinetChanges (work); });
}

void CorvexAudioProcessor::setOffline (bool isOffline) noexcept
{
    // Stored ahead of the loops because setModule() reads it for instances placed later, and
    // holdParts() reads it to decide whether a block may wait.
    offline.store (isOffline);
    for (auto* microphone : { &cabinet1Left, &cabinet1Right, &cabinet2Left, &cabinet2Right })
        microphone->setOffline (isOffline);
    for (const auto& module : modules)
        if (auto* instance = module.load())
            for (auto* processor : { instance->getProcessor1(), instance->getProcessor2() })
                if (processor != nullptr)
                    processor->setOffline (isOffline);
}

void CorvexAudioProcessor::renderCabinetsAhead (bool wait)
{
    // All asked first, so that the renderer's thread makes some meanwhile.
    for (auto* microphone : { &cabinet1Left, &cabinet1Right, &cabinet2Left, &cabinet2Right })
        microphone->renderAhead (false);
    // Without the wait this only places the requests and returns. With it, the processors are gone
    // through from the last one asked to the first.
    if (wait)
        for (auto* microphone : { &cabinet2Right, &cabinet2Left, &cabinet1Right, &cabinet1Left })
            microphone->renderAhead (true);
}

void CorvexAudioProcessor::applyCabinetChanges (std::uint32_t controls) noexcept
{
    // Filters, levels and the balance act at the cabinets' next block,
    // microphone moves go to their renderer, as the editor's do, and the
    // amplifier takes its new load. Nothing here locks or allocates.
    for (int index = 0; index < 2 * numCabinetControls; ++index)
    {
        // Each cabinet control has one bit: the lower half of these bits is the first cabinet, the
        // upper half the second.
        if ((controls & (1u << index)) == 0)
            continue;
        const float value = cabinetValues[index].load();
        const int cabinet = index < numCabinetControls ? 0 : 1;
        const auto& control = cabinetControls[index % numCabinetControls];
        // Both channels always get the same value, as do the microphones of a cabinet that plays a
        // file, so changing its type back needs no catching up on controls.
        getMicrophoneProcessor (cabinet, 0).setParameterValue (control.microphoneParameter, value);
        getMicrophoneProcessor (cabinet, 1).setParameterValue (control.microphoneParameter, value);
        if (control.convolverParameter >= 0)
        {
            getConvolver (cabinet, 0).setParameterValue (control.convolverParameter, value);
            getConvolver (cabinet, 1).setParameterValue (control.convolverParameter, value);
        }
    }
    // The crossfade is linear: a balance of 0 plays the first cabinet alone, and 0.25 gives gains
    // of 0.75 and 0.25.
    if ((controls & balanceChange) != 0)
    {
        const float balance = balanceValue.load();
        cabinetLeft.setGains (1.0f - balance, balance);
        cabinetRight.setGains (1.0f - balance, balance);
    }
    // The balance weighs the cabinets in the amplifier's load as well as in the sound, so either
    // change leads here.
    if ((controls & (balanceChange | amplifierLoadChange)) != 0)
        updateAmplifierLoad();
}

// Aims for an inner rate of at least four times 44100, rounded up to a power of two and capped at
// the maximum. At 48000 the quotient 3.675 becomes 4, at 96000 1.8375 becomes 2, and at 192000
// 0.91875 becomes 1, which is no oversampling.
int CorvexAudioProcessor::oversamplingFactorFor (float sampleRate) noexcept
{
    // Written as a negation so that a NaN also ends here, along with zero and negative rates.
    if (!(sampleRate > 0.0f))
        return 4;
    int factor = static_cast<int> (std::ceil (44100.0 / static_cast<double> (sampleRate) * 4.0));
    factor = std::clamp (factor, 1, maximumOversamplingFactor);
    // Takes the next power of two: a factor of 3, as at 60000, becomes 4.
    int power = 1;
    while (power < factor)
        power *= 2;
    return std::min (power, maximumOversamplingFactor);
}

Ferrox::Azimut4& CorvexAudioProcessor::getMicrophoneProcessor (int cabinet, int channel) noexcept
{
    if (cabinet == 0)
        return channel == 0 ? cabinet1Left : cabinet1Right;
    return channel == 0 ? cabinet2Left : cabinet2Right;
}

CorvexAudioProcessor::Convolver& CorvexAudioProcessor::getConvolver (int cabinet, int channel) noexcept
{
    if (cabinet == 0)
        return channel == 0 ? convolver1Left : convolver1Right;
    return channel == 0 ? convolver2Left : convolver2Right;
}

//==============================================================================
bool CorvexAudioProcessor::isMissingImpulseResponse (const Variant& value)
{
    // No file named is not the same as a file missing, so an empty path goes to the convolver
    // unchanged.
    if (!value.isString() || value.getStringPayload().isNullOrEmpty())
        return false;
    std::error_code error;
    return !std::filesystem::exists (std::filesystem::path (value.getStringPayload().toStdString()), error);
}

Result CorvexAudioProcessor::validateMetadataValue (const String& metadataKey, const Variant& value)
{
    const bool first = metadataKey == irPathKeys[0];
    if (first || metadataKey == irPathKeys[1])
    {
        const Result file = checkImpulseResponseFile (value);
        // The check above accepts a missing file, so its success is returned here without asking
        // the convolver about a file that is not there. The program can thus keep the path.
        if (file.failed() || isMissingImpulseResponse (value))
            return file;
        // Asking the left convolver is enough, since metadataChanged() gives both channels the
        // same path.
        return getConvolver (first ? 0 : 1, 0).validateMetadataValue (Convolver::irPathKey (0), value);
    }
    return Result::success();
}

void CorvexAudioProcessor::parameterChanged (int index, float value)
{
    if (index >= stompsStatusParameter && index <= effectsStatusParameter)
    {
        requestSectionStates();
        return;
    }

    if (index >= cabinet1FirstParameter && index < cabinetsBalanceParameter)
    {
        // One number serves as the offset from the first cabinet parameter, the index into
        // cabinetValues and the bit of the request. Nine places after the first parameter it is 9,
        // the X position of the second cabinet.
        const int control = index - cabinet1FirstParameter;
        cabinetValues[control].store (value);
        requestCabinetChanges (1u << control);
        return;
    }

    if (index == cabinetsBalanceParameter)
    {
        balanceValue.store (value);
        requestCabinetChanges (balanceChange);
    }
}

void CorvexAudioProcessor::metadataChanged (const String& metadataKey, const Variant& value)
{
    if (metadataKey == modelKeys[0] || metadataKey == modelKeys[1])
        applyCabinetModel (metadataKey == modelKeys[0] ? 0 : 1, value);
    else if (metadataKey == irPathKeys[0] || metadataKey == irPathKeys[1])
    {
        // A file that is not there (yet) is played as no file, the unit
        // impulse; the path stays in the program for when it is back.
        const int cabinet = metadataKey == irPathKeys[0] ? 0 : 1;
        const Variant playing = isMissingImpulseResponse (value) ? Variant (String ("")) : value;
        getConvolver (cabinet, 0).setMetadataValue (Convolver::irPathKey (0), playing);
        getConvolver (cabinet, 1).setMetadataValue (Convolver::irPathKey (0), playing);
    }
    else if (metadataKey == typeKeys[0] || metadataKey == typeKeys[1])
        applyCabinetType (metadataKey == typeKeys[0] ? 0 : 1, value);
}

namespace
{
// Collects the names that are present, packed from the front, and returns how many there are. With
// only the second cabinet set, its name is in names[0], so the position does not tell which
// cabinet it belongs to.
int cabinetNames (const Variant& cabinet1Model, const Variant& cabinet2Model, String (&names)[2])
{
    int count = 0;
    for (const Variant* model : { &cabinet1Model, &cabinet2Model })
        if (model->isString())
            names[count++] = model->getStringPayload();
    return count;
}
} // namespace

void CorvexAudioProcessor::readCabinetsAhead (
    CorvexCabinetManager& manager, const Variant& cabinet1Model, const Variant& cabinet2Model)
{
    String names[2];
    // The names are filled in while the arguments are evaluated, which is complete before
    // readAhead() begins to read them.
    manager.readAhead (names, cabinetNames (cabinet1Model, cabinet2Model, names));
}

// Handles both cabinets of a program in one call, either as a request to read ahead or as an
// actual load. Without a manager there is nothing to load, and applyCabinetModel() falls back on
// the transparent cabinet.
void CorvexAudioProcessor::loadCabinetsOf (const Variant& cabinet1Model, const Variant& cabinet2Model, bool ahead)
{
    if (cabinetManager == nullptr)
        return;
    if (ahead)
    {
        readCabinetsAhead (*cabinetManager, cabinet1Model, cabinet2Model);
        return;
    }
    String names[2];
    cabinetManager->loadCabinets (names, cabinetNames (cabinet1Model, cabinet2Model, names));
}

// Resolves a model name to the cabinet that plays. A value that is not a string, an unknown name
// and a failed load all end at the manager's default cabinet, or at the transparent one without a
// manager, so the microphones always have a response.
void CorvexAudioProcessor::applyCabinetModel (int cabinet, const Variant& value)
{
    Ferrox::SpeakerLoad& load = cabinet == 0 ? cabinet1Load : cabinet2Load;
    const CorvexCabinet* chosen = nullptr;

    if (cabinetManager != nullptr && value.isString() && cabinetManager->hasCabinet (value.getStringPayload()))
    {
        const int index = cabinetManager->getCabinetIndex (value.getStringPayload());
        if (cabinetManager->loadCabinet (index).wasOk())
            chosen = &cabinetManager->getCabinet (index);
    }

    const CorvexCabinet& fallback
        = cabinetManager != nullptr ? cabinetManager->getDefaultCabinet() : CorvexCabinet::getTransparentCabinet();
    const CorvexCabinet& playing = chosen != nullptr ? *chosen : fallback;
    getMicrophoneProcessor (cabinet, 0).setIRHandler (playing.getIRHandler());
    getMicrophoneProcessor (cabinet, 1).setIRHandler (playing.getIRHandler());
    // Only a cabinet that was really chosen puts a load on the amplifier; a fallback is heard with
    // its response but loads the amplifier as transparent.
    load = chosen != nullptr ? chosen->getSpeakerLoad() : Ferrox::SpeakerLoad::transparent();
    for (int i = 0; i < Ferrox::SpeakerLoad::numValues; ++i)
        cabinetLoadValues[cabinet][i].store (load[i]);
    // Must follow the stores above, because the work may run at once and reads those atomics.
    requestCabinetChanges (amplifierLoadChange);
}

// Chooses which processor stands in the cabinet's place in both stages: the microphone for the
// internal type, the convolver for the external one. Any other value keeps what is playing.
void CorvexAudioProcessor::applyCabinetType (int cabinet, const Variant& value)
{
    if (!value.isString())
        return;
    Ferrox::AudioProcessor* left = nullptr;
    Ferrox::AudioProcessor* right = nullptr;
    if (value.getStringPayload() == internalType)
    {
        left = &getMicrophoneProcessor (cabinet, 0);
        right = &getMicrophoneProcessor (cabinet, 1);
    }
    else if (value.getStringPayload() == externalType)
    {
        left = &getConvolver (cabinet, 0);
        right = &getConvolver (cabinet, 1);
    }
    else
        return;
    cabinetLeft.setProcessor (cabinet, left);
    cabinetRight.setProcessor (cabinet, right);
}

//==============================================================================
void CorvexAudioProcessor::runCabinetStage (CabinetStage& stage, double* samples, int numSamples)
{
    // The float processor converts through its own buffers.
    Ferrox::ProcessorDispatch::run<double> (stage, ChannelMode::Mono, samples, nullptr, samples, nullptr, numSamples);
    // Passed by while the cabinet section is off: its cabinets are told, so
    // that they come back ready and without what they held.
    const auto state = stage.getEffectiveState();
    if (state == ProcessingState::Bypassed || state == ProcessingState::Silenced)
        stage.skipBlock();
    checkFinite (samples, numSamples);
}

void CorvexAudioProcessor::checkFinite (const double* samples, int numSamples) noexcept
{
    // The flag is only ever raised here, so one bad chunk stays on record until
    // takeNonFiniteState() reads and clears it. The samples themselves are not altered.
    if (!Ferrox::allFinite (samples, numSamples))
        nonFiniteSignal = true;
}

bool CorvexAudioProcessor::takeNonFiniteState() noexcept
{
    bool seen = nonFiniteSignal;
    nonFiniteSignal = false;
    // Every graph and the oversampler clear their own record.
    for (Graph* graph : { &stompboxLeft, &stompboxRight, amplifierGraph1, amplifierGraph2, &effectsMono,
             &effectsMonoToStereo, &effectsStereo })
        seen = graph->takeNonFiniteOutput() || seen;
    // The call stands to the left of the || so that it runs, and clears its record, even if
    // something has already been seen; the loop above does the same. Swapped round, a stale record
    // would turn up at the next call.
    return oversampler.takeNonFiniteInput() || seen;
}

// The frame around every process method: it counts the block, takes up waiting changes, makes sure
// the right parts are held and passes the samples on in pieces no larger than the prepared block
// size.
template <typename Chunk> void CorvexAudioProcessor::processInChunks (Routine routine, int numSamples, Chunk&& chunk)
{
    // Comes before anything that uses the graphs, as its counterpart comes after.
    // waitForAudioThread() can only cover work done between the two counts.
    blocksStarted.fetch_add (1, std::memory_order_seq_cst);
    // Changes a flood of requests left waiting.
    cabinetChanges.flush ([this] (std::uint32_t work) { applyCabinetChanges (work); });
    requestSectionStates (0);
    // A caller that did not begin the block with the routine of its call
    // plays it at once.
    const bool warming = routine == Routine::stereo && heardRoutine != Routine::stereo && runsRightPath();
    // After beginBlock() with the matching routine this is skipped. Otherwise the routine is taken
    // without a warm-up, yielding until no other thread is preparing a part it needs. A mono call
    // during a warm-up also lands here and gives the right-hand path back.
    if (!warming && (routine != heardRoutine || runsRightPath() != (routine == Routine::stereo)))
        while (!playRoutine (routine, false))
            std::this_thread::yield();
    // At least 1, or a block size of zero would keep the loop from advancing. With a block size of
    // 512, 1200 samples are played as 512, 512 and 176.
    const int size = std::max (1, getBlockSize());
    for (int done = 0; done < numSamples; done += size)
    {
        chunk (done, std::min (size, numSamples - done));
        skipUnheardCabinets();
    }
    blocksFinished.fetch_add (1, std::memory_order_seq_cst);
}

void CorvexAudioProcessor::skipUnheardCabinets()
{
    // Not heard: the right-hand cabinets while the right-hand path rests,
    // and the microphone processors of a cabinet that plays a file. They
    // take their changes, rendered ahead, so that they are ready when they
    // come in. (A convolver has its file's response the moment it is chosen.)
    if (!runsRightPath() || rightCabinetsWait)
        cabinetRight.skipBlock();
    for (int channel = 0; channel < 2; ++channel)
        for (int cabinet = 0; cabinet < 2; ++cabinet)
        {
            Ferrox::AudioProcessor& microphone = getMicrophoneProcessor (cabinet, channel);
            // The stages tell the processors in their branches themselves, so only a microphone
            // that a convolver has replaced needs telling here.
            if (getCabinetStage (channel).getProcessor (cabinet) != &microphone)
                microphone.skipBlock();
        }
}

//==============================================================================
// Routines and their parts.

std::uint32_t CorvexAudioProcessor::partsOf (Routine routine) noexcept
{
    // The left stompboxes, the left amplifier graph and both cabinet stages belong to no part and
    // are never handed over. Mono-to-stereo and stereo share the two-output effects, which
    // therefore play on without a restart when one follows the other.
    switch (routine)
    {
    case Routine::mono:
        return effects1Part;
    case Routine::monoToStereo:
        return effects2Part;
    case Routine::stereo:
        break;
    }
    return rightPart | effects2Part;
}

namespace
{
int partIndex (std::uint32_t part) noexcept
{
    // Turns the part bits 1, 2 and 4 into the indices 0, 1 and 2. A fourth part would need a case
    // here as well as a longer loop limit wherever the parts are gone through.
    return part == 1 ? 0 : part == 2 ? 1 : 2;
}
} // namespace

// Clears what the part last played. The caller must have the part in its preparing or running
// state, since nothing here keeps another thread out.
void CorvexAudioProcessor::startAfresh (std::uint32_t part) noexcept
{
    if (part == rightPart)
    {
        stompboxRight.reset();
        oversampler.resetChannel (1);
    }
    else
        // Processor 2 sits in both graphs of the routines with two outputs.
        (part == effects1Part ? effectsMono : effectsStereo).reset();
}

void CorvexAudioProcessor::takeWaiting (std::uint32_t part) noexcept
{
    // Reaches the right amplifier graph directly rather than through the oversampler, which also
    // serves the left channel that may be playing.
    if (part == rightPart)
    {
        stompboxRight.skipBlock();
        amplifierGraph2->skipBlock();
    }
    else
        (part == effects1Part ? effectsMono : effectsStereo).skipBlock();
}

// Makes the parts of a routine ready away from the audio thread, so that their first heard block
// does not pay for it. Meant to be called before the audio thread is asked for the routine.
void CorvexAudioProcessor::prepareRoutine (Routine routine) noexcept
{
    for (std::uint32_t part = 1; part <= effects2Part; part <<= 1)
    {
        if ((partsOf (routine) & part) == 0)
            continue;
        auto& state = partStates[partIndex (part)];
        int seen = state.load (std::memory_order_acquire);
        // A part the audio thread holds plays on as it is.
        if ((seen == restingPart || seen == readyPart)
            && state.compare_exchange_strong (seen, preparingPart, std::memory_order_acq_rel))
        {
            // The order matters: the rehearsal leaves traces in the processors, the restart wipes
            // them, and the waiting changes are taken last. The release store afterwards shows all
            // of it to the audio thread that takes the part.
            rehearse (part);
            startAfresh (part);
            takeWaiting (part);
            state.store (readyPart, std::memory_order_release);
        }
    }
}

void CorvexAudioProcessor::rehearse (std::uint32_t part) noexcept
{
    // A few blocks of silence: the memory that its first blocks read and
    // write is brought in here (a first touch faults in a page), and what a
    // first block does once is done.
    constexpr int blocks = 4;
    const int n = getBlockSize();
    if (n < 1)
        return; // not prepared for blocks yet
    try
    {
        // The right amplifier graph runs at the raised rate, so its blocks are longer: 512 samples
        // at a factor of 4 need a buffer of 2048. The effects run at the host's rate.
        const int factor = part == rightPart ? oversampler.getOversamplingFactor() : 1;
        std::vector<double> left (static_cast<std::size_t> (n * factor)), right (left.size());
        for (int b = 0; b < blocks; ++b)
        {
            // Processing is in place, so the last round's output is still in the buffers and has
            // to be silenced again.
            std::fill (left.begin(), left.end(), 0.0);
            std::fill (right.begin(), right.end(), 0.0);
            if (part == rightPart)
            {
                Ferrox::ProcessorDispatch::run<double> (
                    stompboxRight, ChannelMode::Mono, left.data(), nullptr, left.data(), nullptr, n);
                Ferrox::ProcessorDispatch::run<double> (
                    *amplifierGraph2, ChannelMode::Mono, right.data(), nullptr, right.data(), nullptr, n * factor);
            }
            else if (part == effects1Part)
                Ferrox::ProcessorDispatch::run<double> (
                    effectsMono, ChannelMode::Mono, left.data(), nullptr, left.data(), nullptr, n);
            else
                Ferrox::ProcessorDispatch::run<double> (
                    effectsStereo, ChannelMode::Stereo, left.data(), right.data(), left.data(), right.data(), n);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Without the rehearsal the first blocks take what it would have.
    }
}

// Takes all the given parts for the audio thread, or none. If the right part was taken while ready
// and the effects turn out to be in preparation, the right part goes back to ready and the result
// is false. Parts already held are passed over and play on.
bool CorvexAudioProcessor::holdParts (std::uint32_t parts) noexcept
{
    std::uint32_t fromResting = 0, fromReady = 0;
    for (std::uint32_t part = 1; part <= effects2Part; part <<= 1)
    {
        if ((parts & part) == 0 || (heldParts & part) != 0)
            continue;
        auto& state = partStates[partIndex (part)];
        for (;;)
        {
            int seen = state.load (std::memory_order_acquire);
            if (seen == preparingPart && offline.load (std::memory_order_relaxed))
            {
                // Every render the same: offline the block waits for it.
                std::this_thread::yield();
                continue;
            }
            if (seen == preparingPart)
            {
                // Given back as they were: nothing has run them yet.
                for (std::uint32_t taken = 1; taken <= effects2Part; taken <<= 1)
                    if (((fromResting | fromReady) & taken) != 0)
                        partStates[partIndex (taken)].store (
                            (fromReady & taken) != 0 ? readyPart : restingPart, std::memory_order_release);
                return false;
            }
            // A failed exchange, whether spurious or because the state has just changed, goes
            // round again with a fresh read.
            if (state.compare_exchange_weak (seen, runningPart, std::memory_order_acq_rel))
            {
                (seen == readyPart ? fromReady : fromResting) |= part;
                break;
            }
        }
    }
    // Done only once every part is held, so that a part given back above has not been touched.
    // Parts that came in ready were restarted by prepareRoutine() and are not reset twice.
    for (std::uint32_t part = 1; part <= effects2Part; part <<= 1)
        if ((fromResting & part) != 0)
            startAfresh (part);
    heldParts |= parts;
    return true;
}

// Switches the held parts to those of the routine, plus the right-hand path when warming up. From
// mono to mono-to-stereo, it takes the two-output effects and then releases the mono ones. The new
// parts are taken first, so that on false the old routine can play on unchanged.
bool CorvexAudioProcessor::playRoutine (Routine routine, bool warm) noexcept
{
    const std::uint32_t parts = partsOf (routine) | (warm ? rightPart : 0);
    if (!holdParts (parts))
        return false;
    // Released parts go to resting, not ready: they hold what they last played and must start
    // afresh before the next use.
    for (std::uint32_t part = 1; part <= effects2Part; part <<= 1)
        if ((heldParts & part) != 0 && (parts & part) == 0)
            partStates[partIndex (part)].store (restingPart, std::memory_order_release);
    heldParts = parts;
    heardRoutine = routine;
    return true;
}

// Settles what the coming block plays and returns the routine that is heard, which can differ from
// the one asked for. If the warm-up length is 1000 samples and blocks have 512, stereo after mono
// gives two blocks heard as mono, bringing the count to 1024, and the third block is stereo.
CorvexAudioProcessor::Routine CorvexAudioProcessor::beginBlock (Routine asked, int numSamples) noexcept
{
    // A reset lets one block skip the warm-up: the left path starts from nothing too, so both
    // sides begin together.
    const bool fresh = std::exchange (freshStart, false);
    rightCabinetsWait = false;
    // There is no separate warm-up flag: the right-hand path running under a routine other than
    // stereo is the warm-up.
    const bool warmingBefore = runsRightPath() && heardRoutine != Routine::stereo;
    const auto warmUpLength = static_cast<std::int64_t> (std::ceil (warmUpSeconds * getSampleRate()));
    // The stereo routine after another one, unless everything starts afresh
    // together: the right-hand path warms up first, unheard.
    const bool warm = asked == Routine::stereo && heardRoutine != Routine::stereo && !fresh
        && !(warmingBefore && warmedSamples >= warmUpLength);
    const Routine playing = warm ? heardRoutine : asked;
    // A block that changes nothing does not touch the part states. If stereo is no longer asked
    // for during a warm-up, the routine may be the same but the warm flag differs, and this call
    // releases the right-hand path.
    if (playing != heardRoutine || warm != warmingBefore)
        if (!playRoutine (playing, warm))
            return heardRoutine; // as the block before: a part it needs is being prepared
    // The right-hand cabinets join at the second block of a warm-up, so that
    // its first block does not start them all at once.
    rightCabinetsWait = warm && !warmingBefore;
    // Counts the samples warmed up including this block, and returns to zero whenever no warm-up
    // is running, so an abandoned one starts over next time.
    warmedSamples = warm ? (warmingBefore ? warmedSamples : 0) + std::max (0, numSamples) : 0;
    return heardRoutine;
}

// Only the stompboxes read the input; from there on each stage works in place in the output.
void CorvexAudioProcessor::processMono (const double* input, double* output, int numSamples)
{
    processInChunks (Routine::mono, numSamples,
        [&] (int done, int n)
        {
            double* out = output + done;
            // Looking at the input as well as the oversampler's output records a non-finite value
            // even if a later stage hides it.
            checkFinite (input + done, n);
            Ferrox::ProcessorDispatch::run<double> (
                stompboxLeft, ChannelMode::Mono, input + done, nullptr, out, nullptr, n);
            Ferrox::ProcessorDispatch::run<double> (oversampler, ChannelMode::Mono, out, nullptr, out, nullptr, n);
            checkFinite (out, n);
            runCabinetStage (cabinetLeft, out, n);
            Ferrox::ProcessorDispatch::run<double> (effectsMono, ChannelMode::Mono, out, nullptr, out, nullptr, n);
        });
}

void CorvexAudioProcessor::processMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    processInChunks (Routine::monoToStereo, numSamples,
        [&] (int done, int n)
        {
            double* out1 = output1 + done;
            double* out2 = output2 + done;
            checkFinite (input + done, n);
            Ferrox::ProcessorDispatch::run<double> (
                stompboxLeft, ChannelMode::Mono, input + done, nullptr, out1, nullptr, n);
            Ferrox::ProcessorDispatch::run<double> (oversampler, ChannelMode::Mono, out1, nullptr, out1, nullptr, n);
            checkFinite (out1, n);
            runCabinetStage (cabinetLeft, out1, n);
            // The first stage to write the second output, whose earlier contents are never read;
            // up to here the signal is the single left path.
            Ferrox::ProcessorDispatch::run<double> (
                effectsMonoToStereo, ChannelMode::MonoToStereo, out1, nullptr, out1, out2, n);
        });
}

// Also plays the warm-up blocks, in which both paths run but the sound comes from the routine
// before. When that is mono, the second output is left holding the unheard right-hand path, so the
// caller must take its output from the first alone.
void CorvexAudioProcessor::processStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    processInChunks (Routine::stereo, numSamples,
        [&] (int done, int n)
        {
            double* out1 = output1 + done;
            double* out2 = output2 + done;
            checkFinite (input1 + done, n);
            checkFinite (input2 + done, n);
            Ferrox::ProcessorDispatch::run<double> (
                stompboxLeft, ChannelMode::Mono, input1 + done, nullptr, out1, nullptr, n);
            Ferrox::ProcessorDispatch::run<double> (
                stompboxRight, ChannelMode::Mono, input2 + done, nullptr, out2, nullptr, n);
            Ferrox::ProcessorDispatch::run<double> (oversampler, ChannelMode::Stereo, out1, out2, out1, out2, n);
            checkFinite (out1, n);
            checkFinite (out2, n);
            runCabinetStage (cabinetLeft, out1, n);
            // In the first block of a warm-up the right cabinets are passed by here, and
            // skipUnheardCabinets() lets them take their changes instead.
            if (!rightCabinetsWait)
                runCabinetStage (cabinetRight, out2, n);
            // While the right-hand path warms up, the routine before is heard.
            if (heardRoutine == Routine::mono)
                Ferrox::ProcessorDispatch::run<double> (
                    effectsMono, ChannelMode::Mono, out1, nullptr, out1, nullptr, n);
            else if (heardRoutine == Routine::monoToStereo)
                Ferrox::ProcessorDispatch::run<double> (
                    effectsMonoToStereo, ChannelMode::MonoToStereo, out1, nullptr, out1, out2, n);
            else
                Ferrox::ProcessorDispatch::run<double> (effectsStereo, ChannelMode::Stereo, out1, out2, out1, out2, n);
        });
}

//==============================================================================
void CorvexAudioProcessor::applySampleRate (float newSampleRate)
{
    stompboxLeft.setSampleRate (newSampleRate);
    stompboxRight.setSampleRate (newSampleRate);
    // The factor depends on the new rate and is set before it. At 48000 the factor 4 runs the
    // amplifier graphs at 192000, and at 96000 the factor 2 gives the same inner rate.
    oversampler.setOversamplingFactor (oversamplingFactorFor (newSampleRate));
    oversampler.setSampleRate (newSampleRate);
    cabinetLeft.setSampleRate (newSampleRate);
    cabinetRight.setSampleRate (newSampleRate);
    forEachMicrophone (
        [newSampleRate] (Ferrox::AudioProcessor& microphone) { microphone.setSampleRate (newSampleRate); });
    effectsMono.setSampleRate (newSampleRate);
    effectsMonoToStereo.setSampleRate (newSampleRate);
    effectsStereo.setSampleRate (newSampleRate);
}

void CorvexAudioProcessor::applyBlockSize (int newBlockSize)
{
    // A size of zero or less leaves the last valid preparation in place.
    if (newBlockSize <= 0)
        return;
    for (Ferrox::AudioProcessor* child : std::initializer_list<Ferrox::AudioProcessor*> { &stompboxLeft, &stompboxRight,
             &oversampler, &cabinetLeft, &cabinetRight, &effectsMono, &effectsMonoToStereo, &effectsStereo })
        child->setBlockSize (newBlockSize);
    forEachMicrophone ([newBlockSize] (Ferrox::AudioProcessor& microphone) { microphone.setBlockSize (newBlockSize); });
}

void CorvexAudioProcessor::tempoChanged (float bpm)
{
    // Resting graphs are told as well, so a routine that comes in later already has the current
    // tempo.
    for (Ferrox::AudioProcessor* child : std::initializer_list<Ferrox::AudioProcessor*> { &stompboxLeft, &stompboxRight,
             &oversampler, &cabinetLeft, &cabinetRight, &effectsMono, &effectsMonoToStereo, &effectsStereo })
        child->setTempo (bpm);
    forEachMicrophone ([bpm] (Ferrox::AudioProcessor& microphone) { microphone.setTempo (bpm); });
}

// Must not overlap with a block, since the left path and the cabinets are reset without any part
// state to guard them.
void CorvexAudioProcessor::resetState()
{
    // What rests starts afresh before it runs again; what another thread
    // prepares is left to it.
    stompboxLeft.reset();
    // Only the left channel; channel 1 belongs to the right part and is reset in the loop below if
    // that part is held.
    oversampler.resetChannel (0);
    cabinetLeft.reset();
    cabinetRight.reset();
    for (std::uint32_t part = 1; part <= effects2Part; part <<= 1)
        if ((heldParts & part) != 0)
            startAfresh (part);
    // Read and cleared by the next beginBlock(), which may then go straight to stereo.
    freshStart = true;
}

template <typename Action> void CorvexAudioProcessor::forEachMicrophone (Action&& action)
{
    // Branches or not: each is prepared as the stages are, so that placing
    // one as a branch (which prepares it) changes nothing while the audio
    // thread passes it its unheard blocks.
    for (Ferrox::AudioProcessor* microphone :
        std::initializer_list<Ferrox::AudioProcessor*> { &cabinet1Left, &cabinet1Right, &cabinet2Left, &cabinet2Right })
        action (*microphone);
}

// Adds up the left path with the mono effects whichever routine plays, so a change of routine by
// itself does not alter the latency reported.
float CorvexAudioProcessor::getActiveLatency()
{
    return stompboxLeft.getLatency() + oversampler.getLatency() + cabinetLeft.getLatency() + effectsMono.getLatency();
}
