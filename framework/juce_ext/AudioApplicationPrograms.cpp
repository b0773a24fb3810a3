/*
 * Keeps the host parameters, the hostValues slots and the current program in step, and moves the
 * application between banks and programs. A change on the message thread reaches the program at
 * once; one from another thread is recorded and waits for synchroniseParameters. That must run
 * before the current program changes, or waiting values would land in the wrong one. Gestures are
 * tracked here by parameter and owner, passed on to the host, and turned into undo steps by the
 * handler at the end, which plays a step back as a host gesture.
 */
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/HostGesture.h"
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
    // False, too, when no message manager exists; asking this way does not create one.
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
        // A large float can have 39 digits before the point, so with 30 decimals the text may not
        // fit: snprintf then cuts it at 63 characters.
        std::snprintf (buffer, sizeof (buffer), "%.*f", std::min (decimals, 30), static_cast<double> (value));
        valueText = buffer;
    }
    else
        valueText = juce::String (static_cast<int> (value));

    const juce::String text = valueText + " " + label;
    // A maximum of zero or less means no limit. With "1234.567", the label "Hz" and a maximum of
    // 9, the value keeps 9 - 1 - 2 = 6 characters and the result is "1234.5Hz". A label longer
    // than the maximum is still kept whole.
    if (maximumLength > 0 && text.length() > maximumLength)
        return valueText.substring (0, std::max (0, maximumLength - 1 - label.length())) + label;
    return text;
}

std::unique_ptr<juce::RangedAudioParameter> makeHostParameter (
    const ParametricComponent::Parameter& parameter, float initialValue)
{
    const juce::String name = parameter.name.toJuceString();
    // The name is also the parameter ID, so renaming a parameter gives it a new identity for a
    // host that goes by the ID.
    const juce::ParameterID id (name, 0);
    const ParameterDescriptor& descriptor = parameter.descriptor;

    // A parameter of such a kind with fewer than two value names falls through to the float form
    // below.
    if (descriptor.kind >= 2 && descriptor.valueNames.size() >= 2)
    {
        juce::StringArray choices;
        for (const auto& valueName : descriptor.valueNames)
            choices.add (valueName.toJuceString());
        const int n = choices.size();
        // The range is split into n equal parts: with four choices 0.5 gives index 2, while 1.0
        // gives 4 and is clamped to 3.
        const int index = std::clamp (static_cast<int> (std::floor (initialValue * static_cast<float> (n))), 0, n - 1);
        return std::make_unique<juce::AudioParameterChoice> (id, name, choices, index);
    }

    const ParameterRange range = descriptor.range;
    // The two functions must stay inverses of each other, or a value would drift on its way to the
    // host and back. They hold the range by value because they outlive this call.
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
    // The label is left empty because the text function already appends it; a host that adds the
    // label itself would show it twice.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ({})
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction ([decimals, label] (float value, int maximumLength)
                              { return formatValueText (value, decimals, label, maximumLength); });
    // The parameter takes its start in real units. JUCE keeps the same number as the default, so
    // getDefaultValue later gives the value from registration.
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
        // The current program's value wins over the template's; the template fills in where there
        // is no current program or it has fewer parameters.
        const float initialValue = current != nullptr && i < current->getNumParameters()
            ? current->getParameterValue (i)
            : parameter.getValue();
        auto hostParameter = makeHostParameter (parameter, initialValue);
        hostParameter->addListener (this);
        // The processor takes ownership here, hence the release.
        addParameter (hostParameter.release());
        initialValues.push_back (initialValue);
    }

    // One slot per host parameter. Registration happens before any audio runs.
    hostValues.resize (getParameters().size(),
        [&] (int i)
        {
            // New slots get the exact starting value, not the one read back from the parameter,
            // which may be rounded: with four choices 0.3 becomes index 1 and reads back as 1/3.
            // Slots before first belong to parameters that were already registered.
            if (i >= first && i - first < static_cast<int> (initialValues.size()))
                return initialValues[static_cast<std::size_t> (i - first)];
            return getParameters().getUnchecked (i)->getValue();
        });
}

