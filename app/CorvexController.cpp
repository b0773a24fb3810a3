/*
 * Keeps a fixed row of module slots in step with four other parties: the audio chain, the host's
 * parameters, the current program and the editor's panels. A change to a slot goes through the
 * same stations: the old instance is retired to the spares, the new one is placed in the slot
 * array, the array is published for other threads, and the chain is told. Changes made by the user
 * are then written to the program as undoable metadata, while loading goes the other way and
 * rebuilds the slots from that metadata. Host parameter changes, editor messages and panel
 * messages all arrive through one message handler, which sorts them by sender. Modifying the slot
 * array without publishing it, or emptying a slot without telling the chain, leaves the parties
 * disagreeing.
 */
#include "app/CorvexController.h"

#include "app/CorvexAudioApplication.h"
#include "app/CorvexAudioProcessor.h"
#include "app/CorvexModulePrebuild.h"
#include "app/CorvexModuleRegistry.h"
#include "core/Logger.h"
#include "programs/ParameterDescriptor.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"
#include "ui/editor/CorvexModuleEditor.h"

#include <algorithm>
#include <optional>

using Ferrox::String;
using Ferrox::Variant;

namespace
{
// Indexed by slot number, so the row order matters. The ranges follow one another without gap or
// overlap: 5 to 16, 17 to 28, 29 to 40, 41 to 52, 53 to 100, then 101 to 118 and so on up to 172.
// The row { -1, 0 } is a slot whose module has no host parameters.
const CorvexController::SlotMapping slotMappings[Corvex::Slot::numSlots] = {
    { 5, 12 },
    { 17, 12 },
    { 29, 12 },
    { 41, 12 },
    { 53, 48 },
    { -1, 0 },
    { 101, 18 },
    { 119, 18 },
    { 137, 18 },
    { 155, 18 },
};

// The slot's name is the metadata key under which its module is both written and looked up, so a
// changed name would no longer find what existing programs stored under the old one.
String slotKey (int slot)
{
    return String (Corvex::Slot::getName (slot));
}

/** What a program stores for a slot; empty where it stores nothing. */
Variant storedSlotValue (const Ferrox::Program& program, int slot)
{
    const String key = slotKey (slot);
    return program.hasMetadata (key) ? Variant (program.getMetadataValue (key)) : Variant();
}

Variant programObject (const Ferrox::Program& program)
{
    // Has to be an object, since loadSlot later looks up the "Model" member in what was stored.
    Variant object (Variant::Type::Object);
    program.writeToVariant (object);
    return object;
}
} // namespace

/** Counts the controller's own writes of slot keys, so that the
    application tells them from a slot key set from outside (undo, redo). */
struct CorvexController::SlotWrite
{
    // A count rather than a flag, so that if writes nest, isWritingSlots stays true until the
    // outermost one is done. The destructor undoes it on every way out of the scope.
    explicit SlotWrite (CorvexController& c) : controller (c) { ++controller.writingSlots; }
    ~SlotWrite() { --controller.writingSlots; }
    CorvexController& controller;
};

//==============================================================================
CorvexController::SlotMapping CorvexController::getSlotMapping (int slot) noexcept
{
    // A slot number out of range gives the same answer as a slot without host parameters, so
    // callers need to test numParameters alone.
    return slot >= 0 && slot < Corvex::Slot::numSlots ? slotMappings[slot] : SlotMapping { -1, 0 };
}

// Host index 60 falls in the range starting at 53 and gives slot 4, local index 7; 100 gives slot
// 4, local 47, and 101 gives slot 6, local 0. When no range matches, both outputs are left
// untouched, so callers must check the result before using them.
bool CorvexController::mapHostParameter (int hostIndex, int& slot, int& localIndex) noexcept
{
    for (int s = 0; s < Corvex::Slot::numSlots; ++s)
    {
        const auto& m = slotMappings[s];
        if (m.numParameters > 0 && hostIndex >= m.firstHostParameter
            && hostIndex < m.firstHostParameter + m.numParameters)
        {
            slot = s;
            localIndex = hostIndex - m.firstHostParameter;
            return true;
        }
    }
    return false;
}

CorvexController::CorvexController() : CorvexController (getModuleRegistrations()) { }

