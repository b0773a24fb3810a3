#include "framework/juce_ext/AudioApplication.h"
#include "programs/ParameterRange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace Ferrox::juce_ext
{

namespace
{
bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** The value with the descriptor's decimals (truncated when there are none),
    a space and the label; cut to fit maximumLength, keeping the label. */
juce::String formatValueText (float value, int decimals, const juce::String& label, int maximumLength)
{
    juce::String valueText;
    if (decimals > 0)
    {
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), "%.*f", std::min (decimals, 30), static_cast<double> (value));
        valueText = buffer;
    }
    else
        valueText = juce::String (static_cast<int> (value));

    const juce::String text = valueText + " " + label;
    if (maximumLength > 0 && text.length() > maximumLength)
        return valueText.substring (0, std::max (0, maximumLength - 1 - label.length())) + label;
    return text;
}

std::unique_ptr<juce::RangedAudioParameter> makeHostParameter (
    const ParametricComponent::Parameter& parameter, float initialValue)
{
    const juce::String name = parameter.name.toJuceString();
    const juce::ParameterID id (name, 0);
    const ParameterDescriptor& descriptor = parameter.descriptor;

    if (descriptor.kind >= 2 && descriptor.valueNames.size() >= 2)
    {
        juce::StringArray choices;
        for (const auto& valueName : descriptor.valueNames)
            choices.add (valueName.toJuceString());
        const int n = choices.size();
        const int index = std::clamp (static_cast<int> (std::floor (initialValue * static_cast<float> (n))), 0, n - 1);
        return std::make_unique<juce::AudioParameterChoice> (id, name, choices, index);
    }

    const ParameterRange range = descriptor.range;
    juce::NormalisableRange<float> normalisable (
        range.minimum, range.maximum,
        [range] (float start, float end, float x) {
            return start
                + taperNormalisedValue (x, range.taperType, range.taperShape, range.taperPoint) * (end - start);
        },
        [range] (float start, float end, float v)
        {
            if (end == start)
                return 0.0f;
            return inverseTaperValue ((v - start) / (end - start), range.taperType, range.taperShape, range.taperPoint);
        });

    const int decimals = descriptor.decimals;
    const juce::String label = descriptor.label.toJuceString();
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ({})
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction ([decimals, label] (float value, int maximumLength)
                              { return formatValueText (value, decimals, label, maximumLength); });
    const float initialRealValue = normalisable.convertFrom0to1 (initialValue);
    return std::make_unique<juce::AudioParameterFloat> (id, name, normalisable, initialRealValue, attributes);
}

/** A snapshot of a map's entries, so that hooks may change the map. */
template <typename Map, typename Fn> std::vector<std::pair<String, Variant>> entriesOf (const Map& map, Fn&& valueOf)
{
    std::vector<std::pair<String, Variant>> entries;
    entries.reserve (static_cast<std::size_t> (map.size()));
    for (const auto& entry : map)
        entries.emplace_back (entry.key, valueOf (entry.value));
    return entries;
}
} // namespace

//==============================================================================
// Host parameters and the parameter road.

void AudioApplication::registerParameters (const Program& templateProgram)
{
    const Program* current = getCurrentProgramIfAny();
    const int first = getParameters().size();
    std::vector<float> initialValues;
    for (int i = 0; i < templateProgram.getNumParameters(); ++i)
    {
        const auto& parameter = templateProgram.getParameter (i);
        const float initialValue = current != nullptr && i < current->getNumParameters()
            ? current->getParameterValue (i)
            : parameter.getValue();
        auto hostParameter = makeHostParameter (parameter, initialValue);
        hostParameter->addListener (this);
        addParameter (hostParameter.release());
        initialValues.push_back (initialValue);
    }

    // The table of values that other threads write: one slot per host
    // parameter. Registration happens before any audio runs.
    const int count = getParameters().size();
    auto values = std::make_unique<std::atomic<float>[]> (static_cast<std::size_t> (count));
    auto pending = std::make_unique<std::atomic<bool>[]> (static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        float value;
        if (i < numHostValues)
            value = hostValues[i].load();
        else if (i >= first && i - first < static_cast<int> (initialValues.size()))
            value = initialValues[static_cast<std::size_t> (i - first)];
        else
            value = getParameters().getUnchecked (i)->getValue();
        values[i].store (value);
        pending[i].store (false);
    }
    hostValues = std::move (values);
    hostValuePending = std::move (pending);
    numHostValues = count;
}

