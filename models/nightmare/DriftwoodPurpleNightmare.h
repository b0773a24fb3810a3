#pragma once

#include "core/HeapAligned.h"
#include "dsp/toolkit/devices/PushPullPentodeStages.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "dsp/toolkit/filters/RCHighPassFilter.h"
#include "models/common/AmpSimulatorProcessor.h"
#include "models/common/CoalescedChanges.h"
#include "models/nightmare/DriftwoodPurpleNightmareCleanStage1.h"
#include "models/nightmare/DriftwoodPurpleNightmareCleanStage2.h"
#include "models/nightmare/DriftwoodPurpleNightmareFxLoopFilter.h"
#include "models/nightmare/DriftwoodPurpleNightmareInputFilter.h"
#include "models/nightmare/DriftwoodPurpleNightmareLeadStages.h"
#include "models/nightmare/DriftwoodPurpleNightmareLeadTonestack.h"
#include "models/nightmare/DriftwoodPurpleNightmarePowerAmpReactive.h"
#include "models/nightmare/DriftwoodPurpleNightmareTS.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ferrox
{

/** The two-channel valve amplifier: a built-in boost, the grid input network,
    the clean channel's two circuit blocks or the lead channel's triode cells
    with their tone stack, then the effects-loop network and the push-pull
    power stage between two reactive load filters.

    Parameters may be set on any thread, the audio thread included (MIDI
    bindings), and the speaker load on the cabinet thread while the audio
    thread processes, and none of them ever waits: switches, gains and
    circuit elements are atomics, filter coefficients travel as whole sets
    through triple buffers, and the changes that recompute them (input
    filter, lead tone stack, power-amp controls, load, rate) are recorded and
    applied by one thread at a time: whichever finds no one applying applies
    every change recorded so far, its own and the others'. */
class DriftwoodPurpleNightmare final : public AmpSimulatorProcessor<double>, public HeapAlignedAVX
{
public:
    using CleanStage1 = DriftwoodPurpleNightmareCleanStage1;
    using CleanStage2 = DriftwoodPurpleNightmareCleanStage2;
    using LeadStages = DriftwoodPurpleNightmareLeadStages;
    using ReactiveWrapper = FilterFactorizerWrapper<double, DriftwoodPurpleNightmarePowerAmpReactive, 10>;
    using TonestackWrapper = FilterFactorizerWrapper<double, DriftwoodPurpleNightmareLeadTonestack, 4>;

    static constexpr int numParameters = 25;

    // The output valves' circuit (both tubes): plate and screen supplies, grid
    // stopper, screen, plate-load and cathode resistors, open output loads.
    static constexpr PentodeStageCircuit outputStageCircuit { 504.0, 502.0, 3300.0, 1000.0, 2500.0, 1.0, 1e50, 1e50,
        0.0 };
    static constexpr int outputTubeVariant = 1;

    DriftwoodPurpleNightmare (const String& name, float sampleRate);
    ~DriftwoodPurpleNightmare() override;

    void parameterChanged (int index, float value) override;

    /** Takes a new load unless a value is not finite or it would put a pole
        of either load filter in the right half-plane (with the power-amp
        controls as they are when it is applied); then the load stays. */
    void setSpeakerLoad (const SpeakerLoad& load) override;

    void processPreamp (const double* input, double* output, int numSamples) override;
    void processPowerAmp (const double* input, double* output, int numSamples) override;

    //==========================================================================
    int getChannel() const noexcept { return channel.load (std::memory_order_relaxed); }
    int getLeadMode() const noexcept { return leadMode.load (std::memory_order_relaxed); }
    double getPowerAmpOutputGain() const noexcept { return powerAmpOutputGain.load (std::memory_order_relaxed); }
    const SpeakerLoad& getSpeakerLoad() const noexcept { return speakerLoad; }

    const DriftwoodPurpleNightmareTS& getBoostStage() const noexcept { return boostStage; }
    const DriftwoodPurpleNightmareInputFilter& getInputFilter() const noexcept { return *inputFilter; }
    const TonestackWrapper& getLeadTonestack() const noexcept { return *leadTonestack; }
    const ReactiveWrapper& getPowerAmpReactive1() const noexcept { return *powerAmpReactive1; }
    const ReactiveWrapper& getPowerAmpReactive2() const noexcept { return *powerAmpReactive2; }
    const CleanStage1& getCleanStage1() const noexcept { return cleanStage1; }
    const CleanStage2& getCleanStage2() const noexcept { return cleanStage2; }
    const LeadStages& getLeadStages (int mode) const noexcept { return mode == 0 ? leadStagesMode0 : leadStagesMode1; }
    const ParametricPushPullPentodeCoupledStages& getPentodeStages() const noexcept { return *pentodeStages; }

    /** The tapers of the controls, in single precision like the controls. */
    static float taperA (float x) noexcept;
    static float leadTaper (float x) noexcept;
    static float volumeTaper (float x) noexcept;
    /** 0 or 1 from a two-position switch value (clamped to 0 .. 1 first; a
        value that is not a number counts as 0). */
    static int switchPosition (float x) noexcept;

protected:
    void prepare (float sampleRate) override;
    void resetState() override;
    float getActiveLatency() override;

private:
    void setUpPentodeStages();
    void setUpFilters();
    void setUpTonestacks();
    void setUpLeadStages (
        LeadStages& stages, const DriftwoodPurpleNightmareLeadCells::Cell* const (&cells)[4], const int (&outputs)[4]);
    void applySpeakerLoad (const SpeakerLoad& load);

    // One change bit per recomputing control, then the load and the rate.
    static constexpr int channelBit = 0;
    static constexpr int tonestackBit = 1; // 4 controls, "Lead Bass" to "Lead Volume"
    static constexpr int powerAmpBit = 5;  // 6 controls, "Master Select" to "SharpCap"
    static constexpr int numFilterControls = 11;
    static constexpr std::uint32_t loadChange = 1u << 11;
    static constexpr std::uint32_t rateChange = 1u << 12;

    // The preamp's lead path with the boost on, in one build per register
    // width, and their common body.
    double inputNetwork (double x) noexcept;
    void processBoostedLead (LeadStages& stages, double* block, int numSamples, int lastLane);
    void processBoostedLeadNarrow (LeadStages& stages, double* block, int numSamples, int lastLane) noexcept;
    void processBoostedLeadWide (LeadStages& stages, double* block, int numSamples, int lastLane) noexcept;
    void processBoostedLeadFused (LeadStages& stages, double* block, int numSamples, int lastLane) noexcept;
    template <bool WideRoot, bool Fused>
    void processBoostedLeadLanes (LeadStages& stages, double* block, int numSamples, int lastLane) noexcept;

    void setFilterControl (int bit, float value) noexcept;
    void requestChange (std::uint32_t change) noexcept;
    void applyChanges (std::uint32_t changes) noexcept;
    void takeSpeakerLoad (const SpeakerLoad& load) noexcept;

    std::atomic<int> channel { 1 };
    std::atomic<int> leadMode { 1 };
    DriftwoodPurpleNightmareTS boostStage;
    std::unique_ptr<DriftwoodPurpleNightmareInputFilter> inputFilter;
    std::unique_ptr<DriftwoodPurpleNightmareFxLoopFilter> fxLoopFilter;
    std::unique_ptr<TonestackWrapper> leadTonestack;
    std::unique_ptr<ReactiveWrapper> powerAmpReactive1;
    std::unique_ptr<ReactiveWrapper> powerAmpReactive2;
    CleanStage1 cleanStage1;
    CleanStage2 cleanStage2;
    LeadStages leadStagesMode0;
    LeadStages leadStagesMode1;
    std::unique_ptr<ParametricPushPullPentodeCoupledStages> pentodeStages;
    RCHighPassFilter cleanDcBlocker;
    RCHighPassFilter leadDcBlockerMode0;
    RCHighPassFilter leadDcBlockerMode1;
    std::atomic<double> powerAmpOutputGain { 1.0 };

    CoalescedChanges changes;
    std::atomic<float> filterControls[numFilterControls] {};
    std::atomic<double> loadValues[SpeakerLoad::numValues] {};
    std::atomic<float> filterRate { 0.0f };
    SpeakerLoad speakerLoad; // written by the thread that applies changes
};

} // namespace Ferrox