CorvexController::CorvexController (std::span<const CorvexModuleRegistration> registrations)
{
    // Gives each slot its entry before anything indexes the array by slot number; a null entry
    // stands for an empty slot.
    slots.setSize (Corvex::Slot::numSlots);
    for (const auto& r : registrations)
        registerModel (r.model, getModuleKind (r.model), r.factory);
}

// Calls into the processor, so the pointer set by setProcessor must still be valid here or have
// been set to null before.
CorvexController::~CorvexController()
{
    // The chain must no longer play them.
    if (processor != nullptr)
        for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
            if (slots[slot] != nullptr)
                processor->removeModule (slot);
    spares.clear();
    slots.clear();
}

void CorvexController::setApplication (CorvexAudioApplication* app)
{
    application = app;
    // The events this brings are recognised in handleMessage by comparing the sender with the same
    // base pointer.
    if (application != nullptr)
        static_cast<Ferrox::MessageBroadcaster*> (application)->addListener (this);
}

// Null is a normal argument: it is passed when the window closes, and the existing panels then
// drop their reference to it. Spares are visited as well as slots, because a spare keeps its panel
// and can come back into a slot with it.
void CorvexController::setEditor (CorvexAudioApplicationEditor* newEditor)
{
    editor = newEditor;
    if (editor != nullptr)
        editor->addListener (this);

    // Panels not built yet take the editor when they are.
    for (auto* list : { &slots, &spares })
        for (auto* instance : *list)
            if (instance != nullptr && instance->hasPanel())
                instance->getPanel()->setApplicationEditor (editor);

    if (editor != nullptr)
        editor->refreshModuleViews();
}

void CorvexController::setProcessor (CorvexAudioProcessor* chain)
{
    processor = chain;
}

//==============================================================================
Ferrox::Array<CorvexModule>& CorvexController::listFor (std::int32_t kind)
{
    // Any kind other than the three named ones lands in the stompbox list.
    switch (kind)
    {
    case CorvexModule::amplifier:
        return amplifierModels;
    case CorvexModule::cabinet:
        return cabinetModels;
    case CorvexModule::effect:
        return effectModels;
    default:
        return stompboxModels;
    }
}

const Ferrox::Array<CorvexModule>& CorvexController::getModels (std::int32_t kind) const noexcept
{
    // The cast only lets the const getter share the choice made in listFor, which changes nothing;
    // the list goes out as const again.
    return const_cast<CorvexController*> (this)->listFor (kind);
}

void CorvexController::registerModel (Corvex::Model::Value model, std::int32_t kind, CorvexModule::Factory factory)
{
    // A model that is not installed never enters the lists, so findModel returns null for it from
    // then on. Whether a registered model is available is a separate question, asked anew by
    // isAvailable when a slot is to be filled.
    const auto* descriptor = Corvex::Model::getDescriptor (model);
    if (descriptor == nullptr || !descriptor->installed)
        return;
    listFor (kind).add (CorvexModule (model, kind, String (descriptor->name.toRawUTF8()), factory));
}

// The result points into lists that hold their entries by value, so it should not be kept across a
// call of registerModel, which adds to them.
const CorvexModule* CorvexController::findModel (Corvex::Model::Value model) const
{
    for (const auto* list : { &stompboxModels, &amplifierModels, &cabinetModels, &effectModels })
        for (const auto& entry : *list)
            if (entry.getModel() == model)
                return &entry;
    return nullptr;
}

bool CorvexController::containsModel (Corvex::Model::Value model) const
{
    return findModel (model) != nullptr;
}

const CorvexModule* CorvexController::findModelByName (const String& name) const
{
    for (const auto* list : { &stompboxModels, &amplifierModels, &cabinetModels, &effectModels })
        for (const auto& entry : *list)
            if (entry.getName() == name)
                return &entry;
    return nullptr;
}

bool CorvexController::isAvailable (Corvex::Model::Value model)
{
    const auto* descriptor = Corvex::Model::getDescriptor (model);
    return descriptor != nullptr && descriptor->isAvailable();
}

CorvexModule::Instance* CorvexController::getModule (int slot) const noexcept
{
    // Null means either an empty slot or a slot number out of range.
    return slot >= 0 && slot < Corvex::Slot::numSlots ? slots[slot] : nullptr;
}