void AudioApplication::parameterValueChanged (int index, float value)
{
    if (index >= 0)
    {
        if (isMessageThread())
        {
            if (index < numHostValues)
            {
                hostValuePending[index].store (false, std::memory_order_relaxed);
                hostValues[index].store (value, std::memory_order_relaxed);
            }
            if (auto* program = getCurrentProgramIfAny(); program != nullptr && index < program->getNumParameters())
                program->setParameterValue (index, value);
        }
        else if (index < numHostValues)
        {
            // The program may be replaced on the message thread at any moment:
            // it takes the value there.
            hostValues[index].store (value, std::memory_order_relaxed);
            hostValuePending[index].store (true, std::memory_order_release);
            anyHostValuePending.store (true, std::memory_order_release);
        }
    }
    parameterApplied (index, value);
}

void AudioApplication::parameterGestureChanged (int index, bool gestureIsStarting)
{
    if (!isMessageThread())
        return;
    auto* parameter = getHostParameter (index);
    if (parameter == nullptr)
        return;
    if (gestureIsStarting)
        undoHandler.beginParameterGesture (index, parameter->getValue());
    else
        undoHandler.endParameterGesture (index, parameter->getValue());
}

float AudioApplication::getCurrentProgramValue (int index) const noexcept
{
    if (index < 0 || index >= numHostValues)
        return 0.0f;
    return hostValues[index].load (std::memory_order_relaxed);
}

void AudioApplication::synchroniseParameters()
{
    if (!anyHostValuePending.exchange (false, std::memory_order_acq_rel))
        return;

    auto* program = getCurrentProgramIfAny();
    for (int i = 0; i < numHostValues; ++i)
    {
        if (!hostValuePending[i].exchange (false, std::memory_order_acq_rel))
            continue;
        const float value = hostValues[i].load (std::memory_order_relaxed);
        if (program != nullptr && i < program->getNumParameters())
            program->setParameterValue (i, value);
    }
}

//==============================================================================
// Current bank and program.

ProgramBank* AudioApplication::getCurrentBankIfAny()
{
    const int index = banks.getCurrentBankIndex();
    if (index < 0 || index >= banks.getNumBanks())
        return nullptr;
    return &banks.getBank (index);
}

Program* AudioApplication::getCurrentProgramIfAny()
{
    auto* bank = getCurrentBankIfAny();
    if (bank == nullptr)
        return nullptr;
    const int index = bank->getCurrentProgramIndex();
    if (index < 0 || index >= bank->getNumPrograms())
        return nullptr;
    return &bank->getProgram (index);
}

void AudioApplication::applyCurrentProgram()
{
    auto* program = getCurrentProgramIfAny();
    if (program == nullptr)
    {
        undoHandler.clear();
        return;
    }

    const int count = std::min ({ program->getNumParameters(), getParameters().size(), numHostValues });
    for (int i = 0; i < count; ++i)
    {
        const float value = program->getParameterValue (i);
        hostValuePending[i].store (false, std::memory_order_relaxed);
        hostValues[i].store (value, std::memory_order_relaxed);
        getParameters().getUnchecked (i)->setValue (value);
        parameterApplied (i, value);
    }

    for (const auto& [key, value] : entriesOf (program->getMetadataMap(), [] (const auto& m) { return m.value; }))
        if (validateMetadataValue (key, value).wasOk())
            metadataApplied (key, value);

    for (const auto& [key, value] : entriesOf (sessionMetadata, [] (const Variant& v) { return v; }))
        if (validateSessionMetadataValue (key, value).wasOk())
            sessionMetadataApplied (key, value);

    if (auto* handler = midiLearnHandler.get())
    {
        // A hook may have changed the current program.
        if (auto* current = getCurrentProgramIfAny();
            current != nullptr && current->hasMetadata (handler->getMetadataKey()))
        {
            const Variant bindings = current->getMetadataValue (handler->getMetadataKey());
            if (bindings.isNull())
                handler->clearPresetBindings();
            else
                handler->readPresetBindings (bindings);
        }
    }

    undoHandler.clear();
}

