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

    setSpeakerLoad (SpeakerLoad::typical());
    setModeGain (fullAmp, fullAmpGain);
    setModeGain (preampOnly, preampGain);
    setModeGain (powerAmpOnly, powerAmpGain);
    applyAllValues();
}

MarshallJCM800HotModV2::~MarshallJCM800HotModV2()
{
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
    {
        const std::lock_guard<std::mutex> lock (controlLock);
        preamp.setTonestackParameter (index - bass, value);
        break;
    }
    case presence:
    {
        const std::lock_guard<std::mutex> lock (controlLock);
        powerAmp.setPresence (value);
        break;
    }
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
    const std::lock_guard<std::mutex> lock (controlLock);
    powerAmp.setSpeakerLoad (load);
}

void MarshallJCM800HotModV2::prepare (float newSampleRate)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    preamp.prepare (newSampleRate);
    powerAmp.prepare (newSampleRate);
}

void MarshallJCM800HotModV2::resetState()
{
    preamp.reset();
    powerAmp.reset();
}

void MarshallJCM800HotModV2::processPreamp (const double* input, double* output, int numSamples)
{
    preamp.process (input, output, numSamples);
}

void MarshallJCM800HotModV2::processPowerAmp (const double* input, double* output, int numSamples)
{
    powerAmp.process (input, output, numSamples);
}

} // namespace Ferrox