int CorvexController::getNumSpareInstances() const noexcept
{
    // Spares that were taken back into use leave null holes in the array, so its size is not the
    // answer.
    int count = 0;
    for (auto* instance : spares)
        count += instance != nullptr ? 1 : 0;
    return count;
}

//==============================================================================
CorvexModule::Instance* CorvexController::createInstance (Corvex::Model::Value model)
{
    // Tries three sources in order: a spare of the same model, the prebuilt modules, then the
    // model's factory. The caller receives an instance that no array owns yet and must put it into
    // a slot. Null means the model is not registered or could not be built.
    CorvexModule::Instance* instance = nullptr;
    for (int i = 0; i < spares.size(); ++i)
    {
        if (spares[i] != nullptr && spares[i]->getModel() == model)
        {
            instance = spares[i];
            spares[i] = nullptr; // taken out, not deleted
            // It may have left the chain during the block in flight.
            if (processor != nullptr)
                processor->waitForAudioThread();
            break;
        }
    }

    if (instance == nullptr)
    {
        const auto* entry = findModel (model);
        if (entry == nullptr)
            return nullptr;
        // Allocation and thread start failures both derive from std::exception, so they end here
        // as a null result instead of passing through the message handling; the callers deal with
        // null.
        try
        {
            if (prebuilt != nullptr)
                instance = prebuilt->take (model);
            if (instance == nullptr)
                instance = entry->createInstance();
        }
        catch (const std::exception&)
        {
            // Out of memory (or threads): the slot stays empty.
            Ferrox::logError ("Out of memory: ", entry->getName(), " could not be built; its slot plays as empty");
            return nullptr;
        }
        if (instance == nullptr)
            return nullptr;
    }

    // Now, or when the editor first shows it.
    instance->setPanelObserver (
        [this] (Ferrox::juce_ext::AudioProcessorEditor& panel, Ferrox::MessageBroadcaster& broadcaster)
        {
            panel.setApplicationEditor (editor);
            panel.setBindingMode (Ferrox::juce_ext::AudioProcessorEditor::drivingComponents);
            broadcaster.addListener (this);
        });
    // A spare may have played before, so both processors are reset before the instance goes back
    // into a slot.
    instance->getProcessor1()->reset();
    instance->getProcessor2()->reset();
    return instance;
}

// Parks the instance in the first hole and grows the array only when there is none: with spares A,
// null, B, retiring C gives A, C, B. Its gestures are ended first, since its controls stop driving
// the slot's parameters.
void CorvexController::retire (CorvexModule::Instance* instance)
{
    if (instance == nullptr)
        return;
    endHostGestures (instance);
    for (int i = 0; i < spares.size(); ++i)
        if (spares[i] == nullptr)
        {
            spares[i] = instance;
            return;
        }
    spares.add (instance);
}

// Leaves the chain alone: the caller must follow with removeModule or setModule on the processor.
// Until publishSlots runs, another thread may still pick up the old instance, which stays alive
// because it was moved to the spares and not deleted.
void CorvexController::emptySlot (int slot)
{
    retire (slots[slot]);
    slots[slot] = nullptr; // retired, not deleted
    publishSlots();
}

void CorvexController::endHostGestures (const CorvexModule::Instance* instance)
{
    const auto* panel = instance != nullptr ? instance->getPanelBroadcaster() : nullptr;
    // An instance without a panel cannot have opened a gesture. Without this return, its null
    // panel would be taken below for the request to end the gestures of all panels.
    if (instance != nullptr && panel == nullptr)
        return;
    // Taken out first (their ends go as they are destroyed): the host's
    // listeners may call back in.
    std::vector<PanelGesture> ending;
    for (auto it = panelGestures.begin(); it != panelGestures.end();)
    {
        if (panel == nullptr || it->panel == panel)
        {
            ending.push_back (std::move (*it));
            it = panelGestures.erase (it);
        }
        else
            ++it;
    }
}

// The gesture lives on the heap, so the pointer survives growth of the vector, but not the removal
// of its entry.
Ferrox::juce_ext::HostGesture* CorvexController::findPanelGesture (
    const Ferrox::MessageBroadcaster* panel, int localIndex) const
{
    for (auto it = panelGestures.rbegin(); it != panelGestures.rend(); ++it)
        if (it->panel == panel && it->localIndex == localIndex)
            return it->gesture.get();
    return nullptr;
}

