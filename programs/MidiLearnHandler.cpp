/*
 * Keeps the MIDI bindings of the preset and of the global file, and learns new ones from incoming
 * messages. The message thread owns four maps, by scope and by kind of message, and publishes a
 * merged table of 128 numbers per kind for the audio thread to read. A learn runs from
 * startLearning, which arms an id, through completeLearning, which hands over the caught message,
 * to handlePendingLearn, which stores the binding, publishes new tables and tells the listeners.
 * Methods that read or edit the maps for a caller run handlePendingLearn first, so that a learn
 * already caught is applied before their own work.
 */
#include "programs/MidiLearnHandler.h"

#include "core/FileInputStream.h"
#include "core/HeapBlock.h"
#include "core/JSON.h"
#include "programs/NumericText.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace Ferrox
{

namespace
{
struct SpecialActionName
{
    std::int32_t id;
    const char* name;
};

// These names are also what the binding documents store. Changing one makes saved bindings to that
// action unreadable, because getSpecialActionId compares the whole text and entries with an
// unknown name are skipped.
constexpr SpecialActionName specialActionNames[] = {
    { MidiBinding::presetNext, "Preset - Next" },
    { MidiBinding::presetPrevious, "Preset - Previous" },
    { MidiBinding::presetUserSelected, "Preset - User selected" },
    { MidiBinding::tunerShowHide, "Tuner - Show/Hide" },
    { MidiBinding::metronomeOnOff, "Metronome - On/Off" },
    { MidiBinding::tapTempo, "Tap Tempo" },
};

// Gives the getters something to refer to when there is no table or the number is out of range, so
// they can return a reference in every case.
const MidiLearnHandler::BindingSet& emptySet()
{
    static const MidiLearnHandler::BindingSet empty;
    return empty;
}

/** The kinds of message a binding can be learnt for, in the order documents list them. */
constexpr std::int32_t bindingKinds[] = { MidiBinding::controlChange, MidiBinding::programChange };

/** Removes, walking each set from its end, every binding the predicate selects. */
template <typename Predicate> void removeFromMap (MidiLearnHandler::BindingMap& map, Predicate&& shouldRemove)
{
    // Going backwards, a removal shifts only elements that were already tested. A set that becomes
    // empty stays in its map, which is why publishTables tests the size and not just the key.
    for (auto& entry : map)
        for (int i = entry.value.size() - 1; i >= 0; --i)
            if (shouldRemove (entry.value[i]))
                entry.value.remove (i);
}

/** The first binding of the target in the map's order, or null. */
MidiBinding* firstBindingOf (MidiLearnHandler::BindingMap& map, std::int32_t target)
{
    // The result points into the map, so it holds only until the set it came from is changed.
    for (auto& entry : map)
        for (int i = 0; i < entry.value.size(); ++i)
            if (entry.value[i].target == target)
                return &entry.value[i];
    return nullptr;
}
} // namespace

//==============================================================================
MidiBindingChangeBroadcaster::MidiBindingChangeBroadcaster() = default;
MidiBindingChangeBroadcaster::~MidiBindingChangeBroadcaster() = default;

void MidiBindingChangeBroadcaster::addListener (MidiBindingChangeListener* listener)
{
    listeners.add (listener);
}

void MidiBindingChangeBroadcaster::removeListener (MidiBindingChangeListener* listener)
{
    listeners.removeValue (listener);
}

//==============================================================================
MidiLearnHandler::MidiLearnHandler (
    const Program& programToUse, const String& globalFilePath, const String& presetMetadataKey)
    : program (programToUse)
    , globalBindingsFilePath (globalFilePath)
    , metadataKey (presetMetadataKey)
    , replaced (MidiBinding::presetScope, -1, MidiBinding::noKind, -1, 0.0f, 1.0f, Variant(), false)
    , tables (blockCounter, std::make_unique<Tables>())
{
    const File file (globalBindingsFilePath);
    // A missing file is the ordinary state before the first save and passes without a notice. Only
    // a file that exists but cannot be used is copied and reported.
    const Result imported = importGlobalBindings (file);
    if (!imported.wasOk() && file.existsAsFile())
    {
        // Keep what the user had, byte for byte, before a later global change overwrites it.
        FileInputStream in (file, JSON::maximumFileSize);
        HeapBlock<std::uint8_t> bytes;
        const bool complete = in.getStatus().wasOk() && in.readIntoMemoryBlock (bytes, 16384);
        in.close();
        const File backup (globalBindingsFilePath + ".bak");
        // An incomplete or empty read writes no backup, so a copy kept from an earlier start is
        // not replaced by a worse one.
        const bool kept = complete && bytes.getCapacity() > 0
            && backup.replaceWithData (bytes.getData(), bytes.getCapacity()).wasOk();
        // The import message can contain a line break between the path and the cause; it becomes
        // ": " so that the notice stays one sentence.
        String said = String ("The global MIDI bindings file \"") + file.getFullPathName() + "\" cannot be read ("
            + imported.getMessage().replaceAll (String ("\n"), String (": ")) + "): its bindings are not used";
        said = kept ? said + ", and a copy of it is kept in \"" + backup.getFullPathName() + "\"." : said + ".";
        userNotices->report (file.getFullPathName() + " (read)", said);
    }
}

// The constructor may already have reported an unreadable file before a receiver is attached, so
// the notices gathered so far move along. Null switches back to the handler's own notices. The
// pointer is not owned: the receiver must stay alive until it is replaced here or the handler is
// gone.
void MidiLearnHandler::setUserNotices (UserNotices* notices)
{
    UserNotices* const next = notices != nullptr ? notices : &ownNotices;
    userNotices->moveTo (*next);
    userNotices = next;
}

MidiLearnHandler::~MidiLearnHandler()
{
    tables.reclaimAll();
}

std::int32_t MidiLearnHandler::getSpecialActionId (const String& name)
{
    for (const auto& action : specialActionNames)
        if (name == String (action.name))
            return action.id;
    return -1;
}

String MidiLearnHandler::getSpecialActionName (std::int32_t id)
{
    for (const auto& action : specialActionNames)
        if (action.id == id)
            return String (action.name);
    return String();
}

//==============================================================================
bool MidiLearnHandler::completeLearning (const MidiMessageDescriptor& message, bool endLearning) noexcept
{
    // An id of 0 means that no learn is armed. When the exchange fails it reloads id, so a
    // cancelled learn ends the loop with false, while a newly armed one is tried again under its
    // new id. With endLearning false the id stays armed, and later messages can complete the same
    // learn again.
    std::uint64_t id = armedLearn.load (std::memory_order_acquire);
    while (id != 0)
    {
        // Ending the learn claims it; a concurrent re-arm or cancel makes the claim fail.
        if (!endLearning || armedLearn.compare_exchange_weak (id, 0, std::memory_order_acq_rel))
        {
            // The claim comes before the hand-over, so for a moment the id is gone and no
            // completion is there yet; disarm waits out that gap. The id travels with the message
            // so that applyCompletion can tell a stale completion from the current one.
            auto& completion = completions.getSpare();
            completion.learnId = id;
            completion.kind = message.kind;
            completion.number = message.number;
            completions.publish();
            return true;
        }
    }
    return false;
}

bool MidiLearnHandler::hasCCBinding (std::uint8_t number) const noexcept
{
    const auto* t = tables.get();
    // The number is a byte and can reach 255, but the tables have 128 places, so 128 and above
    // answer false.
    return t != nullptr && number < 128 && t->cc[number].size() > 0;
}

bool MidiLearnHandler::hasPCBinding (std::uint8_t number) const noexcept
{
    const auto* t = tables.get();
    return t != nullptr && number < 128 && t->pc[number].size() > 0;
}

const MidiLearnHandler::BindingSet& MidiLearnHandler::getCCBindings (std::uint8_t number) const noexcept
{
    // The reference leads into the tables published at this moment. It must not be kept, since the
    // message thread replaces them and later reclaims the old ones.
    const auto* t = tables.get();
    return (t != nullptr && number < 128) ? t->cc[number] : emptySet();
}

const MidiLearnHandler::BindingSet& MidiLearnHandler::getPCBindings (std::uint8_t number) const noexcept
{
    const auto* t = tables.get();
    return (t != nullptr && number < 128) ? t->pc[number] : emptySet();
}

//==============================================================================
void MidiLearnHandler::publishTables()
{
    // Every change builds complete new tables from copies of the sets, so a reader sees the old
    // state or the new one and no half-edited set.
    auto next = std::make_unique<Tables>();
    for (int n = 0; n < 128; ++n)
    {
        const auto key = static_cast<std::uint8_t> (n);
        // For each number the preset's set replaces the global one; the two are not merged. With a
        // preset binding on CC 7 the global bindings of CC 7 are silent, and they return once the
        // preset's set is empty, even if its key is still in the map.
        const bool presetCCApplies = presetCC.containsKey (key) && presetCC.get (key).size() > 0;
        if (presetCCApplies)
            next->cc[n] = presetCC.get (key);
        else if (globalCC.containsKey (key))
            next->cc[n] = globalCC.get (key);

        const bool presetPCApplies = presetPC.containsKey (key) && presetPC.get (key).size() > 0;
        if (presetPCApplies)
            next->pc[n] = presetPC.get (key);
        else if (globalPC.containsKey (key))
            next->pc[n] = globalPC.get (key);
    }
    tables.publish (std::move (next));
}

// Unknown values are not refused: a scope other than preset means global, and a kind other than
// control change means program change. Callers that take these values from outside have to check
// them first.
MidiLearnHandler::BindingMap& MidiLearnHandler::mapFor (std::int32_t scope, std::int32_t kind)
{
    if (scope == MidiBinding::presetScope)
        return kind == MidiBinding::controlChange ? presetCC : presetPC;
    return kind == MidiBinding::controlChange ? globalCC : globalPC;
}

const MidiLearnHandler::BindingMap& MidiLearnHandler::getBindingMap (std::int32_t scope, std::int32_t kind)
{
    handlePendingLearn();
    return mapFor (scope, kind);
}

//==============================================================================
void MidiLearnHandler::startLearning (const MidiBinding& binding, const MidiMessageDescriptor* replacedBinding)
{
    // A learn already caught is applied and a waiting one is cancelled before pending and replaced
    // are overwritten, since storing a completion reads both.
    handlePendingLearn();
    disarm();

    pending = binding;
    if (binding.target == MidiBinding::tapTempo)
        pending.tap = true;

    // A number of 0 or more marks a binding that the new one takes the place of. The other branch
    // leaves -1, which completeOnMessageThread reads as nothing to replace.
    if (replacedBinding != nullptr)
        replaced = MidiBinding (binding.scope, binding.target, replacedBinding->kind, replacedBinding->number, 0.0f,
            1.0f, Variant(), false);
    else
        replaced = MidiBinding (binding.scope, -1, MidiBinding::noKind, -1, 0.0f, 1.0f, Variant(), false);

    pendingId = nextLearnId++;
    armedOnMessageThread = true;
    // Stored last: from here on the audio thread may complete the learn, so the binding, the id
    // and the flag must already be in place.
    armedLearn.store (pendingId, std::memory_order_release);
}

void MidiLearnHandler::stopLearning()
{
    handlePendingLearn();
    disarm();
}

void MidiLearnHandler::disarm()
{
    if (!armedOnMessageThread)
        return;

    // Exchanging the id for 0 cancels the learn only if nobody has claimed it. If the exchange
    // fails, the message was caught first and its binding must still be stored.
    std::uint64_t expected = pendingId;
    if (armedLearn.compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
    {
        armedOnMessageThread = false;
        return;
    }

    // The audio thread caught the learn a moment ago: its hand-over follows at once.
    while (armedOnMessageThread)
    {
        // The matching completion clears armedOnMessageThread and so ends the wait. One with an
        // older id is ignored, and the loop goes on until the right one arrives.
        if (completions.take())
            applyCompletion (completions.getCurrent());
        else
            std::this_thread::yield();
    }
}

void MidiLearnHandler::handlePendingLearn()
{
    // Old tables are reclaimed even when no learn is armed, so the ordinary calls on the message
    // thread also keep the memory of replaced tables in check.
    tables.reclaim();
    if (!armedOnMessageThread)
        return;

    if (completions.take())
    {
        applyCompletion (completions.getCurrent());
        return;
    }

    // The id is gone but no completion was there to take, so the audio thread stands between its
    // claim and its hand-over. The exchange in disarm then fails, and it waits for the message.
    if (armedLearn.load (std::memory_order_acquire) != pendingId)
        disarm();
}

void MidiLearnHandler::applyCompletion (const LearnCompletion& completion)
{
    // A completion can be left over from a learn that was cancelled or replaced since. Its id
    // differs from pendingId, and storing it would bind the wrong target.
    if (!armedOnMessageThread || completion.learnId != pendingId)
        return;
    // If the id is still armed, the message was passed on without ending the learn, so the flag
    // stays set and a later message can be taken too.
    const bool ended = armedLearn.load (std::memory_order_acquire) != pendingId;
    completeOnMessageThread (completion.kind, completion.number, ended);
}

void MidiLearnHandler::completeOnMessageThread (std::int32_t kind, std::int32_t number, bool learningEnded)
{
    if (learningEnded)
        armedOnMessageThread = false;

    // Tested after the flag is cleared, so a message of another kind or a number such as 128 ends
    // the learn without storing anything.
    if ((kind != MidiBinding::controlChange && kind != MidiBinding::programChange) || number < 0 || number > 127)
        return;

    MidiBinding p = pending;
    p.kind = kind;
    p.number = number;
    // Whatever is not global counts as preset, which keeps the choice of map the same for all the
    // steps below.
    const std::int32_t scope
        = p.scope == MidiBinding::globalScope ? MidiBinding::globalScope : MidiBinding::presetScope;
    const auto key = static_cast<std::uint8_t> (number);
    const bool special = p.isSpecial();

    // A special action owns its message in the global scope.
    if (special)
        mapFor (MidiBinding::globalScope, kind).remove (key);

    if (scope == MidiBinding::globalScope && !special)
    {
        // The counterpart of the rule above: an ordinary global binding drives special actions off
        // its number, but leaves other ordinary bindings there in place.
        removeFromMap (mapFor (MidiBinding::globalScope, kind),
            [&] (const MidiBinding& b) { return b.isSpecial() && b.number == number; });
        saveGlobalBindings();
    }

    const bool replacesOld = replaced.number >= 0;
    // Most special actions answer to one message per scope: learning tap tempo on CC 20 takes it
    // off CC 64 and off any program change. The user-selected preset may have several bindings,
    // told apart by their data, so a new one removes only those with equal data. An ordinary
    // target loses just the binding that startLearning named as replaced.
    const bool uniqueAction = special && p.target != MidiBinding::presetUserSelected;
    if (uniqueAction || replacesOld)
    {
        for (const std::int32_t mapKind : bindingKinds)
        {
            if (uniqueAction)
                removeFromMap (mapFor (scope, mapKind), [&] (const MidiBinding& b) { return b.target == p.target; });
            else if (mapKind == replaced.kind)
                removeFromMap (mapFor (scope, mapKind),
                    [&] (const MidiBinding& b) { return b.target == replaced.target && b.number == replaced.number; });
        }
    }
    else if (p.target == MidiBinding::presetUserSelected)
    {
        for (const std::int32_t mapKind : bindingKinds)
            removeFromMap (mapFor (scope, mapKind),
                [&] (const MidiBinding& b) { return b.target == MidiBinding::presetUserSelected && b.data == p.data; });
    }

    auto& map = mapFor (scope, kind);
    if (!map.containsKey (key))
        map.set (key, BindingSet());
    auto& set = map.get (key);
    // Sets compare bindings by target alone, so add refuses a target this number already has. The
    // old entry then stays with its range and data, and listeners are given that entry instead of
    // the rejected one.
    MidiBinding stored = p;
    if (!set.add (p))
        stored = set[set.indexOf (p)];

    if (scope == MidiBinding::globalScope)
        saveGlobalBindings();

    // Published before the listeners are called, so a listener that queries the handler already
    // finds the new binding.
    publishTables();
    notify (stored, MidiBindingChangeListener::bindingAdded);
}

void MidiLearnHandler::notify (const MidiBinding& binding, int changeCode)
{
    for (int i = 0; i < listeners.size(); ++i)
    {
        if (binding.scope == MidiBinding::globalScope)
            listeners[i]->globalBindingsChanged (*this, binding, changeCode);
        else
            listeners[i]->presetBindingsChanged (*this, binding, changeCode);
    }
}

//==============================================================================
const MidiBinding* MidiLearnHandler::findBinding (
    std::int32_t scope, std::int32_t kind, std::int32_t target, std::int32_t number)
{
    handlePendingLearn();
    // The check matters because mapFor would turn an unknown scope or kind into a valid map and
    // search the wrong one. The pointer returned below leads into that map and lasts only until
    // the set changes.
    if ((scope != 0 && scope != 1) || (kind != 0 && kind != 1) || number < 0 || number > 127)
        return nullptr;
    auto& map = mapFor (scope, kind);
    const auto key = static_cast<std::uint8_t> (number);
    if (!map.containsKey (key))
        return nullptr;
    auto& set = map.get (key);
    for (int i = 0; i < set.size(); ++i)
        if (set[i].target == target)
            return &set[i];
    return nullptr;
}

void MidiLearnHandler::setPresetBindingMin (std::int32_t target, float value)
{
    setBindingRange (target, value, true, false);
}

void MidiLearnHandler::setPresetBindingMax (std::int32_t target, float value)
{
    setBindingRange (target, value, true, true);
}

void MidiLearnHandler::setGlobalBindingMin (std::int32_t target, float value)
{
    setBindingRange (target, value, false, false);
}

void MidiLearnHandler::setGlobalBindingMax (std::int32_t target, float value)
{
    setBindingRange (target, value, false, true);
}

void MidiLearnHandler::setBindingRange (std::int32_t target, float value, bool presetScope, bool isMaximum)
{
    handlePendingLearn();
    const std::int32_t scope = presetScope ? MidiBinding::presetScope : MidiBinding::globalScope;
    MidiBinding* found = nullptr;
    // Control changes are searched before program changes, and only the first match is altered. A
    // target bound to both CC 7 and PC 3 gets the new limit on CC 7; the overload that takes a
    // message picks one exactly.
    for (const std::int32_t kind : bindingKinds)
        if (found == nullptr)
            found = firstBindingOf (mapFor (scope, kind), target);
    applyRange (found, value, presetScope, isMaximum);
}

void MidiLearnHandler::setBindingRange (
    std::int32_t target, const MidiMessageDescriptor& message, float value, bool presetScope, bool isMaximum)
{
    const std::int32_t scope = presetScope ? MidiBinding::presetScope : MidiBinding::globalScope;
    // findBinding completes a pending learn first; its binding lives in the map.
    auto* found = const_cast<MidiBinding*> (findBinding (scope, message.kind, target, message.number));
    applyRange (found, value, presetScope, isMaximum);
}

void MidiLearnHandler::applyRange (MidiBinding* found, float value, bool presetScope, bool isMaximum)
{
    if (found == nullptr)
        return;

    // The value is stored as given; only readEntries limits bounds to 0..1.
    if (isMaximum)
        found->maximum = value;
    else
        found->minimum = value;
    // Copied before the listeners run, because one of them may change the map and leave found
    // pointing nowhere.
    const MidiBinding changed = *found;

    publishTables();
    notify (changed, isMaximum ? MidiBindingChangeListener::maximumChanged : MidiBindingChangeListener::minimumChanged);
    if (!presetScope)
        saveGlobalBindings();
}

MidiBinding MidiLearnHandler::removePresetBinding (std::int32_t target, const MidiMessageDescriptor& message)
{
    MidiBinding removed = removeBinding (target, message, true);
    // A default binding has target -1, which is how removeBinding says that nothing matched.
    // Listeners are called only for a real removal.
    if (removed.target >= 0)
        notify (removed, MidiBindingChangeListener::bindingRemoved);
    return removed;
}

MidiBinding MidiLearnHandler::removeGlobalBinding (std::int32_t target, const MidiMessageDescriptor& message)
{
    MidiBinding removed = removeBinding (target, message, false);
    if (removed.target >= 0)
        notify (removed, MidiBindingChangeListener::bindingRemoved);
    return removed;
}

MidiBinding MidiLearnHandler::removeBinding (
    std::int32_t target, const MidiMessageDescriptor& message, bool presetScope)
{
    handlePendingLearn();
    const std::int32_t scope = presetScope ? MidiBinding::presetScope : MidiBinding::globalScope;
    if (message.kind != MidiBinding::controlChange && message.kind != MidiBinding::programChange)
        return MidiBinding();
    auto& map = mapFor (scope, message.kind);
    if (!map.containsKey (message.number))
        return MidiBinding();
    auto& set = map.get (message.number);
    int index = set.size() - 1;
    while (index >= 0 && !(set[index].target == target && set[index].number == message.number))
        --index;
    if (index < 0)
        return MidiBinding();
    // Copied out first, as the element is gone after remove. The emptied set keeps its key, and
    // publishTables then lets the global bindings of that number through again.
    const MidiBinding removed = set[index];
    set.remove (index);

    publishTables();
    if (!presetScope)
        saveGlobalBindings();
    return removed;
}

//==============================================================================
Result MidiLearnHandler::readPresetBindings (const Variant& document)
{
    return readBindings (document, true);
}

void MidiLearnHandler::clearPresetBindings()
{
    handlePendingLearn();
    // Entries go, the tables keep their size (which orders the written documents).
    presetCC.clear();
    presetPC.clear();
    publishTables();
}

bool MidiLearnHandler::writePresetBindingsToProgram (Program& target)
{
    handlePendingLearn();
    Variant document (Variant::Type::Object);
    writeBindings (document, true);
    // Only a program that already has the key receives the document; for any other the result is
    // false and the program stays as it was.
    if (!target.hasMetadata (metadataKey))
        return false;
    target.setMetadataValue (metadataKey, document);
    return true;
}

//==============================================================================
String MidiLearnHandler::getTargetName (std::int32_t target) const
{
    // Parameters use their index as target and special actions the ids from 0x10000 up, so the
    // action range is tested first. A null name means the target is unknown here.
    if (MidiBinding::isSpecialAction (target))
        return getSpecialActionName (target);
    if (target >= 0 && target < program.getNumParameters())
        return program.getParameter (target).name;
    return String();
}

std::int32_t MidiLearnHandler::getTargetForName (const String& name) const
{
    // A parameter wins if it shares its name with a special action. Since documents hold names, a
    // saved binding follows its parameter when the index changes.
    const int index = program.getParameterIndex (name);
    return index >= 0 ? index : getSpecialActionId (name);
}

void MidiLearnHandler::writeBindings (Variant& document, bool presetScope)
{
    const std::int32_t scope = presetScope ? MidiBinding::presetScope : MidiBinding::globalScope;
    for (const std::int32_t kind : bindingKinds)
    {
        auto& map = mapFor (scope, kind);
        // A map without entries leaves its member out of the document, while one whose sets are
        // all empty still writes an empty array.
        if (map.size() == 0)
            continue;

        Variant entries (Variant::Type::Array);
        for (const auto& numberEntry : map)
            for (int i = 0; i < numberEntry.value.size(); ++i)
            {
                const auto& b = numberEntry.value[i];
                const String targetName = getTargetName (b.target);
                // A target outside the program cannot be named, nor read back.
                if (targetName.isNull())
                    continue;
                Variant entry (Variant::Type::Object);
                // Must be the first member, because readEntries takes the number and the target's
                // name from position 0. A binding of CC 7 starts with "7" and the target name,
                // followed by Min, Max, Data and Tap.
                setMember (entry, String ((int) numberEntry.key, "%d"), Variant (targetName));
                setMember (entry, String ("Min"), Variant ((double) b.minimum));
                setMember (entry, String ("Max"), Variant ((double) b.maximum));
                setMember (entry, String ("Data"), b.data);
                setMember (entry, String ("Tap"), Variant (b.tap));
                entries.getArrayPayload().add (entry);
            }
        setMember (document, String (kind == MidiBinding::controlChange ? "CC" : "PC"), entries);
    }
}

void MidiLearnHandler::readEntries (const Variant& array, std::int32_t scope, std::int32_t kind, BindingMap& into) const
{
    for (int i = 0; i < array.getArrayPayload().size(); ++i)
    {
        const Variant& element = array.getArrayPayload()[i];
        // A malformed entry is skipped on its own, here and in the tests below, so one bad entry
        // does not cost the user the rest of the document.
        if (!element.isObject() || element.getObjectPayload().size() < 1)
            continue;

        const String numberText = getMemberName (element.getObjectPayload(), 0);
        if (numberText.isNull() || !isNumericText (numberText.toStdString()))
            continue;
        // Integer extraction: digits beyond the int range saturate, so they fall out of 0..127.
        const int number = numberText.getIntValue();
        if (number < 0 || number > 127)
            continue;

        const Variant& targetName = getMemberValue (element.getObjectPayload(), 0);
        if (!targetName.isString())
            continue;
        const std::int32_t target = getTargetForName (targetName.getString());
        if (target < 0)
            continue;

        const Variant& minimum = getMember (element, String ("Min"));
        const Variant& maximum = getMember (element, String ("Max"));
        if (!minimum.isNumeric() || !maximum.isNumeric())
            continue;

        const Variant& tapMember = getMember (element, String ("Tap"));
        const bool tap = tapMember.isBool() && tapMember.getBool();
        // A bound that is not finite as a float keeps the binding's default;
        // a tap binding's bounds are intervals, the others normalised values.
        const auto bound = [tap] (const Variant& number, float fallback)
        {
            const auto value = (float) number.asDouble();
            // A Max of 1.5 becomes 1 for an ordinary binding and stays 1.5 for a tap binding. The
            // test follows the conversion, since a large double can become infinite as a float.
            if (!std::isfinite (value))
                return fallback;
            return tap ? value : std::clamp (value, 0.0f, 1.0f);
        };
        const float low = bound (minimum, 0.0f);
        const float high = bound (maximum, 1.0f);

        const MidiBinding binding (scope, target, kind, number, low, high, getMember (element, String ("Data")), tap);
        const auto key = static_cast<std::uint8_t> (number);
        if (!into.containsKey (key))
            into.set (key, BindingSet());
        // Equal targets on one number count as duplicates, so the first entry in the document is
        // kept and later ones are dropped.
        into.get (key).add (binding);
    }
}

Result MidiLearnHandler::readBindings (const Variant& document, bool presetScope)
{
    handlePendingLearn();
    if (!document.isObject())
        return Result::failure ("JSON root is not an Object.");

    const Variant& cc = getMember (document, String ("CC"));
    const Variant& pc = getMember (document, String ("PC"));
    if (cc.isNull() && pc.isNull())
        return Result::failure ("JSON does not contain any CC or PC binding");
    if (!cc.isNull() && !cc.isArray())
        return Result::failure ("CC array not valid.");
    if (!pc.isNull() && !pc.isArray())
        return Result::failure ("PC array not valid.");

    const std::int32_t scope = presetScope ? MidiBinding::presetScope : MidiBinding::globalScope;
    // Filled apart from the live maps and only after the checks above, so a refused document
    // leaves the present bindings untouched.
    BindingMap freshCC, freshPC;
    if (cc.isArray())
        readEntries (cc, scope, MidiBinding::controlChange, freshCC);
    if (pc.isArray())
        readEntries (pc, scope, MidiBinding::programChange, freshPC);

    // Both kinds are replaced even if the document names only one: a document with just CC empties
    // the program changes of this scope. The other scope is not touched.
    mapFor (scope, MidiBinding::controlChange) = freshCC;
    mapFor (scope, MidiBinding::programChange) = freshPC;
    publishTables();
    return Result::success();
}

Result MidiLearnHandler::importGlobalBindings (const File& file)
{
    if (!file.existsAsFile())
        return Result::failure (String ("File does not exist: ") + file.getFullPathName());

    FileInputStream in (file, JSON::maximumFileSize);
    const String text = in.readEntireStreamAsString();
    in.close();
    // The status is tested after reading, because a failed read still returns a string that could
    // be mistaken for the whole file.
    if (in.getStatus().failed())
        return Result::failure (
            String ("Error reading file: ") + file.getFullPathName() + "\n" + in.getStatus().getMessage());

    Variant document (Variant::Type::Object);
    const Result parsed = JSON::parse (text, document);
    if (!parsed.wasOk() || !readBindings (document, false).wasOk())
        return Result::failure ("The selected file doesn't contain valid MIDI bindings data");
    return Result::success();
}

// Does not apply a pending learn itself, since completeOnMessageThread also gets here through
// saveGlobalBindings while it is storing one. exportGlobalBindings does that step before calling.
Result MidiLearnHandler::writeGlobalDocument (const File& file)
{
    Variant document (Variant::Type::Object);
    writeBindings (document, false);
    return file.replaceWithText (JSON::toString (document));
}

Result MidiLearnHandler::saveGlobalBindings()
{
    const File file (globalBindingsFilePath);
    // A new user's documents hold nothing of the product until now.
    const File folder = file.getParentDirectory();
    // The folder is made first because the write needs it. If that fails, the write is not tried
    // and the folder's error becomes the cause in the notice.
    Result written = folder.createDirectory();
    if (written.failed())
        written = Result::failure (
            String ("the folder \"") + folder.getFullPathName() + "\" cannot be made: " + written.getMessage());
    else
        written = writeGlobalDocument (file);

    const String failure = String ("Error writing file: ") + file.getFullPathName();
    if (written.failed())
    {
        userNotices->report (file.getFullPathName(),
            String ("The global MIDI bindings could not be saved, so they are lost when the program ends.\n") + failure
                + " (" + written.getMessage() + ")");
        return Result::failure (failure);
    }
    // A successful save withdraws an earlier save failure, which is filed under the plain path.
    // The constructor files its notice under the path plus " (read)", so that one remains.
    userNotices->clear (file.getFullPathName());
    return Result::success();
}

Result MidiLearnHandler::exportGlobalBindings (const File& file)
{
    handlePendingLearn();
    // An export reports through its result only and leaves the user notices alone, so the caller
    // has to show the message.
    if (!writeGlobalDocument (file).wasOk())
        return Result::failure (String ("Error writing file: ") + file.getFullPathName()
            + "\nCheck your user permission for the selected folder and the available drive space.");
    return Result::success();
}

} // namespace Ferrox