void AudioApplication::selectProgram (int programIndex, bool force)
{
    auto* bank = getCurrentBankIfAny();
    if (bank == nullptr)
        return;
    if (!force && programIndex == bank->getCurrentProgramIndex())
        return;
    if (programIndex < 0 || programIndex >= bank->getNumPrograms())
        return;

    synchroniseParameters();
    bank->setCurrentProgramIndex (programIndex);
    applyCurrentProgram();
    programChanged();
}

void AudioApplication::selectBankAndProgram (int bankIndex, int programIndex, bool force)
{
    if (bankIndex < 0 || bankIndex >= banks.getNumBanks())
        return;
    auto& bank = banks.getBank (bankIndex);
    if (!force && bankIndex == banks.getCurrentBankIndex() && programIndex == bank.getCurrentProgramIndex())
        return;
    if (programIndex < 0 || programIndex >= bank.getNumPrograms())
        return;

    synchroniseParameters();
    banks.setCurrentBankIndex (bankIndex);
    bank.setCurrentProgramIndex (programIndex);
    applyCurrentProgram();
    programChanged();
}

void AudioApplication::selectBank (int bankIndex)
{
    if (bankIndex == banks.getCurrentBankIndex())
        return;
    if (bankIndex < 0 || bankIndex >= banks.getNumBanks())
        return;

    synchroniseParameters();
    banks.setCurrentBankIndex (bankIndex);
    applyCurrentProgram();
    programChanged();
}

void AudioApplication::storeProgram (Program& program)
{
    synchroniseParameters();

    const int bankIndex = banks.getBankIndex (program.getBankName());
    if (bankIndex >= 0)
    {
        banks.setCurrentBankIndex (bankIndex);
        auto& bank = banks.getBank (bankIndex);
        const int programIndex = bank.getProgramIndex (program.getName());
        if (programIndex >= 0)
        {
            bank.setCurrentProgramIndex (programIndex);
            bank.getProgram (programIndex).applyValuesFrom (program);
        }
        else
        {
            program.setUnsaved (true);
            program.setReadOnly (false);
            bank.addProgram (program, true);
        }
        return;
    }

    auto* bank = getCurrentBankIfAny();
    if (bank == nullptr)
        return;
    program.setUnsaved (true);
    program.setReadOnly (false);
    while (bank->containsProgram (program.getName()))
        program.setName (program.getName() + " 2");
    bank->addProgram (program, true);
}

void AudioApplication::upgradeProgramBanks()
{
    for (int i = 0; i < banks.getNumBanks(); ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;
        compatibilityHandler->upgradeBank (banks.getBank (i));
    }
}

//==============================================================================
// Bank files.

void AudioApplication::loadBankFiles (
    const File& folder, const String& extension, const Program& templateProgram, std::vector<ProgramBank>& into)
{
    if (!folder.isDirectory())
        return;

    Array<File> entries;
    auto iterator = folder.getDirectoryIterator();
    while (iterator.hasNext())
    {
        if (juce::Thread::currentThreadShouldExit())
            return;
        const File entry = iterator.next();
        if (!entry.isDotOrDotDot())
            entries.add (entry);
    }
    if (entries.size() > 1)
        entries.sort (File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0, entries.size() - 1, true);

    const bool withDot = extension.startsWithChar ('.');
    for (const auto& entry : entries)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;
        if (!(entry.getFileExtension (withDot) == extension))
            continue;

        ProgramBank bank ("Default", templateProgram, descriptor);
        if (persistenceManager->canLoad (entry, templateProgram, compatibilityHandler.get()).failed())
            continue;
        if (persistenceManager->load (entry, bank, compatibilityHandler.get()).failed())
            continue;
        bank.sortPrograms();
        into.push_back (bank);
    }
}

void AudioApplication::loadProgramBanks (const File& folder, const String& extension, const String& bankName,
    const Program& templateProgram, bool createDefault)
{
    synchroniseParameters();

    std::vector<ProgramBank> loaded;
    loadBankFiles (folder, extension, templateProgram, loaded);
    for (const auto& bank : loaded)
        banks.addBank (bank, false);

    const int named = banks.getBankIndex (bankName);
    if (named >= 0)
        banks.setCurrentBankIndex (named);
    if (banks.getNumBanks() == 0 && createDefault)
        banks.addBank (ProgramBank (bankName, templateProgram, descriptor), true);

    programBanksLoaded();
}