void AudioApplication::parameterValueChanged (int index, float value)
{
    if (index >= 0)
    {
        if (isMessageThread())
        {
            hostValues.set (index, value);
            if (auto* program = getCurrentProgramIfAny(); program != nullptr && index < program->getNumParameters())
                program->setParameterValue (index, value);
        }
        else
        {
            // The program may be replaced on the message thread at any moment:
            // it takes the value there.
            hostValues.record (index, value);
        }
    }
    // Called on whichever thread changed the value, so an override may run outside the message
    // thread.
    parameterApplied (index, value);
}

void AudioApplication::parameterGestureChanged (int index, bool gestureIsStarting)
{
    // The counter is above zero while a batch edit or a held-back end is being sent; those
    // notifications must not become undo steps.
    if (!isMessageThread() || unrecordedGestures > 0)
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
    return hostValues.get (index);
}

void AudioApplication::synchroniseParameters()
{
    hostValues.foldInto (getCurrentProgramIfAny());
}

//==============================================================================
// Change gestures for the user.

bool AudioApplication::hasOpenHostGesture (int index) const noexcept
{
    return std::any_of (openHostGestures.begin(), openHostGestures.end(),
        [index] (const OpenHostGesture& g) { return g.index == index; });
}

bool AudioApplication::isHostGestureOpen (int index, const void* owner) const noexcept
{
    return std::any_of (openHostGestures.begin(), openHostGestures.end(),
        [index, owner] (const OpenHostGesture& g) { return g.index == index && g.owner == owner; });
}

// Several owners may hold one parameter. The host hears one begin, from the first owner, and one
// end, when the last lets go. An owner is only an address to compare, and a second begin by the
// same owner does nothing.
void AudioApplication::beginHostGesture (int index, const void* owner)
{
    auto* parameter = getHostParameter (index);
    if (parameter == nullptr || isHostGestureOpen (index, owner))
        return;
    // Asked before the new entry goes in; afterwards the answer would always be that a gesture is
    // open.
    const bool first = !hasOpenHostGesture (index);
    openHostGestures.push_back ({ index, owner });
    if (!first)
        return;
    // An end held back goes first: the host never sees two begins.
    sendHeldBackGestureEnds (index);
    parameter->beginChangeGesture();
}

void AudioApplication::endHostGesture (int index, const void* owner)
{
    const auto open = std::find_if (openHostGestures.begin(), openHostGestures.end(),
        [index, owner] (const OpenHostGesture& g) { return g.index == index && g.owner == owner; });
    if (open == openHostGestures.end())
        return;
    openHostGestures.erase (open);
    if (!hasOpenHostGesture (index))
        endHostGestureOnHost (index);
}

void AudioApplication::endHostGestures()
{
    // Taken out first: the host's listeners may open others.
    const auto ending = std::exchange (openHostGestures, {});
    // Only the first entry for each parameter sends an end: entries for 3, 5 and 3 end 3 and 5
    // once each.
    for (auto g = ending.begin(); g != ending.end(); ++g)
        if (std::none_of (
                ending.begin(), g, [g] (const OpenHostGesture& earlier) { return earlier.index == g->index; }))
            endHostGestureOnHost (g->index);
}

void AudioApplication::endHostGestureOnHost (int index)
{
    auto* parameter = getHostParameter (index);
    if (parameter == nullptr)
        return;
    // The host is called only on the message thread and not while state is being restored.
    // Otherwise the end is queued, once per parameter, for sendHeldBackGestureEnds.
    if (!restoringState && isMessageThread())
    {
        parameter->endChangeGesture();
        return;
    }
    // The undo history hears of the end now, the host on the next turn.
    undoHandler.endParameterGesture (index, parameter->getValue());
    if (std::find (heldBackGestureEnds.begin(), heldBackGestureEnds.end(), index) == heldBackGestureEnds.end())
        heldBackGestureEnds.push_back (index);
}