// To be called after every change to the slot array. The release store pairs with the acquire load
// in handleMessage: a thread that sees the new pointer also sees the instance as it was set up
// before.
void CorvexController::publishSlots()
{
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        liveSlots[slot].store (slots[slot], std::memory_order_release);
}

void CorvexController::setHostValueNotifying (int hostIndex, float value)
{
    if (application == nullptr)
        return;
    const auto& parameters = application->getParameters();
    // getUnchecked does no range check of its own, so an index the application does not have is
    // dropped here without a word.
    if (hostIndex >= 0 && hostIndex < parameters.size())
        parameters.getUnchecked (hostIndex)->setValueNotifyingHost (value);
}

// Appends to the vector, which lets moveModule gather several slots into one edit. The number
// added is limited by the slot's range, the module's parameters and the application's parameters:
// a module with 5 parameters in the slot starting at 101 adds 101 to 105.
void CorvexController::addHostValues (int slot, CorvexModule::Instance& instance,
    std::vector<Ferrox::juce_ext::AudioApplication::HostValue>& values) const
{
    const SlotMapping mapping = getSlotMapping (slot);
    if (application == nullptr || mapping.numParameters == 0)
        return;
    const auto* first = instance.getProcessor1();
    const int n = std::min (mapping.numParameters, first->getNumParameters());
    const int numHostParameters = application->getParameters().size();
    for (int i = 0; i < n && mapping.firstHostParameter + i < numHostParameters; ++i)
        values.push_back ({ mapping.firstHostParameter + i, first->getParameterValue (i) });
}

void CorvexController::publishHostValues (
    std::span<const Ferrox::juce_ext::AudioApplication::HostValue> values, bool userEdit)
{
    if (application == nullptr || values.empty())
        return;
    // The values come from the processors themselves, so forwarding is off while they are set and
    // the host's notifications do not drive them back in. It has to come on again after both
    // branches, or later host changes would not reach the modules.
    application->setForwardingHostChanges (false);
    if (userEdit)
        application->setHostValuesAsOneEdit (values);
    else
        for (const auto& v : values)
            setHostValueNotifying (v.index, v.value);
    application->setForwardingHostChanges (true);
}

void CorvexController::publishHostValues (int slot, CorvexModule::Instance& instance, bool userEdit)
{
    std::vector<Ferrox::juce_ext::AudioApplication::HostValue> values;
    addHostValues (slot, instance, values);
    publishHostValues (values, userEdit);
}

// The smallest of three limits: a module with 20 parameters in the slot { 53, 48 } of an
// application with 173 parameters gives min (48, 20, 120) = 20. With just 50 application
// parameters the last term is 50 - 53 = -3, which the outer max turns into 0.
int CorvexController::countUsedHostParameters (int slot) const
{
    const auto* instance = slots[slot];
    const SlotMapping mapping = getSlotMapping (slot);
    if (instance == nullptr || application == nullptr || mapping.numParameters == 0)
        return 0;
    const int numHostParameters = application->getParameters().size();
    return std::max (0,
        std::min ({ mapping.numParameters, instance->getProcessor1()->getNumParameters(),
            numHostParameters - mapping.firstHostParameter }));
}

// If the old module in slot 0 used 4 parameters and the new one uses 7, local indices 4 to 6 are
// recorded, host parameters 9 to 11. The new module must already be in the slot, and its values
// not yet published, because the host's present value is read here as the one to go back to.
void CorvexController::recordHostValuesTakenUp (int slot, int usedBefore)
{
    // None without a module or an application.
    const int used = countUsedHostParameters (slot);
    if (usedBefore >= used)
        return;
    const auto* instance = slots[slot];
    const int first = getSlotMapping (slot).firstHostParameter;
    const auto& parameters = application->getParameters();
    for (int i = usedBefore; i < used; ++i)
        application->getUndoRedoHandler().recordParameterChange (
            first + i, parameters[first + i]->getValue(), instance->getProcessor1()->getParameterValue (i));
}