void AudioApplication::loadProgramBanksAsync (const File& folder, const String& extension, const String& bankName,
    const Program& templateProgram, bool createDefault)
{
    if (createDefault)
    {
        synchroniseParameters();
        banks.addBank (ProgramBank (bankName, templateProgram, descriptor), true);
    }

    stopLoaderThread();
    loaderThread
        = std::make_unique<AsyncProgramBanksLoaderThread> (*this, folder, extension, bankName, templateProgram);
    loaderThread->startThread();
}

bool AudioApplication::isLoadingBanksAsync() const
{
    return loaderThread != nullptr;
}

void AudioApplication::stopLoaderThread()
{
    if (loaderThread == nullptr)
        return;
    loaderThread->signalThreadShouldExit();
    loaderThread->waitForThreadToExit (-1);
    loaderThread.reset();
}

void AudioApplication::finishLoaderThread()
{
    if (loaderThread != nullptr)
        takeOverLoadedBanks();
}

void AudioApplication::takeOverLoadedBanks()
{
    loaderThread->waitForThreadToExit (-1);
    const bool stopped = loaderThread->threadShouldExit();
    const std::vector<ProgramBank> loaded = std::move (loaderThread->loadedBanks);
    loaderThread.reset();

    synchroniseParameters();
    for (const auto& bank : loaded)
        banks.addBank (bank, false);
    upgradeProgramBanks();

    if (auto* current = getCurrentProgramIfAny())
    {
        Program copy (*current);
        storeProgram (copy);
    }
    if (!stopped && pendingProgram != nullptr)
    {
        Program copy (*pendingProgram);
        storeProgram (copy);
    }
    programBanksLoaded();
}

AudioApplication::AsyncProgramBanksLoaderThread::AsyncProgramBanksLoaderThread (AudioApplication& owner,
    const File& folderToLoad, const String& extensionToLoad, const String& nameOfBank, const Program& templateToUse)
    : juce::Thread ("AsyncProgramBanksLoaderThread")
    , application (owner)
    , folder (folderToLoad)
    , extension (extensionToLoad)
    , bankName (nameOfBank)
    , templateProgram (templateToUse)
{
}

void AudioApplication::AsyncProgramBanksLoaderThread::run()
{
    application.loadBankFiles (folder, extension, templateProgram, loadedBanks);
    for (auto& bank : loadedBanks)
    {
        if (threadShouldExit())
            break;
        application.compatibilityHandler->upgradeBank (bank);
    }
    finished.store (true, std::memory_order_release);
}

//==============================================================================
// Undo.

AudioApplication::UndoRedoHandler::UndoRedoHandler (AudioApplication& owner) : application (owner) { }

void AudioApplication::UndoRedoHandler::beginParameterGesture (int index, float currentValue)
{
    pendingGestures.set (index, Variant (static_cast<double> (currentValue)));
}

void AudioApplication::UndoRedoHandler::endParameterGesture (int index, float currentValue)
{
    if (!pendingGestures.containsKey (index))
        return;
    const Variant oldValue = pendingGestures.get (index);
    pendingGestures.remove (index);
    addAction (Action (Variant ("Parameter"), Variant (static_cast<std::int32_t> (index)), oldValue,
        Variant (static_cast<double> (currentValue))));
}

void AudioApplication::UndoRedoHandler::performUndo (const Action& action)
{
    perform (action, action.getUndoValue());
}

void AudioApplication::UndoRedoHandler::performRedo (const Action& action)
{
    perform (action, action.getRedoValue());
}

void AudioApplication::UndoRedoHandler::perform (const Action& action, const Variant& value)
{
    const String kind = action.getKind().getString();
    if (kind == String ("Parameter"))
    {
        if (!action.getTarget().isInt())
            return;
        application.setHostParameterNotifyingHost (action.getTarget().getInt(), static_cast<float> (value.asDouble()));
    }
    else if (kind == String ("Metadata"))
    {
        if (action.getTarget().isString())
            application.applyMetadataValue (action.getTarget().getString(), value);
    }
}

} // namespace Ferrox::juce_ext
