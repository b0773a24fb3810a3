#pragma once

#include "core/Array.h"
#include "core/AtomicSnapshot.h"
#include "core/ConcurrentObject.h"
#include "core/File.h"
#include "core/HashMap.h"
#include "core/Result.h"
#include "core/String.h"
#include "core/UserNotices.h"
#include "core/Variant.h"
#include "programs/MidiBinding.h"
#include "programs/Program.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

class MidiLearnHandler;

/** Observer of binding changes. Change codes: 0 added, 1 Min changed, 2 Max changed, 4 removed. */
class MidiBindingChangeListener
{
public:
    enum ChangeCode
    {
        bindingAdded = 0,
        minimumChanged = 1,
        maximumChanged = 2,
        bindingRemoved = 4
    };

    virtual ~MidiBindingChangeListener() = default;
    virtual void presetBindingsChanged (MidiLearnHandler& handler, const MidiBinding& binding, int changeCode) = 0;
    virtual void globalBindingsChanged (MidiLearnHandler& handler, const MidiBinding& binding, int changeCode) = 0;
};

class MidiBindingChangeBroadcaster
{
public:
    MidiBindingChangeBroadcaster();
    virtual ~MidiBindingChangeBroadcaster();
    virtual void addListener (MidiBindingChangeListener* listener);
    virtual void removeListener (MidiBindingChangeListener* listener);

protected:
    Set<MidiBindingChangeListener*> listeners;
};

/** The MIDI bindings of one processor instance, in preset and global scope,
    and MIDI learn.

    Threads. The message thread owns the binding maps and changes them; after
    every change it publishes an immutable table of the bindings that apply
    per number, which the audio thread reads without a lock or an allocation
    (hasCCBinding, getCCBindings and the PC pair). The audio thread calls
    audioBlockFinished() after every block so that replaced tables can be
    freed. A learn is armed on the message thread; the audio thread catches
    it with the first CC or PC (completeLearning) and hands the message over
    without a lock; the message thread completes it (maps, global file,
    listeners) in handlePendingLearn(), which the owner calls from a timer,
    and before any other change. */
class MidiLearnHandler : public MidiBindingChangeBroadcaster
{
public:
    using BindingSet = Set<MidiBinding>;
    using BindingMap = HashMap<std::uint8_t, BindingSet>;

    MidiLearnHandler (const Program& program, const String& globalBindingsFilePath, const String& metadataKey);
    ~MidiLearnHandler() override;

    static std::int32_t getSpecialActionId (const String& name);
    /** The name of a special action; a null string for other targets. */
    static String getSpecialActionName (std::int32_t id);

    //==========================================================================
    // Audio thread.

    bool isLearning() const noexcept { return armedLearn.load (std::memory_order_acquire) != 0; }

    /** Catches the armed learn with this message; true when a learn was
        armed. The learn is completed on the message thread. */
    bool completeLearning (const MidiMessageDescriptor& message, bool endLearning) noexcept;

    bool hasCCBinding (std::uint8_t number) const noexcept;
    bool hasPCBinding (std::uint8_t number) const noexcept;
    const BindingSet& getCCBindings (std::uint8_t number) const noexcept;
    const BindingSet& getPCBindings (std::uint8_t number) const noexcept;

    /** Called by the audio thread after every block. */
    void audioBlockFinished() noexcept { blockCounter.blockFinished(); }

    //==========================================================================
    // Message thread.

    void startLearning (const MidiBinding& binding, const MidiMessageDescriptor* replacedBinding = nullptr);
    /** Ends a pending learn (a learn the audio thread already caught is completed). */
    void stopLearning();
    /** Completes a learn the audio thread caught; call from a message-thread timer. */
    void handlePendingLearn();

    /** The binding of that target in the set of that number, or null. */
    const MidiBinding* findBinding (std::int32_t scope, std::int32_t kind, std::int32_t target, std::int32_t number);

    void setPresetBindingMin (std::int32_t target, float value);
    void setPresetBindingMax (std::int32_t target, float value);
    void setGlobalBindingMin (std::int32_t target, float value);
    void setGlobalBindingMax (std::int32_t target, float value);
    void setBindingRange (std::int32_t target, float value, bool presetScope, bool isMaximum);
    /** The same for the binding of the target with that message (kind and
        number), not the target's first; nothing when there is none. */
    void setBindingRange (
        std::int32_t target, const MidiMessageDescriptor& message, float value, bool presetScope, bool isMaximum);

    MidiBinding removePresetBinding (std::int32_t target, const MidiMessageDescriptor& message);
    MidiBinding removeGlobalBinding (std::int32_t target, const MidiMessageDescriptor& message);
    MidiBinding removeBinding (std::int32_t target, const MidiMessageDescriptor& message, bool presetScope);

    Result readPresetBindings (const Variant& document);
    void clearPresetBindings();
    bool writePresetBindingsToProgram (Program& program);

    void writeBindings (Variant& document, bool presetScope);
    Result readBindings (const Variant& document, bool presetScope);
    Result importGlobalBindings (const File& file);
    /** Writes the global bindings file, making its folder when it is
        missing. A failure is reported to the notices (once until a save
        works). */
    Result saveGlobalBindings();
    Result exportGlobalBindings (const File& file);

    /** Where failed saves of the global file, and a global file that could
        not be read, are reported; null for the handler's own (which logs
        them all the same). What the handler reported before goes along.
        Not owned. */
    void setUserNotices (UserNotices* notices);

    const String& getGlobalBindingsFilePath() const noexcept { return globalBindingsFilePath; }
    const String& getMetadataKey() const noexcept { return metadataKey; }

    /** The message thread's maps (for listing bindings). */
    const BindingMap& getBindingMap (std::int32_t scope, std::int32_t kind);

private:
    struct Tables
    {
        BindingSet cc[128];
        BindingSet pc[128];
    };

    struct LearnCompletion
    {
        std::uint64_t learnId = 0;
        std::int32_t kind = MidiBinding::noKind;
        std::int32_t number = -1;
    };

    BindingMap& mapFor (std::int32_t scope, std::int32_t kind);
    void publishTables();
    void applyRange (MidiBinding* found, float value, bool presetScope, bool isMaximum);
    void applyCompletion (const LearnCompletion& completion);
    void completeOnMessageThread (std::int32_t kind, std::int32_t number, bool learningEnded);
    void disarm();
    Result writeGlobalDocument (const File& file);
    String getTargetName (std::int32_t target) const;
    std::int32_t getTargetForName (const String& name) const;
    void notify (const MidiBinding& binding, int changeCode);
    void readEntries (const Variant& array, std::int32_t scope, std::int32_t kind, BindingMap& into) const;

    Program program;
    String globalBindingsFilePath;
    String metadataKey;
    UserNotices ownNotices;
    UserNotices* userNotices = &ownNotices;

    MidiBinding pending;
    MidiBinding replaced;
    std::uint64_t pendingId = 0;
    std::uint64_t nextLearnId = 1;
    bool armedOnMessageThread = false;

    BindingMap presetCC, presetPC, globalCC, globalPC;

    std::atomic<std::uint64_t> armedLearn { 0 };
    ConcurrentObject<LearnCompletion> completions;
    AudioBlockCounter blockCounter;
    AtomicSnapshot<Tables> tables;
};

} // namespace Ferrox
