#include "dsp/cabinet/Zenit.h"

#include "core/File.h"
#include "dsp/utilities/AudioFile.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace Ferrox
{

template <typename T, int N, int V>
Zenit<T, N, V>::Zenit (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<T> (2, 2, sampleRate, name, numParameters)
{
    for (int channel = 0; channel < N; ++channel)
    {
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
        this->addMetadata (irPathKey (channel), Ferrox::Variant (""));
    }
    this->addParameter (consolidateParameter, "Consolidate", 0.0f, ParameterRange (0.0f, 1.0f));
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

    if (!value.isString() || value.getStringPayload().isNullOrEmpty())
        return Result (true, "OK", 0);

    const File file (value.getStringPayload());
    const String path = file.getFullPathName();
    if (!file.exists())
        return Result (false, String ("File: ") + path + " does not exist", 0);

    AudioFile audio;
    if (audio.load (path.toCString(), 0, maxFrames, AudioFile::headerOnly) != 0)
        return Result (false, String ("File: ") + path + " is not a valid audio format", 0);

    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        return Result (false, String ("File: ") + path + " is empty", 0);

    return Result (true, "OK", 0);
}

template <typename T, int N, int V> void Zenit<T, N, V>::metadataChanged (const String&, const Ferrox::Variant&) { }

template <typename T, int N, int V> void Zenit<T, N, V>::parameterChanged (int, float) { }

template <typename T, int N, int V> void Zenit<T, N, V>::processMono (const T* input, T* output, int numSamples)
{
    if (input != output)
        std::copy (input, input + numSamples, output);
}

template <typename T, int N, int V>
void Zenit<T, N, V>::processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples)
{
    processMono (input, output1, numSamples);
    std::copy (output1, output1 + numSamples, output2);
}

template <typename T, int N, int V>
void Zenit<T, N, V>::processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    processDualMono (input1, input2, output1, output2, numSamples);
}

template <typename T, int N, int V>
void Zenit<T, N, V>::processDualMono (const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    processMono (input1, output1, numSamples);
    processMono (input2, output2, numSamples);
}

template class Zenit<float, 1, 1>;

} // namespace Ferrox
