/*
 * Joins the preamp and the power amp into one amplifier with ten parameters and a speaker load.
 * Status, gain, the two Hot Mod switches and the circuit mode are passed on directly, while tone
 * stack, presence, load and sample rate are first stored in atomics and then requested as bits of
 * a mask. applyCascadeChanges turns such a mask into calls on the two blocks and reads the stored
 * values at that moment. processPreamp flushes requests still waiting before it runs its block.
 */
#include "models/jcm800/MarshallJCM800HotModV2.h"

#include "core/Logger.h"
#include "models/pedals/common/StatusSwitch.h"

namespace Ferrox
{

MarshallJCM800HotModV2::MarshallJCM800HotModV2 (const String& name, float sampleRate)
    : AmpSimulatorProcessor<double> (name, numParameters, 1, 1, sampleRate), preamp (sampleRate), powerAmp (sampleRate)
{
    const ParameterRange unit (0.0f, 1.0f);
    addParameter (status, String ("Status"), 1.0f, unit);
    addParameter (gain, String ("Gain"), 0.5f, unit);
    addParameter (bass, String ("Bass"), 0.5f, unit);
    addParameter (middle, String ("Middle"), 0.5f, unit);
    addParameter (treble, String ("Treble"), 0.5f, unit);
    addParameter (volume, String ("Volume"), 0.5f, unit);
    addParameter (presence, String ("Presence"), 0.5f, unit);
    addParameter (hotModGain, String ("Hot Mod Gain"), 0.5f, unit);
    addParameter (hotModDeep, String ("Hot Mod Deep"), 0.5f, unit);
    addParameter (circuitMode, String ("Circuit Mode"), 0.0f, unit);

    // The load takes the same route as a later change and replaces the initial zeros of
    // loadValues, which isUsableLoad would refuse.
    setSpeakerLoad (SpeakerLoad::typical());
    setModeGain (fullAmp, fullAmpGain);
    setModeGain (preampOnly, preampGain);
    setModeGain (powerAmpOnly, powerAmpGain);
    applyAllValues();
}

MarshallJCM800HotModV2::~MarshallJCM800HotModV2()
{
    // Runs in the destructor body, while the preamp and its solver still exist.
    ConsoleLogger::getInstance().log (Logger::info, describeSolverState());
}

String MarshallJCM800HotModV2::describeSolverState() const
{
    MarshallJCM800HotModV2PreampSolver::Lanes4 state[MarshallJCM800HotModV2PreampSolver::numStates];
    preamp.getSolver().copyLastAccepted (state);
    return MarshallJCM800HotModV2PreampSolver::describeState (state);
}

void MarshallJCM800HotModV2::parameterChanged (int index, float value)
{
    switch (index)
    {
    case status:
        setProcessingState (statusProcessingState (value));
        break;
    case gain:
        preamp.setGain (value);
        break;
    case bass:
    case middle:
    case treble:
    case volume:
        // Stored before the request, because another thread may apply the change at once. Volume
        // has index 5 and bass 2, so volume lands in slot 3 and requests bit 1 << 3 = 8.
        tonestackValues[index - bass].store (value);
        requestCascadeChange (tonestackChange << (index - bass));
        break;
    case presence:
        presenceValue.store (value);
        requestCascadeChange (presenceChange);
        break;
    case hotModGain:
        preamp.setHotModGain (isSwitchedOn (value));
        break;
    case hotModDeep:
        preamp.setHotModDeep (isSwitchedOn (value));
        break;
    case circuitMode:
        setCircuitMode (circuitModeForValue (value));
        break;
    default:
        break;
    }
}

void MarshallJCM800HotModV2::setSpeakerLoad (const SpeakerLoad& load)
{
    // A load with an impossible value keeps the previous one.
    if (!MarshallJCM800HotModV2PowerAmp::isUsableLoad (load))
        return;
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        loadValues[i].store (load[i]);
    requestCascadeChange (loadChange);
}

void MarshallJCM800HotModV2::prepare (float newSampleRate)
{
    cascadeRate.store (newSampleRate);
    requestCascadeChange (rateChange);
}

void MarshallJCM800HotModV2::requestCascadeChange (std::uint32_t change) noexcept
{
    changes.request (change, [this] (std::uint32_t work) { applyCascadeChanges (work); });
}

void MarshallJCM800HotModV2::applyCascadeChanges (std::uint32_t changes) noexcept
{
    // The rate goes first, so that a tone stack, presence or load change in the same mask is
    // computed at the new rate.
    if ((changes & rateChange) != 0)
    {
        const float rate = cascadeRate.load();
        preamp.prepare (rate);
        powerAmp.prepare (rate);
    }
    // A bit says that a value changed, not what it is: two bass moves recorded before this runs
    // share one bit, and the later value is used.
    for (int i = 0; i < 4; ++i)
        if ((changes & (tonestackChange << i)) != 0)
            preamp.setTonestackParameter (i, tonestackValues[i].load());
    if ((changes & presenceChange) != 0)
        powerAmp.setPresence (presenceValue.load());
    if ((changes & loadChange) != 0)
    {
        SpeakerLoad load;
        for (int i = 0; i < SpeakerLoad::numValues; ++i)
            load[i] = loadValues[i].load();
        // The returned bool is not needed here, as loads are checked before they are stored.
        powerAmp.setSpeakerLoad (load);
    }
}

void MarshallJCM800HotModV2::resetState()
{
    preamp.reset();
    powerAmp.reset();
}

void MarshallJCM800HotModV2::processPreamp (const double* input, double* output, int numSamples)
{
    // Changes a flood of requests left waiting.
    changes.flush ([this] (std::uint32_t work) { applyCascadeChanges (work); });
    preamp.process (input, output, numSamples);
}

void MarshallJCM800HotModV2::processPowerAmp (const double* input, double* output, int numSamples)
{
    powerAmp.process (input, output, numSamples);
}

} // namespace Ferrox
