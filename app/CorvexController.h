#pragma once

#include "core/Array.h"
#include "core/MessageBroadcaster.h"
#include "core/String.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/HostGesture.h"
#include "models/common/CorvexModule.h"
#include "models/common/ModelCatalogue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CorvexAudioApplication;
class CorvexAudioApplicationEditor;
class CorvexAudioProcessor;
class CorvexModulePrebuild;
struct CorvexModuleRegistration;

/** The modules of the rig: which model occupies which of the ten slots, the
    live instance of each, the mapping of host parameters 5 to 172 onto the
    slots, and the copy of every slot's module in the current program.

    Message thread, except the host-parameter event, which arrives on the
    thread that changed the parameter and only sets processor parameters.
    An instance taken out of a slot is kept as a spare for reuse and deleted
    only with the controller. */
class CorvexController : public Ferrox::MessageListener
{
public:
    /** The host parameters of a slot: the first index and how many. */
    struct SlotMapping
    {
        int firstHostParameter;
        int numParameters;
    };

    static SlotMapping getSlotMapping (int slot) noexcept;
    /** The slot and local index of a module host parameter; false outside 5 to 172. */
    static bool mapHostParameter (int hostIndex, int& slot, int& localIndex) noexcept;

    /** Registers the given models (by default, every model of the build). */
    explicit CorvexController (std::span<const CorvexModuleRegistration> registrations);
    CorvexController();
    ~CorvexController() override;

    CorvexController (const CorvexController&) = delete;
    CorvexController& operator= (const CorvexController&) = delete;

    void setApplication (CorvexAudioApplication* application);
    void setEditor (CorvexAudioApplicationEditor* editor);
    void setProcessor (CorvexAudioProcessor* processor);
    /** Where a module is taken from before it is built here (after the
        spares); null for none. Not owned. */
    void setPrebuiltModules (CorvexModulePrebuild* prebuild) noexcept { prebuilt = prebuild; }
    CorvexAudioApplicationEditor* getEditor() const noexcept { return editor; }

    /** Appends an entry when the model is installed. */
    void registerModel (Corvex::Model::Value model, std::int32_t kind, CorvexModule::Factory factory);
    bool containsModel (Corvex::Model::Value model) const;
    /** The first entry of that name (stompbox, amplifier, cabinet, effect lists); null when none. */
    const CorvexModule* findModelByName (const Ferrox::String& name) const;
    const Ferrox::Array<CorvexModule>& getModels (std::int32_t kind) const noexcept;

    /** Null, and nothing changed, for a model that is not registered or not available. */
    CorvexModule::Instance* setModule (Corvex::Model::Value model, int slot);
    void removeModule (int slot);
    void moveModule (int from, int to);
    CorvexModule::Instance* getModule (int slot) const noexcept;
    int getNumSpareInstances() const noexcept;

    void loadModulesFromProgram();
    /** Loads one slot from the current program. */
    void loadModuleFromProgram (int slot);
    /** Writes every slot's module into the current program; records no
        undo step (setModule, removeModule and moveModule record theirs). */
    void storeModulesInProgram();
    /** True while the controller itself writes slot keys into the program. */
    bool isWritingSlots() const noexcept { return writingSlots > 0; }

    Ferrox::String getHostParameterName (int hostIndex) const;

    void handleMessage (
        Ferrox::MessageBroadcaster* sender, const Ferrox::MessageBroadcaster::Message& message) override;

private:
    struct SlotWrite;

    Ferrox::Array<CorvexModule>& listFor (std::int32_t kind);
    const CorvexModule* findModel (Corvex::Model::Value model) const;
    static bool isAvailable (Corvex::Model::Value model);
    CorvexModule::Instance* createInstance (Corvex::Model::Value model);
    void retire (CorvexModule::Instance* instance);
    void emptySlot (int slot);
    /** The host values of a slot's module: its processor 1's values. */
    void addHostValues (int slot, CorvexModule::Instance& instance,
        std::vector<Ferrox::juce_ext::AudioApplication::HostValue>& values) const;
    /** Sets host parameters without sending them back to the processors; a
        change the user made reaches the host as one edit in gestures. */
    void publishHostValues (std::span<const Ferrox::juce_ext::AudioApplication::HostValue> values, bool userEdit);
    void publishHostValues (int slot, CorvexModule::Instance& instance, bool userEdit);
    /** Writes the slot's module into the current program, as an undo step
        or as bookkeeping that records none. */
    void writeSlot (int slot, bool undoable);
    /** How many of the slot's host parameters its module uses. */
    int countUsedHostParameters (int slot) const;
    /** Records in the undo step the host parameters of the slot that its
        module takes up from usedBefore on, from their values now to the
        module's: undo brings back a module that leaves them alone. To be
        recorded before the slot's program, so that an undo sets them once
        the old module is back and a redo before the new one comes. */
    void recordHostValuesTakenUp (int slot, int usedBefore);
    /** A module program as both processors should take it: a parameter
        locked on processor 1 keeps processor 1's value on both. */
    Ferrox::Program withoutLockedValues (const Ferrox::Program& program, CorvexModule::Instance& instance) const;
    void loadSlot (int slot, const Ferrox::Variant& value, bool userEdit);
    int findSlotOfPanel (const Ferrox::MessageBroadcaster* sender) const;
    void handlePanelMessage (int slot, const Ferrox::MessageBroadcaster::Message& message);
    void setHostValueNotifying (int hostIndex, float value);
    void publishSlots();
    /** Closes the host gestures the instance's panel (every panel, for
        null) opened: its controls no longer drive those parameters. */
    void endHostGestures (const CorvexModule::Instance* instance);
    /** The newest open gesture of a panel's control on a local parameter, or null. */
    Ferrox::juce_ext::HostGesture* findPanelGesture (const Ferrox::MessageBroadcaster* panel, int localIndex) const;

    CorvexAudioApplication* application = nullptr;
    CorvexAudioApplicationEditor* editor = nullptr;
    CorvexAudioProcessor* processor = nullptr;
    CorvexModulePrebuild* prebuilt = nullptr;
    Ferrox::Array<CorvexModule> stompboxModels;
    Ferrox::Array<CorvexModule> amplifierModels;
    Ferrox::Array<CorvexModule> cabinetModels;
    Ferrox::Array<CorvexModule> effectModels;
    Ferrox::OwnedPointersArray<CorvexModule::Instance> slots { 10 };
    /** The slots as other threads read them (host parameter events). */
    std::atomic<CorvexModule::Instance*> liveSlots[10] {};
    Ferrox::OwnedPointersArray<CorvexModule::Instance> spares { 16 };
    int writingSlots = 0;

    /** A gesture a panel's control opened on its host parameter and has not closed. */
    struct PanelGesture
    {
        const Ferrox::MessageBroadcaster* panel;
        int localIndex;
        std::unique_ptr<Ferrox::juce_ext::HostGesture> gesture;
    };
    std::vector<PanelGesture> panelGestures;
};