void CorvexController::writeSlot (int slot, bool undoable)
{
    if (application == nullptr)
        return;
    // Must span the metadata call below, so that whoever is notified during it finds
    // isWritingSlots true.
    const SlotWrite writing (*this);
    auto* instance = slots[slot];
    // An empty slot is written as a null value, which loadSlot reads back as an empty slot. For a
    // module, the program of processor 1 stands for both.
    const Variant value
        = instance != nullptr ? programObject (instance->getProcessor1()->getCurrentProgram()) : Variant();
    if (undoable)
        application->setMetadataValue (slotKey (slot), value);
    else
        application->applyMetadataValue (slotKey (slot), value);
}

//==============================================================================
CorvexModule::Instance* CorvexController::setModule (Corvex::Model::Value model, int slot)
{
    if (slot < 0 || slot >= Corvex::Slot::numSlots)
        return nullptr;
    const auto* entry = findModel (model);
    if (entry == nullptr || !isAvailable (model))
        return nullptr;

    // The undo step starts from the modules as they play now.
    storeModulesInProgram();
    // Declared outside the branches so that it lives until the function returns: the recorded host
    // values and the slot's program written at the end then belong to one transaction.
    std::optional<Ferrox::AbstractUndoRedoHandler::ScopedTransaction> step;
    auto* present = slots[slot];
    // Choosing the model that is already there resets it to its reference program on both
    // processors; the instance and the chain stay as they are.
    if (present != nullptr && present->getModel() == model)
    {
        present->getProcessor1()->restoreReferenceProgram();
        present->getProcessor2()->restoreReferenceProgram();
        // The host and the program follow the defaults.
        publishHostValues (slot, *present, true);
    }
    else
    {
        // Built before the slot is touched, so that a failure leaves the present module in place
        // and playing.
        auto* instance = createInstance (model);
        if (instance == nullptr)
            return nullptr;
        // Has to be counted while the old module is still in the slot. After emptySlot the count
        // would be 0, and parameters the old module already used would be recorded as newly taken
        // up.
        const int usedBefore = countUsedHostParameters (slot);
        emptySlot (slot);
        // From here on, once the gestures of the panel that went have ended
        // as steps of their own.
        if (application != nullptr)
            step.emplace (application->getUndoRedoHandler());
        // The slot is filled first because recordHostValuesTakenUp reads the module from it; the
        // host values are published last because that overwrites the old values being recorded.
        slots[slot] = instance;
        publishSlots();
        if (processor != nullptr)
            processor->setModule (slot, instance);
        recordHostValuesTakenUp (slot, usedBefore);
        publishHostValues (slot, *instance, true);
    }

    writeSlot (slot, true);
    return slots[slot];
}

// The slot's host parameters keep their last values, as nothing is published for an empty slot;
// getHostParameterName reports them as "Unused" from then on.
void CorvexController::removeModule (int slot)
{
    if (slot < 0 || slot >= Corvex::Slot::numSlots || slots[slot] == nullptr)
        return;
    storeModulesInProgram();
    emptySlot (slot);
    if (processor != nullptr)
        processor->removeModule (slot);
    writeSlot (slot, true);
}

void CorvexController::moveModule (int from, int to)
{
    if (from < 0 || from >= Corvex::Slot::numSlots || to < 0 || to >= Corvex::Slot::numSlots || from == to)
        return;

    // The moved panels' controls drive other host parameters from here on.
    endHostGestures (nullptr);
    storeModulesInProgram();
    // Taken for all slots before the move, since slots other than the two named may end up with a
    // different module and each is compared with its own earlier count.
    int usedBefore[Corvex::Slot::numSlots];
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        usedBefore[slot] = countUsedHostParameters (slot);
    slots.move (from, to, 1);
    publishSlots();
    // Processing is suspended while the chain reorders its modules, so that no block is processed
    // halfway through the move.
    if (application != nullptr)
        application->suspendProcessing (true);
    if (processor != nullptr)
        processor->moveModule (from, to);
    if (application != nullptr)
        application->suspendProcessing (false);

    // The slots it rewrites are one undo step, the host values one edit.
    std::optional<Ferrox::AbstractUndoRedoHandler::ScopedTransaction> step;
    if (application != nullptr)
        step.emplace (application->getUndoRedoHandler());
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        recordHostValuesTakenUp (slot, usedBefore[slot]);
    // The values of all slots are collected first and published in a single call; a call per slot
    // would give the host one edit for each.
    std::vector<Ferrox::juce_ext::AudioApplication::HostValue> values;
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
    {
        writeSlot (slot, true);
        if (auto* instance = slots[slot])
            addHostValues (slot, *instance, values);
    }
    publishHostValues (values, true);
}

