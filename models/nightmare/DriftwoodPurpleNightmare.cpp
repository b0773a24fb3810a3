#include "models/nightmare/DriftwoodPurpleNightmare.h"

#include "framework/ProcessorDispatch.h"
#include "models/common/PrebuiltPentodeTables.h"
#include "models/nightmare/DriftwoodPurpleNightmareLeadStagesRun.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSPipeline.h"

#include <cmath>
#include <cstring>

namespace Ferrox
{

namespace
{
constexpr double outputStageBias = -36.0;
constexpr double outputStageInverterGain = -1.06;

constexpr double dcBlockerCutoff = 10.0;
constexpr double powerAmpInputScale = 0.005;

/** At most 0.995 (a value that is not a number included), then at least 0.005. */
float clampControl (float t) noexcept
{
    const float upper = t < 0.995f ? t : 0.995f;
    return upper > 0.005f ? upper : 0.005f;
}

const char* const parameterNames[DriftwoodPurpleNightmare::numParameters] = { "Status", "Channel", "Boost Status",
    "Boost Gain", "Boost Tone", "Boost Volume", "Clean Mode", "Clean Gain", "Clean Bass", "Clean Mid", "Clean Treble",
    "Clean Volume", nullptr, "Lead Gain", "Lead Bass", "Lead Mid", "Lead Treble", "Lead Volume", "Master Select",
    "Master 1", "Master 2", "Sharp", "Rumble", "SharpCap", "Circuit Mode" };

const float parameterDefaults[DriftwoodPurpleNightmare::numParameters] = { 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f };

bool isUsable (const DriftwoodPurpleNightmarePowerAmpNetwork::Coefficients& c) noexcept
{
    for (int k = 0; k <= DriftwoodPurpleNightmarePowerAmpNetwork::order; ++k)
        if (!(c.denominator[k] > 0.0) || !std::isfinite (c.denominator[k]) || !std::isfinite (c.numerator[k]))
            return false;
    return true;
}
} // namespace

//==============================================================================
DriftwoodPurpleNightmare::DriftwoodPurpleNightmare (const String& name, float sampleRate)
    : AmpSimulatorProcessor<double> (name, numParameters, 1, 1, sampleRate)
    , boostStage ("Driftwood Purple Nightmare TS", sampleRate)
    , cleanStage1 (sampleRate)
    , cleanStage2 (sampleRate)
    , leadStagesMode0 (sampleRate)
    , leadStagesMode1 (sampleRate)
    , cleanDcBlocker (dcBlockerCutoff, sampleRate)
    , leadDcBlockerMode0 (dcBlockerCutoff, sampleRate)
    , leadDcBlockerMode1 (dcBlockerCutoff, sampleRate)
{
    setUpPentodeStages();
    setUpFilters();
    setUpTonestacks();

    const ParameterRange range;
    for (int i = 0; i < numParameters; ++i)
        if (parameterNames[i] != nullptr)
            addParameter (i, String (parameterNames[i]), parameterDefaults[i], range);

    cleanDcBlocker.setState (CleanStage2::operatingPoint[CleanStage2::k3], 0.0, true);

    namespace Cells = DriftwoodPurpleNightmareLeadCells;
    setUpLeadStages (leadStagesMode1, { &Cells::cellM1_1, &Cells::cellM1_2, &Cells::cellM1_3, &Cells::cellM1_4 },
        { LeadStages::gB, LeadStages::gB, LeadStages::gB, LeadStages::kB });
    leadDcBlockerMode1.setState (Cells::cellM1_4.operatingPoint[LeadStages::kB], 0.0, true);
    setUpLeadStages (leadStagesMode0, { &Cells::cellM0_1, &Cells::cellM0_2, &Cells::cellM0_3, &Cells::cellM0_3 },
        { LeadStages::gB, LeadStages::gB, LeadStages::kB, LeadStages::kB });
    leadDcBlockerMode0.setState (Cells::cellM0_3.operatingPoint[LeadStages::kB], 0.0, true);

    applySpeakerLoad (SpeakerLoad::typical());
    setModeGain (fullAmp, 0.05);
    setModeGain (preampOnly, 0.125);
    setModeGain (powerAmpOnly, 0.05);

    applyAllValues();
}

DriftwoodPurpleNightmare::~DriftwoodPurpleNightmare() = default;

void DriftwoodPurpleNightmare::setUpPentodeStages()
{
    pentodeStages = std::make_unique<ParametricPushPullPentodeCoupledStages> (outputStageCircuit, outputStageCircuit,
        outputTubeVariant, outputStageBias, outputStageInverterGain, static_cast<double> (getSampleRate()), false);
    pentodeStages->installSharedTables (
        findPrebuiltPentodeTables (outputStageCircuit, outputStageCircuit, outputTubeVariant));
}

void DriftwoodPurpleNightmare::setUpFilters()
{
    const float rate = getSampleRate();
    inputFilter = std::make_unique<DriftwoodPurpleNightmareInputFilter> (rate);
    fxLoopFilter = std::make_unique<DriftwoodPurpleNightmareFxLoopFilter> (
        DriftwoodPurpleNightmareFxLoopFilter::amplifierSourceResistance, rate);

    using Reactive = DriftwoodPurpleNightmarePowerAmpReactive;
    for (auto* wrapper : { &powerAmpReactive1, &powerAmpReactive2 })
    {
        const int section = wrapper == &powerAmpReactive1 ? Reactive::masterToDrive : Reactive::outputStageLoad;
        *wrapper = std::make_unique<ReactiveWrapper> (std::make_unique<Reactive> (1.0, section, rate),
            ZeroPolePairing::PairRealRoots, RootOrder::AscendingMagnitude, SectionHandOver::CarryStates,
            CrossfadeShape::Linear, 1000.0, false);
        auto& w = **wrapper;
        w.setCrossfadePosition (0.0);
        w.setCrossfadeLength (static_cast<int> (std::ceil (25.0f * rate / 1000.0f)));
        w.setHandOverMode (SectionHandOver::CarryStatesUnlessCrossfading);
        w.setCrossfadeMode (CrossfadeShape::Curved);
        w.setChangeThreshold (2.0);
    }
}

void DriftwoodPurpleNightmare::setUpTonestacks()
{
    leadTonestack = std::make_unique<TonestackWrapper> (
        std::make_unique<DriftwoodPurpleNightmareLeadTonestack> (getSampleRate()), ZeroPolePairing::PairRealRoots,
        RootOrder::AscendingMagnitude, SectionHandOver::CarryStates, CrossfadeShape::Linear, 1000.0, false);
}

void DriftwoodPurpleNightmare::setUpLeadStages (
    LeadStages& stages, const DriftwoodPurpleNightmareLeadCells::Cell* const (&cells)[4], const int (&outputs)[4])
{
    for (int lane = 0; lane < LeadStages::numLanes; ++lane)
    {
        stages.setLaneComponents (lane, cells[lane]->fields);
        stages.setOutputIndex (lane, outputs[lane]);
    }
    for (int lane = 0; lane < LeadStages::numLanes; ++lane)
        stages.setLaneOperatingPoint (lane, cells[lane]->operatingPoint, true);
    stages.refreshElements();
}

//==============================================================================
float DriftwoodPurpleNightmare::taperA (float x) noexcept
{
    return clampControl (x <= 0.5f ? 2.0f * x * 0.1f : (x - 0.5f) * 1.8f + 0.1f);
}

float DriftwoodPurpleNightmare::leadTaper (float x) noexcept
{
    return clampControl (x <= 0.6f ? x / 0.6f * 0.05f : (x - 0.6f) * 2.375f + 0.05f);
}

float DriftwoodPurpleNightmare::volumeTaper (float x) noexcept
{
    return clampControl (x / (5.5f - 4.5f * x));
}

int DriftwoodPurpleNightmare::switchPosition (float x) noexcept
{
    // Clamped first, so that no value can select a third position.
    const float v = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    const int n = static_cast<int> (2.0f * v);
    return n >= 2 ? n - 1 : n;
}

void DriftwoodPurpleNightmare::parameterChanged (int index, float x)
{
    switch (index)
    {
    case 0:
        setProcessingState (x >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed);
        break;
    case 1:
    {
        const int n = switchPosition (x);
        channel.store (n, std::memory_order_relaxed);
        powerAmpOutputGain.store (n == 0 ? 4.0 : 1.0, std::memory_order_relaxed);
        setFilterControl (channelBit, x);
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
        boostStage.setParameterValue (index - 2, x);
        break;
    case 6:
        cleanStage1.setModeCapacitor (x >= 0.5f ? 2.5e-10 : 0.0);
        break;
    case 7:
    {
        const double t = taperA (x);
        cleanStage1.setGainPot ((1.0 - t) * 1e6, t * 1e6);
        break;
    }
    case 8:
        cleanStage1.setBassPot (static_cast<double> (taperA (x) * 250.0f) * 1000.0);
        break;
    case 9:
        cleanStage1.setMidPot (static_cast<double> (taperA (x) * 10.0f) * 1000.0);
        break;
    case 10:
    {
        const float t = taperA (x);
        cleanStage1.setTreblePot (
            (1.0 - static_cast<double> (t)) * 250.0 * 1000.0, static_cast<double> (t * 250.0f) * 1000.0);
        break;
    }
    case 11:
    {
        const double t = volumeTaper (x);
        const double r = t * 1e6;
        cleanStage2.setVolumePot ((1.0 - t) * 1e6, r * 1e6 / (r + 1e6));
        break;
    }
    case 12:
        leadMode.store (switchPosition (x), std::memory_order_relaxed);
        break;
    case 13:
    {
        const float t = leadTaper (x);
        const double upper = (1.0 - static_cast<double> (t)) * 500.0 * 1000.0;
        const double lower = static_cast<double> (t * 500.0f) * 1000.0;
        leadStagesMode1.setGainPot (upper, lower);
        leadStagesMode0.setGainPot (upper, lower);
        break;
    }
    case 14:
    case 15:
    case 16:
    case 17:
        setFilterControl (tonestackBit + index - 14, x);
        break;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        setFilterControl (powerAmpBit + index - 18, x);
        break;
    case 24:
        setCircuitMode (circuitModeForValue (x));
        break;
    default:
        break;
    }
}

//==============================================================================
void DriftwoodPurpleNightmare::setSpeakerLoad (const SpeakerLoad& load)
{
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        if (!std::isfinite (load[i]))
            return;
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        loadValues[i].store (load[i]);
    requestChange (loadChange);
}

void DriftwoodPurpleNightmare::takeSpeakerLoad (const SpeakerLoad& load) noexcept
{
    for (const auto* wrapper : { powerAmpReactive1.get(), powerAmpReactive2.get() })
    {
        const auto& filter = wrapper->getFilter();
        if (!isUsable (filter.computeCoefficients (filter.getNetworkInputs (load))))
            return;
    }
    applySpeakerLoad (load);
}

void DriftwoodPurpleNightmare::applySpeakerLoad (const SpeakerLoad& load)
{
    speakerLoad = load;
    for (auto* wrapper : { powerAmpReactive1.get(), powerAmpReactive2.get() })
    {
        auto& filter = wrapper->getFilter();
        filter.setLoad (load);
        filter.updateCoefficients();
    }
    powerAmpReactive1->publishCoefficients();
    powerAmpReactive2->publishCoefficients();
}

//==============================================================================
void DriftwoodPurpleNightmare::prepare (float rate)
{
    boostStage.setSampleRate (rate);
    filterRate.store (rate);
    requestChange (rateChange);
    cleanStage1.setSampleRate (rate);
    cleanStage2.setSampleRate (rate);
    leadStagesMode0.setSampleRate (rate);
    leadStagesMode1.setSampleRate (rate);
    pentodeStages->prepare (rate);
    cleanDcBlocker.setSampleRate (rate);
    leadDcBlockerMode0.setSampleRate (rate);
    leadDcBlockerMode1.setSampleRate (rate);
}

//==============================================================================
void DriftwoodPurpleNightmare::setFilterControl (int bit, float value) noexcept
{
    filterControls[bit].store (value);
    requestChange (1u << bit);
}

void DriftwoodPurpleNightmare::requestChange (std::uint32_t change) noexcept
{
    changes.request (change, [this] (std::uint32_t work) { applyChanges (work); });
}

void DriftwoodPurpleNightmare::applyChanges (std::uint32_t work) noexcept
{
    if ((work & rateChange) != 0)
    {
        const float rate = filterRate.load();
        inputFilter->setSampleRate (rate);
        fxLoopFilter->setSampleRate (rate);
        leadTonestack->setSampleRate (rate);
        powerAmpReactive1->setSampleRate (rate);
        powerAmpReactive2->setSampleRate (rate);
    }
    if ((work & (1u << channelBit)) != 0)
        inputFilter->setParameter (0, filterControls[channelBit].load(), true);
    for (int i = 0; i < 4; ++i)
        if ((work & (1u << (tonestackBit + i))) != 0)
            leadTonestack->setParameter (i, filterControls[tonestackBit + i].load());
    for (int i = 0; i < 6; ++i)
        if ((work & (1u << (powerAmpBit + i))) != 0)
        {
            const float value = filterControls[powerAmpBit + i].load();
            powerAmpReactive1->setParameter (i, value);
            powerAmpReactive2->setParameter (i, value);
        }
    if ((work & loadChange) != 0)
    {
        SpeakerLoad load;
        for (int i = 0; i < SpeakerLoad::numValues; ++i)
            load[i] = loadValues[i].load();
        takeSpeakerLoad (load);
    }
}

void DriftwoodPurpleNightmare::resetState()
{
    boostStage.reset();
    inputFilter->reset();
    fxLoopFilter->reset();
    leadTonestack->reset();
    powerAmpReactive1->reset();
    powerAmpReactive2->reset();
    cleanStage1.restartElements();
    cleanStage2.restartElements();
    cleanStage1.resetToOperatingPoint();
    cleanStage2.resetToOperatingPoint();
    leadStagesMode0.resetToOperatingPoint();
    leadStagesMode1.resetToOperatingPoint();
    pentodeStages->reset();
    cleanDcBlocker.restoreState();
    leadDcBlockerMode0.restoreState();
    leadDcBlockerMode1.restoreState();
}

float DriftwoodPurpleNightmare::getActiveLatency()
{
    return getChannel() != 0 ? 3.0f : 0.0f;
}

//==============================================================================
void DriftwoodPurpleNightmare::processPreamp (const double* input, double* output, int numSamples)
{
    // Changes a flood of requests left waiting.
    changes.flush ([this] (std::uint32_t work) { applyChanges (work); });
    if (numSamples <= 0)
        return;
    if (input != output)
        std::memmove (output, input, static_cast<std::size_t> (numSamples) * sizeof (double));

    const int selectedChannel = getChannel();
    const int selectedMode = getLeadMode();
    auto& stages = selectedMode == 0 ? leadStagesMode0 : leadStagesMode1;
    const int lastLane = selectedMode == 0 ? 2 : 3;
    if (selectedChannel == 1 && boostStage.getEffectiveState() == ProcessingState::Active)
    {
        // The boost, the input network and the lead cells in one loop.
        stages.refreshElements();
        processBoostedLead (stages, output, numSamples, lastLane);
    }
    else
    {
        ProcessorDispatch::run<double> (boostStage, ChannelMode::Mono, output, nullptr, output, nullptr, numSamples);
        if (selectedChannel == 0)
        {
            cleanStage1.refreshElements (numSamples);
            cleanStage2.refreshElements (numSamples);
        }
        else
        {
            stages.refreshElements();
        }

        for (int i = 0; i < numSamples; ++i)
            output[i] = inputNetwork (output[i]);

        if (selectedChannel == 0)
        {
            for (int i = 0; i < numSamples; ++i)
                output[i] = cleanDcBlocker.processSample (cleanStage2.solve (cleanStage1.solve (output[i])));
            return;
        }
        stages.solveChain (output, output, numSamples, lastLane);
    }

    auto& dcBlocker = selectedMode == 0 ? leadDcBlockerMode0 : leadDcBlockerMode1;
    for (int i = 0; i < numSamples; ++i)
        output[i] = dcBlocker.processSample (output[i]);
    // The tone stack's sections run side by side over the block.
    leadTonestack->processBlock (output, output, numSamples);
}

double DriftwoodPurpleNightmare::inputNetwork (double x) noexcept
{
    const double y = inputFilter->processSample (x);
    if (std::isfinite (y))
        return y;
    // A non-finite value would stay in the filter and fail every later
    // solve: start the filter again from rest.
    inputFilter->reset();
    return 0.0;
}

void DriftwoodPurpleNightmare::processBoostedLead (LeadStages& stages, double* block, int numSamples, int lastLane)
{
    switch (Lanes::availableKernels())
    {
    case Lanes::Kernels::fused:
        processBoostedLeadFused (stages, block, numSamples, lastLane);
        break;
    case Lanes::Kernels::wide:
        processBoostedLeadWide (stages, block, numSamples, lastLane);
        break;
    case Lanes::Kernels::narrow:
        processBoostedLeadNarrow (stages, block, numSamples, lastLane);
        break;
    }
}

FERROX_LANE_KERNEL void DriftwoodPurpleNightmare::processBoostedLeadNarrow (
    LeadStages& stages, double* block, int numSamples, int lastLane) noexcept
{
    processBoostedLeadLanes<false, false> (stages, block, numSamples, lastLane);
}

FERROX_WIDE_LANE_KERNEL void DriftwoodPurpleNightmare::processBoostedLeadWide (
    LeadStages& stages, double* block, int numSamples, int lastLane) noexcept
{
    processBoostedLeadLanes<true, false> (stages, block, numSamples, lastLane);
}

FERROX_FUSED_LANE_KERNEL void DriftwoodPurpleNightmare::processBoostedLeadFused (
    LeadStages& stages, double* block, int numSamples, int lastLane) noexcept
{
    processBoostedLeadLanes<true, true> (stages, block, numSamples, lastLane);
}

/* The boost a few samples ahead of the lead cells: at step t the boost takes
   its pipeline step t (which ends with its output of sample t - 2, put
   through the input network into the block) while the cells solve sample
   t - 3, and the two Newton loops share one loop, each taking its own steps,
   so that each hides the other's latency. Each recursion sees the samples it
   sees when the three run one after the other over the block, so the result
   is theirs to the last bit. In place: step t reads sample t of the block,
   writes t - 2, and reads and writes t - 3. */
template <bool WideRoot, bool Fused>
inline void DriftwoodPurpleNightmare::processBoostedLeadLanes (
    LeadStages& stages, double* block, int numSamples, int lastLane) noexcept
{
    DriftwoodPurpleNightmareTS::Pipeline<Fused> boost (boostStage);
    LeadStages::Run<WideRoot, Fused> lead (stages, lastLane);
    for (int t = 0; t < numSamples + 3; ++t)
    {
        const bool boosting = t < numSamples + 2;
        const bool solving = t >= 3;
        typename DriftwoodPurpleNightmareTS::Pipeline<Fused>::Newton boostNewton {};
        typename LeadStages::Run<WideRoot, Fused>::Newton leadNewton {};
        if (boosting)
            boostNewton = boost.begin (t, block, numSamples);
        if (solving)
            leadNewton = lead.begin (block[t - 3]);

        bool boostActive = boosting, leadActive = solving;
        while (boostActive && leadActive)
        {
            boostActive = boost.iterate (boostNewton);
            leadActive = lead.iterate (leadNewton);
        }
        while (boostActive)
            boostActive = boost.iterate (boostNewton);
        while (leadActive)
            leadActive = lead.iterate (leadNewton);

        double boosted = 0.0;
        if (boosting && boost.finish (boostNewton, boosted))
            block[t - 2] = inputNetwork (boosted);
        if (solving)
            block[t - 3] = lead.finish (leadNewton);
    }
    lead.store();
}

void DriftwoodPurpleNightmare::processPowerAmp (const double* input, double* output, int numSamples)
{
    if (numSamples <= 0)
        return;
    fxLoopFilter->processBlock (input, output, numSamples);
    for (int i = 0; i < numSamples; ++i)
        output[i] *= powerAmpInputScale;
    powerAmpReactive1->processBlock (output, output, numSamples);
    pentodeStages->process (output, output, numSamples);
    powerAmpReactive2->processBlock (output, output, numSamples);
    const double gain = getPowerAmpOutputGain();
    for (int i = 0; i < numSamples; ++i)
        output[i] *= gain;
}

} // namespace Ferrox