// A negative index sends all the ends held back, any other only that parameter's. When the host
// may not be called yet, the list is kept for a later call.
void AudioApplication::sendHeldBackGestureEnds (int index)
{
    if (restoringState || !isMessageThread())
        return;
    // The undo history was told of these ends when they were held back, so the notifications they
    // cause now are not recorded again.
    const juce::ScopedValueSetter<int> unrecorded (unrecordedGestures, unrecordedGestures + 1);
    for (;;)
    {
        // The search starts afresh each round and the entry is removed before the call, because a
        // listener may change the list meanwhile.
        const auto held = std::find_if (heldBackGestureEnds.begin(), heldBackGestureEnds.end(),
            [index] (int i) { return index < 0 || i == index; });
        if (held == heldBackGestureEnds.end())
            return;
        const int ending = *held;
        heldBackGestureEnds.erase (held);
        if (auto* parameter = getHostParameter (ending))
            parameter->endChangeGesture();
    }
}

void AudioApplication::setHostValuesAsOneEdit (std::span<const HostValue> values)
{
    const juce::ScopedValueSetter<int> unrecorded (unrecordedGestures, unrecordedGestures + 1);
    // The address of this local serves as the owner: no other live object shares it, so a gesture
    // someone else holds on the same parameter stays open afterwards. All begins come before the
    // first value and all ends after the last, which makes the values overlap as one edit.
    const int owner = 0;
    for (const auto& v : values)
        beginHostGesture (v.index, &owner);
    for (const auto& v : values)
        if (auto* parameter = getHostParameter (v.index))
            parameter->setValueNotifyingHost (v.value);
    for (const auto& v : values)
        endHostGesture (v.index, &owner);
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
    // An empty bank, or one without a current program, gives null, so callers have to check.
    if (index < 0 || index >= bank->getNumPrograms())
        return nullptr;
    return &bank->getProgram (index);
}

void AudioApplication::applyCurrentProgram()
{
    // No gesture the user opened goes on into another program.
    endHostGestures();
    auto* program = getCurrentProgramIfAny();
    if (program == nullptr)
    {
        undoHandler.restartParameterGestures();
        undoHandler.clear();
        return;
    }

    // The smallest count wins: parameters beyond those the program holds keep their values.
    const int count = std::min ({ program->getNumParameters(), getParameters().size(), hostValues.size() });
    for (int i = 0; i < count; ++i)
    {
        const float value = program->getParameterValue (i);
        hostValues.set (i, value);
        // setValue does not notify listeners, so parameterValueChanged does not run; that is why
        // the slot is written and the hook called here directly.
        getParameters().getUnchecked (i)->setValue (value);
        parameterApplied (i, value);
    }

    for (const auto& [key, value] : entriesOf (program->getMetadataMap(), [] (const auto& m) { return m.value; }))
        if (validateMetadataValue (key, value).wasOk())
            metadataApplied (key, value);

    // Session metadata is not part of the program, but it is applied again after the program's, so
    // its hooks run last. Entries that fail validation are skipped in both loops.
    for (const auto& [key, value] : entriesOf (sessionMetadata, [] (const Variant& v) { return v; }))
        if (validateSessionMetadataValue (key, value).wasOk())
            sessionMetadataApplied (key, value);

    if (auto* handler = midiLearnHandler.get())
    {
        // A hook may have changed the current program.
        if (auto* current = getCurrentProgramIfAny();
            current != nullptr && current->hasMetadata (handler->getMetadataKey()))
        {
            // A program without this key leaves the bindings as they are, a null value clears
            // them, and any other value is read as the new bindings.
            const Variant bindings = current->getMetadataValue (handler->getMetadataKey());
            if (bindings.isNull())
                handler->clearPresetBindings();
            else
                handler->readPresetBindings (bindings);
        }
    }

    // The recorded steps hold values of the program before, so they are dropped. Gestures still
    // pending go on from the new values.
    undoHandler.restartParameterGestures();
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

    // Runs while the old index is still set. When the same program is forced again, waiting values
    // are folded in first and then applied with the rest.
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
    // Each bank keeps its own current program index, so both indices have to match before the call
    // counts as no change.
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

    // Only the bank index changes: the program that was last current in that bank comes back.
    synchroniseParameters();
    banks.setCurrentBankIndex (bankIndex);
    applyCurrentProgram();
    programChanged();
}