//==============================================================================
Ferrox::Program CorvexController::withoutLockedValues (
    const Ferrox::Program& program, CorvexModule::Instance& instance) const
{
    // Works on a copy, the given program stays as it is. A locked parameter standing at 0.8 on
    // processor 1 comes back as 0.8 even if the program says 0.3. It is matched by name, as the
    // program's index need not equal the processor's, and a name the program lacks is skipped.
    Ferrox::Program filtered (program);
    const auto* first = instance.getProcessor1();
    for (int i = 0; i < first->getNumParameters(); ++i)
    {
        if ((first->getParameterFlags (i) & Ferrox::ParameterFlags::locked) == 0)
            continue;
        const int index = filtered.getParameterIndex (first->getParameter (i).name);
        if (index >= 0)
            filtered.setParameterValue (index, first->getParameterValue (i));
    }
    return filtered;
}

// Ends in one of three ways. A null value, or a model that is unknown, unavailable or cannot be
// built, leaves the slot empty in both the array and the chain. The model already present takes
// the new program in place. Any other model replaces the old instance. Nothing is written to the
// program here, since the value came from there.
void CorvexController::loadSlot (int slot, const Variant& value, bool userEdit)
{
    auto dropChainSlot = [this, slot]
    {
        if (processor != nullptr)
            processor->removeModule (slot);
    };

    if (value.isNull())
    {
        emptySlot (slot);
        dropChainSlot();
        return;
    }

    const Variant& modelName = Ferrox::getMember (value, "Model");
    const String name = modelName.isString() ? modelName.getStringPayload() : String();
    const CorvexModule* entry = name.isNull() ? nullptr : findModelByName (name);
    const bool available = entry != nullptr && isAvailable (entry->getModel());

    if (auto* present = slots[slot])
    {
        // Keeping the instance avoids a rebuild and a change in the chain. If its model is
        // registered but no longer available, the slot is emptied instead.
        if (entry != nullptr && present->getModel() == entry->getModel())
        {
            if (available)
            {
                const Ferrox::Program program = withoutLockedValues (Ferrox::Program::fromVariant (value), *present);
                present->getProcessor1()->loadProgram (program, true);
                present->getProcessor2()->loadProgram (program, true);
                return;
            }
            emptySlot (slot);
            dropChainSlot();
            return;
        }
        emptySlot (slot);
    }

    if (!available)
    {
        dropChainSlot();
        return;
    }

    auto* instance = createInstance (entry->getModel());
    if (instance == nullptr)
    {
        dropChainSlot();
        return;
    }
    // Both processors get their program before the instance enters the slot, so other threads and
    // the chain first meet it with its values loaded. These loads pass false where the load in
    // place passes true; the host values follow through publishHostValues at the end.
    const Ferrox::Program program = withoutLockedValues (Ferrox::Program::fromVariant (value), *instance);
    instance->getProcessor1()->loadProgram (program, false);
    instance->getProcessor2()->loadProgram (program, false);
    slots[slot] = instance;
    publishSlots();
    if (processor != nullptr)
        processor->setModule (slot, instance);
    publishHostValues (slot, *instance, userEdit);
}

void CorvexController::loadModulesFromProgram()
{
    if (application == nullptr)
        return;
    // Instances retired by one slot can serve a later one: if the new program has in slot 2 a
    // model that so far sat in slot 0, loading slot 0 sends it to the spares and loading slot 2
    // takes it from there.
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
    {
        // A slot's loading may change the current program: read it each time.
        auto* program = application->getCurrentProgramIfAny();
        if (program == nullptr)
            return;
        // A program's values, which reach the host without gestures.
        loadSlot (slot, storedSlotValue (*program, slot), false);
    }
    if (editor != nullptr)
        editor->refreshModuleViews();
}

// Reloads one slot after its key was changed from outside the controller; the host values then go
// out as one user edit, unlike those of a whole program.
void CorvexController::loadModuleFromProgram (int slot)
{
    if (application == nullptr || slot < 0 || slot >= Corvex::Slot::numSlots)
        return;
    auto* program = application->getCurrentProgramIfAny();
    if (program == nullptr)
        return;
    // An undo or redo of the user's.
    loadSlot (slot, storedSlotValue (*program, slot), true);
    if (editor != nullptr)
        editor->refreshModuleViews();
}

// Empty slots are written too, as null, so a module removed since the last write does not linger
// in the program.
void CorvexController::storeModulesInProgram()
{
    // Brings the program up to date with what plays: no step to undo.
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        writeSlot (slot, false);
}

//==============================================================================
String CorvexController::getHostParameterName (int hostIndex) const
{
    // Gives "-" for an index nobody has, the application's own name (limited to 36 characters)
    // outside the module ranges, and "Unused" where the slot is empty or its module has fewer
    // parameters. Otherwise index 60 gives the name of the module in slot 4, a slash and the name
    // of its parameter 7.
    if (hostIndex < 0 || application == nullptr)
        return String ("-");

    int slot = -1, localIndex = -1;
    if (!mapHostParameter (hostIndex, slot, localIndex))
    {
        const auto& parameters = application->getParameters();
        if (hostIndex >= parameters.size())
            return String ("-");
        return String (parameters.getUnchecked (hostIndex)->getName (36).toRawUTF8());
    }

    auto* instance = slots[slot];
    if (instance == nullptr || localIndex >= instance->getProcessor1()->getNumParameters())
        return String ("Unused");
    const auto* first = instance->getProcessor1();
    return first->getName() + "/" + first->getParameter (localIndex).name;
}

//==============================================================================
int CorvexController::findSlotOfPanel (const Ferrox::MessageBroadcaster* sender) const
{
    // Searches the slots and not the spares, so a message from the panel of a retired module finds
    // no slot and is ignored.
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        if (slots[slot] != nullptr && slots[slot]->getPanelBroadcaster() == sender)
            return slot;
    return -1;
}

void CorvexController::handleMessage (
    Ferrox::MessageBroadcaster* sender, const Ferrox::MessageBroadcaster::Message& message)
{
    if (application != nullptr && sender == static_cast<Ferrox::MessageBroadcaster*> (application))
    {
        switch (message.type)
        {
        case CorvexAudioApplication::programAppliedEvent:
            loadModulesFromProgram();
            break;
        case CorvexAudioApplication::stateSavingEvent:
            storeModulesInProgram();
            break;
        case CorvexAudioApplication::moduleParameterEvent:
        {
            // The event type decides what the payload points to, so the cast holds just for this
            // case.
            const auto* change = static_cast<const CorvexAudioApplication::ModuleParameterChange*> (message.payload);
            int slot = -1, localIndex = -1;
            if (change == nullptr || !mapHostParameter (change->index, slot, localIndex))
                return;
            // Any thread may be here: the published slots, never deleted before the controller.
            auto* instance = liveSlots[slot].load (std::memory_order_acquire);
            if (instance == nullptr || localIndex >= instance->getProcessor1()->getNumParameters())
                return;
            // A locked parameter keeps its value against the host, as it does against a loaded
            // program in withoutLockedValues.
            if ((instance->getProcessor1()->getParameterFlags (localIndex) & Ferrox::ParameterFlags::locked) != 0)
                return;
            // Both processors take the same value, as writeSlot stores processor 1 alone and
            // loading gives its program to both.
            instance->getProcessor1()->setParameterValue (localIndex, change->value);
            instance->getProcessor2()->setParameterValue (localIndex, change->value);
            break;
        }
        case CorvexAudioApplication::tunerToggleEvent:
            if (editor != nullptr)
                editor->toggleTunerVisibility();
            break;
        default:
            break;
        }
        return;
    }

    if (editor != nullptr && sender == static_cast<Ferrox::MessageBroadcaster*> (editor))
    {
        // A range test on the message types: it relies on the store requests being numbered
        // consecutively, and a type added between the two ends would trigger storing as well.
        if (message.type >= CorvexAudioApplicationEditor::storeModulesBeforeNewBank
            && message.type <= CorvexAudioApplicationEditor::storeModulesBeforeSave)
            storeModulesInProgram();
        else if (message.type == CorvexAudioApplicationEditor::editorClosing)
        {
            // The presses the window cuts short get no release; the panels
            // outlive it and no longer refer to it.
            endHostGestures (nullptr);
            setEditor (nullptr);
        }
        return;
    }

    // The source marks the message as coming from a module panel, which handlePanelMessage relies
    // on when it casts the payload.
    if (message.source == CorvexModuleEditor::messageSource)
    {
        const int slot = findSlotOfPanel (sender);
        if (slot >= 0)
            handlePanelMessage (slot, message);
    }
}