// Looks the program up by bank name, then by program name. If both are found, the values go into
// the existing program; if only the bank is found, the program is added there as unsaved and
// writable; if neither, it goes to the current bank. Nothing is applied to the host parameters,
// and the argument itself may be changed.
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
    // Repeats until the name is free: with "Lead" and "Lead 2" taken, "Lead" becomes "Lead 2 2".
    while (bank->containsProgram (program.getName()))
        program.setName (program.getName() + " 2");
    bank->addProgram (program, true);
}

// An empty hook for programs read from a bank file. During an asynchronous load it is called on
// the loader thread.
void AudioApplication::programReceived (Program&) { }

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
// Undo.

AudioApplication::UndoRedoHandler::UndoRedoHandler (AudioApplication& owner) : application (owner) { }

void AudioApplication::UndoRedoHandler::beginParameterGesture (int index, float currentValue)
{
    if (performing)
        return;
    // Only the starting value is kept; the step is recorded at the end of the gesture. A double
    // holds a float exactly, so the comparison there is not disturbed.
    pendingGestures.set (index, Variant (static_cast<double> (currentValue)));
}

void AudioApplication::UndoRedoHandler::endParameterGesture (int index, float currentValue)
{
    // A gesture an undo or redo ends (its own, or one of a module it takes
    // away) is part of that step.
    if (performing)
        pendingGestures.remove (index);
    if (performing || !pendingGestures.containsKey (index))
        return;
    // The value a gesture began from is a float held as a double.
    const auto oldValue = static_cast<float> (pendingGestures.get (index).asDouble());
    pendingGestures.remove (index);
    recordParameterChange (index, oldValue, currentValue);
}

void AudioApplication::UndoRedoHandler::recordParameterChange (int index, float oldValue, float newValue)
{
    // A gesture that ends where it began leaves no step. One from 0.25 to 0.75 is stored with 0.25
    // to undo and 0.75 to redo.
    if (performing || oldValue == newValue)
        return;
    addAction (Action (Variant ("Parameter"), Variant (static_cast<std::int32_t> (index)),
        Variant (static_cast<double> (oldValue)), Variant (static_cast<double> (newValue))));
}

void AudioApplication::UndoRedoHandler::restartParameterGestures()
{
    // The gestures stay pending and only their starting values move, so a later end records just
    // the change made from here on.
    for (auto& gesture : pendingGestures)
        if (auto* parameter = application.getHostParameter (gesture.key))
            gesture.value = Variant (static_cast<double> (parameter->getValue()));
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
    // Restored however the step ends.
    const juce::ScopedValueSetter<bool> performingStep (performing, true);
    const String kind = action.getKind().getString();
    // An action of another kind, or with a target of the wrong type, changes nothing.
    if (kind == String ("Parameter"))
    {
        // The host sees an edit of its own, as for any change of a control.
        if (action.getTarget().isInt())
            HostGesture (application, action.getTarget().getInt()).set (static_cast<float> (value.asDouble()));
    }
    else if (kind == String ("Metadata"))
    {
        if (action.getTarget().isString())
            application.applyMetadataValue (action.getTarget().getString(), value);
    }
}

} // namespace Ferrox::juce_ext