void CorvexController::handlePanelMessage (int slot, const Ferrox::MessageBroadcaster::Message& message)
{
    if (application == nullptr || message.payload == nullptr)
        return;
    const auto& payload = *static_cast<const CorvexModuleEditor::Payload*> (message.payload);

    // Translates the panel's local index: in the slot starting at 101 with 18 parameters, local 3
    // gives 104 and local 18 gives -1. A slot without a range and an index beyond the
    // application's parameters give -1 too, which the cases below take as nothing to send to the
    // host.
    auto hostIndexOf = [slot, &payload, this]() -> int
    {
        const SlotMapping mapping = getSlotMapping (slot);
        if (mapping.numParameters == 0 || payload.localIndex < 0 || payload.localIndex >= mapping.numParameters)
            return -1;
        const int hostIndex = mapping.firstHostParameter + payload.localIndex;
        return hostIndex < application->getParameters().size() ? hostIndex : -1;
    };

    switch (message.type)
    {
    case CorvexModuleEditor::controlChanged:
    {
        // Comes before the index test, so that a control without a host parameter still marks the
        // program as modified.
        if (auto* program = application->getCurrentProgramIfAny())
            program->setModified();
        const int hostIndex = hostIndexOf();
        if (hostIndex < 0)
            break;
        // In the gesture of the control's press, else in one of its own.
        if (auto* gesture = findPanelGesture (slots[slot]->getPanelBroadcaster(), payload.localIndex))
            gesture->set (payload.value);
        else
            Ferrox::juce_ext::HostGesture (*application, hostIndex).set (payload.value);
        break;
    }
    case CorvexModuleEditor::gestureStarted:
    {
        const int hostIndex = hostIndexOf();
        if (hostIndex < 0)
            break;
        auto gesture = std::make_unique<Ferrox::juce_ext::HostGesture> (*application, hostIndex);
        gesture->begin();
        // Stays open until the control is released, its module leaves the slot, modules are moved
        // or the window closes.
        panelGestures.push_back ({ slots[slot]->getPanelBroadcaster(), payload.localIndex, std::move (gesture) });
        break;
    }
    case CorvexModuleEditor::gestureEnded:
    {
        // The gesture its start opened, unless the panel's leaving or the
        // window's closing has ended it since.
        const auto* panel = slots[slot]->getPanelBroadcaster();
        // Searches from the newest entry, like findPanelGesture, so the gesture that ends is the
        // one controlChanged has been using.
        for (auto it = panelGestures.rbegin(); it != panelGestures.rend(); ++it)
            if (it->panel == panel && it->localIndex == payload.localIndex)
            {
                // Taken out before it ends: the host's listeners may call back in.
                const auto ending = std::move (it->gesture);
                // erase needs a forward iterator. A reverse iterator's base lies one element past
                // the one it refers to, so stepping on by one first makes base() point at this
                // very entry. The loop must stop afterwards, as erasing invalidates its iterator.
                panelGestures.erase (std::next (it).base());
                break;
            }
        break;
    }
    case CorvexModuleEditor::programModified:
        if (auto* program = application->getCurrentProgramIfAny())
            program->setModified();
        break;
    case CorvexModuleEditor::midiLearnInPreset:
    case CorvexModuleEditor::midiLearnGlobal:
    {
        const int hostIndex = hostIndexOf();
        if (hostIndex < 0)
            return;
        // The two learn messages differ just in the first argument, 0 for the preset and 1 for the
        // global one; the rest of the payload is handed on as it came.
        application->requestMidiLearn (message.type == CorvexModuleEditor::midiLearnInPreset ? 0 : 1, hostIndex,
            payload.value, payload.maximum, payload.data, payload.tap, nullptr);
        break;
    }
    default:
        break;
    }
}
